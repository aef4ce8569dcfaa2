/*
 * Connects the debug server to the code around it in one call: it hands the command tables to the
 * registry, leaves a hook that builds the frontend's rings, then publishes the interpreter's logs
 * and the freeze dump's exporters by pointer. No ring memory is taken during that call; it is
 * allocated when the hook runs.
 */
#include <initializer_list>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_freeze_export.h"
#include "diag/server/debug_input.h"
#include "diag/server/debug_start.h"
#include "dyncode/interp/interp_logs.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/services/host_services.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_runtime.h"

namespace {

// The start's rings above the diagnostics layer: the frame history and the
// fingerprint ring, and the precision-geometry store trace's stamps (the
// last store's pc and the host frame counter).
void arm_frontend_rings(void) {
  debug_frames_alloc_rings();
  // Passed by address rather than by value, since both variables go on changing after this call.
  pgxp_set_trace_sources(&g_debug_last_store_pc, &s_frame_count);
}

}  // namespace

int debug_commands_install(void) {
  int missing = 0;
  // The counts of missing names are summed, so a name that fails to register does not stop the
  // tables after it.
  for (const DebugCommandRow *rows :
       {kDebugInputCommands, kDebugExecCommands, kDebugHostCommands, kDebugFrameCommands, kDebugThreadTraceCommands,
        kDebugFnTraceCommands, kDebugProbeCommands, kDebugHostProfileCommands, kDebugModCommands, kDebugBiosCommands,
        kDebugOverlayCommands, kDebugDirtyCommands, kDebugMemTraceCommands,
        kDebugIrqDmaCommands, kDebugFreezeCommands, kDebugRingCommands,
        kDebugGuestRecordCommands, kDebugCdromCommands, kDebugSioCommands, kDebugSoundCommands,
        kDebugVideoDecoderCommands, kDebugLoadAccelCommands, kDebugGpuCommands, kDebugGeometryCommands,
        kDebugVideoCommands, kDebugFramegenCommands, kDebugRendererCommands,
        kDebugPresentCommands, kDebugScreenshotCommands,
        kDebugWidescreenCommands})
    missing += debug_commands_register(rows);
  debug_start_set_ring_hook(arm_frontend_rings);
  // Static storage, because only the address is passed on: a table on the stack would be gone once
  // this function returns.
  static const DebugInterpLogs kInterpLogs = {&g_dirty_ram_insn_log,  &g_dirty_ram_insn_log_seq,
                                              &g_dirty_ram_flow_log,  &g_dirty_ram_flow_log_seq,
                                              &g_dirty_ram_block_log, &g_dirty_ram_block_log_seq,
                                              &g_insn_gate_lo,        &g_insn_gate_hi};
  debug_set_interp_logs(&kInterpLogs);
  static const DebugFreezeExportSources kExporters = {debug_frames_freeze_export, debug_dirty_block_freeze_export};
  debug_freeze_export_register(&kExporters);
  return missing;
}
