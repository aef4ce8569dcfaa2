// diag/server/debug_command_sets.h — the debug commands whose state lives in
// this layer (the server's own trace rings, the dispatch trace, the host
// timing rings, the event ring), as rows the frontend hands to the command
// table.
#ifndef QV_DIAG_DEBUG_COMMAND_SETS_H
#define QV_DIAG_DEBUG_COMMAND_SETS_H

#include "diag/server/debug_commands.h"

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
// One snapshot of the BIOS kernel's event control blocks: the table's
// address and size from the kernel's words at 0x120 and 0x124, up to 32
// blocks of which five words are kept, a few guest registers and words.
constexpr uint32_t kDebugEvcbMax = 32;
struct DebugEvcbSnapshot {
  uint64_t seq, fn_entry_seq;  // all ones in a snapshot taken on request
  uint32_t tag;                // 0 entry, else exit
  uint32_t evcb_base, evcb_total_bytes, entry_count;
  uint32_t a0, a1, v0, counter_7514, flag_755A, flag_75C0, frame;
  uint32_t entries[kDebugEvcbMax][5];  // class, status, spec, mode, handler
};
// Sends the snapshot as several reply lines (one JSON object).
void debug_evcb_emit(const DebugEvcbSnapshot &snapshot);
// The EvCB walk ring of 4,096 snapshots: allocated by the server's start;
// before that its dump answers that it is not allocated. Nothing in this
// build records into it; the append stamps seq and counts the entry or exit.
constexpr uint32_t kDebugEvcbRingEntries = 4096;
void debug_evcb_ring_alloc(void);
void debug_evcb_ring_append(const DebugEvcbSnapshot &snapshot);
void debug_evcb_ring_reset_for_tests(void);
// Write and read tracing: range tables, statistics, resets and dumps.
extern const DebugCommandRow kDebugMemTraceCommands[];

#endif
