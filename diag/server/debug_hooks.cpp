/*
 * Records unknown dispatches and selected RAM reads for later reports. An unknown dispatch goes
 * both into a ring of recent entries and into a hash table counting each physical address; the
 * table can be rebuilt from the ring. RAM reads pass through a window and a host-frame test before
 * they reach a fixed buffer, and g_ram_read_watch_active tells the bus whether to report them at
 * all. The remaining hooks are empty or store a single value.
 */
#include "diag/server/debug_hooks.h"

#include <cstdio>
#include <cstring>

#include "diag/diag_sources.h"
#include "diag/server/debug_server.h"
#include "diag/trace/seq_ring.h"

namespace {

constexpr uint32_t kDispatchRingEntries = 65536;

// The scalars sit in one struct so a single assignment restores their defaults. The ring and
// tables lie outside it and need clearing separately.
struct DebugHooksState {
  uint32_t unknown_unique_count = 0;
  // RAM read watch: [lo, hi) in physical addresses, the host frame to
  // record (-1: none). A client names the window by guest addresses in any
  // segment, while the bus reports a read by its RAM offset, so the window is
  // kept in the form the two share.
  uint32_t rwatch_lo = 0, rwatch_hi = 0;
  int64_t rec_frame = -1;
  uint32_t rec_count = 0, rec_overflow = 0;
};
DebugHooksState s;
qv::diag::SeqRing<PsxUnknownDispatch, PSX_UNKNOWN_DISPATCH_ENTRIES> s_unknown_ring;
PsxUnknownUnique s_unknown_unique[PSX_UNKNOWN_UNIQUE_SLOTS];
PsxReadRecord s_rec_buf[PSX_READ_RECORD_CAP];
uint32_t s_dispatch_ring[kDispatchRingEntries];  // its writer is not in this build

// Open addressing with linear probing. Division by 4 spreads neighbouring word addresses over
// neighbouring slots: 0x80 starts at slot 32, and 0x1080 (word 1056, mod 1024) also starts at 32
// and moves on to 33. When all 1,024 slots hold other addresses, a new one is dropped uncounted.
void count_unique(uint32_t phys) {
  const uint32_t start = (phys / 4) % PSX_UNKNOWN_UNIQUE_SLOTS;
  for (uint32_t i = 0; i < PSX_UNKNOWN_UNIQUE_SLOTS; ++i) {
    PsxUnknownUnique &slot = s_unknown_unique[(start + i) % PSX_UNKNOWN_UNIQUE_SLOTS];
    if (slot.phys == phys) {
      ++slot.count;
      return;
    }
    // An empty slot proves the address is absent, because slots are not freed one by one. Removing
    // a single entry would break the probe chains running through it.
    if (slot.phys == 0) {
      slot = PsxUnknownUnique{phys, 1};
      ++s.unknown_unique_count;
      return;
    }
  }
}

}  // namespace

extern "C" {

void psx_unknown_dispatch_record(uint32_t addr, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1) {
  s_unknown_ring.push_numbered(
      PsxUnknownDispatch{0, addr, phys, ra, a0, a1, static_cast<uint32_t>(g_psx_diag.host_frame())});
  // The table keeps counting addresses whose ring entries have since been overwritten, so its
  // counts can exceed what the ring still holds until a rebuild.
  count_unique(phys);
}

uint64_t crash_trace_unknown_seq_get(void) { return s_unknown_ring.total; }

// An old seq yields whatever now occupies its slot: after 70,000 records, asking for 100 gives
// entry 65,636.
void crash_trace_unknown_get(PsxUnknownDispatch *out, uint64_t seq) {
  if (out) *out = s_unknown_ring.at(seq);
}

uint32_t psx_unknown_dispatch_unique_count(void) { return s.unknown_unique_count; }

void psx_unknown_dispatch_rebuild_unique(void) {
  // Table and counter must both be cleared first, since count_unique adds to what it finds.
  std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
  s.unknown_unique_count = 0;
  s_unknown_ring.view().each_oldest_first(PSX_UNKNOWN_DISPATCH_ENTRIES,
                                          [](uint64_t, const PsxUnknownDispatch &e) { count_unique(e.phys); });
}

// The index is a raw slot, and taken slots are scattered, so a reader must walk all slots and skip
// empty ones rather than stop at the unique count.
PsxUnknownUnique psx_unknown_dispatch_unique(uint32_t index) {
  return index < PSX_UNKNOWN_UNIQUE_SLOTS ? s_unknown_unique[index] : PsxUnknownUnique{};
}

uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
uint32_t crash_trace_dispatch_ring_get(uint32_t index) { return s_dispatch_ring[index % kDispatchRingEntries]; }

// Drops the top three bits, so 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

void psx_read_watch_set(uint32_t lo, uint32_t hi, int64_t frame) {
  s.rwatch_lo = lo & kPhysMask;
  s.rwatch_hi = hi & kPhysMask;
  s.rec_frame = frame;
  s.rec_count = 0;
  s.rec_overflow = 0;
  g_ram_read_watch_active = frame >= 0 && s.rwatch_lo < s.rwatch_hi ? 1 : 0;  // the bus reports word reads only then
}

void debug_server_trace_ram_read_watch(uint32_t addr, uint32_t value) {
  if (addr < s.rwatch_lo || addr >= s.rwatch_hi || s.rec_frame < 0) return;
  // The negative check above must come first: cast to unsigned, -1 would become the largest 64-bit
  // frame number.
  if (static_cast<uint64_t>(s.rec_frame) != g_psx_diag.host_frame()) return;
  // A full buffer keeps the earliest reads and counts the later ones.
  if (s.rec_count >= PSX_READ_RECORD_CAP) {
    ++s.rec_overflow;
    return;
  }
  s_rec_buf[s.rec_count++] = PsxReadRecord{4, addr, value, 0, 0, psx_diag_cycle_count()};
}

// Leaves the window and the bus flag alone, so it can be called before or after
// psx_read_watch_bounds.
void psx_read_record_arm(int64_t frame) {
  s.rec_frame = frame;
  s.rec_count = 0;
  s.rec_overflow = 0;
}

void psx_read_watch_bounds(uint32_t lo, uint32_t hi) {
  s.rwatch_lo = lo & kPhysMask;
  s.rwatch_hi = hi & kPhysMask;
  // An empty window leaves the flag as it was; the window test in the hook then rejects all reads.
  if (s.rwatch_lo < s.rwatch_hi) g_ram_read_watch_active = 1;
}

int64_t psx_read_record_frame(void) { return s.rec_frame; }

uint32_t psx_read_record_count(void) { return s.rec_count; }
uint32_t psx_read_record_overflow(void) { return s.rec_overflow; }
// Points into the static buffer, whose entries are overwritten once a new arming restarts the
// count.
const PsxReadRecord *psx_read_record_get(uint32_t index) { return index < s.rec_count ? &s_rec_buf[index] : nullptr; }

const char *psx_read_record_kind_name(uint8_t kind) {
  static const char *const kNames[] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

int ce_profile_json(char *buffer, int size) {
  // A null buffer or non-positive size becomes size 0, so snprintf just measures. A result of size
  // or more means the text was cut.
  const int n = std::snprintf(buffer, buffer && size > 0 ? static_cast<size_t>(size) : 0,
                              "{\"cur_frame\":%u,\"cur_entries\":%u,\"cur_max_kb\":%u,\"trip\":{\"frame\":%u,\"kb\":%u,"
                              "\"base\":\"0x%llX\",\"dealloc\":\"0x%llX\",\"sp\":\"0x%llX\"},\"frames\":[]}",
                              0xFFFFFFFFu, 0u, 0u, 0u, 0u, 0ull, 0ull, 0ull);
  return n;
}

void debug_server_cyc_observe(uint32_t) {}
void debug_server_log_call_entry_cpu(void *, uint32_t) {}
void debug_server_trace_write_check(uint32_t, uint32_t, int) {}
void debug_server_log_sio_write(uint32_t, uint32_t, int) {}
void debug_server_log_call_entry_fn(uint32_t fn) { *g_psx_diag.last_fn_entry = fn; }

void debug_hooks_reset_for_tests(void) {
  s = DebugHooksState{};
  // The flag lives outside the struct. The read buffer needs no clearing, as a zero count hides
  // it.
  g_ram_read_watch_active = 0;
  s_unknown_ring.clear();
  std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
}

}  // extern "C"
