// frontend/video/settings/video_settings.cpp — the live video settings record,
// the applied internal resolution, scanlines, native-wide drawing and the
// sixty-frame smoothing switch.
#include "frontend/video/settings/video_settings.h"

#include <mutex>

#include "config/settings_table.h"
#include "config/user_settings.h"

#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/display/window_icon.h"
#include "frontend/video/widescreen/widescreen_projection.h"
#include "render/opengl/gpu_gl_renderer.h"

// Converts between the settings in force and the record the menu shows, walking one table of
// fields in both directions, so a field added there is carried both ways. The first read of a
// session also latches the boot record and the applied resolution, against which later changes are
// compared. The scanline and widescreen switches store their value first and then bring the
// renderers or the projection up to date.
PsxHostVideoSettings g_video_boot{};

namespace {

using QuorvalenV4::SettingRow;

// The lookup result is dereferenced directly, so every entry of the field table must name a
// setting that has a row.
const SettingRow &row_of(const PsxHostVideoField &f) { return *QuorvalenV4::setting_row(f.setting); }

}  // namespace

// The session's first call with a record must come before any live change, since whatever it reads
// becomes the boot record.
extern "C" void psx_video_current(PsxHostVideoSettings *out) {
  if (!out) return;
  SettingsInForce in_force = g_settings;  // the rows reach members through a mutable record
  for (const PsxHostVideoField &f : kPsxHostVideoFields) {
    const SettingRow &row = row_of(f);
    out->*f.field = QuorvalenV4::setting_shown(row, row.menu, QuorvalenV4::setting_number(row.owner.value(in_force)));
  }
  // The window's own mode replaces the stored setting, as it is what the player sees.
  out->fullscreen = s_window_fullscreen.mode;
  if (g_session.video_boot_valid) out->internal_scale = g_video_boot.internal_scale;
  // Stands before the early return so that every call with a record renews the capability flag,
  // not just the first.
  video_res_live_refresh();
  if (g_session.video_boot_valid) return;
  g_video_boot = *out;
  g_session.video_boot_valid = true;
  std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
  g_session.video_res_applied_ir = out->internal_resolution;
  g_session.video_res_applied_ss = out->supersampling;
}

void video_settings_into(const PsxHostVideoSettings &request, QuorvalenV4::UserSettings &settings) {
  // The loop marks every field present; the supersampling flag is then decided after it, so that
  // line must stay last.
  for (const PsxHostVideoField &f : kPsxHostVideoFields) {
    const SettingRow &row = row_of(f);
    const QuorvalenV4::SettingRef value = row.user.value(settings);
    *row.user.has(settings) = true;
    // The stored number goes in as the previous value, which lets a plain on/off entry keep a
    // finer value already chosen.
    QuorvalenV4::set_setting_number(
        value, QuorvalenV4::setting_from_shown(row, row.menu, request.*f.field, QuorvalenV4::setting_number(value)));
  }
  // Supersampling of 1.0 and below stands for none.
  settings.has_supersample = request.supersampling > 999;
}

bool video_res_live_refresh() {
  const bool possible =
      g_session.gl_active && g_frontend.video_scale_applies && gl_renderer_internal_scale_live_capable();
  g_video_res_live_capable.exchange(possible ? 1 : 0);
  return possible;
}

extern "C" void psx_video_resolution_applied(int *internal_resolution, int *supersampling, int *live_capable,
                                             int *live_failed) {
  {
    // One lock for both values, so a reader never gets the resolution of one change with the
    // supersampling of another. The two flags below are read separately and may already belong to
    // a later change.
    std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
    if (internal_resolution) *internal_resolution = g_session.video_res_applied_ir;
    if (supersampling) *supersampling = g_session.video_res_applied_ss;
  }
  if (live_capable) *live_capable = g_video_res_live_capable.load();
  if (live_failed) *live_failed = g_video_res_live_failed.load();
}

extern "C" void psx_smooth_60fps_set(int on) { frontend_set(&FrontendState::smooth_60fps, on ? 1 : 0); }

GpuLiveVideo video_live_in_force() {
  GpuLiveVideo video{};
  video.smooth = g_settings.video_aa;
  video.fmv_filter = g_settings.video_fmv_filter;
  video.scanlines = g_settings.video_scanlines ? 1 : 0;
  video.scanline_strength = static_cast<float>(g_settings.video_scanline_strength);
  // The current setting is not reported here: -1 leaves frame generation alone, and only a live
  // change of it fills in 0 or 1.
  video.frame_generation = -1;
  return video;
}

extern "C" void psx_video_set_scanlines(int on, float strength) {
  // The renderers take a whole record, so the other fields are filled with the values in force.
  GpuLiveVideo video = video_live_in_force();
  video.scanlines = on ? 1 : 0;
  settings_set(&SettingsInForce::video_scanlines, video.scanlines);
  // A strength of 1.5, or NaN, fails the test and the earlier strength stays; the switch has
  // already been taken.
  if (strength >= 0.0f && strength <= 1.0f) {
    video.scanline_strength = strength;
    settings_set(&SettingsInForce::video_scanline_strength, strength);
  }
  renderers_set_live_video(video);
}

extern "C" int psx_video_get_scanlines(float *strength) {
  if (strength) *strength = static_cast<float>(g_settings.video_scanline_strength);
  return g_settings.video_scanlines ? 1 : 0;
}

extern "C" float presentation_gamma(void) {
  return g_session.mod.post_gamma > 0 ? g_session.mod.post_gamma : 1.0f;
}

extern "C" void psx_ws_set_native_wide(int on) {
  frontend_set(&FrontendState::ws_native_wide, on ? 1 : 0);
  // Without dropping the held mode first, the refresh might keep the projection chosen for the
  // other way of drawing.
  g_ws_projection_mode = -1;
  refresh_widescreen_projection();
}

extern "C" int psx_ws_get_native_wide(void) { return g_frontend.ws_native_wide; }
