// frontend/video/pacing/host_time.h — the host clock: monotonic milliseconds,
// the performance counter the frame loop times itself with, and precise sleeps.
// Callable from any thread.
#pragma once

#include <cstdint>

extern "C" {
// Monotonic milliseconds since an arbitrary start.
uint64_t psx_host_mono_ms(void);
// Sleeps about ms milliseconds (0 returns at once; clamped to 1,000,000 ms).
void psx_host_sleep_ms(uint32_t ms);
// Sleeps about us microseconds (0 returns at once).
void psx_host_sleep_micros(uint32_t us);
}

// The performance counter: monotonic ticks at host_perf_frequency() per
// second (nanoseconds on this host).
uint64_t host_perf_counter();
uint64_t host_perf_frequency();
