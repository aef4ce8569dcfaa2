// diag/server/debug_mem_trace.h — the debug server's memory tracing: four
// rings of guest RAM writes with the write-trace range table, and two rings of
// MMIO register accesses (writes and reads) with the read-trace range table.
//
// The rings are allocated zero-filled (calloc, so their pages are mapped
// only as records land) by the server's start (debug_mem_trace_alloc) and
// read as empty before it; the resets zero them in place by handing the
// pages back and allocating again. The bus's I/O hooks
// (debug_server_trace_mmio_write and _read, declared with the server) are
// empty in this build and the RAM write rings' hook has no caller, so only
// the append functions fill these rings (tests do). Everything runs on the
// emulation thread without a lock; the freeze dump reads the general and
// all-writes rings from the watchdog thread without one as well.
#ifndef QV_DIAG_DEBUG_MEM_TRACE_H
#define QV_DIAG_DEBUG_MEM_TRACE_H

#include <cstdint>

#include "diag/trace/seq_ring.h"

namespace qv::diag {

constexpr uint32_t kWtraceEntries = 262144;       // general and boot-time rings
constexpr uint32_t kWtraceAllEntries = 4194304;   // all-writes ring
constexpr uint32_t kWtraceTransEntries = 1048576; // transition ring
constexpr uint32_t kMmioTraceEntries = 262144;    // MMIO write and read rings
constexpr uint32_t kGp1TraceEntries = 524288;     // GPU display-control port writes
constexpr int kWtraceRangeSlots = 64;
constexpr int kRtraceRangeSlots = 8;

// A write to guest RAM (addresses physical). dma_ch: -1 for a CPU store.
struct WtraceRecord {
  uint64_t seq;
  uint32_t addr, old, nw, ra, func, pc, cpu_pc;
  uint32_t sp, v0, v1, a0, a1, a2, a3, t0, t1, s0, s1, s2, s3, s4, s5;
  uint32_t frame;
  uint8_t w;
  int8_t dma_ch;
};
struct WtraceShortRecord {
  uint64_t seq;
  uint32_t addr, nw, pc, ra, frame;
  uint8_t w;
};
struct WtraceTransRecord {
  uint64_t seq;
  uint32_t addr, old, nw, pc, func, ra, sp, s0, s1, s2, s3, stk20, stk40, frame;
  uint8_t w;
};
// An MMIO access, the address as accessed.
struct MmioTraceRecord {
  uint64_t seq;
  uint32_t addr, val, func, pc, cpu_pc, ra, sp, a0, a1, a2, a3, sr, epc, i_stat, i_mask, frame;
  uint8_t w;
};
static_assert(sizeof(WtraceRecord) == 104 && sizeof(WtraceShortRecord) == 32 && sizeof(WtraceTransRecord) == 72 &&
                  sizeof(MmioTraceRecord) == 80,
              "record sizes the ring capacities were chosen for");

// The boot-time ring keeps the first kWtraceEntries records (stored of
// total); the others are sequence rings (diag/trace/seq_ring.h).
struct WtraceBootView {
  const WtraceRecord *slots;
  uint32_t stored;
  uint64_t total;
};
struct DebugAddrRange {
  uint32_t lo, hi;
};

// Allocates the rings and loads the built-in ranges (the server's start).
void debug_mem_trace_alloc(void);

// Which MMIO hooks record (the bus's short register paths call a hook only
// when its bit is set): none in this build.
constexpr uint32_t kMmioTraceReads = 1, kMmioTraceWrites = 2;
extern uint32_t g_debug_mmio_trace_armed;

qv::diag::RingView<WtraceRecord> wtrace_ring(void);
WtraceBootView wtrace_boot_ring(void);
qv::diag::RingView<WtraceShortRecord> wtrace_all_ring(void);
qv::diag::RingView<WtraceTransRecord> wtrace_trans_ring(void);
qv::diag::RingView<MmioTraceRecord> mmio_write_ring(void);
qv::diag::RingView<MmioTraceRecord> mmio_read_ring(void);
// Guest writes of the GPU's GP1 port, in the MMIO record's layout, filled
// by the GPU's GP1 decoder through debug_server_trace_gp1_write.
qv::diag::RingView<MmioTraceRecord> gp1_trace_ring(void);

// Appenders (the hooks' writers; tests): each stamps seq with the ring's
// total. A ring not allocated drops the record; the boot ring keeps only
// its first 262,144 records but counts every one.
void wtrace_append(const WtraceRecord &record);
void wtrace_boot_append(const WtraceRecord &record);
void wtrace_all_append(const WtraceShortRecord &record);
void wtrace_trans_append(const WtraceTransRecord &record);
void mmio_write_append(const MmioTraceRecord &record);
void mmio_read_append(const MmioTraceRecord &record);
void gp1_trace_append(const MmioTraceRecord &record);

// The range tables: the pairs and the count armed.
DebugAddrRange *wtrace_ranges(int *count);
DebugAddrRange *rtrace_ranges(int *count);
void wtrace_set_range_count(int count);
void rtrace_set_range_count(int count);

// Resets: total, head and stored back to 0 and the records zeroed.
void wtrace_reset(void);
void wtrace_boot_reset(void);
void wtrace_all_reset(void);
void wtrace_trans_reset(void);
void mmio_write_reset(void);
void mmio_read_reset(void);

// Forgets every ring and table (tests).
void debug_mem_trace_reset_for_tests(void);

}  // namespace qv::diag

#endif
