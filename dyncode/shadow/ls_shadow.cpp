// dyncode/shadow/ls_shadow.cpp — the load/store trace, its record and replay
// hooks, the shadow-diff runs and the two lockstep checks.
#include "dyncode/shadow/ls_shadow.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "diag/trace/fntrace.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_internal.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

namespace {

using namespace qv::dyncode;

// Every change of the load-store mode goes through here: translated code's
// store fast path is open only while no mode is set.
void set_mode(int mode) {
  g_ls_mode = mode;
  psx_store_plain_refresh();
}

// Running into this cap ends a block replay without a divergence, whereas the function cap below
// is reported as kind 10.
constexpr int kReplayBlockCap = 512;
constexpr int kReplayFuncCap = 250000;
// Entries are kept from the start of the trace, so an idx of 48 or more lies beyond the kept part.
constexpr int kDivTrace = 48;

// First difference found by one of the lockstep checks. Once found is set that check stops
// looking, until ls_shadow_reset. For register, address and written-value differences, expected
// comes from the interpreter and actual from the compiled run.
struct Divergence {
  int found = 0;
  int kind = 0;
  uint32_t frame = 0, where = 0, pc = 0, addr = 0, expected = 0, actual = 0;
  int reg = -1;
  uint64_t checked = 0;
  LsTraceEntry trace[kDivTrace];
  uint32_t trace_n = 0;
  int idx = 0;
};

// Why armed or attempted function checks came to nothing, and the sizes of the latest replay.
struct FuncCounts {
  uint64_t skipped_irq = 0, skipped_overflow = 0, skipped_unhandled = 0, skipped_conflict = 0, skipped_window = 0;
  uint32_t trace_ops = 0, replay_ops = 0, steps = 0;
};

// One trace serves three users: the explicit record and replay calls (owner 1 while recording, 2
// while replaying), the block lockstep (prev_valid) and the function lockstep (f_active). Each
// start tests the others' flags, because two users at once would mix their accesses in the same
// array.
struct Shadow {
  LsTraceEntry trace[LS_TRACE_CAP];
  uint32_t n = 0, idx = 0;
  int overflow = 0;
  // Replay mismatch (first only).
  int mismatch = 0, m_kind = 0, replay_done = 0;
  uint32_t m_pc = 0, m_addr = 0, m_exp = 0, m_act = 0;
  uint32_t cur_pc = 0;
  // Shadow-diff run.
  int owner = 0, unreplayable = 0, saw_exception = 0, last_recording_ok = 0;
  // Block lockstep.
  uint32_t frame_lo = 0, frame_hi = 0;
  int record_only = 0, prev_valid = 0;
  uint32_t block = 0;
  CPUState r0{};
  Divergence div;
  // Function lockstep.
  uint32_t f_lo = 0, f_hi = 0;
  int f_record_only = 0, f_active = 0, f_recording = 0;
  uint32_t f_entry = 0, f_frame = 0;
  int f_saw_irq = 0;
  CPUState f_r0{};
  Divergence fdiv;
  FuncCounts fc;
};
Shadow s;

// A full trace keeps its first entries, drops the rest and sets overflow, so n never passes the
// array's end.
void append(uint8_t kind, int size, uint32_t addr, uint32_t value) {
  if (s.n >= LS_TRACE_CAP) {
    s.overflow = 1;
    return;
  }
  s.trace[s.n++] = LsTraceEntry{kind, static_cast<uint8_t>(size), addr, value};
}

// Only the first mismatch is kept, since later ones may merely follow from it. The pc is the one
// the replay loop stored in cur_pc before executing the instruction.
void note_mismatch(int kind, uint32_t addr, uint32_t expected, uint32_t actual) {
  if (s.mismatch) return;
  s.mismatch = 1;
  s.m_kind = kind;
  s.m_pc = s.cur_pc;
  s.m_addr = addr;
  s.m_exp = expected;
  s.m_act = actual;
}

// Rewinds the cursor and forgets the last mismatch but leaves the entries and n alone, so the same
// recording can be replayed again.
void clear_replay_state() {
  s.idx = 0;
  s.mismatch = 0;
  s.m_kind = 0;
  s.replay_done = 0;
  s.m_pc = s.m_addr = s.m_exp = s.m_act = 0;
}

// Both ends are included: 100 to 200 covers frames 100 and 200. A hi of 0 turns the window off,
// even at frame 0.
bool in_window(uint32_t lo, uint32_t hi) {
  const uint64_t f = *psx_host_frame_counter();
  return hi != 0 && f >= lo && f <= hi;
}

// What a replay must leave untouched of the guest's own state.
struct ReplaySave {
  uint32_t seen, pc, insn;
  const char *reason;
  DirtyRamLdDelay ld;
  uint32_t last_store_pc;
  uint32_t func_addr;
};

// Also discards the pending load delay once it is saved, so the replay starts with none. Every
// call needs a matching replay_restore, or the guest loses that load.
ReplaySave replay_save() {
  ReplaySave r{g_unsupported_seen, g_unsupported_pc, g_unsupported_insn, g_unsupported_reason, {},
               g_debug_last_store_pc, g_debug_current_func_addr};
  dirty_ram_ld_delay_save(&r.ld);
  dirty_ram_ld_delay_discard();
  return r;
}

void replay_restore(const ReplaySave &r) {
  g_unsupported_seen = r.seen;
  g_unsupported_pc = r.pc;
  g_unsupported_insn = r.insn;
  g_unsupported_reason = r.reason;
  dirty_ram_ld_delay_restore(&r.ld);
  g_debug_last_store_pc = r.last_store_pc;
  g_debug_current_func_addr = r.func_addr;
}

void keep_trace(Divergence &dv) {
  dv.trace_n = s.n < kDivTrace ? s.n : kDivTrace;
  std::memcpy(dv.trace, s.trace, dv.trace_n * sizeof(LsTraceEntry));
  dv.idx = static_cast<int>(s.idx);
}

// Replays the recorded block from the saved CPU copy up to the physical stop
// address; the first difference becomes the block divergence.
void replay_block(uint32_t frame, uint32_t stop_phys) {
  const ReplaySave saved = replay_save();
  // The replay works on a copy, so the registers of the running guest stay as they are.
  CPUState c = s.r0;
  // The block is kept as a physical address; setting the top bit turns 0x00012340 into 0x80012340
  // for fetching.
  uint32_t pc = s.block | 0x80000000u;
  clear_replay_state();
  set_mode(2);
  g_ls_replay_active = 1;
  g_psx_attention = 1;  // replay charges through the slow path
  for (int i = 0; i < kReplayBlockCap; ++i) {
    s.cur_pc = pc;
    uint32_t next;
    g_unsupported_seen = 0;
    const int r = exec_one_fetched(&c, pc, fetch_word(pc), &next);
    if (s.mismatch || s.replay_done || r) break;
    pc = next;
    // Tested after the step, so a block that branches back to its own start still executes instead
    // of stopping at once.
    if ((pc & kPhysMask) == stop_phys) break;
  }
  set_mode(0);
  g_ls_replay_active = 0;
  replay_restore(saved);
  ++s.div.checked;
  int kind = 0;
  // Turns the hook's code into an index of kNames in ls_get_diverge_json: 1 (read) gives 5, 2
  // (write address) gives 6, 3 (write value) gives 4. The function check numbers its kinds
  // differently.
  if (s.mismatch) kind = s.m_kind == 1 ? 5 : (s.m_kind == 2 ? 6 : 4);
  else if (s.replay_done) kind = 7;
  if (!kind) return;
  Divergence &dv = s.div;
  dv.found = 1;
  dv.kind = kind;
  dv.frame = frame;
  dv.where = s.block;
  dv.pc = s.mismatch ? s.m_pc : s.cur_pc;
  dv.addr = s.m_addr;
  dv.expected = s.m_exp;
  dv.actual = s.m_act;
  keep_trace(dv);
}

void func_divergence(int kind, uint32_t pc, uint32_t addr, uint32_t expected, uint32_t actual, int reg) {
  Divergence &dv = s.fdiv;
  if (dv.found) return;
  dv.found = 1;
  dv.kind = kind;
  dv.frame = s.f_frame;
  dv.where = s.f_entry;
  dv.pc = pc;
  dv.addr = addr;
  dv.expected = expected;
  dv.actual = actual;
  dv.reg = reg;
  keep_trace(dv);
}

// Replays the recorded function from its entry and compares the result with
// the compiled run's final state.
void replay_function(const CPUState *after) {
  const ReplaySave saved = replay_save();
  CPUState c = s.f_r0;
  uint32_t pc = s.f_entry;
  clear_replay_state();
  set_mode(2);
  g_ls_replay_active = 1;
  g_psx_attention = 1;  // replay charges through the slow path
  bool converged = false, refused = false;
  uint32_t refused_word = 0;
  int steps = 0;
  for (; steps < kReplayFuncCap; ++steps) {
    // The end is reached when the replay stands at the compiled run's final pc with all recorded
    // accesses consumed. Without the trace condition, a loop or recursion passing that address
    // early would end the replay too soon. The step test keeps the entry itself from counting as
    // the end.
    if (steps > 0 && after->pc != 0 && ((after->pc ^ pc) & kPhysMask) == 0 && s.idx == s.n) {
      converged = true;
      break;
    }
    s.cur_pc = pc;
    uint32_t next;
    g_unsupported_seen = 0;
    const uint32_t w = fetch_word(pc);
    const int r = exec_one_fetched(&c, pc, w, &next);
    // The flag was cleared just before this step, so it speaks of this instruction alone. Its word
    // is reported as the actual value of kind 11.
    if (g_unsupported_seen) {
      refused = true;
      refused_word = w;
      break;
    }
    if (s.mismatch || s.replay_done) break;
    // A nonzero result means the next address is taken from the CPU copy instead of next.
    pc = r ? c.pc : next;
  }
  set_mode(0);
  g_ls_replay_active = 0;
  replay_restore(saved);
  ++s.fdiv.checked;
  s.fc.trace_ops = s.n;
  s.fc.replay_ops = s.idx;
  s.fc.steps = static_cast<uint32_t>(steps);
  // Causes are tested before consequences: registers are compared only after the replay has
  // converged, because on a path that broke off they would differ for no useful reason.
  if (refused) return func_divergence(11, pc, 0, 0, refused_word, -1);
  if (s.mismatch)
    return func_divergence(s.m_kind == 1 ? 6 : (s.m_kind == 2 ? 7 : 5), s.m_pc, s.m_addr, s.m_exp, s.m_act, -1);
  if (s.replay_done) return func_divergence(8, pc, 0, s.n, s.idx, -1);
  // Here expected holds the compiled run's final pc and actual the address where the replay gave
  // up.
  if (!converged) return func_divergence(10, pc, 0, after->pc, pc, -1);
  for (int r = 0; r < 32; ++r)
    if (c.gpr[r] != after->gpr[r]) return func_divergence(1, pc, 0, c.gpr[r], after->gpr[r], r);
  if (c.hi != after->hi) return func_divergence(2, pc, 0, c.hi, after->hi, -1);
  if (c.lo != after->lo) return func_divergence(3, pc, 0, c.lo, after->lo, -1);
  if (s.idx != s.n) return func_divergence(9, pc, 0, s.n, s.idx, -1);
}

size_t append_fmt(char *buf, size_t size, size_t at, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
// Returns the position for the next append. When the text is cut, that is size - 1, the
// terminator: with size 100 and at 90, a 20-character text stores 9 characters and returns 99, and
// later appends add nothing. A formatting error leaves the position unchanged.
size_t append_fmt(char *buf, size_t size, size_t at, const char *fmt, ...) {
  if (at >= size) return at;
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf + at, size - at, fmt, ap);
  va_end(ap);
  if (n < 0) return at;
  return at + static_cast<size_t>(n) < size ? at + static_cast<size_t>(n) : size - 1;
}

size_t trace_json(char *buf, size_t size, size_t at, const Divergence &dv) {
  for (uint32_t i = 0; i < dv.trace_n; ++i) {
    // An entry takes about 25 characters at most, so stopping below 48 leaves room for the closing
    // brackets.
    if (size - at < 48) break;
    const LsTraceEntry &e = dv.trace[i];
    at = append_fmt(buf, size, at, "%s\"%c%d:%08X=%08X\"", i ? "," : "", e.kind ? 'W' : 'R', e.size, e.addr, e.value);
  }
  return at;
}

}  // namespace

extern "C" {

static int g_ls_dirty_observe = 0; /* while set, the block lockstep records nothing */

// While replaying, a read gets the recorded value, not the one passed in, so the interpreter sees
// what the compiled run saw. Accesses must come in recorded order with the same width and address;
// one beyond the end of the trace sets replay_done. In other modes the value passes through.
uint32_t ls_read_hook(uint32_t addr, int width, uint32_t value) {
  if (g_ls_mode == 2) {
    if (s.idx >= s.n) {
      s.replay_done = 1;
      return 0;
    }
    const LsTraceEntry &e = s.trace[s.idx];
    if (e.kind == 0 && e.size == width && e.addr == addr) {
      ++s.idx;
      return e.value;
    }
    // The cursor stays on the unmatched entry. If only the kind or width differs, the two reported
    // addresses are equal.
    note_mismatch(1, addr, addr, e.addr);
    return 0;
  }
  if (g_ls_mode == 1) append(0, width, addr, value);
  return value;
}

void ls_write_hook(uint32_t addr, int width, uint32_t value) {
  if (g_ls_mode == 2) {
    if (s.idx >= s.n) {
      s.replay_done = 1;
      return;
    }
    const LsTraceEntry &e = s.trace[s.idx];
    if (e.kind == 1 && e.size == width && e.addr == addr) {
      ++s.idx;
      // The access itself matched, so the cursor has already moved on; only the value is reported,
      // the interpreter's as expected and the recorded one as actual.
      if (e.value != value) note_mismatch(3, addr, value, e.value);
      return;
    }
    note_mismatch(2, addr, addr, e.addr);
    return;
  }
  if (g_ls_mode == 1) append(1, width, addr, value);
}

// An explicit recording passes the flag to its caller in ls_shadow_record_end, while a function
// check is dropped at its exit, as the handler's accesses may be in the trace.
void ls_note_exception_entry(void) {
  if (s.owner == 1) s.saw_exception = 1;
  if (s.f_active) s.f_saw_irq = 1;
}

// The recording runs on, but ls_shadow_record_end then returns 0 and a replay is refused.
void ls_shadow_record_unreplayable(void) {
  if (s.owner == 1) s.unreplayable = 1;
}

// Begin and end nest by counting; a surplus end is ignored, so the count cannot go negative.
void ls_suppress_begin(void) { ++g_ls_suppress_record; }
void ls_suppress_end(void) {
  if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// Returns 0 and changes nothing while any user holds the trace. Clearing last_recording_ok first
// means a recording that is aborted cannot be replayed.
int ls_shadow_record_begin(void) {
  if (s.owner || g_ls_mode || g_ls_replay_active || s.f_active || s.prev_valid) return 0;
  s.n = 0;
  s.overflow = 0;
  s.unreplayable = 0;
  s.saw_exception = 0;
  s.last_recording_ok = 0;
  s.owner = 1;
  set_mode(1);
  return 1;
}

// The outputs are filled even when the recording is unusable; the result tells whether it may be
// replayed.
int ls_shadow_record_end(uint32_t *count_out, int *saw_exception_out) {
  if (s.owner != 1) return 0;
  set_mode(0);
  s.owner = 0;
  if (count_out) *count_out = s.n;
  if (saw_exception_out) *saw_exception_out = s.saw_exception;
  s.last_recording_ok = !s.overflow && !s.unreplayable;
  return s.last_recording_ok;
}

int ls_shadow_replay_begin(void) {
  if (s.owner || g_ls_mode || g_ls_replay_active || s.f_active || s.prev_valid) return 0;
  if (!s.last_recording_ok || s.overflow || s.unreplayable) return 0;
  clear_replay_state();
  s.owner = 2;
  set_mode(2);
  g_ls_replay_active = 1;
  g_psx_attention = 1;  // replay charges through the slow path
  return 1;
}

// Success needs a fully consumed trace as well as no mismatch: with 10 entries recorded and 8
// replayed, the result is 0 although kind_out is 0.
int ls_shadow_replay_end(uint32_t *idx_out, uint32_t *kind_out, uint32_t *pc_out, uint32_t *addr_out,
                         uint32_t *exp_out, uint32_t *act_out) {
  if (s.owner != 2) return 0;
  set_mode(0);
  g_ls_replay_active = 0;
  s.owner = 0;
  if (idx_out) *idx_out = s.idx;
  if (kind_out) *kind_out = static_cast<uint32_t>(s.m_kind);
  if (pc_out) *pc_out = s.m_pc;
  if (addr_out) *addr_out = s.m_addr;
  if (exp_out) *exp_out = s.m_exp;
  if (act_out) *act_out = s.m_act;
  return !s.mismatch && !s.replay_done && s.idx == s.n;
}

void ls_shadow_abort(void) {
  // Without this test a stray abort would switch off the mode in the middle of a lockstep
  // recording.
  if (!s.owner) return;
  set_mode(0);
  g_ls_replay_active = 0;
  s.owner = 0;
}

void ls_set_window(uint32_t lo, uint32_t hi) {
  s.frame_lo = lo;
  s.frame_hi = hi;
}
void ls_set_record_only(int flag) { s.record_only = flag; }
void ls_func_set_window(uint32_t lo, uint32_t hi) {
  s.f_lo = lo;
  s.f_hi = hi;
}
void ls_func_set_record_only(int flag) { s.f_record_only = flag; }

// Drives both lockstep checks from block starts. The block check runs one leader behind: each call
// closes the recording of the previous block, replays it up to this address, then snapshots the
// registers and records the block about to run. The cpu pointer is returned unchanged on each
// path.
CPUState *ls_at_leader(uint32_t block_address, CPUState *cpu) {
  if (!cpu || g_ls_replay_active) return cpu;
  if (s.f_active) {
    // The armed function check starts recording at its first leader.
    if (!s.f_recording && !s.fdiv.found) {
      // The snapshot belongs to this moment, not to ls_func_enter, so that registers and trace
      // start at the same point.
      s.f_r0 = *cpu;
      s.n = 0;
      s.overflow = 0;
      s.f_entry = s.f_entry | 0x80000000u;
      s.f_recording = 1;
      set_mode(1);
    }
    return cpu;
  }
  if (s.frame_hi == 0 || s.div.found || s.owner) return cpu;
  const uint32_t frame = psx_host_frame32();
  if (!in_window(s.frame_lo, s.frame_hi)) {
    // A block still open when the window ends is dropped without being checked.
    if (s.prev_valid) {
      set_mode(0);
      s.prev_valid = 0;
    }
    return cpu;
  }
  if (s.prev_valid) {
    set_mode(0);
    s.prev_valid = 0;
    // Record-only counts the block but skips the replay, leaving just the recording at work.
    if (s.record_only) ++s.div.checked;
    else replay_block(frame, block_address & kPhysMask);
    if (s.div.found) return cpu;
  }
  const uint32_t p = block_address & kPhysMask;
  // Skips the low 64 KB and anything past the end of RAM: 0xFFFF is refused, 0x10000 is accepted.
  if (g_ls_dirty_observe || p <= 0xFFFF || p >= g_psx_ram_size) return cpu;
  s.r0 = *cpu;
  s.n = 0;
  s.overflow = 0;
  s.block = p;
  s.prev_valid = 1;
  set_mode(1);
  return cpu;
}

// Only arms the check; recording starts at the next leader. The order of the tests decides which
// counter rises, so a nested call during an active check counts as a conflict even outside the
// window. Targets outside the checked RAM range are not counted.
void ls_func_enter(uint32_t target, CPUState *cpu) {
  if (s.f_hi == 0 || s.fdiv.found || !cpu) return;
  if (g_ls_replay_active || s.f_recording || s.f_active || s.owner || s.prev_valid) {
    ++s.fc.skipped_conflict;
    return;
  }
  if (psx_get_in_exception()) {
    ++s.fc.skipped_irq;
    return;
  }
  if (!in_window(s.f_lo, s.f_hi)) {
    ++s.fc.skipped_window;
    return;
  }
  const uint32_t p = target & kPhysMask;
  if (p <= 0xFFFF || p >= g_psx_ram_size) return;
  s.f_active = 1;
  s.f_recording = 0;
  s.f_entry = p;
  s.f_frame = psx_host_frame32();
  s.f_saw_irq = 0;
}

// Disarms first, so every early return leaves the trace free. The replay runs only if a leader was
// reached, result is nonzero, and no exception or overflow spoiled the recording. cpu must then
// hold the compiled run's final state.
void ls_func_exit(uint32_t target, CPUState *cpu, int result) {
  if (!s.f_active) return;
  const bool recording = s.f_recording != 0;
  if (recording) set_mode(0);
  s.f_active = 0;
  s.f_recording = 0;
  // With A armed, an exit for B ends A's check as a conflict, and A's own exit then returns at the
  // first test.
  if (((target ^ s.f_entry) & kPhysMask) != 0) {
    ++s.fc.skipped_conflict;
    return;
  }
  if (!recording || !result) {
    ++s.fc.skipped_unhandled;
    return;
  }
  if (s.f_saw_irq) {
    ++s.fc.skipped_irq;
    return;
  }
  if (s.overflow) {
    ++s.fc.skipped_overflow;
    return;
  }
  if (s.f_record_only) {
    ++s.fdiv.checked;
    return;
  }
  replay_function(cpu);
}

// The names are indexed by the kinds set in replay_block, so kind 5 reads read-addr here but
// write-val in ls_get_func_json. Returns the text length without the terminator, at most size - 1.
size_t ls_get_diverge_json(char *buf, size_t size) {
  static const char *const kNames[] = {"none",      "reg",       "hi",         "lo",
                                       "write-val", "read-addr", "write-addr", "trace-exhausted",
                                       "compiled-extra-ops", "path-cap"};
  if (!buf || !size) return 0;
  const Divergence &dv = s.div;
  const char *kind = dv.kind >= 0 && dv.kind <= 9 ? kNames[dv.kind] : "none";
  size_t at = append_fmt(buf, size, 0,
                         "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\","
                         "\"addr\":\"0x%08X\",\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\","
                         "\"reg\":%d,\"blocks_checked\":%llu,\"window\":[%u,%u],\"div_idx\":%d,\"trace\":[",
                         dv.found, kind, dv.frame, dv.where, dv.pc, dv.addr, dv.expected, dv.actual, dv.reg,
                         static_cast<unsigned long long>(dv.checked), s.frame_lo, s.frame_hi, dv.idx);
  at = trace_json(buf, size, at, dv);
  return append_fmt(buf, size, at, "]}");
}

// The names follow the kinds passed to func_divergence. The skipped_disabled field carries the
// skipped_window count, entries made outside the frame window.
size_t ls_get_func_json(char *buf, size_t size) {
  static const char *const kNames[] = {"none",      "gpr",       "hi",         "lo",
                                       "pc",        "write-val", "read-addr",  "write-addr",
                                       "trace-exhausted", "trace-leftover", "path-cap", "unsupported"};
  if (!buf || !size) return 0;
  const Divergence &dv = s.fdiv;
  const char *kind = dv.kind >= 0 && dv.kind <= 11 ? kNames[dv.kind] : "none";
  size_t at = append_fmt(
      buf, size, 0,
      "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
      "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"segments_checked\":%llu,"
      "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
      "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,"
      "\"div_idx\":%d,\"trace\":[",
      dv.found, kind, dv.frame, dv.where, dv.pc, dv.addr, dv.expected, dv.actual, dv.reg,
      static_cast<unsigned long long>(dv.checked), static_cast<unsigned long long>(s.fc.skipped_irq),
      static_cast<unsigned long long>(s.fc.skipped_overflow),
      static_cast<unsigned long long>(s.fc.skipped_unhandled),
      static_cast<unsigned long long>(s.fc.skipped_conflict), static_cast<unsigned long long>(s.fc.skipped_window),
      s.f_lo, s.f_hi, s.fc.trace_ops, s.fc.replay_ops, s.fc.steps, dv.idx);
  at = trace_json(buf, size, at, dv);
  return append_fmt(buf, size, at, "]}");
}

uint32_t ls_trace_count(void) { return s.n; }
int ls_trace_overflowed(void) { return s.overflow; }
// Points at the live array: the first ls_trace_count entries are current until the next recording
// overwrites them.
const LsTraceEntry *ls_trace_entries(void) { return s.trace; }

// Also clears both windows, so the lockstep checks stay off until they are set again.
void ls_shadow_reset(void) {
  set_mode(0);
  g_ls_replay_active = 0;
  g_ls_suppress_record = 0;
  // Rebuilding in place avoids a temporary Shadow, with its whole trace array, on the stack.
  s.~Shadow();
  new (&s) Shadow();
}

}  // extern "C"
