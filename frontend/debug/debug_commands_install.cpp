#include <initializer_list>

#include "diag/debug_command_sets.h"
#include "diag/debug_input.h"
#include "diag/debug_start.h"
#include "frontend/debug/debug_commands_frontend.h"

int debug_commands_install(void) {
  int missing = 0;
  for (const DebugCommandRow *rows :
       {kDebugInputCommands, kDebugExecCommands, kDebugHostCommands, kDebugFrameCommands, kDebugThreadTraceCommands,
        kDebugFnTraceCommands, kDebugProbeCommands, kDebugHostProfileCommands, kDebugModCommands, kDebugBiosCommands,
        kDebugOverlayCommands, kDebugDirtyCommands})
    missing += debug_commands_register(rows);
  debug_start_set_ring_hook(debug_frames_alloc_rings);
  return missing;
}
