/*
 * Follows a guest thread and a few watched words through two rings, one for events and one for
 * reads of watched words. Configuration and arming come first, since recording does nothing until
 * armed. Write notes add no entry themselves: they update a last-writer record per word, which
 * later events and read notes copy into their entries. Events also remember the current thread,
 * which is how a write gets its thread. A trigger event freezes events, writes and reads alike
 * until a reset.
 */
#include "diag/trace/parity_trace.h"

#include <cstring>

#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"
#include "runtime/include/qv_assert.h"

namespace {

constexpr uint32_t kProcessBlockWord = 0x108;

// Who wrote a watched word last.
struct LastWrite {
  uint32_t pc;
  uint64_t cycle;
  uint32_t frame;
  uint32_t tcb;
};

struct ParityState {
  uint32_t watched_tcb = 0;
  uint32_t trigger = 0;
  int32_t epc_off = 136;
  int32_t state_off = 0;
  uint32_t watch[PARITY_TRACE_WATCHES] = {};
  int watch_count = 0;
  int armed = 0;
  int frozen = 0;
  LastWrite last[PARITY_TRACE_WATCHES] = {};
  uint32_t last_current_tcb = 0;
};
ParityState s;
void (*s_arm_listener)(void) = nullptr;  // set by the core, kept for the process
qv::diag::SeqRing<ParityTraceEntry, PARITY_TRACE_ENTRIES> s_ring, s_rring;

// True when the four bytes at word meet [lo, hi). Only word is masked here, so callers pass bounds
// already stripped of the segment bits. A watch on 0x80001000 meets a two-byte store at 0x1002,
// but not one at 0x1004.
bool overlaps(uint32_t word, uint32_t lo, uint32_t hi) {
  const uint32_t w = word & 0x1FFFFFFFu;
  return w < hi && lo < w + 4;
}

void copy_write_record(ParityTraceEntry &e, int slot) {
  e.writer_pc[slot] = s.last[slot].pc;
  e.write_cycle[slot] = s.last[slot].cycle;
  e.write_frame[slot] = s.last[slot].frame;
  e.write_tcb[slot] = s.last[slot].tcb;
}

bool noting() { return s.armed && !s.frozen && s.watch_count > 0; }

}  // namespace

extern "C" {

void parity_trace_config(uint32_t tcb, uint32_t trigger, int32_t epc_off, int32_t state_off, const uint32_t *watch,
                         int count) {
  s.watched_tcb = tcb;
  s.trigger = trigger;
  s.epc_off = epc_off;
  s.state_off = state_off;
  s.watch_count = count < 0 ? 0 : (count > PARITY_TRACE_WATCHES ? PARITY_TRACE_WATCHES : count);
  for (int i = 0; i < PARITY_TRACE_WATCHES; ++i) s.watch[i] = watch && i < s.watch_count ? watch[i] : 0;
  // These records are indexed by watch slot, so keeping them would credit old writers to the newly
  // configured words.
  std::memset(s.last, 0, sizeof s.last);
  s_rring.total = 0;
}

void parity_trace_arm(int on) {
  s.armed = on ? 1 : 0;
  // The flag is set before both calls, so a listener that asks parity_trace_is_armed sees the new
  // state.
  fntrace_refresh_full_path();
  if (s_arm_listener) s_arm_listener();
}
void parity_trace_set_arm_listener(void (*fn)(void)) { s_arm_listener = fn; }
int parity_trace_is_armed(void) { return s.armed; }
int parity_trace_is_frozen(void) { return s.frozen; }
uint64_t parity_trace_total(void) { return s_ring.total; }
uint64_t parity_trace_reads_total(void) { return s_rring.total; }

void parity_trace_reset(void) {
  s_ring.clear();
  s_rring.clear();
  s.frozen = 0;
  std::memset(s.last, 0, sizeof s.last);
  s.last_current_tcb = 0;
}

void parity_trace_record(int kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t addr, ParityReadFn reader,
                         void *context) {
  if (!s.armed || s.frozen || !reader) return;
  const uint32_t block = reader(context, kProcessBlockWord);
  const uint32_t current = block ? reader(context, block) : 0;
  // Stored before the thread filter, so writes made while another thread runs are still credited
  // to that thread.
  s.last_current_tcb = current;
  if (s.watched_tcb && (!block || current != s.watched_tcb)) return;

  // The reused slot keeps its old contents apart from seq, so each remaining field is assigned
  // below, with zeros for unused watches.
  ParityTraceEntry &e = s_ring.push_numbered();
  e.frame = parity_host_frame();
  e.kind = static_cast<uint32_t>(kind);
  e.cycle = parity_host_cycle();
  e.cur_tcb = current;
  e.pc = pc;
  e.ra = ra;
  e.sp = sp;
  e.addr = addr;
  // The unsigned addition wraps, so a negative offset reaches words below the block.
  e.tcb_epc = s.watched_tcb ? reader(context, s.watched_tcb + static_cast<uint32_t>(s.epc_off)) : 0;
  e.tcb_state = s.watched_tcb ? reader(context, s.watched_tcb + static_cast<uint32_t>(s.state_off)) : 0;
  for (int i = 0; i < PARITY_TRACE_WATCHES; ++i) {
    e.watch_value[i] = i < s.watch_count && s.watch[i] ? reader(context, s.watch[i]) : 0;
    copy_write_record(e, i);
  }
  // Checked last, so the triggering event is itself kept in full, though its original kind is
  // replaced. The address must match exactly, and events dropped by the thread filter never get
  // here.
  if (s.trigger && addr == s.trigger) {
    s.frozen = 1;
    e.kind = PARITY_TRIGGER;
  }
}

void parity_trace_note_write(uint32_t addr, uint32_t length, uint32_t store_pc) {
  if (!noting()) return;
  QV_ASSERT_HOT(s.watch_count <= PARITY_TRACE_WATCHES);  // parity_trace_config clamps it
  const uint32_t lo = addr & 0x1FFFFFFFu;
  const uint32_t hi = lo + (length ? length : 1);
  for (int i = 0; i < s.watch_count; ++i) {
    if (!s.watch[i] || !overlaps(s.watch[i], lo, hi)) continue;
    // One store can touch several watched words, so the loop goes on after a match.
    s.last[i] = LastWrite{store_pc, parity_host_cycle(), parity_host_frame(), s.last_current_tcb};
  }
}

void parity_trace_note_read(uint32_t addr, uint32_t value, uint32_t pc) {
  if (!noting()) return;
  QV_ASSERT_HOT(s.watch_count <= PARITY_TRACE_WATCHES);
  const uint32_t lo = addr & 0x1FFFFFFFu;
  for (int i = 0; i < s.watch_count; ++i) {
    if (!s.watch[i] || !overlaps(s.watch[i], lo, lo + 4)) continue;
    // Starting from a zeroed entry leaves the other watches and the unused fields at 0.
    ParityTraceEntry &e = s_rring.push_numbered(ParityTraceEntry{});
    e.frame = parity_host_frame();
    e.kind = PARITY_DISPATCH;
    e.cycle = parity_host_cycle();
    e.pc = pc;
    // Read entries reuse two fields: tcb_epc holds the address read and addr the value.
    e.tcb_epc = addr;
    e.addr = value;
    e.watch_value[i] = value;
    copy_write_record(e, i);
    // A read is logged once, under the first watch it overlaps.
    return;
  }
}

uint32_t parity_trace_get(ParityTraceEntry *out, uint32_t max) {
  return s_ring.copy_newest(out, max);
}
uint32_t parity_trace_reads_get(ParityTraceEntry *out, uint32_t max) {
  return s_rring.copy_newest(out, max);
}

const char *parity_kind_str(uint32_t kind) {
  static const char *const kNames[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

}  // extern "C"
