// frontend/video/settings/video_apply_live.cpp — changing the video settings
// while the game runs (the in-game menu's video page, the debug server).
#include <cmath>
#include <mutex>

#include "config/settings_table.h"
#include "config/user_settings.h"
#include "diag/log.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/settings/quality_startup.h"
#include "frontend/session_globals.h"
#include "frontend/settings/internal_resolution.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video/display/window_icon.h"
#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "state/netplay/psx_netplay.h"

namespace {
// Takes a video settings request while the game runs: works out which differences can take effect
// at once, puts those into the settings in force and the renderers, and saves the whole request to
// the user settings. The live set is a bit mask; netplay narrows it before apply sees it, while
// persist gets the request uncut. The resolution is the one step that can fail, and then it leaves
// a flag and the old scale behind. The result compares the request with the boot record, corrected
// by the resolution really applied. Supersampling is counted in thousandths here, so 1000 to 4000
// means 1.0 to 4.0.
constexpr int kSsMin = 1000, kSsMax = 4000;
// What netplay lets change while both sides run: presentation only.
constexpr int kNetplayLive = kVideoLiveFullscreen | kVideoLiveScanlines | kVideoLiveAntialiasing;

// The wanted values are stored before the attempt and stay stored when it fails; only the scale
// goes back to its old value.
void apply_resolution(const PsxHostVideoSettings &req) {
  // A resolution of 0, or a factor outside 1000..4000, keeps the stored value.
  if (req.internal_resolution != 0) settings_set(&SettingsInForce::video_internal_res, req.internal_resolution);
  if (req.supersampling >= kSsMin && req.supersampling <= kSsMax)
    settings_set(&SettingsInForce::video_ss_milli, req.supersampling);
  const bool possible = video_res_live_refresh();
  // Read before apply_internal_resolution, because video_scale is what the renderer is given after
  // that call; the failure path needs the earlier value.
  const int old_scale = g_settings.video_scale;
  int applied = 0;
  if (possible) {
    int lines = psx_sdl_display_pixel_height(sdl_window);
    // A limit of 0 means none. With a limit of 1440, a display of 2160 lines counts as 1440.
    if (g_settings.video_match_max_lines > 0 && lines > g_settings.video_match_max_lines)
      lines = g_settings.video_match_max_lines;
    apply_internal_resolution(lines, psx_sdl_display_pixel_height(nullptr));
    applied = gl_renderer_set_internal_scale_live(g_settings.video_scale);
  }
  if (applied > 0) {
    psx_log_out("quorvalen: internal scale %dx (live)\n", applied);
    // The renderer's answer is stored, not the scale asked for, so the setting matches what is
    // drawn.
    settings_set(&SettingsInForce::video_scale, applied);
    {
      // psx_video_resolution_applied may read from another thread; one lock around both writes
      // keeps the pair matched.
      std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
      g_session.video_res_applied_ir = g_settings.video_internal_res;
      g_session.video_res_applied_ss = g_settings.video_ss_milli;
    }
    g_video_res_live_failed.exchange(0);
    dynres_setup();
    return;
  }
  settings_set(&SettingsInForce::video_scale, old_scale);
  g_video_res_live_failed.exchange(1);
  psx_log_out("quorvalen: internal resolution change needs a relaunch (live change unavailable)\n");
}

// The record the renderers hold is worked out once from the settings in
// force and the request, put in force, and handed to them at the end.
void apply(const PsxHostVideoSettings &req, int live) {
  // Starting from the values in force lets every field without a live bit reach the renderers
  // unchanged.
  GpuLiveVideo video = video_live_in_force();
  if (live & kVideoLiveFullscreen) {
    if (psx_window_fullscreen_set(sdl_window, s_window_fullscreen, req.fullscreen) == 0) {
      apply_present_cadence();
      log_present_cadence();
    }
  }
  if (live & kVideoLiveTextureFilter) {
    const int filter = psx_texture_filter_from_ui(req.texture_filter);
    settings_set(&SettingsInForce::video_texfilter, filter);
    // A mod's filter (0 or above) stays in the renderer; the player's choice is still stored.
    if (g_session.mod.texfilter < 0) gr_set_texture_filter(filter);
  }
  if (live & kVideoLiveFmvFilter) {
    video.fmv_filter = req.fmv_filter;
    settings_set(&SettingsInForce::video_fmv_filter, req.fmv_filter);
  }
  if (live & kVideoLiveScanlines) {
    video.scanlines = req.scanlines ? 1 : 0;
    settings_set(&SettingsInForce::video_scanlines, video.scanlines);
    // Percent to fraction: 35 becomes 0.35. A value such as 120 gives 1.2, which is dropped while
    // the switch is still taken.
    const float strength = float(req.scanline_strength) / 100.0f;
    if (strength >= 0.0f && strength <= 1.0f) {
      video.scanline_strength = strength;
      settings_set(&SettingsInForce::video_scanline_strength, strength);
    }
  }
  // The menu's switch keeps the factor in force (the launcher's choice);
  // turned on from off it takes the setting's default factor.
  if (live & kVideoLiveAntialiasing) {
    const QuorvalenV4::SettingRow &aa = *QuorvalenV4::setting_row("antialiasing");
    video.smooth = static_cast<int>(QuorvalenV4::setting_from_shown(aa, aa.menu, req.antialiasing ? 1 : 0, video.smooth));
    settings_set(&SettingsInForce::video_aa, video.smooth);
  }
  if (live & kVideoLiveDynamicResolution) {
    settings_set(&SettingsInForce::video_dynres, req.dynamic_resolution ? 1 : 0);
    if (req.dynamic_resolution) {
      dynres_setup();
      dynres_set_enabled(1);
    } else {
      dynres_set_enabled(0);
    }
  }
  // Comes after the dynamic resolution switch; a successful rescale runs dynres_setup again with
  // the new scale.
  if (live & kVideoLiveResolution) apply_resolution(req);
  if ((live & kVideoLiveFrameGeneration) && g_session.gl_active) {
    video.frame_generation = req.frame_generation ? 1 : 0;
    settings_set(&SettingsInForce::frame_generation, video.frame_generation);
  }
  renderers_set_live_video(video);
}

// The whole request into settings.toml, also what netplay did not let
// change. A file there that cannot be parsed is left as it is.
void persist(const PsxHostVideoSettings &req) {
  if (g_frontend.overlay_settings_path.empty()) return;
  const std::filesystem::path path(g_frontend.overlay_settings_path);
  // The edit is made on a copy of the stored record, so settings the request does not carry
  // survive, and the save gets both versions.
  const std::optional<QuorvalenV4::UserSettings> stored = QuorvalenV4::load_user_settings_for_change(path);
  if (!stored) return;
  QuorvalenV4::UserSettings s = *stored;
  video_settings_into(req, s);
  quality_save_user_settings(path, s, *stored);  // a failed write leaves the previous file
}
}  // namespace

int video_apply_live(const PsxHostVideoSettings &req, bool netplay) {
  // Must be read before apply, which would make the differences disappear.
  PsxHostVideoSettings current{};
  psx_video_current(&current);
  int live = psx_host_video_live_changes(&current, &req);
  // Only an unset edit becomes custom, so a choice already recorded stays. This has to precede
  // persist, whose save writes the preset.
  if (g_quality.offered && g_quality.edit == psxq::kEditNone &&
      psxq::live_edit(current, req, g_quality.keys))
    g_quality.edit = psxq::kEditCustom;
  int refused = 0;
  // If scanlines and resolution both change during netplay, scanlines go live, resolution is
  // masked out and the refusal bit is returned.
  if (netplay && (live & ~kNetplayLive)) {
    refused = kVideoRestartNetplayRefused;
    live &= kNetplayLive;
  }
  apply(req, live);
  persist(req);
  // With the applied resolution in place of the boot one, a resolution that went live asks for no
  // restart, while one that failed still differs.
  PsxHostVideoSettings reference = g_video_boot;
  psx_video_resolution_applied(&reference.internal_resolution, &reference.supersampling, nullptr, nullptr);
  return psx_host_video_restart_bits_backend(&reference, &req, 0) | refused;
}

extern "C" int psx_video_apply_live(const PsxHostVideoSettings *request) {
  return request ? video_apply_live(*request, psx_netplay_active() != 0) : 0;
}
