// diag/server/debug_traces.h — the trace rings the debug server keeps itself:
// how guest threads are switched and resumed (thread, restore, saved-register
// and probe traces), BIOS table calls, guest function entries and exits, the
// call-focus ring, and the PC-probe and cycle-watch records.
//
// Each ring is a sequence ring (diag/trace/seq_ring.h) whose entry n carries
// n in its seq field; its commands read it through a RingView. The rings are
// allocated zero-filled when first written or when the server's start arms
// them (debug_traces_alloc); a ring
// never allocated reads as empty, and clearing one hands its memory back, so
// a process that never starts the server pays nothing for them.
//
// Writers: the hooks of the running system, which are empty in this build
// (nothing calls the BIOS-call recorder, the thread and restore hooks have
// empty bodies), so only the append functions below fill a ring — the
// server's own hooks would, and tests do. The cycle watch is fed by the
// dirty-break dispatch hook. Everything runs on the emulation thread, with
// no lock.
#ifndef QV_DIAG_DEBUG_TRACES_H
#define QV_DIAG_DEBUG_TRACES_H

#include <cstddef>
#include <cstdint>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_text.h"
#include "diag/trace/seq_ring.h"

namespace qv::diag {

constexpr uint32_t kDebugThreadTraceEntries = 65536;
constexpr uint32_t kDebugRestoreTraceEntries = 65536;
constexpr uint32_t kDebugSregTraceEntries = 262144;
constexpr uint32_t kDebugProbeTraceEntries = 65536;
constexpr uint32_t kDebugBioscallEntries = 65536;
constexpr uint32_t kDebugBioscallUnique = 2048;
constexpr uint32_t kDebugFnRingEntries = 262144;
constexpr uint32_t kDebugDispatchUnique = 4096;
constexpr uint32_t kDebugCallFocusEntries = 1048576;
constexpr uint32_t kDebugProbeSamples = 64;

struct DebugRestoreEntry {
  uint64_t seq;
  uint32_t kind;  // 1 restore_escape, 2 rfe_escape, 3 restore_resume, 4 rfe_resume (restore_kind_name)
  uint32_t jmp, target, cpu_pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, s0, s1, sr, epc;
  uint32_t istat, imask, frame, in_exc;
};

struct DebugSregEntry {
  uint64_t seq;
  uint32_t tcb, func, ra, sp, s[8], prev_s[4], a[4];
  uint32_t stk10, stk14, stk18, stk1c, stk20, stk28, stk40;  // stack words at those offsets from sp
  uint32_t task_ptr, task_state, task_mode, task_submode, frame, reason;
};

struct DebugProbeEntry {
  uint64_t seq;
  uint32_t pc, func, store_pc, byte_seq, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask, frame, in_exc;
};

struct DebugBioscallEntry {
  uint64_t seq;
  uint32_t table, index, func, a0, a1, a2, a3, ra, current_func, frame, in_exc;
};
struct DebugBioscallUnique {
  uint32_t table, index;
  uint64_t count;  // 0: empty slot
};

struct DebugFnEntry {
  uint64_t seq, exit_seq;
  uint32_t func, ra, a0, a1, a2, a3, t1, s0, s1, s2, s3, depth, frame;
};
struct DebugFnExit {
  uint64_t seq, entry_seq;
  uint32_t func, v0, v1, depth, frame;
};
struct DebugFnCounters {
  int32_t stack_top;
  uint64_t unmatched_returns, stack_overflows, tail_calls;
  uint64_t direct_seen, direct_no_cpu, direct_filtered;
};

// The values of one call-focus entry after its seq, in reply order.
constexpr size_t kDebugCallFocusValues = 50;
struct DebugCallFocusEntry {
  uint64_t seq;
  uint32_t v[kDebugCallFocusValues];
};
extern const qv::diag::DebugField kDebugCallFocusFields[kDebugCallFocusValues];

struct DebugProbeSlot {
  uint64_t count;
  uint32_t last_t0, last_fp, last_v0, last_mode, last_depth, last_ot_base, last_ot_index, last_frame;
  uint32_t t0_zero, t0_nonzero;
};
struct DebugProbeSample {
  uint32_t pc, frame, t0, fp, v0, mode, depth, ot_base, ot_index;
};
struct DebugCycHit {
  uint32_t hit_index, pc;
  uint64_t cycles;
};

// Allocates every ring the server's start arms (function rings, call focus).
void debug_traces_alloc(void);

qv::diag::RingView<DebugThreadEntry> debug_thread_trace(void);
qv::diag::RingView<DebugRestoreEntry> debug_restore_trace(void);
qv::diag::RingView<DebugSregEntry> debug_sreg_trace(void);
qv::diag::RingView<DebugProbeEntry> debug_probe_trace(void);
qv::diag::RingView<DebugBioscallEntry> debug_bioscall_ring(void);
const DebugBioscallUnique *debug_bioscall_unique(uint32_t *used);
qv::diag::RingView<DebugFnEntry> debug_fn_entries(void);
qv::diag::RingView<DebugFnExit> debug_fn_exits(void);
DebugFnCounters *debug_fn_counters(void);
qv::diag::RingView<DebugCallFocusEntry> debug_call_focus(void);

// The name of a restore kind ("unknown" for others).
const char *restore_kind_name(uint32_t kind);

// Appenders: each sets the entry's seq to the ring's total and counts it.
void debug_thread_trace_append(const DebugThreadEntry &entry);
void debug_restore_trace_append(const DebugRestoreEntry &entry);
void debug_sreg_trace_append(const DebugSregEntry &entry);
void debug_probe_trace_append(const DebugProbeEntry &entry);
void debug_fn_entry_append(const DebugFnEntry &entry);
void debug_fn_exit_append(const DebugFnExit &entry);
void debug_call_focus_append(const DebugCallFocusEntry &entry);

// Clears: total 0 and the ring's contents gone.
void debug_thread_trace_clear(void);
void debug_restore_trace_clear(void);
void debug_sreg_trace_clear(void);  // with the last saved-register record
void debug_probe_trace_clear(void);
// Both function rings' totals, the stack and direct-call counters; the rings
// zero-filled when allocated.
void debug_fn_clear(void);
void debug_call_focus_reset(void);

// The addresses the dispatcher resolved (nothing fills it in this build):
// 1 when address is held; 0 never is.
int debug_dispatch_unique_has(uint32_t address);
void debug_dispatch_unique_add(uint32_t address);

// ---- PC probe and cycle watch -------------------------------------------------------
// The probe's addresses live in the start state (diag/server/debug_start.h);
// these are their counters, in slot order, and the samples.
DebugProbeSlot *debug_probe_slots(void);
DebugProbeSample *debug_probe_samples(uint32_t *count);
void debug_probe_counters_clear(void);
const DebugCycHit *debug_cyc_ring(void);
// The cycle watch's rule for one dispatched guest address at cycle now: 1
// when it recorded a hit.
int debug_cyc_watch_observe(uint32_t address, uint64_t now);
void debug_cyc_ring_clear(void);

// ---- One-shot register watches ---------------------------------------------------------
// A load of the watched value into ra, and a change of s3 inside lo..hi
// (excl: an address that does not count). Only the debug commands read or
// write them in this build: nothing takes the snapshots, so valid stays 0.
struct DebugRegWatches {
  uint32_t ra_load_watch, ra_snap_valid, ra_snap_pc, ra_snap_insn, ra_snap_before_ra, ra_snap_srcaddr;
  uint32_t ra_snap_gpr[32];
  uint32_t s3_lo, s3_hi, s3_excl, s3_valid, s3_pc, s3_insn, s3_old, s3_new, s3_tgt, s3_frame;
};
DebugRegWatches *debug_reg_watches(void);

// Forgets every ring and record (tests).
void debug_traces_reset_for_tests(void);

}  // namespace qv::diag

// A BIOS table call: the ring entry (with the guest function executing, the
// host frame and the in-exception flag) and its (table, index) count.
// Nothing in this build calls it.
extern "C" void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1,
                                    uint32_t a2, uint32_t a3, uint32_t ra);

#endif
