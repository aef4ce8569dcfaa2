// runtime/bus/bus_internal.h — what the bus's files (memory.cpp,
// timed_loads.cpp, icache.cpp, code_tracking.cpp) share with each other, with
// the clock's switch reset, the dispatcher's cached verdicts and with their
// tests.
#ifndef QV_RUNTIME_BUS_BUS_INTERNAL_H
#define QV_RUNTIME_BUS_BUS_INTERNAL_H

#include "runtime/include/psx_code_tracking.h"

#include <cstdint>

namespace qv::bus {

// The bus's state that more than one file reads. Written by memory.cpp
// (plain_form) and code_tracking.cpp (the generations); read on the hot
// paths of the timed loads and the dispatcher, as direct members.
struct BusState {
  // On: every access takes the plain decode and the timed loads their plain
  // form (psx_bus_use_plain_form; the tests hold the short forms equal).
  uint32_t plain_form = 0;
  // Moves on whenever any kernel verdict may change (a verdict made or
  // dropped, a boot, a restore): a caller that saw pc verified may count a
  // native hit instead of asking again while it and the body table are the
  // same.
  uint64_t kernel_bless_gen = 1;
  // While it stays the same (with the same RAM size, text image start and
  // overlay floor), a 1 of dirty_ram_text_ranges_clean and a 0 of
  // dirty_ram_is_dirty above 64 KiB hold (psx_code_tracking.h).
  uint64_t text_verdict_gen = 1;
};
extern BusState s_bus;

// Counted on the bus's and the dispatcher's paths, read by diagnostics.
struct BusCounters {
  uint64_t kernel_bless_native_hits = 0;  // kernel dispatches answered from a kept verdict
};
extern BusCounters s_bus_counters;

// The RAM word whose stores the bus records (its page never takes the
// store fast path).
constexpr uint32_t kWatchedRamWord = 0x79D44;

// Each file forgets the environment switches it cached (tests only; see
// psx_runtime_switches_reset).
void timed_loads_forget_switches();
void icache_forget_switches();
void code_tracking_forget_switches();
void memory_forget_switches();

}  // namespace qv::bus

// dirty_ram_text_native_ok_ranges_from as the plain search of every page of
// every range; the fast form answers the clean case itself and hands every
// other case here. The tests hold the two equal.
extern "C" int dirty_ram_text_native_ok_ranges_reference(const PsxCodeRange *ranges, int count, uint32_t from);

#endif
