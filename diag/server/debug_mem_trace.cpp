#include "diag/server/debug_mem_trace.h"

#include <cstdlib>

#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_start.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"

namespace qv::diag {

namespace {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kGp1Port = 0x1F801814u;

template <typename Record, uint32_t Capacity>
using Ring = qv::diag::SeqRingOnHeap<qv::diag::SeqRing<Record, Capacity>>;

struct MemTraceState {
  Ring<WtraceRecord, kWtraceEntries> general;
  Ring<WtraceShortRecord, kWtraceAllEntries> all;
  Ring<MmioTraceRecord, kMmioTraceEntries> mmio_w, mmio_r;
  Ring<MmioTraceRecord, kGp1TraceEntries> gp1;
  Ring<WtraceTransRecord, kWtraceTransEntries> trans;
  // The boot-time ring keeps the first records, not the newest.
  WtraceRecord *boot = nullptr;
  uint32_t boot_stored = 0;
  uint64_t boot_total = 0;
  DebugAddrRange wranges[kWtraceRangeSlots] = {};
  int wcount = 0;
  DebugAddrRange rranges[kRtraceRangeSlots] = {};
  int rcount = 0;
};
MemTraceState s;

template <typename Record>
void realloc_zeroed(Record *&slots, uint32_t capacity) {
  std::free(slots);
  slots = static_cast<Record *>(std::calloc(capacity, sizeof(Record)));
}

}  // namespace

// Stays 0: the I/O hooks record nothing, so the bus's short register paths
// need not call them.
uint32_t g_debug_mmio_trace_armed = 0;

void debug_mem_trace_alloc(void) {
  s.general.arm();
  s.all.arm();
  s.mmio_w.arm();
  s.mmio_r.arm();
  s.gp1.arm();
  s.trans.arm();
  if (!s.boot) s.boot = static_cast<WtraceRecord *>(std::calloc(kWtraceEntries, sizeof(WtraceRecord)));
  for (int i = 0; i < DEBUG_WTRACE_BUILTIN_RANGES; ++i)
    s.wranges[i] = DebugAddrRange{kDebugWtraceBuiltin[i][0] & kPhysMask, kDebugWtraceBuiltin[i][1] & kPhysMask};
  s.wcount = DEBUG_WTRACE_BUILTIN_RANGES;
  s.rranges[0] = DebugAddrRange{0x1F801800u, 0x1F801804u};
  s.rranges[1] = DebugAddrRange{0x1F801070u, 0x1F801078u};
  s.rcount = 2;
}

qv::diag::RingView<WtraceRecord> wtrace_ring(void) { return s.general.view(); }
WtraceBootView wtrace_boot_ring(void) { return {s.boot, s.boot_stored, s.boot_total}; }
qv::diag::RingView<WtraceShortRecord> wtrace_all_ring(void) { return s.all.view(); }
qv::diag::RingView<WtraceTransRecord> wtrace_trans_ring(void) { return s.trans.view(); }
qv::diag::RingView<MmioTraceRecord> mmio_write_ring(void) { return s.mmio_w.view(); }
qv::diag::RingView<MmioTraceRecord> mmio_read_ring(void) { return s.mmio_r.view(); }
qv::diag::RingView<MmioTraceRecord> gp1_trace_ring(void) { return s.gp1.view(); }

namespace {
template <typename Ring, typename Record>
void append(Ring &r, const Record &record) {
  if (r.armed()) r.ring->push_numbered(record);
}
}  // namespace

void wtrace_append(const WtraceRecord &record) { append(s.general, record); }
void wtrace_all_append(const WtraceShortRecord &record) { append(s.all, record); }
void mmio_write_append(const MmioTraceRecord &record) { append(s.mmio_w, record); }
void mmio_read_append(const MmioTraceRecord &record) { append(s.mmio_r, record); }
void gp1_trace_append(const MmioTraceRecord &record) { append(s.gp1, record); }
void wtrace_trans_append(const WtraceTransRecord &record) { append(s.trans, record); }

void wtrace_boot_append(const WtraceRecord &record) {
  if (!s.boot) return;
  if (s.boot_stored < kWtraceEntries) {
    WtraceRecord &slot = s.boot[s.boot_stored++];
    slot = record;
    slot.seq = s.boot_total;
  }
  ++s.boot_total;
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

void wtrace_reset(void) { s.general.rearm_empty(); }
void wtrace_all_reset(void) { s.all.rearm_empty(); }
void mmio_write_reset(void) {
  s.mmio_w.rearm_empty();
}
void mmio_read_reset(void) {
  s.mmio_r.rearm_empty();
}
void wtrace_boot_reset(void) {
  if (s.boot) realloc_zeroed(s.boot, kWtraceEntries);
  s.boot_stored = 0;
  s.boot_total = 0;
}
void wtrace_trans_reset(void) { s.trans.rearm_empty(); }

// The GPU's display-control port hook records into its ring once the
// server's start allocated it.
namespace {

MmioTraceRecord mmio_record(uint32_t addr, uint32_t value, int width) {
  MmioTraceRecord r{};
  r.addr = addr;
  r.val = value;
  r.func = g_debug_current_func_addr;
  r.pc = *g_psx_diag.last_store_pc;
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
  }
  r.i_stat = *g_psx_diag.i_stat;
  r.i_mask = *g_psx_diag.i_mask;
  r.frame = static_cast<uint32_t>(g_psx_diag.host_frame());
  r.w = static_cast<uint8_t>(width);
  return r;
}

}  // namespace

// The bus's C entry points: C linkage keeps their names out of the namespace.
// The I/O register hooks are empty in this build: nothing fills the MMIO
// rings, which the dumps answer as empty.
extern "C" void debug_server_trace_mmio_write(uint32_t, uint32_t, int) {}
extern "C" void debug_server_trace_mmio_read(uint32_t, uint32_t, int) {}

extern "C" void debug_server_trace_gp1_write(uint32_t value) {
  if (!s.gp1.armed()) return;
  append(s.gp1, mmio_record(kGp1Port, value, 4));
}

void debug_mem_trace_reset_for_tests(void) {
  s.general.release();
  s.all.release();
  s.mmio_w.release();
  s.mmio_r.release();
  s.gp1.release();
  s.trans.release();
  std::free(s.boot);
  s = MemTraceState{};
}

}  // namespace qv::diag
