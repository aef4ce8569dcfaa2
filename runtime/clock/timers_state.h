// runtime/clock/timers_state.h — what the root counters (timers.cpp) share
// with the scheduler's fast form (cycles.cpp), which reads and writes it in
// line so that a step no counter can interrupt costs no call. One record,
// defined in timers.cpp and reset by timers_init; not part of the snapshot
// (every way into the counters settles `pending` first).
#ifndef QV_RUNTIME_CLOCK_TIMERS_STATE_H
#define QV_RUNTIME_CLOCK_TIMERS_STATE_H

#include <cstdint>

namespace qv::timers {

struct TimersState {
  // Zero while no counter can interrupt and the counters are not eager:
  // timers_cycles_to_irq then answers PSX_CYCLES_NONE and timers_advance
  // only adds its cycles to `pending`, which the scheduler does itself
  // instead of the calls.
  uint32_t busy = 0;
  // Cycles advanced but not yet counted; only ever non-zero while no
  // counter can interrupt.
  uint64_t pending = 0;
};
extern TimersState s_timers;

}  // namespace qv::timers

#endif
