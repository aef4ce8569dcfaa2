// runtime/internal.h — what the execution core's files share among themselves.
#ifndef QV_RUNTIME_INTERNAL_H
#define QV_RUNTIME_INTERNAL_H

#include <cstdint>

#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cpu_state.h"

// The RAM word whose stores the bus records (its page never takes the
// store fast path).
constexpr uint32_t kWatchedRamWord = 0x79D44;

// Each module forgets the environment switches it cached (tests only; see
// psx_runtime_switches_reset).
void timed_loads_forget_switches();
void icache_forget_switches();
void code_tracking_forget_switches();
void memory_forget_switches();
void interrupts_forget_switches();
void idle_skip_forget_switches();

// dirty_ram_text_native_ok_ranges_from as the plain search of every page of
// every range; the fast form answers the clean case itself and hands every
// other case here. The tests hold the two equal.
extern "C" int dirty_ram_text_native_ok_ranges_reference(const PsxCodeRange *ranges, int count, uint32_t from);

// psx_check_interrupts_dispatch_entry with the whole check wherever the
// entry was not checked at this cycle; the tests hold the two equal.
extern "C" void psx_check_interrupts_dispatch_entry_reference(CPUState *cpu, uint32_t pc);

#endif
