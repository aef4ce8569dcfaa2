// frontend/quality/video_changes.cpp — what a change of the live video settings
// needs.
#include "frontend/quality/video_changes.h"

namespace {
// Not symmetric: a holds the settings in force and b the request. A request of 0 against 1080 is
// no change, but swapping the arguments would make it one. Supersampling has no such "unchanged"
// value.
bool resolution_differs(const PsxHostVideoSettings &a, const PsxHostVideoSettings &b) {
  // A request's internal resolution of 0 leaves it unchanged.
  return (b.internal_resolution != 0 && b.internal_resolution != a.internal_resolution) ||
         b.supersampling != a.supersampling;
}
}  // namespace

extern "C" int psx_host_video_live_changes(const PsxHostVideoSettings *current, const PsxHostVideoSettings *requested) {
  if (!current || !requested) return 0;
  const PsxHostVideoSettings &a = *current, &b = *requested;
  int mask = 0;
  if (a.fullscreen != b.fullscreen) mask |= kVideoLiveFullscreen;
  if (a.texture_filter != b.texture_filter) mask |= kVideoLiveTextureFilter;
  if (a.fmv_filter != b.fmv_filter) mask |= kVideoLiveFmvFilter;
  if (a.scanlines != b.scanlines || a.scanline_strength != b.scanline_strength) mask |= kVideoLiveScanlines;
  if (a.antialiasing != b.antialiasing) mask |= kVideoLiveAntialiasing;
  if (a.dynamic_resolution != b.dynamic_resolution) mask |= kVideoLiveDynamicResolution;
  if (a.frame_generation != b.frame_generation) mask |= kVideoLiveFrameGeneration;
  // Set whether or not the renderer can resize live; the restart mask takes that into account
  // separately.
  if (resolution_differs(a, b)) mask |= kVideoLiveResolution;
  return mask;
}

extern "C" int psx_host_video_restart_bits(const PsxHostVideoSettings *current,
                                           const PsxHostVideoSettings *requested) {
  // Passing 1 leaves resolution changes out of the restart mask, so they show only in the live
  // mask.
  return psx_host_video_restart_bits_backend(current, requested, 1);
}

extern "C" int psx_host_video_restart_bits_backend(const PsxHostVideoSettings *reference,
                                                   const PsxHostVideoSettings *requested, int live_resolution_possible) {
  if (!reference || !requested) return 0;
  const PsxHostVideoSettings &a = *reference, &b = *requested;
  int mask = 0;
  if (a.renderer != b.renderer) mask |= kVideoRestartRenderer;
  // The integer scale needs a restart in either case; resolution and supersampling join it only
  // when they cannot change live.
  if (a.internal_scale != b.internal_scale || (!live_resolution_possible && resolution_differs(a, b)))
    mask |= kVideoRestartScale;
  if (a.render_thread != b.render_thread || a.present_thread != b.present_thread) mask |= kVideoRestartThreads;
  // kVideoRestartNetplayRefused is never set here, so a result of 0 says nothing about netplay.
  return mask;
}
