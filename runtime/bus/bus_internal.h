// runtime/bus/bus_internal.h — what the bus's files (memory.cpp,
// timed_loads.cpp, icache.cpp, code_tracking.cpp) share with each other, with
// the clock's switch reset and with their tests.
#ifndef QV_RUNTIME_BUS_BUS_INTERNAL_H
#define QV_RUNTIME_BUS_BUS_INTERNAL_H

#include "runtime/include/psx_code_tracking.h"

#include <cstdint>

// The RAM word whose stores the bus records (its page never takes the
// store fast path).
constexpr uint32_t kWatchedRamWord = 0x79D44;

// Each file forgets the environment switches it cached (tests only; see
// psx_runtime_switches_reset).
void timed_loads_forget_switches();
void icache_forget_switches();
void code_tracking_forget_switches();
void memory_forget_switches();

// dirty_ram_text_native_ok_ranges_from as the plain search of every page of
// every range; the fast form answers the clean case itself and hands every
// other case here. The tests hold the two equal.
extern "C" int dirty_ram_text_native_ok_ranges_reference(const PsxCodeRange *ranges, int count, uint32_t from);

#endif
