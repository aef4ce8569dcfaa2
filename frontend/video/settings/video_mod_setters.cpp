// frontend/video/settings/video_mod_setters.cpp — the video setters mods and
// the built-in plugins call while they activate, and the debug operations on
// the display.
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>

#include "diag/log.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video/widescreen/widescreen_projection.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_widescreen.h"
#include "mods/runtime/guest_memory.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/post/gl_post_api.h"
#include "state/savestate/savestate.h"
#include "state/rewind/psx_rewind.h"

namespace {
// Checks the video values that plugins ask for and records the accepted ones in the settings in
// force, the frontend state or the session's mod overrides. A rejected value changes nothing. Some
// setters also hand the value to the renderer at once, while others only leave it for later
// readers, so a new setter has to choose between the two. The debug calls at the end build on the
// same setters and report the resulting state.
constexpr unsigned kAspectTermMax = 99;
constexpr unsigned kRateMin = 60, kRateMax = 1000;  // frames per second
constexpr unsigned kMultiplierMax = 1024, kReleaseFramesMax = 60;
constexpr unsigned kDivisorMax = 1024, kInstantBudgetMax = 256;
constexpr int kWindowSideMin = 64, kWindowSideMax = 16384;
constexpr int kRendererOpenGl = 1;

// An aspect a mod may choose: terms 1..99, and not narrower than 4:3.
bool aspect_ok(unsigned num, unsigned den) {
  // Cross-multiplying avoids fractions: 16:9 gives 48 >= 36 and passes, 4:3 gives 12 >= 12 and
  // passes, 5:4 gives 15 >= 16 and fails. The bounds come first, so the products stay small and
  // the callers' casts to int lose nothing.
  return num >= 1 && num <= kAspectTermMax && den >= 1 && den <= kAspectTermMax && num * 3 >= den * 4;
}

// 0 passes as a special value that each caller reads in its own way: uncapped for the guest's
// VBlank, the display's refresh for interpolation. Otherwise 59 and 1001 are refused, 60 and 1000
// accepted.
bool rate_ok(unsigned fps) { return fps == 0 || (fps >= kRateMin && fps <= kRateMax); }

// 0 from the environment or the plugin means no request and falls through. With environment 0,
// plugin 4 and setting 2 the result is 4.
int effective_internal_resolution_request() {
  if (g_session.video_internal_res_env != 0) return g_session.video_internal_res_env;
  if (const int plugin = psx_mod_internal_resolution_request(); plugin != 0) return plugin;
  return g_settings.video_internal_res;
}

// Needs a den other than 0, which aspect_ok guarantees. Both renderer hosts are told, whichever is
// active; the SDL part runs only while an SDL renderer exists.
void apply_fixed_aspect(int num, int den) {
  gl_host().set_display_aspect(num, den);
  vk_host().set_display_aspect(num, den);
  if (sdl_renderer) {
    const int scale = g_settings.video_scale;
    // Multiplied before dividing to keep the integer precision: 16:9 at scale 2 gives 15360 / 9 =
    // 1706, beside a height of 960.
    g_logical_w = num * scale * 480 / den;
    SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, 480 * scale);
  }
  // The held mode is dropped first so that the refresh chooses the projection anew for this
  // aspect.
  g_ws_projection_mode = -1;
  refresh_widescreen_projection();
}
}  // namespace

extern "C" {

void psx_mod_set_texture_filter(int mode) {
  if (mode < 0 || mode > 2) return;
  // The session copy is what makes the filter last: the live settings change passes the player's
  // filter to the renderer only while this is negative.
  g_session.mod.texfilter = mode;
  gr_set_texture_filter(mode);
}

void psx_mod_set_rewind_blocked(int blocked) { psx_rewind_set_title_blocked(blocked); }
void psx_mod_set_savestate_blocked(int blocked) { savestate_set_title_blocked(blocked); }

// Strictly 0 or 1; other nonzero values are refused, not read as true.
int psx_mod_set_widescreen_hud_size(int proportional) {
  if (proportional != 0 && proportional != 1) return 0;
  gpu_ws_set_auto_ui_proportional(proportional);
  return 1;
}

// Records the aspect only. Renderers that are already up learn of it through apply_fixed_aspect,
// as psx_debug_display_aspect does.
int psx_mod_set_fixed_display_aspect(unsigned num, unsigned den) {
  if (!aspect_ok(num, den)) {
    psx_log("quorvalen: mod rejected invalid display aspect %u:%u\n", num, den);
    return 0;
  }
  settings_set(&SettingsInForce::video_aspect_num, int(num));
  settings_set(&SettingsInForce::video_aspect_den, int(den));
  // Ends an adaptive view chosen by an earlier call, so the last setter called wins.
  frontend_set(&FrontendState::ws_adaptive_view, 0);
  psx_log_out("quorvalen: mod selected fixed display aspect %u:%u\n", num, den);
  return 1;
}

int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den) {
  // Both terms must be 0 to lift the limit; 0:9 goes on to aspect_ok and is rejected.
  const bool unlimited = num == 0 && den == 0;
  if (!unlimited && !aspect_ok(num, den)) {
    psx_log("quorvalen: mod rejected invalid adaptive display aspect %u:%u\n", num, den);
    return 0;
  }
  frontend_set(&FrontendState::ws_adaptive_view, 1);
  // The limit has its own fields, and 0:0 is stored as such. The aspect in the settings is
  // untouched and serves as the initial one.
  frontend_set(&FrontendState::ws_adaptive_max_num, int(num));
  frontend_set(&FrontendState::ws_adaptive_max_den, int(den));
  if (unlimited)
    psx_log_out("quorvalen: mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect limit)\n",
                g_settings.video_aspect_num, g_settings.video_aspect_den);
  else
    psx_log_out("quorvalen: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
                g_settings.video_aspect_num, g_settings.video_aspect_den, num, den);
  return 1;
}

int psx_mod_set_native_vblank_rate(unsigned fps) {
  if (!rate_ok(fps)) {
    psx_log("quorvalen: mod rejected invalid native VBlank rate %u FPS\n", fps);
    return 0;
  }
  g_session.mod.mod_native_vblank_rate = 1;  // the guest's video standard no longer sets the pacing
  if (fps == 0) {
    // A period of 0 stands for no pacing, which also keeps fps = 0 away from the division below.
    g_frame_period_ms = g_guest_frame_period_ms = 0.0;
    settings_set(&SettingsInForce::video_vsync, 0);
    psx_log_out("quorvalen: mod selected uncapped native guest VBlank pacing\n");
    return 1;
  }
  // 60 gives 16.6667 ms, 144 gives 6.9444 ms. Host and guest periods are set together, so they
  // stay equal.
  g_frame_period_ms = g_guest_frame_period_ms = 1000.0 / fps;
  // At exactly 60 the vsync setting is kept; any other rate turns it off.
  if (fps != kRateMin) settings_set(&SettingsInForce::video_vsync, 0);
  psx_log_out("quorvalen: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", fps,
              g_frame_period_ms);
  return 1;
}

// Besides its own two settings this selects the OpenGL renderer and turns vsync off, replacing
// earlier choices. The frame periods are not touched, so the guest runs at its usual speed.
int psx_mod_set_frame_interpolation(unsigned fps) {
  if (!rate_ok(fps)) {
    psx_log("quorvalen: mod rejected invalid interpolated frame rate %u FPS\n", fps);
    return 0;
  }
  settings_set(&SettingsInForce::video_renderer, kRendererOpenGl);
  settings_set(&SettingsInForce::video_vsync, 0);
  settings_set(&SettingsInForce::frame_interpolation, 1);
  settings_set(&SettingsInForce::frame_interpolation_fps, int(fps));
  if (fps == 0)
    psx_log_out(
        "quorvalen: mod selected display-refresh presentation-only temporal blending; guest timing remains stock (no "
        "motion vectors)\n");
  else
    psx_log_out(
        "quorvalen: mod selected presentation-only temporal blending at %u presents/s; guest timing remains stock (no "
        "motion vectors)\n",
        fps);
  return 1;
}

int psx_mod_set_frame_interpolation_blend(unsigned blend) {
  static const char *const kNames[] = {"linear crossfade", "motion-adaptive clarity",
                                       "hold (render passes supply in-between frames)"};
  // Also keeps the index into kNames in range; a further blend mode needs both a name and a higher
  // limit.
  if (blend > 2) {
    psx_log("quorvalen: mod rejected invalid frame-interpolation blend %u\n", blend);
    return 0;
  }
  g_session.mod.frame_interpolation_blend = int(blend);
  gl_renderer_set_interpolation_blend(int(blend));
  psx_log_out("quorvalen: frame-interpolation blend = %s\n", kNames[blend]);
  return 1;
}

int psx_mod_set_post_gamma(float gamma) {
  // Kept in the session as well as handed over, because presentation_gamma answers from here and
  // reads 0 or less as no override.
  g_session.mod.post_gamma = gamma;
  gl_renderer_set_post_gamma(gamma);
  return 1;
}

int psx_mod_set_frame_interpolation_source(unsigned source) {
  if (source > 1) {
    psx_log("quorvalen: mod rejected invalid frame-interpolation source %u\n", source);
    return 0;
  }
  // Only recorded here; unlike the blend, nothing is passed to the renderer in this call.
  g_session.mod.frame_interpolation_source = int(source);
  psx_log_out("quorvalen: frame-interpolation source = %s\n", source ? "guest frame flips" : "every guest VBlank");
  return 1;
}

int psx_mod_set_auto_skip_fmv(int on) {
  if (on != 0 && on != 1) {
    psx_log("quorvalen: mod rejected invalid auto-skip-FMV value %d\n", on);
    return 0;
  }
  settings_set(&SettingsInForce::auto_skip_fmv, on);
  psx_log_out("quorvalen: mod %s automatic FMV skipping\n", on ? "enabled" : "disabled");
  return 1;
}

int psx_mod_set_bezel_artwork(const char *path) {
  if (!path || !path[0]) {
    psx_log("quorvalen: mod rejected empty bezel artwork path\n");
    return 0;
  }
  frontend_set(&FrontendState::bezel_path, path);
  // Artwork brings the OpenGL renderer with it, over whichever renderer was set before. Whether
  // the path can be opened is not checked here.
  settings_set(&SettingsInForce::video_renderer, kRendererOpenGl);
  psx_log_out("quorvalen: mod selected bezel artwork %s\n", path);
  return 1;
}

int psx_mod_set_load_acceleration(unsigned multiplier, unsigned release_frames) {
  // Both values are checked before either is stored, so a refused pair leaves the earlier one
  // whole. 0 is allowed for both.
  if (multiplier > kMultiplierMax || release_frames > kReleaseFramesMax) {
    psx_log("quorvalen: mod rejected load acceleration (multiplier %u, release frames %u)\n", multiplier,
            release_frames);
    return 0;
  }
  g_session.mod.mod_turbo_wall_multiplier = int(multiplier);
  g_session.mod.mod_turbo_release_frames = int(release_frames);
  return 1;
}

// Two modes that exclude each other. (4, 999) selects divisor 4 and ignores the budget; (0, 32)
// selects the instant mode with budget 32; (0, 0) is rejected.
int psx_mod_set_disc_speed(unsigned divisor, unsigned instant_budget) {
  if (divisor >= 1 && divisor <= kDivisorMax) {
    g_session.mod.mod_disc_speed_divisor = int(divisor);
    // -1 clears an instant rate left by an earlier call, just as the other branch sets the divisor
    // to 0.
    g_session.mod.mod_disc_instant_rate = -1;
    return 1;
  }
  if (divisor == 0 && instant_budget >= 1 && instant_budget <= kInstantBudgetMax) {
    g_session.mod.mod_disc_speed_divisor = 0;
    g_session.mod.mod_disc_instant_rate = int(instant_budget);
    return 1;
  }
  psx_log("quorvalen: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor, instant_budget);
  return 0;
}

void debug_get_fmv_config(int *auto_skip, uint32_t *total_table, uint32_t *movie_id, int *no_xa_hold,
                          const char **config_path) {
  if (auto_skip) *auto_skip = g_settings.auto_skip_fmv;
  if (total_table) *total_table = g_settings.fmv_skip_total_table;
  if (movie_id) *movie_id = g_settings.fmv_skip_movie_id;
  if (no_xa_hold) *no_xa_hold = g_settings.fmv_skip_no_xa_hold;
  // The caller gets a pointer into the frontend's own string: it must not free it, nor keep it
  // past a change of that string.
  if (config_path)
    *config_path = g_frontend.active_config_path.empty() ? "(null)" : g_frontend.active_config_path.c_str();
}

int psx_debug_display_aspect(unsigned num, unsigned den, int adaptive) {
  if (adaptive) return psx_mod_set_adaptive_display_aspect(num, den);
  if (!psx_mod_set_fixed_display_aspect(num, den)) return 0;
  // Reached only after the setter accepted the terms, so den is at least 1 for the division.
  apply_fixed_aspect(int(num), int(den));
  return 1;
}

int psx_debug_window_size(int width, int height) {
  if (!sdl_window || width < kWindowSideMin || width > kWindowSideMax || height < kWindowSideMin ||
      height > kWindowSideMax)
    return 0;
  // 1 means that the size was asked for; SDL_SetWindowSize itself reports no result.
  SDL_SetWindowSize(sdl_window, width, height);
  return 1;
}

void psx_video_resolution_info(int *request, int *ref_lines, int *requested_scale, int *high_dpi, int *window_w,
                               int *window_h, int *drawable_w, int *drawable_h) {
  if (request) *request = effective_internal_resolution_request();
  if (ref_lines) *ref_lines = g_settings.video_ref_lines;
  if (requested_scale) *requested_scale = g_frontend.video_requested_scale;
  // Zeros are the answer without a window. With one, the two sizes can differ on a high-DPI
  // display, for example 1280x720 points and 2560x1440 pixels.
  int ww = 0, wh = 0, dw = 0, dh = 0, hidpi = 0;
  if (sdl_window) {
    SDL_GetWindowSize(sdl_window, &ww, &wh);
    SDL_GetWindowSizeInPixels(sdl_window, &dw, &dh);
    hidpi = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_ALLOW_HIGHDPI) ? 1 : 0;
  }
  if (high_dpi) *high_dpi = hidpi;
  if (window_w) *window_w = ww;
  if (window_h) *window_h = wh;
  if (drawable_w) *drawable_w = dw;
  if (drawable_h) *drawable_h = dh;
}

void psx_video_config_telemetry(int out[5]) {
  if (!out) return;
  // Headless wins over the renderer flags, then OpenGL over Vulkan; 1 remains when neither is
  // active.
  out[0] = g_frontend.headless ? 0 : (g_session.gl_active ? 2 : (g_session.vk_active ? 3 : 1));
  out[1] = effective_internal_resolution_request();
  out[2] = g_settings.video_aspect_num;
  out[3] = g_settings.video_aspect_den;
  // Compared by cross-multiplying, so 8:6 counts as 4:3 (24 = 24) and gives 0, while 16:9 (48
  // against 36) gives 1 if widescreen is engaged.
  out[4] = g_session.ws_engaged && g_settings.video_aspect_num * 3 != g_settings.video_aspect_den * 4 ? 1 : 0;
}

int psx_debug_toggle_key(const char *, char *text, int capacity) {
  // Text longer than the buffer is cut and still terminated: a capacity of 12 leaves
  // "unavailable".
  if (text && capacity > 0) std::snprintf(text, size_t(capacity), "%s", "unavailable (debug tools not built)");
  return 0;
}

}  // extern "C"
