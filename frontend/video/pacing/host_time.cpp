// frontend/video/pacing/host_time.cpp — the host clock on the platform's
// monotonic clock. clock_nanosleep is a one-shot timer of sub-millisecond
// precision on every thread, so no per-thread timer objects are needed.
#include "frontend/video/pacing/host_time.h"

#include "platform/clock.h"

namespace {
constexpr uint32_t kMaxSleepMs = 1000000;
}

extern "C" uint64_t psx_host_mono_ms(void) { return qv::platform::monotonic_ns() / 1000000u; }

extern "C" void psx_host_sleep_ms(uint32_t ms) {
  if (ms == 0) return;
  if (ms > kMaxSleepMs) ms = kMaxSleepMs;
  qv::platform::sleep_ns(uint64_t(ms) * 1000000u);
}

extern "C" void psx_host_sleep_micros(uint32_t us) {
  if (us == 0) return;
  qv::platform::sleep_ns(uint64_t(us) * 1000u);
}

uint64_t host_perf_counter() { return qv::platform::monotonic_ns(); }
uint64_t host_perf_frequency() { return 1000000000u; }
