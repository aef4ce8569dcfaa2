// gte/gte_services.h — what the GTE uses of its neighbours, through their own
// headers. The libraries behind them are linked by the program, not by the
// GTE's library, so the GTE builds and tests on its own.
//
//   runtime:     psx_gte_set, psx_gte_cmd_latency (the GTE's busy window),
//                g_psx_last_fn_entry, g_debug_last_store_pc
//   GPU:         psx_ws_note_gte_project, gpu_ws_present_native_43,
//                gpu_ws_precise_nclip_enabled
//   session hooks (state/ registers them): g_psx_session.netplay_active
//   host table (the frontend registers it): psx_host_frame32
//   render pass: g_psx_projection_command (a hook the pass sets)
#pragma once

#include "gpu/gpu_widescreen.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_session.h"
