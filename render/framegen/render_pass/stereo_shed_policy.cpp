// render/framegen/render_pass/stereo_shed_policy.cpp — the stereo shed policy.
#include "render/framegen/render_pass/stereo_shed_policy.h"

#include <cmath>
#include <cstdlib>

namespace {

// Ranges for the environment settings. They apply only to values read there, so the defaults below
// must already lie inside them.
constexpr double kProbeLowestMs = 10, kProbeHighestMs = 5000;
constexpr long kStreakHighest = 240;
constexpr double kHysteresisLowest = 0.5, kHysteresisHighest = 1.0;
constexpr double kNewWeight = 0.1;  // of a measured pair in the average

// Positional, in the struct's field order: enabled, no budget, 250 ms to a probe, 8 sheds,
// hysteresis 0.9. A field added in the middle of the struct shifts every later value.
const StereoShedPolicy kDefaults = {1, 0, 250, 8, 0.9, 0, 0, 0, 0, 0, 0, 0, 0, 0};

double clamped_number(const char *text, double lowest, double highest) {
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || std::isnan(v) || v < lowest) return lowest;
  return v > highest ? highest : v;
}

// streak_start_ms may stay stale, because it is read only while shedding is set and the next
// streak rewrites it.
void end_streak(StereoShedPolicy *p) {
  p->shedding = 0;
  p->streak_sheds = 0;
}

uint64_t since(uint64_t start, uint64_t now) { return now < start ? 0 : now - start; }

}  // namespace

extern "C" {

void stereo_shed_policy_init(StereoShedPolicy *policy) {
  if (policy) *policy = kDefaults;
}

void stereo_shed_policy_configure_from_env(StereoShedPolicy *policy) {
  if (!policy) return;
  if (const char *v = std::getenv("PSX_STEREO_SHED")) policy->enabled = v[0] && v[0] != '0' ? 1 : 0;
  if (const char *v = std::getenv("PSX_STEREO_SHED_PROBE_MS"))
    policy->probe_ms = clamped_number(v, kProbeLowestMs, kProbeHighestMs);
  if (const char *v = std::getenv("PSX_STEREO_SHED_MAX_STREAK")) {
    // Base 0 also takes hexadecimal and octal, so "0x10" is 16. Text without a number reads as 0
    // and becomes 1.
    const long n = std::strtol(v, nullptr, 0);
    policy->max_streak = uint32_t(n <= 0 ? 1 : n > kStreakHighest ? kStreakHighest : n);
  }
  if (const char *v = std::getenv("PSX_STEREO_SHED_HYSTERESIS"))
    policy->hysteresis = clamped_number(v, kHysteresisLowest, kHysteresisHighest);
}

void stereo_shed_policy_set_budget(StereoShedPolicy *policy, double budget_ms) {
  if (policy) policy->budget_ms = budget_ms > 0 ? budget_ms : 0;  // NaN compares false
}

void stereo_shed_policy_reset(StereoShedPolicy *policy) {
  if (!policy) return;
  policy->avg_ms = 0;
  policy->shedding = 0;
  policy->probe_pending = 0;
  policy->streak_sheds = 0;
  policy->streak_start_ms = 0;
  policy->pairs = 0;
}

// With budget 10 and hysteresis 0.9, an average of 12 starts a streak, 9.5 continues one but
// starts none, and 8.9 ends it.
int stereo_shed_policy_should_shed(StereoShedPolicy *p, uint64_t now_ms) {
  if (!p || !p->enabled) return 0;
  uint64_t elapsed = 0;
  if (p->avg_ms > p->budget_ms) {
    if (!p->shedding) {
      p->shedding = 1;
      p->streak_start_ms = now_ms;
      p->streak_sheds = 0;
    } else {
      elapsed = since(p->streak_start_ms, now_ms);
    }
  } else if (p->avg_ms < p->budget_ms * p->hysteresis) {
    end_streak(p);
    return 0;
  } else {
    if (!p->shedding) return 0;
    elapsed = since(p->streak_start_ms, now_ms);
  }
  // Whichever bound is hit first forces a probe. With the defaults, calls 100 ms apart shed at 0,
  // 100 and 200 ms and probe at 300.
  if (p->streak_sheds < p->max_streak && elapsed < uint64_t(p->probe_ms)) {
    ++p->sheds_total;
    ++p->streak_sheds;
    return 1;
  }
  // A probe: the next pair is made and its cost replaces the average.
  p->probe_pending = 1;
  // shedding stays set, so a probe that is still over budget leads straight into the next
  // interval.
  p->streak_sheds = 0;
  p->streak_start_ms = now_ms;
  return 0;
}

void stereo_shed_policy_note_pair(StereoShedPolicy *p, double pair_ms, uint64_t now_ms, int published) {
  if (!p) return;
  const double x = pair_ms >= 0 ? pair_ms : 0;  // negative or NaN: 0
  if (p->probe_pending) {
    p->probe_pending = 0;
    p->avg_ms = x;
    // A probe ends the streak at the budget itself, without the hysteresis margin.
    if (x <= p->budget_ms) end_streak(p);
  } else {
    // The first pair sets the average outright; after that, an average of 10 and a pair of 20 give
    // 11.
    p->avg_ms = p->pairs == 0 ? x : kNewWeight * x + (1 - kNewWeight) * p->avg_ms;
  }
  ++p->pairs;
  if (published) {
    p->last_pair_ms = now_ms;
    p->have_pair = 1;
  }
}

uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy *p) { return p ? p->streak_sheds : 0; }

uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy *p, uint64_t now_ms) {
  if (!p || !p->shedding || now_ms < p->streak_start_ms) return 0;
  const uint64_t d = now_ms - p->streak_start_ms;
  return d > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(d);
}

double stereo_shed_policy_avg_ms(const StereoShedPolicy *p) { return p ? p->avg_ms : 0.0; }

uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy *p, uint64_t now_ms) {
  if (!p || !p->have_pair || now_ms < p->last_pair_ms) return 0;
  return now_ms - p->last_pair_ms;
}

}  // extern "C"
