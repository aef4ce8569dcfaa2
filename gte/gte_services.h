// gte/gte_services.h — what the GTE uses of its neighbours, through their own
// headers. The libraries behind them are linked by the program, not by the
// GTE's library, so the GTE builds and tests on its own.
//
//   runtime:     psx_gte_set, psx_gte_cmd_latency (the GTE's busy window),
//                g_psx_last_fn_entry, g_debug_last_store_pc
//   GPU:         psx_ws_note_gte_project, gpu_ws_present_native_43,
//                gpu_ws_precise_nclip_enabled
//   netplay:     psx_netplay_active
//   frontend:    s_frame_count
//   render pass: g_psx_projection_command
#pragma once

#include "frontend/host_services.h"
#include "gpu/gpu_widescreen.h"
#include "render/framegen/render_pass.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_runtime.h"
#include "state/psx_netplay.h"
