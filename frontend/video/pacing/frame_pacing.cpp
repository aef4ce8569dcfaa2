// frontend/video/pacing/frame_pacing.cpp — the fixed-deadline frame pacer.
#include "frontend/video/pacing/frame_pacing.h"

#include <algorithm>

#include "frontend/video/pacing/host_time.h"

// Holds a frame loop to a schedule of counter ticks. frame_pacer_wait_with takes time and sleep
// from the given clock and keeps only the next deadline in the caller's FramePacer;
// frame_pacer_wait runs it on the host clock.
FramePacer s_frame_pacer;

namespace {
constexpr uint64_t kResyncPeriods = 12;

uint64_t host_now(void *) { return host_perf_counter(); }
uint64_t host_freq(void *) { return host_perf_frequency(); }
void host_sleep(void *, uint32_t ms) { psx_host_sleep_ms(ms); }
const PacerClock kHostClock = {host_now, host_freq, host_sleep, nullptr};
}  // namespace

uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t period_ticks) {
  if (!(now < deadline) || frequency == 0) return 0;
  // With 5.5 ms left at 1,000,000,000 ticks per second, m is 5 and the result 4; the division
  // rounds down, so the sleep asked for ends before the deadline.
  const uint64_t m = std::min(period_ticks, deadline - now) * 1000u / frequency;
  return m > 1 ? uint32_t(m - 1) : 0;
}

void frame_pacer_wait_with(FramePacer *pacer, double period_ms, const PacerClock &clock) {
  if (!pacer) return;
  const uint64_t f = clock.frequency(clock.ctx);
  const uint64_t period = uint64_t(period_ms / 1000.0 * double(f));
  uint64_t now = clock.now(clock.ctx);
  const uint64_t d = pacer->deadline;
  // The new schedule counts from now, so the missed frames are not run in a burst.
  if (d == 0 || now >= d + kResyncPeriods * period) {
    pacer->deadline = now + period;
    return;
  }
  if (now >= d) {
    pacer->deadline = d + period;
    return;
  }
  if (f != 0) {
    while (now < d) {
      const uint64_t m = std::min(period, d - now) * 1000u / f;
      if (m < 2) break;
      clock.sleep_ms(clock.ctx, uint32_t(m - 1));
      // Read again after each sleep, which may end early or late.
      now = clock.now(clock.ctx);
    }
  }
  while (clock.now(clock.ctx) < pacer->deadline) {
  }
  pacer->deadline = d + period;
}

void frame_pacer_wait(FramePacer *pacer, double period_ms) { frame_pacer_wait_with(pacer, period_ms, kHostClock); }
