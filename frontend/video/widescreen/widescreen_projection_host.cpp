// frontend/video/widescreen/widescreen_projection_host.cpp — the widescreen
// projection bound to the GTE, the GPU's widescreen engine and netplay.
#include "frontend/video/widescreen/widescreen_projection.h"

#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "runtime/include/psx_dispatch.h"
#include "state/netplay/psx_netplay.h"

namespace {
// Connects the projection rules to the running program: the refresh hands them kSystem, through
// which they configure the GTE and GPU and query game, netplay and display state.
void display(int *width, int *height, int *disabled, int *depth24) {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  *width = info.width;
  *height = info.height;
  *disabled = info.disabled;
  *depth24 = info.is24;
}

// Filled by position, so the order must match WsProjectionHost; several entries share one
// signature, and swapping those would still compile.
const WsProjectionHost kSystem = {
    fntrace_is_game_started,
    gte_set_display_aspect,
    gte_set_fov_scale,
    gpu_ws_configure,
    [] { return int(psx_netplay_active()); },
    gpu_last_frame_vertical_split_screen,
    gpu_ws_local_view_only,
    display,
};
}  // namespace

void refresh_widescreen_projection() { refresh_widescreen_projection_with(kSystem); }
