// dyncode/loader/overlay_shadow.cpp — the shadow comparison: a selected candidate's
// call runs in the interpreter on the machine, then its native code replays
// the same call on a scratch copy of the CPU fed from the interpreter's
// load/store trace, instruction-cache timing, cycle count and GTE side
// effects; the two end states are compared register by register, and a
// candidate that differs never runs natively again. Also the JSON dumps of
// the loader's state.
#include <cstdio>
#include <cstring>

#include "diag/guest/guest_view.h"
#include "diag/log.h"
#include "diag/trace/fntrace.h"
#include "disc/crc32.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "dyncode/shadow/ls_shadow.h"
#include "gte/gte.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

namespace qv::dyncode::loader {

namespace {

// The record table is shared by all entries, and kPerEntryCap limits one address to 16 rows, so it
// takes at least 32 differing addresses to fill the 512.
constexpr int kRecordCap = 512;
constexpr int kPerEntryCap = 16;
constexpr int kFollowCap = 8192;
constexpr uint32_t kPassCap = 32;

// One kept difference. Kinds 1 to 15 are the numbers compare returns, 16 is a replay that could
// not start or left the trace, and 18 is an attempted guest thread switch in a replay that
// otherwise matched. The trace fields describe the first trace mismatch and stay 0 when the replay
// never started.
struct ShadowDivergence {
  uint64_t seq;
  uint32_t addr;
  int32_t kind, index, reg;
  uint32_t reg_native, reg_interp;
  int32_t hi, lo;
  int64_t ram_off;
  uint32_t ram_native, ram_interp;
  uint64_t cycle_native, cycle_interp;
  uint32_t trace_ops, replay_ops;
  uint32_t trace_kind, trace_pc, trace_addr, trace_expected, trace_actual;
};

// Full general register sets of the first divergence since the last shadow_reset; later ones do
// not overwrite it.
struct Detail {
  bool captured;
  uint32_t addr;
  uint32_t native[32], interp[32];
  uint32_t hi_native, hi_interp, lo_native, lo_interp;
};

// What a comparison changes outside its own record, taken by enter. A normal end puts it back in
// two parts, restore_saved and leave, while an escape puts back every field at once. The saved
// phase is used only by the escape, since replay_native restores the phase itself.
struct Saved {
  int32_t suppress;
  bool native_exec;
  int mmio_watch;
  int phase;
  int call_bail;
  uint32_t func_addr;
  uint32_t irq_calls;
  uint64_t irq_suppressed;
};

struct Shadow {
  bool in_shadow;
  int candidate;  // the candidate whose native code replays now, -1 none
  uint64_t epoch;
  bool sched_bail;
  Saved saved;
  uint64_t calls, divergences, skipped_device, escapes, escapes_native;
  ShadowDivergence records[kRecordCap];
  int record_count;
  Detail detail;
};
// The candidate must start at -1, because 0 is a usable candidate index and would read as a replay
// in progress.
Shadow sh = {false, -1, 0, false, {}, 0, 0, 0, 0, 0, {}, 0, {}};

const char *const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Every path out of a comparison must undo this, through leave or, when an escape skips the rest
// of run_shadow_diff, through shadow_escape_from. Switching native_exec off does not stop the
// replay, which calls the candidate's function pointer directly.
void enter() {
  sh.in_shadow = true;
  sh.epoch = psx_exception_setjmp_epoch();
  sh.saved = Saved{g_ld.irq.suppress, g_ld.native_exec, g_shadow_mmio_watch, g_exec_phase, g_psx_call_bail,
                   g_debug_current_func_addr, g_ld.irq.calls, g_ld.irq.suppressed};
  g_ld.irq.suppress = 1;
  g_ld.native_exec = false;
  sh.sched_bail = false;
}

// Puts back only the two switches; a run that got as far as the replay calls restore_saved first
// for the rest.
void leave() {
  g_ld.native_exec = sh.saved.native_exec;
  sh.in_shadow = false;
  g_ld.irq.suppress = sh.saved.suppress;
}

// The first difference, in the order of the kinds; 0 when none.
int compare(const CPUState &n, const CPUState &i, uint64_t cn, uint64_t ci, int &index, uint32_t &vn, uint32_t &vi) {
  // The index stays -1 for kinds that are not arrays. On a difference vn and vi hold the two
  // values; when all is equal they still hold the last pair looked at, so they mean something only
  // with a nonzero result.
  index = -1;
  auto diff = [&](uint32_t a, uint32_t b) {
    vn = a;
    vi = b;
    return a != b;
  };
  if (diff(n.pc, i.pc)) return 1;
  // The comma expression stores the register number in index and returns the kind: a difference in
  // register 4 gives index 4 and result 2.
  for (int r = 0; r < 32; ++r)
    if (diff(n.gpr[r], i.gpr[r])) return index = r, 2;
  if (diff(n.hi, i.hi)) return 3;
  if (diff(n.lo, i.lo)) return 4;
  for (int r = 0; r < 32; ++r)
    if (diff(n.cop0[r], i.cop0[r])) return index = r, 5;
  for (int r = 0; r < 32; ++r)
    if (diff(n.cop2_data[r], i.cop2_data[r])) return index = r, 6;
  for (int r = 0; r < 32; ++r)
    if (diff(n.cop2_ctrl[r], i.cop2_ctrl[r])) return index = r, 7;
  // vn and vi have 32 bits, so the low halves go through diff and the full values are compared
  // again. 0x100000005 against 0x5 passes the first test and is caught by the second.
  if (diff(static_cast<uint32_t>(n.hilo_ready_cycle), static_cast<uint32_t>(i.hilo_ready_cycle)) ||
      n.hilo_ready_cycle != i.hilo_ready_cycle)
    return 8;
  if (diff(static_cast<uint32_t>(n.gte_ready_cycle), static_cast<uint32_t>(i.gte_ready_cycle)) ||
      n.gte_ready_cycle != i.gte_ready_cycle)
    return 9;
  // The bound is inclusive: load_latency has 33 slots, one more than there are registers.
  for (int b = 0; b <= 32; ++b)
    if (diff(n.load_latency[b], i.load_latency[b])) return index = b, 10;
  if (diff(n.latency_index, i.latency_index)) return 11;
  if (diff(n.last_load_reg, i.last_load_reg)) return 12;
  if (diff(n.pending_load_reg, i.pending_load_reg)) return 13;
  if (diff(n.pending_load_latency, i.pending_load_latency)) return 14;
  // Cycles come last, so a run that differs in registers and in timing is reported by its
  // registers.
  if (diff(static_cast<uint32_t>(cn), static_cast<uint32_t>(ci)) || cn != ci) return 15;
  return 0;
}

void record(const ShadowDivergence &d, const CPUState &native, const CPUState &interp) {
  // Captured ahead of the table limits below, so that a full table cannot cost the first
  // divergence its register sets.
  if (!sh.detail.captured) {
    sh.detail.captured = true;
    sh.detail.addr = d.addr;
    std::memcpy(sh.detail.native, native.gpr, sizeof native.gpr);
    std::memcpy(sh.detail.interp, interp.gpr, sizeof interp.gpr);
    sh.detail.hi_native = native.hi;
    sh.detail.hi_interp = interp.hi;
    sh.detail.lo_native = native.lo;
    sh.detail.lo_interp = interp.lo;
  }
  if (sh.record_count >= kRecordCap) return;
  int same = 0;
  for (int i = 0; i < sh.record_count; ++i) same += sh.records[i].addr == d.addr;
  // A 17th difference at one address is dropped here; sh.divergences has counted it already.
  if (same >= kPerEntryCap) return;
  sh.records[sh.record_count++] = d;
}

// Appends at len and keeps the text terminated. Output that does not fit is cut and len stops at
// size - 1: with size 100 and len 90, a 20 character piece leaves len at 99. Later calls then add
// nothing, so callers need not check each result.
template <typename... A>
int put(char *buf, size_t size, int &len, const char *fmt, A... args) {
  if (len < 0 || static_cast<size_t>(len) >= size) return len;
  const int n = std::snprintf(buf + len, size - static_cast<size_t>(len), fmt, args...);
  if (n > 0) len = static_cast<size_t>(len + n) >= size ? static_cast<int>(size - 1) : len + n;
  return len;
}

// put never lets len reach size, so the unsigned subtraction cannot wrap.
bool room(int len, size_t size, size_t need) { return len >= 0 && size - static_cast<size_t>(len) >= need; }

// When a range lies outside RAM the result is 0 and match is 0 as well, so a candidate whose
// stored CRC happens to be 0 is not reported as matching.
uint32_t live_crc(const Candidate &c, int &match) {
  uint32_t crc = 0;
  const bool inside = ranges_crc(c.start, c.length, c.nranges, &crc);
  match = inside && crc == c.crc ? 1 : 0;
  return inside ? crc : 0;
}

// What the native replay left: its kind (0 clean, 16 a replay that could
// not start or did not match the trace), cycles and the trace's first
// mismatch.
struct Replay {
  int kind = 0;
  uint64_t cycles = 0;
  uint32_t ops = 0, t_kind = 0, t_pc = 0, t_addr = 0, t_exp = 0, t_act = 0;
};

// Runs the candidate's native code on scratch against the recorded trace,
// with its cycle flush in place and calls it makes followed up to ra.
Replay replay_native(Candidate &c, int ci, CPUState &scratch, uint32_t ra, uint64_t c0) {
  Replay r;
  // Each replay source starts only if the one before it did, so the flags tell exactly what has to
  // be closed. If the cycle replay refuses, ls and ic are true and cy is false: the instruction
  // cache replay is ended and the load/store shadow aborted, and the candidate's code never runs.
  const bool ls = ls_shadow_replay_begin() != 0;
  const bool ic = ls && psx_icache_shadow_replay_begin() != 0;
  const bool cy = ic && psx_cycle_replay_begin(c0) != 0;
  const bool gte = cy && gte_replay_side_effects_begin() != 0;
  if (!gte) {
    if (cy) psx_cycle_replay_end();
    if (ic) psx_icache_shadow_replay_end();
    if (ls) ls_shadow_abort();
    r.kind = 16;
    return r;
  }
  void (*const prev_flush)(void) = g_overlay_flush_pending_cycles;
  // The flush in place belongs to whatever ran before; it is called before its slot is taken over
  // and put back after the native call.
  if (prev_flush) prev_flush();
  // From here until the reset to -1 below, a thread switch request or an escape is charged to this
  // candidate. The span covers the followed calls too, not just the first function.
  sh.candidate = ci;
  g_overlay_flush_pending_cycles = c.dll < kLoadedCap ? g_ld.flush_table[c.dll] : nullptr;
  const int phase = g_exec_phase;
  g_exec_phase = 2;
  c.function(&scratch);
  // The pointer is tested again after the call, because an escape fix-up during it may have
  // cleared the slot. The library's pending cycles must be flushed while the cycle replay is still
  // open, or r.cycles would miss them.
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  g_overlay_flush_pending_cycles = prev_flush;
  // A nonzero pc other than ra is a transfer the native code left for its caller to carry out. If
  // it leaves 0x80020000 with ra 0x80010008, that target is dispatched; when it returns with pc 0
  // the loop ends. pc is cleared before each dispatch so that an old target is not followed twice.
  // The cap ends chains that never come back to ra.
  for (int n = 0; n < kFollowCap && scratch.pc != 0 && scratch.pc != ra && !g_psx_call_bail; ++n) {
    const uint32_t t = scratch.pc;
    scratch.pc = 0;
    g_exec_phase = 3;
    psx_dispatch_call(&scratch, t, ra);
  }
  g_exec_phase = phase;
  // The interpreter pass runs up to ra, so a plain return is given the same pc before the two
  // states are compared. After a bail pc stays as it was left.
  if (scratch.pc == 0 && !g_psx_call_bail) scratch.pc = ra;  // a normal return leaves pc 0
  sh.candidate = -1;
  // The replays are closed in the reverse order of their start.
  gte_replay_side_effects_end();
  // Made relative to the start, like the interpreter's count: with c0 1000 and an end at 1250 both
  // sides should say 250.
  r.cycles = psx_cycle_replay_end() - c0;
  psx_icache_shadow_replay_end();
  // A trace mismatch decides the kind by itself; run_shadow_diff then skips the register
  // comparison.
  if (!ls_shadow_replay_end(&r.ops, &r.t_kind, &r.t_pc, &r.t_addr, &r.t_exp, &r.t_act)) r.kind = 16;
  return r;
}

// Puts back what the shadow run saved on entry.
void restore_saved() {
  psx_icache_shadow_abort();
  g_debug_current_func_addr = sh.saved.func_addr;
  // Check points met during the comparison raise the suppressed count, so the values from before
  // it are put back and the policy's statistics do not include them.
  g_ld.irq.calls = sh.saved.irq_calls;
  g_ld.irq.suppressed = sh.saved.irq_suppressed;
  g_psx_call_bail = sh.saved.call_bail;
  g_shadow_mmio_watch = sh.saved.mmio_watch;
}

// A divergence of kind between the native replay and the interpreter: the
// candidate is marked and the record kept. A replay that tried to switch
// guest threads blacklists the candidate whatever else differed (a bail cut
// short usually differs in more than the switch).
void note_divergence(Candidate &c, int kind, int index, uint32_t vn, uint32_t vi, const Replay &r,
                     const CPUState &scratch, const CPUState &interp, uint64_t interp_cycles, uint32_t trace_ops) {
  ++sh.divergences;
  // The passes start again from zero for any difference, but the state changes only for a thread
  // switch, below.
  c.diff_passes = 0;
  c.device_touch = 1;
  if (sh.sched_bail && c.state != 2) {
    // valid_count counts candidates in state 0 only, so one that was already stale must not lower
    // it. The test for state 2 above keeps a second divergence from lowering it again.
    if (c.state == 0) --g_ld.valid_count;
    c.state = 2;
    loader_log("blacklist shadow scheduler divergence 0x%08X", c.entry);
  }
  ShadowDivergence d{};
  // sh.calls was raised before the replay, so sequence numbers start at 1.
  d.seq = sh.calls;
  d.addr = c.entry;
  d.kind = kind;
  d.index = index;
  d.reg = kind == 2 ? index : -1;
  const bool cycles = kind == 8 || kind == 9 || kind == 15;
  // For kind 18 the comparison found no difference and vn and vi hold its last equal pair, which
  // would mislead in a record.
  d.reg_native = kind == 16 || kind == 18 ? 0 : vn;
  d.reg_interp = kind == 16 || kind == 18 ? 0 : vi;
  // These are low halves. A record of kind 8 or 9 with two equal values therefore means that the
  // high halves differ.
  if (cycles) {
    d.reg_native = static_cast<uint32_t>(kind == 15 ? r.cycles : kind == 8 ? scratch.hilo_ready_cycle
                                                                            : scratch.gte_ready_cycle);
    d.reg_interp = static_cast<uint32_t>(kind == 15 ? interp_cycles : kind == 8 ? interp.hilo_ready_cycle
                                                                                 : interp.gte_ready_cycle);
  }
  d.hi = kind == 3;
  d.lo = kind == 4;
  // compare looks at no RAM, so there is no offset to give.
  d.ram_off = -1;
  d.cycle_native = r.cycles;
  d.cycle_interp = interp_cycles;
  d.trace_ops = trace_ops;
  d.replay_ops = r.ops;
  d.trace_kind = r.t_kind;
  d.trace_pc = r.t_pc;
  d.trace_addr = r.t_addr;
  d.trace_expected = r.t_exp;
  d.trace_actual = r.t_act;
  record(d, scratch, interp);
}

}  // namespace

// With no address set every candidate is selected. Otherwise a candidate is chosen when the
// address is its entry, lies in one of its ranges, or is the entry of another candidate whose
// ranges overlap its own.
int cand_selected_for_diff(int ci) {
  if (g_ld.diff_addr == 0) return 1;
  const Candidate &c = g_ld.cand[ci];
  const uint32_t a = g_ld.diff_addr & kPhys;
  auto holds = [](const Candidate &x, uint32_t addr) {
    for (int r = 0; r < x.nranges; ++r)
      if (addr >= x.start[r] && addr - x.start[r] < x.length[r]) return true;
    return false;
  };
  if (c.entry == a || holds(c, a)) return 1;
  for (int k = 0; k < g_ld.cand_count; ++k) {
    const Candidate &o = g_ld.cand[k];
    if (k == ci || o.entry != a) continue;
    // Ranges are half open: 0x1000 with length 0x100 does not overlap one that starts at 0x1100,
    // but does overlap one at 0x10FC.
    for (int r = 0; r < o.nranges; ++r)
      for (int q = 0; q < c.nranges; ++q)
        if (o.start[r] < c.start[q] + c.length[q] && c.start[q] < o.start[r] + o.length[r]) return 1;
  }
  return 0;
}

// Carries out the guest call in every case: the interpreter's result stays in cpu and on the
// machine, and the native code sees only the scratch copy. The start state, return address and
// cycle count must be taken before the interpreter runs, since the replay begins from them.
void run_shadow_diff(CPUState *cpu, int ci, uint32_t a) {
  Candidate &c = g_ld.cand[ci];
  enter();
  const CPUState start = *cpu;
  const uint32_t ra = cpu->gpr[31];
  const uint64_t c0 = psx_get_cycle_count();
  const bool icache = psx_icache_shadow_record_begin() != 0;
  if (!icache || !ls_shadow_record_begin()) {
    // Without a recording there is nothing to replay against, but the guest still needs the call
    // done, so it is interpreted and counted as skipped.
    if (icache) psx_icache_shadow_abort();
    road_interpret(cpu, a, ra);
    ++sh.calls;
    ++sh.skipped_device;
    psx_icache_shadow_abort();
    leave();
    return;
  }
  cpu->pc = 0;
  road_interpret(cpu, a, ra);
  uint32_t trace_ops = 0;
  int touched = 0;
  const int recorded = ls_shadow_record_end(&trace_ops, &touched);
  ++sh.calls;
  const CPUState interp = *cpu;
  const uint64_t interp_cycles = psx_get_cycle_count() - c0;
  // A failed or touched recording is not replayed. The candidate neither gains a pass nor is
  // marked as differing.
  if (!recorded || touched) {
    ++sh.skipped_device;
    psx_icache_shadow_abort();
    leave();
    return;
  }

  // The native replay on a scratch copy.
  CPUState scratch = start;
  // The copy still has the pc from before the call; left there, the follow loop could take it for
  // a transfer.
  scratch.pc = 0;
  const Replay r = replay_native(c, ci, scratch, ra, c0);
  restore_saved();

  int kind = r.kind, index = -1;
  uint32_t vn = 0, vi = 0;
  // The cause is chosen in order: the trace, then the end state, then a thread switch if nothing
  // else differed. note_divergence tests sched_bail itself, so a switch hidden behind another kind
  // still blacklists.
  if (!kind) kind = compare(scratch, interp, r.cycles, interp_cycles, index, vn, vi);
  if (!kind && sh.sched_bail) kind = 18;
  if (!kind) {
    // The count stops at 32.
    if (c.diff_passes < kPassCap) ++c.diff_passes;
  } else {
    note_divergence(c, kind, index, vn, vi, r, scratch, interp, interp_cycles, trace_ops);
  }
  leave();
}

bool shadow_running() { return sh.in_shadow; }
// The test on ci is needed because -1 would equal the idle value of sh.candidate.
bool shadow_replaying(int ci) { return sh.candidate == ci && ci >= 0; }

// Stands in for the end of run_shadow_diff when an escape leaves it. A comparison entered at epoch
// 7 is abandoned by an escape to epoch 5 but goes on after one to epoch 9, which stays inside it.
// Calling it with no comparison running does nothing.
void shadow_escape_from(uint32_t epoch) {
  if (!sh.in_shadow || (epoch != 0 && sh.epoch < epoch)) return;
  // A candidate is set only during the native replay; an escape in the interpreter pass says
  // nothing about the native code and leaves the candidate unmarked.
  if (sh.candidate >= 0) {
    g_ld.cand[sh.candidate].diff_passes = 0;
    g_ld.cand[sh.candidate].device_touch = 1;
  }
  gte_replay_side_effects_end();
  // The escape may come from the interpreter pass, before any cycle replay was opened.
  if (psx_cycle_replay_active()) psx_cycle_replay_end();
  psx_icache_shadow_abort();
  ls_shadow_abort();
  ++sh.escapes;
  if (sh.candidate >= 0) {
    ++sh.escapes_native;
    gte_precision_speculative_end();
  }
  // Cleared only now, since the steps above still need to know whether a candidate was replaying.
  sh.in_shadow = false;
  sh.candidate = -1;
  g_ld.irq.suppress = sh.saved.suppress;
  g_ld.native_exec = sh.saved.native_exec;
  g_shadow_mmio_watch = sh.saved.mmio_watch;
  g_exec_phase = sh.saved.phase;
  g_psx_call_bail = sh.saved.call_bail;
  g_debug_current_func_addr = sh.saved.func_addr;
  g_ld.irq.calls = sh.saved.irq_calls;
  g_ld.irq.suppressed = sh.saved.irq_suppressed;
}

// Also forgets the saved switches without putting them back, so it must not be called in the
// middle of a comparison.
void shadow_reset() { sh = Shadow{false, -1, 0, false, {}, 0, 0, 0, 0, 0, {}, 0, {}}; }

}  // namespace qv::dyncode::loader

using namespace qv::dyncode::loader;

extern "C" {

int overlay_loader_set_diff_mode(int on) {
  g_ld.diff_mode = on != 0;
  return g_ld.diff_mode ? 1 : 0;
}

int psx_overlay_shadow_diff_active(void) { return sh.in_shadow ? 1 : 0; }

// Answers 0 and changes nothing unless native code is being replayed. Otherwise the bail flag
// stops the follow loop, and sched_bail outlives restore_saved so that run_shadow_diff can still
// act on it.
int overlay_loader_shadow_native_thread_switch_bail(void) {
  if (sh.candidate < 0) return 0;
  sh.sched_bail = true;
  g_psx_call_bail = 1;
  return 1;
}

void overlay_loader_get_shadow_summary(uint64_t *calls, uint64_t *divergences, uint32_t *first_divergence) {
  if (calls) *calls = sh.calls;
  if (divergences) *divergences = sh.divergences;
  if (first_divergence) *first_divergence = sh.detail.captured ? sh.detail.addr : 0;
}

// Returns the length written without the terminator, 0 when there is no buffer; the other dumps do
// the same.
int overlay_loader_dump_shadow(char *buf, size_t size) {
  if (!buf || !size) return 0;
  int len = 0;
  put(buf, size, len,
      "{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,\"interior_gated\":%llu,"
      "\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%u,\"escapes_native\":%u,\"records\":[",
      g_ld.diff_mode ? 1 : 0, static_cast<unsigned long long>(sh.calls),
      static_cast<unsigned long long>(sh.divergences), static_cast<unsigned long long>(sh.skipped_device),
      static_cast<unsigned long long>(g_ld.c.diff_gated), sh.in_shadow ? 1 : 0, g_ld.native_exec ? 1 : 0,
      static_cast<unsigned>(sh.escapes), static_cast<unsigned>(sh.escapes_native));
  for (int i = 0; i < sh.record_count && room(len, size, 200); ++i) {
    const ShadowDivergence &d = sh.records[i];
    put(buf, size, len,
        "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,\"reg_native\":\"0x%08X\","
        "\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,\"ram_off\":%lld,\"ram_native\":\"0x%08X\","
        "\"ram_interp\":\"0x%08X\",\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,\"replay_ops\":%u,"
        "\"trace_kind\":%u,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\",\"trace_expected\":\"0x%08X\","
        "\"trace_actual\":\"0x%08X\"}",
        i ? "," : "", static_cast<unsigned long long>(d.seq), d.addr, d.kind, d.index, d.reg, d.reg_native,
        d.reg_interp, d.hi, d.lo, static_cast<long long>(d.ram_off), d.ram_native, d.ram_interp,
        static_cast<unsigned long long>(d.cycle_native), static_cast<unsigned long long>(d.cycle_interp),
        d.trace_ops, d.replay_ops, d.trace_kind, d.trace_pc, d.trace_addr, d.trace_expected, d.trace_actual);
  }
  put(buf, size, len, "]}");
  return len;
}

int overlay_loader_dump_shadow_detail(char *buf, size_t size) {
  if (!buf || !size) return 0;
  int len = 0;
  const Detail &d = sh.detail;
  put(buf, size, len, "{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", d.captured ? 1 : 0, d.addr);
  bool first = true;
  for (int r = 0; r < 32 && d.captured; ++r) {
    // Only differing registers are listed, so the comma depends on first and not on r.
    if (d.native[r] == d.interp[r]) continue;
    put(buf, size, len, "%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}", first ? "" : ",",
        r, kRegNames[r], d.native[r], d.interp[r]);
    first = false;
  }
  put(buf, size, len,
      "],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
      d.hi_native, d.hi_interp, d.lo_native, d.lo_interp);
  return len;
}

int overlay_loader_dump_native_ring(char *buf, size_t size) {
  if (!buf || !size) return 0;
  int len = 0;
  put(buf, size, len,
      "{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
      g_ld.native_exec ? 1 : 0, static_cast<unsigned long long>(g_ld.c.native_calls),
      static_cast<unsigned long long>(g_ld.c.would_run), g_ld.inprogress);
  const qv::diag::RingView<NativeCallRecord> ring = g_ld.ring.view();
  for (uint64_t i = 0; i < ring.available() && room(len, size, 140); ++i) {
    const NativeCallRecord &r = ring.newest(i);
    // The i-th newest record must carry number total - i, so with a total of 100 the fourth one
    // read has 97. Any other number means the slot does not hold that call, and the listing ends.
    if (r.seq != ring.total - i) break;
    put(buf, size, len, "%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%d}",
        i ? "," : "", r.addr, r.crc, r.frame, static_cast<unsigned long long>(r.seq), static_cast<int>(r.returned));
  }
  put(buf, size, len, "]}");
  return len;
}

int overlay_loader_dump_candidates(char *buf, size_t size) {
  if (!buf || !size) return 0;
  int len = 0;
  put(buf, size, len, "[");
  for (int i = 0; i < g_ld.cand_count && room(len, size, 160); ++i) {
    const Candidate &c = g_ld.cand[i];
    int match = 0;
    // The CRC is computed from RAM now and not taken from the last check. In the output, val_gen
    // equal to gen means that no watched page of the candidate has changed since it was validated.
    const uint32_t live = live_crc(c, match);
    put(buf, size, len,
        "%s{\"addr\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,"
        "\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u}",
        i ? "," : "", c.entry, c.state, c.nranges, c.crc, live, match, c.val_gen,
        pagegen_sum(c.start, c.length, c.nranges), c.dll, c.diff_passes);
  }
  put(buf, size, len, "]");
  return len;
}

int overlay_loader_dump_candidates_at(uint32_t addr, char *buf, size_t size) {
  if (!buf || !size) return 0;
  // Segment bits are dropped: 0x80012340 and 0xA0012340 both list the candidates at 0x00012340,
  // and seg tells them apart.
  const uint32_t phys = addr & kPhys;
  int len = 0;
  put(buf, size, len, "[");
  bool first = true;
  for (int i = 0; i < g_ld.cand_count && room(len, size, 180); ++i) {
    const Candidate &c = g_ld.cand[i];
    if (c.entry != phys) continue;
    int match = 0;
    const uint32_t live = live_crc(c, match);
    put(buf, size, len,
        "%s{\"index\":%d,\"addr\":\"0x%08X\",\"seg\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\","
        "\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u,"
        "\"device_touch\":%d}",
        first ? "" : ",", i, c.entry, c.segment, c.state, c.nranges, c.crc, live, match, c.val_gen,
        pagegen_sum(c.start, c.length, c.nranges), c.dll, c.diff_passes, c.device_touch);
    first = false;
  }
  put(buf, size, len, "]");
  return len;
}

int overlay_loader_dump_lazy_at(uint32_t addr, char *buf, size_t size) {
  if (!buf || !size) return 0;
  const uint32_t phys = addr & kPhys;
  // The region a lazy load would compute for the address.
  uint32_t page = phys >> 12, bound = 0;
  // Above the first 64 KiB the walk down over dirty pages stops at the region floor, or at page 16
  // for an address below that floor. With the floor at 0x80000, address 0x85010 and pages 0x84 and
  // 0x83 dirty but 0x82 clean, the region is 0x83000.
  if (phys > 0xFFFFu) {
    bound = g_overlay_region_floor >> 12;
    if (page < bound) bound = 16;
  }
  while (page > bound && dirty_ram_is_dirty((page - 1) << 12)) --page;
  int len = 0;
  put(buf, size, len, "{\"recovered_region\":\"0x%08X\",\"entries\":[", page << 12);
  bool first = true;
  // hash16 depends only on the low 16 bits of the address, so the segment does not matter for
  // finding the bucket, but 0x80012340 and 0x80022340 share one. The physical comparison below
  // drops such neighbours.
  for (int32_t li = g_ld.bucket_head[hash16(addr)]; li >= 0 && room(len, size, 320); li = g_ld.lazy[li].next_bucket) {
    const LazyEntry &le = g_ld.lazy[li];
    if ((le.m.entry & kPhys) != phys) continue;
    const CacheEntry &e = g_ld.cache[le.ci];
    uint32_t crc = 0;
    const bool inside = ranges_crc(le.m.start, le.m.length, le.m.nranges, &crc);
    bool contains = (le.m.entry & kPhys) == phys;
    for (int r = 0; r < le.m.nranges && !contains; ++r)
      contains = phys >= (le.m.start[r] & kPhys) && phys - (le.m.start[r] & kPhys) < le.m.length[r];
    const char *slash = std::strrchr(e.path, '/');
    put(buf, size, len,
        "%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,"
        "\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
        first ? "" : ",", li, le.ci, e.region, le.m.entry, slash ? slash + 1 : e.path, e.funcs, e.indexed,
        path_loaded(e.path) ? 1 : 0, le.m.crc, inside ? crc : 0, inside && crc == le.m.crc ? 1 : 0,
        contains ? 1 : 0);
    first = false;
  }
  put(buf, size, len, "]}");
  return len;
}

}  // extern "C"
