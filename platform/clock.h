// platform/clock.h — the monotonic host clock and sleeping to a deadline.
#pragma once
#include <cstdint>

namespace qv::platform {

uint64_t monotonic_ns();
inline uint64_t monotonic_us() { return monotonic_ns() / 1000u; }
// CPU time the calling thread has used (a measure of work that other load on
// the host does not stretch).
uint64_t thread_cpu_ns();

// Sleeps until the monotonic clock reaches deadline_ns (returns at once when
// it already has). Interrupted sleeps are resumed.
void sleep_until_ns(uint64_t deadline_ns);
void sleep_ns(uint64_t ns);

}  // namespace qv::platform
