// diag/debug_command_sets.h — the debug commands whose state lives in this
// layer (the server's own trace rings, the dispatch trace, the host timing
// rings, the event ring), as rows the frontend hands to the command table.
#ifndef QV_DIAG_DEBUG_COMMAND_SETS_H
#define QV_DIAG_DEBUG_COMMAND_SETS_H

#include "diag/debug_commands.h"

// Thread, restore, saved-register and probe traces; the BIOS call record.
extern const DebugCommandRow kDebugThreadTraceCommands[];
// Function entry and exit rings, the armed dispatch trace, unknown
// dispatches and the dispatch address set.
extern const DebugCommandRow kDebugFnTraceCommands[];
// PC probe, cycle watch, call focus, the call-entry profile.
extern const DebugCommandRow kDebugProbeCommands[];
// Host sampler, span and frame-stamp rings, the event ring.
extern const DebugCommandRow kDebugHostProfileCommands[];
// Parity trace, guest cycle profile, starvation ring, EvCB walk ring and
// the phase sampler.
extern const DebugCommandRow kDebugRingCommands[];
// The EvCB walk ring: allocated by the server's start (nothing records into
// it); before that its dump answers that it is not allocated.
void debug_evcb_ring_alloc(void);
void debug_evcb_ring_reset_for_tests(void);
// Write and read tracing: range tables, statistics, resets and dumps.
extern const DebugCommandRow kDebugMemTraceCommands[];

#endif
