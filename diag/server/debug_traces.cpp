/*
 * Keeps the debug server's records in one static state object: rings of past events, two
 * open-addressed tables of distinct keys, and plain arrays for probe and cycle records. Appenders
 * arm a ring on first use and push into it, and the view functions show that same ring to readers.
 * Clearing either releases a ring or, for the function and call-focus rings, empties it with
 * rearm_empty. The cycle watch is split: its arming, region and hit count live in the start state,
 * and only the recorded hits are stored here.
 */
#include "diag/server/debug_traces.h"

#include <cstdlib>
#include <cstring>

#include "diag/diag_sources.h"
#include "diag/server/debug_start.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"

namespace qv::diag {

using qv::diag::DebugField;

// Matched to DebugCallFocusEntry::v by position alone: row i names and formats v[i]. Moving a row
// without moving the value its writer stores would put values under the wrong keys.
const DebugField kDebugCallFocusFields[kDebugCallFocusValues] = {
    {"func", true},     {"ra", true},       {"pc", true},       {"frame", false},   {"sp", true},
    {"v0", true},       {"v1", true},       {"a0", true},       {"a1", true},       {"a2", true},
    {"a3", true},       {"t0", true},       {"t1", true},       {"s0", true},       {"s1", true},
    {"s2", true},       {"s3", true},       {"stk10", true},    {"stk14", true},    {"stk18", true},
    {"stk20", true},    {"stk40", true},    {"obj", true},      {"obj10", true},    {"obj14", true},
    {"obj18", true},    {"obj30", true},    {"obj30_0", false}, {"obj30_1", false}, {"obj34", false},
    {"obj35", false},   {"obj36", false},   {"obj37", false},   {"obj38", false},   {"obj3c", true},
    {"obj40", true},    {"obj44", false},   {"obj45", false},   {"obj46", false},   {"obj49", false},
    {"obj4a", false},   {"obj50", false},   {"obje0", false},   {"obje3", false},   {"obje4", false},
    {"obje5", false},   {"obje6", false},   {"obje8", false},   {"obje9", false},   {"objea", false},
};

namespace {

// Drops the top three address bits, so 0x80010000 and 0xA0010000 both compare as 0x00010000.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// The multiplier is odd and the table size a power of two, so indexes below 2048 of one table all
// start at different slots.
constexpr uint32_t kGoldenRatio = 0x9E3779B1u;

template <typename Entry, uint32_t Capacity>
using Ring = qv::diag::SeqRingOnHeap<qv::diag::SeqRing<Entry, Capacity>>;

// Allocated by the first entry it takes.
template <typename Heap, typename Entry>
void append(Heap &r, const Entry &e) {
  // When arm() fails the entry is dropped without a report to the caller.
  if (r.arm()) r.ring->push_numbered(e);
}

struct DebugTracesState {
  Ring<DebugThreadEntry, kDebugThreadTraceEntries> thread;
  Ring<DebugRestoreEntry, kDebugRestoreTraceEntries> restore;
  Ring<DebugSregEntry, kDebugSregTraceEntries> sreg;
  DebugSregEntry sreg_last;  // cleared with the ring, read by nothing
  Ring<DebugProbeEntry, kDebugProbeTraceEntries> probe;
  Ring<DebugBioscallEntry, kDebugBioscallEntries> bioscall;
  DebugBioscallUnique bioscall_unique[kDebugBioscallUnique];
  uint32_t bioscall_unique_used;
  Ring<DebugFnEntry, kDebugFnRingEntries> fn_entry;
  Ring<DebugFnExit, kDebugFnRingEntries> fn_exit;
  DebugFnCounters fn;
  Ring<DebugCallFocusEntry, kDebugCallFocusEntries> focus;
  // 0 marks a free slot, which is why address 0 is refused by both functions that use this table.
  uint32_t dispatch_unique[kDebugDispatchUnique];
  DebugProbeSlot probe_slots[DEBUG_PC_PROBE_MAX];
  DebugProbeSample probe_samples[kDebugProbeSamples];
  uint32_t probe_sample_n;
  DebugCycHit cyc_ring[DEBUG_CYC_WATCH_RING];
  DebugRegWatches watches;
};
DebugTracesState s;

}  // namespace

void debug_traces_alloc(void) {
  s.fn_entry.arm();
  s.fn_exit.arm();
  s.focus.arm();
}

qv::diag::RingView<DebugThreadEntry> debug_thread_trace(void) { return s.thread.view(); }
qv::diag::RingView<DebugRestoreEntry> debug_restore_trace(void) { return s.restore.view(); }
qv::diag::RingView<DebugSregEntry> debug_sreg_trace(void) { return s.sreg.view(); }
qv::diag::RingView<DebugProbeEntry> debug_probe_trace(void) { return s.probe.view(); }
qv::diag::RingView<DebugBioscallEntry> debug_bioscall_ring(void) { return s.bioscall.view(); }
qv::diag::RingView<DebugFnEntry> debug_fn_entries(void) { return s.fn_entry.view(); }
qv::diag::RingView<DebugFnExit> debug_fn_exits(void) { return s.fn_exit.view(); }
qv::diag::RingView<DebugCallFocusEntry> debug_call_focus(void) { return s.focus.view(); }
DebugFnCounters *debug_fn_counters(void) { return &s.fn; }

// Used slots are scattered by hash, so a reader has to walk all kDebugBioscallUnique slots and
// skip those with count 0; used is a total, not the end of a filled prefix.
const DebugBioscallUnique *debug_bioscall_unique(uint32_t *used) {
  if (used) *used = s.bioscall_unique_used;
  return s.bioscall_unique;
}

const char *restore_kind_name(uint32_t kind) {
  switch (kind) {
    case 1: return "restore_escape";
    case 2: return "rfe_escape";
    case 3: return "restore_resume";
    case 4: return "rfe_resume";
    default: return "unknown";
  }
}

void debug_thread_trace_append(const DebugThreadEntry &entry) { append(s.thread, entry); }
void debug_restore_trace_append(const DebugRestoreEntry &entry) { append(s.restore, entry); }
void debug_sreg_trace_append(const DebugSregEntry &entry) {
  append(s.sreg, entry);
  s.sreg_last = entry;
}
void debug_probe_trace_append(const DebugProbeEntry &entry) { append(s.probe, entry); }
void debug_fn_entry_append(const DebugFnEntry &entry) { append(s.fn_entry, entry); }
void debug_fn_exit_append(const DebugFnExit &entry) { append(s.fn_exit, entry); }
void debug_call_focus_append(const DebugCallFocusEntry &entry) { append(s.focus, entry); }

// C linkage keeps its name out of the namespace.
extern "C" void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1,
                                    uint32_t a2, uint32_t a3, uint32_t ra) {
  append(s.bioscall, DebugBioscallEntry{0, table, index, func, a0, a1, a2, a3, ra, g_debug_current_func_addr,
                                       static_cast<uint32_t>(g_psx_diag.host_frame()),
                                       g_psx_diag.in_exception() ? 1u : 0u});
  // Table 0xA0, index 1 starts at slot 409: the product's low 11 bits are 0x1B1, and XOR with 0xA0
  // / 4 = 0x28 gives 0x199. Table 0xB0 with the same index starts at 413.
  const uint32_t start = ((index * kGoldenRatio) ^ (table / 4)) % kDebugBioscallUnique;
  // One full lap at most. With every slot taken by other pairs, a new pair goes uncounted, though
  // its call is already in the ring.
  for (uint32_t i = 0; i < kDebugBioscallUnique; ++i) {
    DebugBioscallUnique &slot = s.bioscall_unique[(start + i) % kDebugBioscallUnique];
    // Slots are never freed singly, so the first empty one proves the pair is not further along
    // and can be claimed at once.
    if (slot.count == 0) {
      slot = DebugBioscallUnique{table, index, 1};
      ++s.bioscall_unique_used;
      return;
    }
    if (slot.table == table && slot.index == index) {
      ++slot.count;
      return;
    }
  }
}

void debug_thread_trace_clear(void) { s.thread.release(); }
void debug_restore_trace_clear(void) { s.restore.release(); }
void debug_sreg_trace_clear(void) {
  s.sreg.release();
  s.sreg_last = DebugSregEntry{};
}
void debug_probe_trace_clear(void) { s.probe.release(); }

void debug_fn_clear(void) {
  s.fn_entry.rearm_empty();
  s.fn_exit.rearm_empty();
  s.fn = DebugFnCounters{};
}

void debug_call_focus_reset(void) { s.focus.rearm_empty(); }

// Linear probing from the word address, where a free slot ends the search. 0x80010000 and
// 0x80014000 both start at slot 0, so the second one added lands in slot 1. Removing a single
// address would break such chains.
int debug_dispatch_unique_has(uint32_t address) {
  if (address == 0) return 0;
  const uint32_t start = (address / 4) % kDebugDispatchUnique;
  for (uint32_t i = 0; i < kDebugDispatchUnique; ++i) {
    const uint32_t held = s.dispatch_unique[(start + i) % kDebugDispatchUnique];
    if (held == address) return 1;
    if (held == 0) return 0;
  }
  return 0;
}

// Must probe exactly as debug_dispatch_unique_has does. An address that finds the table full is
// not remembered.
void debug_dispatch_unique_add(uint32_t address) {
  if (address == 0) return;
  const uint32_t start = (address / 4) % kDebugDispatchUnique;
  for (uint32_t i = 0; i < kDebugDispatchUnique; ++i) {
    uint32_t &held = s.dispatch_unique[(start + i) % kDebugDispatchUnique];
    if (held == address) return;
    if (held == 0) {
      held = address;
      return;
    }
  }
}

DebugProbeSlot *debug_probe_slots(void) { return s.probe_slots; }
DebugProbeSample *debug_probe_samples(uint32_t *count) {
  if (count) *count = s.probe_sample_n;
  return s.probe_samples;
}
void debug_probe_counters_clear(void) {
  std::memset(s.probe_slots, 0, sizeof s.probe_slots);
  std::memset(s.probe_samples, 0, sizeof s.probe_samples);
  s.probe_sample_n = 0;
}

const DebugCycHit *debug_cyc_ring(void) { return s.cyc_ring; }
// Wipes the records only; w.cyc_hits is in the start state, so later hits go on from the old
// number and slot.
void debug_cyc_ring_clear(void) { std::memset(s.cyc_ring, 0, sizeof s.cyc_ring); }

// With no end address, each dispatch of the anchor records the absolute cycle. With one, the
// anchor opens a region and the end closes it: anchor at cycle 1000 and end at 1450 record 450.
int debug_cyc_watch_observe(uint32_t address, uint64_t now) {
  DebugStartState &w = *debug_start_state_edit();
  if (!w.cyc_armed) return 0;
  const uint32_t phys = address & kPhysMask;
  // The same address at the same cycle counts once. The pair is updated for unwatched addresses
  // too, so only back-to-back repeats are caught.
  if (phys == w.cyc_last_phys && static_cast<int64_t>(now) == w.cyc_last_cycle) return 0;
  w.cyc_last_phys = phys;
  w.cyc_last_cycle = static_cast<int64_t>(now);
  uint32_t pc = 0;
  uint64_t cycles = 0;
  if (w.cyc_end_phys == 0) {
    if (phys != w.cyc_anchor_phys) return 0;
    pc = phys;
    cycles = now;
  } else if (phys == w.cyc_anchor_phys && !w.cyc_in_region) {
    // Reaching the anchor again inside an open region keeps the first start. If anchor and end are
    // equal, dispatches open and close in turn: at 100, 250 and 400, the second records 150 and
    // the third opens anew.
    w.cyc_region_start = now;
    w.cyc_in_region = 1;
    return 0;
  } else if (phys == w.cyc_end_phys && w.cyc_in_region) {
    pc = phys;
    cycles = now - w.cyc_region_start;
    w.cyc_in_region = 0;
  } else {
    return 0;
  }
  // The oldest hit is overwritten once the ring is full; hit_index keeps the running number, so a
  // reader can tell which hit a slot holds.
  s.cyc_ring[w.cyc_hits % DEBUG_CYC_WATCH_RING] = DebugCycHit{w.cyc_hits, pc, cycles};
  // Counted before the comparison, so the hit that reaches the limit is still recorded, and a
  // limit of 0 disarms after one hit just as 1 does.
  if (++w.cyc_hits >= w.cyc_limit) w.cyc_armed = 0;
  return 1;
}

DebugRegWatches *debug_reg_watches(void) { return &s.watches; }

// The start state is not touched, so the cycle watch's arming and hit count outlive this call.
void debug_traces_reset_for_tests(void) {
  s.watches = DebugRegWatches{};
  s.thread.release();
  s.restore.release();
  s.sreg.release();
  s.probe.release();
  s.bioscall.release();
  s.fn_entry.release();
  s.fn_exit.release();
  s.focus.release();
  std::memset(s.bioscall_unique, 0, sizeof s.bioscall_unique);
  s.bioscall_unique_used = 0;
  s.fn = DebugFnCounters{};
  s.sreg_last = DebugSregEntry{};
  std::memset(s.dispatch_unique, 0, sizeof s.dispatch_unique);
  debug_probe_counters_clear();
  debug_cyc_ring_clear();
}

}  // namespace qv::diag
