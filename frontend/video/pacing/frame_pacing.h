// frontend/video/pacing/frame_pacing.h — the fixed-deadline frame pacer.
//
// Each deadline is one period after the previous deadline (not after the
// last wake-up); short lateness is absorbed by not waiting, and a pacer
// twelve or more periods behind drops the backlog and starts a new schedule.
// The pacer sleeps to about a millisecond before the deadline and spins the
// rest on the performance counter.
#pragma once

#include <cstdint>

// Next deadline in performance-counter ticks; 0: no deadline yet (the first
// wait returns at once and starts the schedule).
struct FramePacer {
  uint64_t deadline = 0;
};

// The clock a pacer runs on. The host frame uses the host clock (kHostClock
// in frame_pacing.cpp); tests inject their own.
struct PacerClock {
  uint64_t (*now)(void *ctx);
  uint64_t (*frequency)(void *ctx);
  void (*sleep_ms)(void *ctx, uint32_t ms);
  void *ctx;
};

// The host frame's pacer; present_session_reset zeroes it.
extern FramePacer s_frame_pacer;

// Waits until the deadline and advances it by one period.
void frame_pacer_wait(FramePacer *pacer, double period_ms);
void frame_pacer_wait_with(FramePacer *pacer, double period_ms, const PacerClock &clock);

// The pacer's sleep rule on its own: 0 unless now < deadline and frequency
// is non-zero; otherwise m = min(period, deadline - now) in whole ms, and
// m - 1 when m > 1, else 0.
uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t period_ticks);
