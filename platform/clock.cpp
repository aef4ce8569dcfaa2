/*
 * Reads POSIX clocks as single nanosecond counts and sleeps to deadlines. The deadlines are
 * absolute values of the clock monotonic_ns reads, so the two must stay on the same clock.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace qv::platform {

uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t thread_cpu_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void sleep_until_ns(uint64_t deadline_ns) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline_ns / 1000000000ull);
  ts.tv_nsec = static_cast<long>(deadline_ns % 1000000000ull);
  // Because the deadline is absolute, a sleep interrupted by a signal restarts with the same ts
  // and does not grow longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void sleep_ns(uint64_t ns) { sleep_until_ns(monotonic_ns() + ns); }

}  // namespace qv::platform
