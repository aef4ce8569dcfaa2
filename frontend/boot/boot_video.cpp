/*
 * Settles the renderer choices of a boot from the player's settings, the environment and whether
 * the session is netplay, before there is a window to measure. configure_boot_video runs the steps
 * in a fixed order: backend, resolution, scale, texture filter, precision geometry, remaining
 * switches, then the printed report. The steps pass data through the shared g_settings, g_session
 * and g_frontend rather than return values, so a later step reads what an earlier one overrode or
 * clamped. The parser and the label helper at the end keep no state.
 */
#include "frontend/boot/boot_video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/runtime_config.h"
#include "frontend/boot/host_io.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/settings/internal_resolution.h"
#include "frontend/video/display/window_icon.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gte/pgxp_session.h"
#include "mods/mod_netplay.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "diag/switch_values.h"
#include "diag/switches.h"
#include "diag/log.h"

namespace {

// Checked after each digit, so a long run of digits is refused while the number is still far from
// overflowing an int.
constexpr int kSupersampleMaxWhole = 100;
// Both limits are in thousandths and are themselves accepted: 1000 is 1.0x, 4000 is 4.0x.
constexpr int kSupersampleMinMilli = 1000;
constexpr int kSupersampleMaxMilli = 4000;

const char *backend_name(int kind) { return kind == 2 ? "vulkan" : kind == 1 ? "opengl" : "software"; }
const char *on_off(int v) { return v ? "on" : "off"; }

// Offline the setting decides. In netplay only OpenGL keeps its own backend, in dual-raster form;
// every other choice ends on software.
void choose_backend(bool netplay) {
  if (!netplay) {
    // A headless run gets software whatever the setting says, unless it asked for the hidden
    // OpenGL context. An unknown renderer number also falls to 0.
    const int kind = (g_frontend.headless && !g_frontend.headless_opengl) ? 0 : (g_settings.video_renderer == 2 ? 2 : g_settings.video_renderer == 1 ? 1 : 0);
    gr_set_backend(kind);
    const char *suffix = g_frontend.headless_opengl ? " (hidden context)" : (g_frontend.headless && g_settings.video_renderer != 0) ? " (headless)" : "";
    psx_log_out("quorvalen: renderer backend requested: %s%s\n", backend_name(kind), suffix);
    return;
  }
  g_session.netplay_sim_native_scale = 1;
  if (g_settings.video_renderer == 1) {
    g_session.netplay_gl_present = 1;
    frontend_set(&FrontendState::gl_fbo_present, 1);
    // hand_over_scale reads this flag back from the host to decide whether the player's scale may
    // reach the renderer.
    gl_host().set_cpu_auth_dual(1);
    gr_set_backend(1);
    psx_log_out("quorvalen: netplay — dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO readback)\n");
    psx_log_out("quorvalen: renderer backend requested: opengl (netplay dual-raster)\n");
    return;
  }
  if (g_settings.video_renderer == 2) {
    psx_log_out("quorvalen: netplay — Vulkan present not yet CPU-auth; using software window (was vulkan)\n");
    // The setting itself is rewritten, so later steps that look at video_renderer see the software
    // renderer that really runs.
    settings_set(&SettingsInForce::video_renderer, 0);
  }
  gr_set_backend(0);
  psx_log_out("quorvalen: renderer backend requested: software (netplay sim)\n");
}

// An internal resolution from the environment: a preset name or a line
// count; anything else is reported and leaves *lines alone.
void env_lines(const char *name, int *lines) {
  const char *v = psx_env_value(name);
  if (!v) return;
  // Parsed into a local first, so a text that is refused cannot disturb the caller's value.
  int parsed = 0;
  if (psx_ir_parse(v, &parsed))
    *lines = parsed;
  else
    psx_log_out("quorvalen: %s=%s not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)\n", name,
                v);
}

void read_resolution_environment() {
  env_lines("PSX_INTERNAL_RESOLUTION", &g_session.video_internal_res_env);
  if (const char *v = psx_env_value("PSX_SUPERSAMPLE")) {
    int milli = 0;
    if (psx_supersample_parse(v, &milli))
      settings_set(&SettingsInForce::video_ss_milli, milli);
    else
      psx_log_out("quorvalen: PSX_SUPERSAMPLE=%s not understood (1.0..4.0)\n", v);
  }
  if (const char *v = psx_env_value("PSX_AA_MODE")) {
    if (std::strcmp(v, "off") == 0)
      settings_set(&SettingsInForce::video_post_aa, 0);
    else if (std::strcmp(v, "fxaa") == 0)
      settings_set(&SettingsInForce::video_post_aa, 1);
    else if (std::strcmp(v, "fxaa_hq") == 0)
      settings_set(&SettingsInForce::video_post_aa, 2);
    else
      psx_log_out("quorvalen: PSX_AA_MODE=%s not understood (off, fxaa, fxaa_hq)\n", v);
  }
  // Stays silent at 1000, which is no supersampling; 1500 prints as 1.5x.
  if (g_settings.video_ss_disable_at_lines == 0 && g_settings.video_ss_milli != 1000)
    psx_log_out("quorvalen: supersample %.3gx on the internal-resolution target\n", g_settings.video_ss_milli / 1000.0);
}

// The primary display's height in pixels, taken without a window. A headless
// run asks nothing of SDL: it has no display.
int display_height_without_window() { return g_frontend.headless ? 0 : psx_sdl_display_pixel_height(nullptr); }

// Clamps the scale to the renderer's limit, hands it over where the session allows it, and leaves
// three results: the scale asked for, whether it applies, and the scale the renderer reports.
void hand_over_scale(bool netplay) {
  const int max = g_settings.video_renderer == 1 ? 32 : 4;
  if (g_settings.video_scale > max) {
    psx_log_out("quorvalen: supersampling %dx clamped to %dx (%s maximum)\n", g_settings.video_scale, max,
                backend_name(g_settings.video_renderer == 1 ? 1 : g_settings.video_renderer == 2 ? 2 : 0));
    settings_set(&SettingsInForce::video_scale, max);
  }
  bool applies = true;
  if (!netplay) {
    gr_set_scale(g_settings.video_scale);
  } else if (!g_session.netplay_gl_present) {
    // The netplay simulation without OpenGL present runs at 1x, so the player's scale is only
    // remembered as requested and marked as not applying.
    gr_set_scale(1);
    if (g_settings.video_scale > 1)
      psx_log_out("quorvalen: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n", g_settings.video_scale);
    applies = false;
  } else {
    // If the host does not report dual mode, no scale is handed over at all and the request is
    // marked as not applying.
    applies = gl_host().cpu_auth_dual() != 0;
    if (applies) {
      gr_set_scale(g_settings.video_scale);
      if (g_settings.video_scale > 1)
        psx_log_out("quorvalen: netplay GL present supersampling %dx (SW authority stays 1x)\n", g_settings.video_scale);
    }
  }
  // Must come before video_scale is overwritten with gr_scale() below, or the player's request
  // would be lost. report_decisions prints from this copy.
  frontend_set(&FrontendState::video_requested_scale, g_settings.video_scale);
  frontend_set(&FrontendState::video_scale_applies, applies ? 1 : 0);
  settings_set(&SettingsInForce::video_scale, gr_scale());
}

// Offers the player's options to the PGXP session and takes back what it grants; the granted
// values replace the requested ones, so the report shows the outcome and not the wish.
void arm_precision_geometry(bool netplay) {
  PgxpSessionOptions opt = g_settings.video_pgxp;
  opt.netplay = netplay ? 1 : 0;
  PgxpSessionResult res{};
  PgxpSessionReport report{};
  psx_pgxp_session_arm(&res, &opt, &report);
  settings_set(&PgxpSessionOptions::geometry_correction, res.geometry_correction);
  settings_set(&PgxpSessionOptions::perspective_texturing, res.perspective_texturing);
  settings_set(&PgxpSessionOptions::cpu_mode, res.cpu_mode);
  g_session.video_pgxp_precise_cull = res.culling ? 1 : 0;
  g_session.video_pgxp_mod_requested = report.mod_requested ? 1 : 0;
}

// For each switch the environment overrides the setting first and the host is told afterwards; a
// host call moved above its read would pass on the old value.
void read_renderer_switches() {
  settings_env_flag("PSX_PGXP_DEPTH", &SettingsInForce::video_pgxp_depth_buffer);
  gl_host().set_pgxp_depth(g_settings.video_pgxp_depth_buffer);
  settings_env_flag("PSX_PGXP_COLOR", &SettingsInForce::video_pgxp_color_correction);
  settings_env_decimal("PSX_PGXP_SEAM", &SettingsInForce::video_pgxp_seam);
  settings_env_flag("PSX_FMV_CHROMA", &SettingsInForce::video_fmv_chroma);
  gl_host().set_fmv_chroma_smoothing(g_settings.video_fmv_chroma);
  settings_env_decimal("PSX_TEXTURE_LOD", &SettingsInForce::video_texture_lod);
  settings_env_decimal("PSX_ANISO", &SettingsInForce::video_aniso);
  // One call takes both values, which is why both variables are read before it.
  gl_host().set_texture_lod(g_settings.video_texture_lod, g_settings.video_aniso);
  settings_env_flag("PSX_ACCURATE_BLENDING", &SettingsInForce::video_accurate_blending);
  gl_host().set_accurate_blending(g_settings.video_accurate_blending);
  settings_env_decimal("PSX_DITHERING", &SettingsInForce::video_dithering);
  gl_host().set_dithering(g_settings.video_dithering);
  gl_host().set_pgxp_color_perspective(g_settings.video_pgxp_color_correction);
  gl_host().set_pgxp_seam(g_settings.video_pgxp_seam);
  double threshold = 0;
  if (psx_env_real("PSX_PGXP_DEPTH_THRESHOLD", &threshold))
    settings_set(&SettingsInForce::video_pgxp_depth_threshold, static_cast<float>(threshold));
  gl_host().set_pgxp_depth_threshold(g_settings.video_pgxp_depth_threshold);
  // Without the variable the host is not called, so its own batching choice stands.
  if (psx_env_value("PSX_GL_TEXWIN_BATCH")) {
    int batch = 0;
    psx_env_flag("PSX_GL_TEXWIN_BATCH", &batch);
    gl_host().set_texture_window_batching(batch);
  }
  settings_env_flag("PSX_RENDER_THREAD", &SettingsInForce::render_thread);
  settings_env_flag("PSX_PRESENT_THREAD", &SettingsInForce::present_thread);
  // A count of zero or less is replaced by 3 after it has been stored; the frame count below does
  // the same with 2.
  if (psx_env_decimal("PSX_PRESENT_THREAD_SLOTS", &g_session.present_thread_slots) && g_session.present_thread_slots <= 0)
    g_session.present_thread_slots = 3;
  settings_env_flag("PSX_FRAME_GEN", &SettingsInForce::frame_generation);
  if (const char *v = psx_env_value("PSX_FRAME_GEN_METHOD")) {
    if (std::strcmp(v, "reprojection") == 0)
      settings_set(&SettingsInForce::frame_generation_method, 1);
    else if (std::strcmp(v, "redraw") == 0)
      settings_set(&SettingsInForce::frame_generation_method, 0);
    else if (v[0])
      psx_log("quorvalen: PSX_FRAME_GEN_METHOD=%s ignored (redraw|reprojection)\n", v);
  }
  if (psx_env_decimal("PSX_RENDER_THREAD_FRAMES", &g_session.render_thread_frames) && g_session.render_thread_frames <= 0)
    g_session.render_thread_frames = 2;
  // Starts from the current setting, so the write-back changes nothing when the variable gives no
  // value.
  int scanlines = g_settings.video_scanlines;
  psx_env_flag("PSX_SCANLINES", &scanlines);
  settings_set(&SettingsInForce::video_scanlines, scanlines);
  double strength = 0;
  // A strength outside 0..1 is ignored, not clamped: 1.2 leaves the setting as it was.
  if (psx_env_real("PSX_SCANLINE_STRENGTH", &strength) && strength >= 0.0 && strength <= 1.0)
    settings_set(&SettingsInForce::video_scanline_strength, strength);
  // Comes last so that the live values are gathered after the overrides above.
  renderers_set_live_video(video_live_in_force());
}

// Does more than print: it also gives both hosts the display aspect and the GPU its screen kind,
// so it cannot be dropped as mere logging.
void report_decisions() {
  // The scale the boot asked the renderer for: OpenGL reports what it runs
  // at only once its pipeline is up with the window.
  const int requested = g_frontend.video_requested_scale;
  if (g_settings.video_pgxp.geometry_correction || g_settings.video_pgxp.perspective_texturing)
    psx_log_out("quorvalen: geometry correction %s, perspective texturing %s%s%s%s\n",
                on_off(g_settings.video_pgxp.geometry_correction), on_off(g_settings.video_pgxp.perspective_texturing),
                g_session.video_pgxp_precise_cull ? ", precise culling" : "",
                g_session.video_pgxp_mod_requested ? " (PGXP mod)" : "",
                requested < 2 ? " (needs [video] supersampling >= 2 to be visible)" : "");
  gl_host().set_display_aspect(g_settings.video_aspect_num, g_settings.video_aspect_den);
  vk_host().set_display_aspect(g_settings.video_aspect_num, g_settings.video_aspect_den);
  // Tests for 4:3 by cross-multiplying, with no division or rounding: 16:9 gives 48 against 36 and
  // counts as wide, 8:6 gives 24 against 24 and does not.
  if (3 * g_settings.video_aspect_num != 4 * g_settings.video_aspect_den) {
    g_session.ws_engaged = false;  // engages when the game proper starts
    psx_log_out("quorvalen: widescreen %d:%d (%s%s%s; engages at game entry)\n", g_settings.video_aspect_num,
                g_settings.video_aspect_den, g_frontend.ws_native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
                g_frontend.ws_anchor_addr ? " + sprite tags" : "", g_frontend.ws_hud_sprt ? " + HUD squash" : "");
  }
  gpu_set_screen_kind(g_settings.video_screen);

  if (const int lines = effective_internal_resolution()) {
    char label[32];
    internal_resolution_label(lines, label, sizeof label);
    // With -1 and no scale above 1 there is no factor to announce yet, so the line says when it
    // will be known.
    if (lines == -1 && requested <= 1)
      psx_log_out("quorvalen: internal resolution %s (reference %d lines): measured when the game window opens\n",
                  label, g_settings.video_ref_lines);
    else
      psx_log_out("quorvalen: internal resolution %s (reference %d lines): %dx requested\n", label,
                  g_settings.video_ref_lines, requested);
  }
  if (requested > 1)
    psx_log_out("quorvalen: supersampling %dx (antialiasing %s, texture filter %s)\n", requested,
                on_off(g_settings.video_aa), g_settings.video_texfilter ? "bilinear" : "nearest");
  if (g_settings.video_screen != 0)
    psx_log_out("quorvalen: screen-colour model %s\n",
                g_settings.video_screen == 1 ? "crt" : g_settings.video_screen == 2 ? "composite" : "trinitron");
}

}  // namespace

// Reads a factor such as "1.5x" into thousandths without floating point: whole 1, fraction 5
// padded to 500, result 1500. *milli is written only on success. A digit must come first, so ".5"
// is refused, while "2." passes as 2000.
bool psx_supersample_parse(const char *text, int *milli) {
  if (!text || !text[0]) return false;
  const char *p = text;
  int whole = 0;
  if (*p < '0' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    whole = whole * 10 + (*p - '0');
    if (whole > kSupersampleMaxWhole) return false;
  }
  int fraction = 0;
  if (*p == '.') {
    ++p;
    int digits = 0;
    // Digits past the third are counted but dropped, so "1.2345" gives 1234 and "4.0009" still
    // passes as 4000. Counting them keeps the padding loop from running.
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
      if (digits < 3) fraction = fraction * 10 + (*p - '0');
    for (; digits < 3; ++digits) fraction *= 10;
  }
  if (*p == 'x' || *p == 'X') ++p;
  // Anything left after one optional x refuses the whole text, a trailing space or a second x
  // included.
  if (*p) return false;
  const int value = whole * 1000 + fraction;
  if (value < kSupersampleMinMilli || value > kSupersampleMaxMilli) return false;
  *milli = value;
  return true;
}

// Gives the preset's label when the count matches one exactly, else the plain number. The text is
// written to buf, cut to cap bytes if longer, and buf is returned for direct use in a call.
const char *internal_resolution_label(int lines, char *buf, int cap) {
  for (const PsxIrPreset &p : k_psx_ir_presets)
    if (p.lines == lines) {
      std::snprintf(buf, static_cast<size_t>(cap), "%s", p.label);
      return buf;
    }
  std::snprintf(buf, static_cast<size_t>(cap), "%d lines", lines);
  return buf;
}

// Returns false only when the netplay profile refuses the renderer, and does so before any backend
// is chosen.
bool configure_boot_video(bool netplay) {
  // Comes first so that the netplay check and the backend choice both see OpenGL.
  if (g_frontend.headless_opengl) settings_set(&SettingsInForce::video_renderer, 1);
  if (netplay && !psx_mod_netplay_renderer_allowed(g_settings.video_renderer)) {
    psx_log(
        "quorvalen: this title's netplay profile requires OpenGL retained textures; select the OpenGL "
        "renderer\n");
    return false;
  }
  // A later boot in the same process would otherwise inherit the netplay state of the session
  // before it; choose_backend sets again what this one needs.
  g_session.netplay_gl_present = 0;
  g_session.netplay_sim_native_scale = 0;
  gl_host().set_cpu_auth_dual(0);
  choose_backend(netplay);
  gpu_init();

  read_resolution_environment();
  int display = display_height_without_window();
  // Keeps the real height before the cap: with a limit of 1440 on a 2160-pixel display, display
  // becomes 1440 and height stays 2160. A limit of 0 means no cap.
  const int height = display;
  if (g_settings.video_match_max_lines > 0 && display > g_settings.video_match_max_lines) display = g_settings.video_match_max_lines;
  apply_internal_resolution(display, height);
  // hand_over_scale clamps only from above, so the lower bound of 1 has to be set before it.
  if (g_settings.video_scale <= 0) settings_set(&SettingsInForce::video_scale, 1);

  psx_env_flag("PSX_DYNRES", &g_session.video_dynres_env);
  env_lines("PSX_DYNRES_MIN", &g_session.video_dynres_min_env);

  hand_over_scale(netplay);

  settings_env_decimal("PSX_TEXTURE_FILTER", &SettingsInForce::video_texfilter);
  // A mod's filter wins when it is 0 or more; a negative value leaves the choice to the player's
  // setting.
  gr_set_texture_filter(g_session.mod.texfilter >= 0 ? g_session.mod.texfilter : g_settings.video_texfilter);

  arm_precision_geometry(netplay);
  read_renderer_switches();
  report_decisions();
  std::fflush(stdout);
  return true;
}
