// frontend/video/video_settings.cpp — the live video settings record, the
// applied internal resolution, scanlines, native-wide drawing and the
// sixty-frame smoothing switch.
#include "frontend/video/video_settings.h"

#include <mutex>

#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/renderer_host.h"
#include "frontend/video/widescreen_projection.h"
#include "frontend/video/window_icon.h"
#include "render/opengl/gpu_gl_renderer.h"

// Reports the live video settings and applies changes to the scanline, smoothing and native-wide
// switches. The first psx_video_current call with a record latches it here as the session's boot
// settings and seeds the applied resolution; later calls leave both alone. The applied pair is
// read and written here under a mutex, while the live-change flags are loaded without it.
PsxHostVideoSettings g_video_boot{};

extern "C" void psx_video_current(PsxHostVideoSettings *out) {
  if (!out) return;
  const FrontendState &v = g_frontend;
  out->fullscreen = s_window_fullscreen.mode;
  out->texture_filter = v.video_texfilter;
  out->fmv_filter = v.video_fmv_filter;
  out->scanlines = v.video_scanlines ? 1 : 0;
  // Rounds to the nearest percent instead of truncating: 0.256 gives 26, not 25.
  out->scanline_strength = int(v.video_scanline_strength * 100.0f + 0.5f);
  out->antialiasing = v.video_aa ? 1 : 0;
  out->dynamic_resolution = v.video_dynres ? 1 : 0;
  out->frame_generation = v.frame_generation ? 1 : 0;
  out->renderer = v.video_renderer;
  out->internal_resolution = v.video_internal_res;
  // Once the boot record is latched, this keeps reporting its scale even if video_scale changes
  // later.
  out->internal_scale = g_session.video_boot_valid ? g_video_boot.internal_scale : v.video_scale;
  out->render_thread = v.render_thread ? 1 : 0;
  out->present_thread = v.present_thread ? 1 : 0;
  out->supersampling = v.video_ss_milli;
  // Runs ahead of the early return so that later calls also update the live-capable flag.
  video_res_live_refresh();
  if (g_session.video_boot_valid) return;
  g_video_boot = *out;
  g_session.video_boot_valid = true;
  std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
  g_session.video_res_applied_ir = out->internal_resolution;
  g_session.video_res_applied_ss = out->supersampling;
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
    // One lock covers both reads, so the resolution and supersampling come from the same update;
    // the two flags below are loaded separately.
    std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
    if (internal_resolution) *internal_resolution = g_session.video_res_applied_ir;
    if (supersampling) *supersampling = g_session.video_res_applied_ss;
  }
  if (live_capable) *live_capable = g_video_res_live_capable.load();
  if (live_failed) *live_failed = g_video_res_live_failed.load();
}

extern "C" void psx_smooth_60fps_set(int on) { g_frontend.smooth_60fps = on ? 1 : 0; }

extern "C" void psx_video_set_scanlines(int on, float strength) {
  g_frontend.video_scanlines = on ? 1 : 0;
  // An out-of-range strength, or NaN, keeps the previous one, while the on/off change still takes
  // effect.
  if (strength >= 0.0f && strength <= 1.0f) g_frontend.video_scanline_strength = strength;
  gl_host().set_scanlines(g_frontend.video_scanlines, g_frontend.video_scanline_strength);
}

extern "C" int psx_video_get_scanlines(float *strength) {
  if (strength) *strength = g_frontend.video_scanline_strength;
  return g_frontend.video_scanlines ? 1 : 0;
}

extern "C" void psx_ws_set_native_wide(int on) {
  g_frontend.ws_native_wide = on ? 1 : 0;
  // Set before the refresh, because -1 is what asks it to choose the projection again.
  g_ws_projection_mode = -1;
  refresh_widescreen_projection();
}

extern "C" int psx_ws_get_native_wide(void) { return g_frontend.ws_native_wide; }
