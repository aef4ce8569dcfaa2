// render/framegen/fg/fg_pacing.cpp — slots, plan, cadence, breaker, cost
// estimator, pacer and rate ceiling of frame generation.
#include "render/framegen/fg/fg_pacing.h"

#include <algorithm>
#include <cmath>

namespace {
// A source period a hair longer than a whole number of refreshes still
// counts as that number (59.94 Hz flips on a 60 Hz display give 2 slots).
constexpr double kSlotAllowance = 0.985;
constexpr int kMaxSlots = 64;
constexpr double kNever = -1e30;
constexpr double kSpikeFactor = 4.0;
constexpr double kEmaKeep = 0.8;
}  // namespace

extern "C" {

int fg_slots(double period, double rate) {
  if (!(period > 0.0) || !(rate > 0.0)) return 0;
  const double k = period * rate;
  for (int i = 1; i < kMaxSlots; ++i)
    if (double(i) / k >= kSlotAllowance) return i;
  return kMaxSlots;
}

double fg_plan_hz(double period, double rate) {
  if (!(period > 0.0) || !(rate > 0.0)) return rate;
  return double(fg_slots(period, rate)) / period;
}

double fg_step_s(double period, double rate, int generated) {
  if (rate > 0.0) return 1.0 / rate;
  if (!(period > 0.0)) return 0.0;
  return generated <= 0 ? period : period / double(generated + 1);
}

int fg_plan(double period, double rate, double used, double cost, double budget_fraction, int max_count) {
  if (!(period > 0.0) || !(rate > 0.0) || max_count <= 0) return 0;
  const int slots = int(std::floor(rate * period + 0.5));
  if (slots <= 1) return 0;
  const double budget = period * budget_fraction;
  const double room = budget - std::max(used, 0.0);
  if (!(room > 0.0)) return 0;
  if (!(cost > 0.0)) return room >= budget / 3.0 ? 1 : 0;  // one probe frame measures the cost
  const int n = std::max(0, int(std::floor(room / cost)));
  return std::min(n, std::min(slots - 1, max_count));
}

uint64_t fg_next_due(uint64_t previous_due, uint64_t now, uint64_t step) {
  // A tick that ran a little late keeps the cadence; anything else restarts it from now.
  if (previous_due >= 1 && previous_due <= now && now - previous_due < step / 2) return previous_due + step;
  return now + step;
}

double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t flip_period) {
  if (flip_period == 0) return 0.0;
  const double x = (double(elapsed) + double(step)) / double(flip_period);
  return x < kSlotAllowance ? x : 0.0;
}

void fg_breaker_init(FgBreaker *b, double base, double maximum, double window) {
  *b = FgBreaker{kNever, 0.0, kNever, base, maximum, window, 0, nullptr};
}

double fg_breaker_trip(FgBreaker *b, double now, const char *reason) {
  ++b->trips;
  b->reason = reason;
  if (now < b->open_until) return b->open_until;  // already paused: the pause is not extended
  if (b->backoff > 0.0 && now - b->backoff_end <= b->window)
    b->backoff = std::min(2.0 * b->backoff, b->maximum);
  else
    b->backoff = b->base;
  b->open_until = b->backoff_end = now + b->backoff;
  return b->backoff;
}

int fg_breaker_open(const FgBreaker *b, double now) { return now >= b->open_until ? 1 : 0; }

void fg_cost_init(FgCostEstimator *e, double hold_base, double hold_max) {
  *e = FgCostEstimator{};
  e->over_since = -1.0;
  e->hold = e->hold_base = hold_base;
  e->hold_max = hold_max;
}

void fg_cost_cold(FgCostEstimator *e, int n) { e->cold_left = std::max(e->cold_left, int32_t(n)); }

void fg_cost_add(FgCostEstimator *e, double sample, double budget) {
  if (!(sample > 0.0)) return;
  if (e->cold_left > 0) {  // the first frames after a new target pay for its creation
    ++e->cold_skipped;
    --e->cold_left;
    return;
  }
  ++e->samples;
  if (e->probing) {
    e->probing = 0;
    e->estimate = sample;
    if (budget > 0.0 && sample > budget) {
      e->hold = std::min(2.0 * e->hold, e->hold_max);  // next probe one doubled hold after this one began
    } else {
      e->hold = e->hold_base;
      e->over_since = -1.0;
    }
    return;
  }
  if (e->estimate > 0.0) {
    const double s = e->clamp_spikes && sample > kSpikeFactor * e->estimate ? kSpikeFactor * e->estimate : sample;
    e->estimate = kEmaKeep * e->estimate + (1.0 - kEmaKeep) * s;
  } else {
    e->estimate = sample;
  }
  if (budget <= 0.0 || e->estimate <= budget) e->over_since = -1.0;
}

double fg_cost_estimate(FgCostEstimator *e, double now, double budget) {
  if (!(e->estimate > 0.0)) return 0.0;
  if (e->probing) {
    if (now - e->probe_start < e->hold) return e->estimate;
    e->probing = 0;  // the probe frame never reported: count over budget from now
    e->over_since = now;
  }
  if (budget > 0.0 && e->estimate > budget) {
    if (e->over_since < 0.0) {
      e->over_since = now;
      return e->estimate;
    }
    if (now - e->over_since >= e->hold) {
      ++e->probes;
      e->probing = 1;
      e->over_since = e->probe_start = now;
      return 0.0;  // lets the plan try one frame and re-measure
    }
    return e->estimate;
  }
  e->over_since = -1.0;
  return e->estimate;
}

int fg_pace_note(FgPacer *p, double now, double period, double slack) {
  if (!(period > 0.0)) return 0;
  if (!p->started) {
    p->started = 1;
    p->expected = now + period;
    return 0;
  }
  const double e = p->expected;
  if (now > e + slack) {
    p->expected = now + period;
    return 1;
  }
  p->expected = (now < e - period ? now : e) + period;
  return 0;
}

void fg_ceiling_init(FgRateCeiling *c, int level, double interval) {
  *c = FgRateCeiling{level, level, kNever, interval};
}

void fg_ceiling_trip(FgRateCeiling *c, int failed, double now) {
  if (failed <= 0) return;
  const int candidate = std::max(failed - 1, 1);
  if (candidate < c->level) c->level = candidate;
  c->last_change = now;  // every trip restarts the recovery clock
}

int fg_ceiling_get(FgRateCeiling *c, double now) {
  while (c->level < c->maximum && now - c->last_change >= c->interval) {
    ++c->level;
    c->last_change = c->last_change < -1e29 ? now : c->last_change + c->interval;
  }
  return c->level;
}
}
