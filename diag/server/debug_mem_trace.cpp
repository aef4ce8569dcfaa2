#include "diag/server/debug_mem_trace.h"

#include <cstdlib>

#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_start.h"
#include "diag/trace/fntrace.h"

namespace {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kGp1Port = 0x1F801814u;

template <typename Record, uint32_t Capacity>
struct HeadRing {
  Record *slots = nullptr;
  uint32_t head = 0;
  uint64_t total = 0;

  void alloc() {
    if (!slots) slots = static_cast<Record *>(std::calloc(Capacity, sizeof(Record)));
  }
  void append(const Record &r) {
    if (!slots) return;
    Record &slot = slots[head];
    slot = r;
    slot.seq = total++;
    head = (head + 1) % Capacity;
  }
  // Zeroed by handing the pages back: a zeroing pass would map all of them.
  void reset() {
    if (slots) {
      std::free(slots);
      slots = nullptr;
      alloc();
    }
    head = 0;
    total = 0;
  }
  void forget() {
    std::free(slots);
    slots = nullptr;
    head = 0;
    total = 0;
  }
  WtraceHeadView<Record> view() const { return {slots, head, total, Capacity}; }
};

struct MemTraceState {
  HeadRing<WtraceRecord, kWtraceEntries> general;
  HeadRing<WtraceShortRecord, kWtraceAllEntries> all;
  HeadRing<MmioTraceRecord, kMmioTraceEntries> mmio_w, mmio_r;
  HeadRing<MmioTraceRecord, kGp1TraceEntries> gp1;
  WtraceRecord *boot = nullptr;
  uint32_t boot_stored = 0;
  uint64_t boot_total = 0;
  WtraceTransRecord *trans = nullptr;
  uint64_t trans_total = 0;
  DebugAddrRange wranges[kWtraceRangeSlots] = {};
  int wcount = 0;
  DebugAddrRange rranges[kRtraceRangeSlots] = {};
  int rcount = 0;
};
MemTraceState s;

void note_mmio_rings() {
  g_debug_mmio_trace_armed = (s.mmio_r.slots ? kMmioTraceReads : 0u) | (s.mmio_w.slots ? kMmioTraceWrites : 0u);
}

template <typename Record>
void realloc_zeroed(Record *&slots, uint32_t capacity) {
  std::free(slots);
  slots = static_cast<Record *>(std::calloc(capacity, sizeof(Record)));
}

}  // namespace

uint32_t g_debug_mmio_trace_armed = 0;

void debug_mem_trace_alloc(void) {
  s.general.alloc();
  s.all.alloc();
  s.mmio_w.alloc();
  s.mmio_r.alloc();
  s.gp1.alloc();
  if (!s.boot) s.boot = static_cast<WtraceRecord *>(std::calloc(kWtraceEntries, sizeof(WtraceRecord)));
  if (!s.trans) s.trans = static_cast<WtraceTransRecord *>(std::calloc(kWtraceTransEntries, sizeof(WtraceTransRecord)));
  for (int i = 0; i < DEBUG_WTRACE_BUILTIN_RANGES; ++i)
    s.wranges[i] = DebugAddrRange{kDebugWtraceBuiltin[i][0] & kPhysMask, kDebugWtraceBuiltin[i][1] & kPhysMask};
  s.wcount = DEBUG_WTRACE_BUILTIN_RANGES;
  s.rranges[0] = DebugAddrRange{0x1F801800u, 0x1F801804u};
  s.rranges[1] = DebugAddrRange{0x1F801070u, 0x1F801078u};
  s.rcount = 2;
  note_mmio_rings();
}

WtraceHeadView<WtraceRecord> wtrace_ring(void) { return s.general.view(); }
WtraceBootView wtrace_boot_ring(void) { return {s.boot, s.boot_stored, s.boot_total}; }
WtraceHeadView<WtraceShortRecord> wtrace_all_ring(void) { return s.all.view(); }
WtraceTransView wtrace_trans_ring(void) { return {s.trans, s.trans_total}; }
WtraceHeadView<MmioTraceRecord> mmio_write_ring(void) { return s.mmio_w.view(); }
WtraceHeadView<MmioTraceRecord> mmio_read_ring(void) { return s.mmio_r.view(); }
WtraceHeadView<MmioTraceRecord> gp1_trace_ring(void) { return s.gp1.view(); }

void wtrace_append(const WtraceRecord &record) { s.general.append(record); }
void wtrace_all_append(const WtraceShortRecord &record) { s.all.append(record); }
void mmio_write_append(const MmioTraceRecord &record) { s.mmio_w.append(record); }
void mmio_read_append(const MmioTraceRecord &record) { s.mmio_r.append(record); }
void gp1_trace_append(const MmioTraceRecord &record) { s.gp1.append(record); }

void wtrace_boot_append(const WtraceRecord &record) {
  if (!s.boot) return;
  if (s.boot_stored < kWtraceEntries) {
    WtraceRecord &slot = s.boot[s.boot_stored++];
    slot = record;
    slot.seq = s.boot_total;
  }
  ++s.boot_total;
}

void wtrace_trans_append(const WtraceTransRecord &record) {
  if (!s.trans) return;
  WtraceTransRecord &slot = s.trans[s.trans_total & (kWtraceTransEntries - 1)];
  slot = record;
  slot.seq = s.trans_total++;
}

DebugAddrRange *wtrace_ranges(int *count) {
  if (count) *count = s.wcount;
  return s.wranges;
}
DebugAddrRange *rtrace_ranges(int *count) {
  if (count) *count = s.rcount;
  return s.rranges;
}
void wtrace_set_range_count(int count) {
  s.wcount = count < 0 ? 0 : (count > kWtraceRangeSlots ? kWtraceRangeSlots : count);
  debug_start_state_edit()->wtrace_ranges = static_cast<uint32_t>(s.wcount);
}
void rtrace_set_range_count(int count) {
  s.rcount = count < 0 ? 0 : (count > kRtraceRangeSlots ? kRtraceRangeSlots : count);
}

void wtrace_reset(void) { s.general.reset(); }
void wtrace_all_reset(void) { s.all.reset(); }
void mmio_write_reset(void) {
  s.mmio_w.reset();
  note_mmio_rings();
}
void mmio_read_reset(void) {
  s.mmio_r.reset();
  note_mmio_rings();
}
void wtrace_boot_reset(void) {
  if (s.boot) realloc_zeroed(s.boot, kWtraceEntries);
  s.boot_stored = 0;
  s.boot_total = 0;
}
void wtrace_trans_reset(void) {
  if (s.trans) realloc_zeroed(s.trans, kWtraceTransEntries);
  s.trans_total = 0;
}

// The bus's I/O hooks: until the server's start allocated the rings they
// return at the first test. Writes are all recorded; reads only inside the
// read-trace ranges.
namespace {

MmioTraceRecord mmio_record(uint32_t addr, uint32_t value, int width, bool write) {
  MmioTraceRecord r{};
  r.addr = addr;
  r.val = value;
  r.func = g_debug_current_func_addr;
  r.pc = write ? *g_psx_diag.last_store_pc : 0;
  if (const CPUState *cpu = debug_cpu_ptr) {
    r.cpu_pc = cpu->pc;
    r.ra = cpu->gpr[31];
    r.sp = cpu->gpr[29];
    r.a0 = cpu->gpr[4];
    r.a1 = cpu->gpr[5];
    r.a2 = cpu->gpr[6];
    r.a3 = cpu->gpr[7];
    r.sr = cpu->cop0[PSX_COP0_SR];
    r.epc = cpu->cop0[PSX_COP0_EPC];
    if (!write) r.pc = cpu->pc;
  }
  r.i_stat = *g_psx_diag.i_stat;
  r.i_mask = *g_psx_diag.i_mask;
  r.frame = static_cast<uint32_t>(g_psx_diag.host_frame());
  r.w = static_cast<uint8_t>(width);
  return r;
}

}  // namespace

extern "C" void debug_server_trace_mmio_write(uint32_t addr, uint32_t value, int width) {
  if (!s.mmio_w.slots) return;
  s.mmio_w.append(mmio_record(addr, value, width, true));
}

extern "C" void debug_server_trace_gp1_write(uint32_t value) {
  if (!s.gp1.slots) return;
  s.gp1.append(mmio_record(kGp1Port, value, 4, true));
}

extern "C" void debug_server_trace_mmio_read(uint32_t addr, uint32_t value, int width) {
  if (!s.mmio_r.slots) return;
  const uint32_t phys = addr & kPhysMask;
  for (int i = 0; i < s.rcount; ++i)
    if (s.rranges[i].lo <= phys && phys < s.rranges[i].hi) return s.mmio_r.append(mmio_record(addr, value, width, false));
}

void debug_mem_trace_reset_for_tests(void) {
  s.general.forget();
  s.all.forget();
  s.mmio_w.forget();
  s.mmio_r.forget();
  s.gp1.forget();
  std::free(s.boot);
  std::free(s.trans);
  s = MemTraceState{};
  note_mmio_rings();
}
