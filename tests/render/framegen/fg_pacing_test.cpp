// Frame generation's pacing: slots, plan, cadence and phase tables, and the
// breaker, cost estimator, pacer and ceiling walked through their histories.
#include <gtest/gtest.h>

#include "render/framegen/fg/fg_pacing.h"

namespace {

TEST(FgPacing, SlotsRateAndStep) {
  struct Case {
    double period, rate;
    int slots;
    double hz;
  };
  const Case kCases[] = {
      {1.0 / 60, 60, 1, 60},           {1.0 / 30, 60, 2, 60},   {1.0 / 30, 144, 5, 150},
      {2.0 / 59.94, 60, 2, 59.94},     {1.0, 1000, 64, 64},     {0, 60, 0, 60},
      {1.0 / 60, -1, 0, -1},           {1.0152 / 60, 60, 1, 60 / 1.0152},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(fg_slots(c.period, c.rate), c.slots) << c.period << " " << c.rate;
    EXPECT_NEAR(fg_plan_hz(c.period, c.rate), c.hz, 1e-6) << c.period << " " << c.rate;
  }
  EXPECT_EQ(fg_plan_hz(0, 144), 144);
  EXPECT_DOUBLE_EQ(fg_step_s(1.0 / 30, 144, 4), 1.0 / 144);
  EXPECT_DOUBLE_EQ(fg_step_s(0.04, 0, 3), 0.01);
  EXPECT_DOUBLE_EQ(fg_step_s(0.04, 0, 0), 0.04);
  EXPECT_DOUBLE_EQ(fg_step_s(0, 0, 3), 0);
}

TEST(FgPacing, Plan) {
  struct Case {
    const char *what;
    double period, rate, used, cost, fraction;
    int max, want;
  };
  const Case kCases[] = {
      {"two slots allow one", 1.0 / 30, 60, 0.01, 0.005, 0.85, 15, 1},
      {"room for four", 1.0 / 30, 150, 0.005, 0.004, 0.85, 15, 4},
      {"no estimate: one probe frame", 1.0 / 30, 150, 0.005, 0, 0.85, 15, 1},
      {"no estimate and little room", 1.0 / 30, 150, 0.02, 0, 0.85, 15, 0},
      {"the ceiling limits", 1.0 / 30, 150, 0.005, 0.004, 0.85, 2, 2},
      {"one slot", 1.0 / 60, 60, 0, 0.001, 0.85, 15, 0},
      {"no room", 1.0 / 30, 150, 0.03, 0.001, 0.85, 15, 0},
      {"no ceiling", 1.0 / 30, 150, 0.005, 0.004, 0.85, 0, 0},
      {"negative used counts as 0", 1.0 / 30, 150, -1, 0.01, 0.85, 15, 2},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(fg_plan(c.period, c.rate, c.used, c.cost, c.fraction, c.max), c.want) << c.what;
}

TEST(FgPacing, NextDueAndClockPhase) {
  struct Due {
    uint64_t prev, now, step, want;
  };
  const Due kDue[] = {{1000, 1003, 10, 1010}, {1000, 1005, 10, 1015}, {1000, 999, 10, 1009}, {0, 50, 10, 60}};
  for (const Due &d : kDue) EXPECT_EQ(fg_next_due(d.prev, d.now, d.step), d.want) << d.prev << " " << d.now;
  struct Phase {
    uint64_t elapsed, step, period;
    double want;
  };
  const Phase kPhase[] = {{0, 4, 16, 0.25}, {12, 4, 16, 0}, {11, 4, 16, 0.9375}, {5, 4, 0, 0}, {0, 0, 0, 0}};
  for (const Phase &p : kPhase)
    EXPECT_DOUBLE_EQ(fg_clock_phase(p.elapsed, p.step, p.period), p.want) << p.elapsed << " " << p.period;
}

TEST(FgPacing, BreakerBacksOffAndForgets) {
  FgBreaker b;
  fg_breaker_init(&b, 0.5, 8, 2);
  EXPECT_EQ(fg_breaker_open(&b, -1e20), 1);
  struct Trip {
    double at, open_until;
  };
  // Doubling while trips follow within the window, back to the base after a quiet spell.
  const Trip kTrips[] = {{10, 10.5}, {10.6, 11.6}, {11.7, 13.7}, {20, 20.5}};
  for (const Trip &t : kTrips) {
    fg_breaker_trip(&b, t.at, "guest late");
    EXPECT_DOUBLE_EQ(b.open_until, t.open_until) << t.at;
    EXPECT_EQ(fg_breaker_open(&b, t.open_until - 0.01), 0);
    EXPECT_EQ(fg_breaker_open(&b, t.open_until), 1);
  }
  // A trip while paused counts and keeps its reason but does not extend the pause.
  fg_breaker_trip(&b, 20.2, "queue backed up");
  EXPECT_DOUBLE_EQ(b.open_until, 20.5);
  EXPECT_EQ(b.trips, 5u);
  EXPECT_STREQ(b.reason, "queue backed up");
  // The maximum caps the pause.
  FgBreaker m;
  fg_breaker_init(&m, 0.5, 1, 2);
  for (double t : {0.0, 0.6, 1.7, 2.8}) fg_breaker_trip(&m, t, "g");
  EXPECT_DOUBLE_EQ(m.backoff, 1.0);
}

TEST(FgPacing, CostEstimator) {
  struct Case {
    int clamp;
    double want;
  };
  for (const Case &c : {Case{1, 0.016}, Case{0, 0.018}}) {
    FgCostEstimator e;
    fg_cost_init(&e, 2, 16);
    e.clamp_spikes = c.clamp;
    fg_cost_add(&e, 0.01, 0);
    fg_cost_add(&e, 0.05, 0);
    EXPECT_NEAR(e.estimate, c.want, 1e-12) << c.clamp;
  }
  // Cold samples are counted, not averaged.
  FgCostEstimator e;
  fg_cost_init(&e, 2, 16);
  fg_cost_cold(&e, 2);
  fg_cost_cold(&e, 1);
  for (double s : {0.5, 0.5, 0.0, 0.01}) fg_cost_add(&e, s, 0.02);
  EXPECT_EQ(e.cold_skipped, 2u);
  EXPECT_EQ(e.samples, 1u);
  EXPECT_DOUBLE_EQ(e.estimate, 0.01);
  // Over budget: the estimate stands for one hold, then a probe (0) lets
  // one frame re-measure; a probe still over budget doubles the hold.
  FgCostEstimator o;
  fg_cost_init(&o, 2, 16);
  fg_cost_add(&o, 0.03, 0.02);
  struct Step {
    double now, want;
  };
  const Step kSteps[] = {{100, 0.03}, {101.9, 0.03}, {102, 0}, {103, 0.03}};
  for (const Step &s : kSteps) EXPECT_DOUBLE_EQ(fg_cost_estimate(&o, s.now, 0.02), s.want) << s.now;
  EXPECT_EQ(o.probes, 1u);
  fg_cost_add(&o, 0.04, 0.02);  // the probe frame reports, still over budget
  EXPECT_DOUBLE_EQ(o.estimate, 0.04);
  EXPECT_DOUBLE_EQ(o.hold, 4);
  EXPECT_DOUBLE_EQ(fg_cost_estimate(&o, 105.9, 0.02), 0.04);
  EXPECT_DOUBLE_EQ(fg_cost_estimate(&o, 106, 0.02), 0);  // one doubled hold after the probe began
  fg_cost_add(&o, 0.01, 0.02);                             // fits again
  EXPECT_DOUBLE_EQ(o.hold, 2);
  EXPECT_DOUBLE_EQ(o.over_since, -1);
  EXPECT_DOUBLE_EQ(fg_cost_estimate(&o, 107, 0.02), 0.01);
}

TEST(FgPacing, PacerFlagsLateBoundaries) {
  FgPacer p{};
  struct Step {
    double now;
    int late;
    double expected;
  };
  const double P = 1.0 / 60, L = 2.0 / 60;
  const Step kSteps[] = {
      {1.0, 0, 1.0 + P},           {1.0 + P, 0, 1.0 + 2 * P},  // punctual
      {1.0 + 2 * P + 0.03, 0, 1.0 + 3 * P},                      // within the slack
      {1.2, 1, 1.2 + P},                                         // late: cadence from now
      {1.19, 0, 1.19 + P},                                       // early: cadence from now
  };
  for (const Step &s : kSteps) {
    EXPECT_EQ(fg_pace_note(&p, s.now, P, L), s.late) << s.now;
    EXPECT_NEAR(p.expected, s.expected, 1e-12) << s.now;
  }
  EXPECT_EQ(fg_pace_note(&p, 5.0, 0, L), 0);
  EXPECT_NEAR(p.expected, 1.19 + P, 1e-12);
}

TEST(FgPacing, CeilingDropsAndRecovers) {
  struct Case {
    int failed, level;
  };
  for (const Case &c : {Case{15, 14}, Case{1, 1}, Case{2, 1}, Case{20, 15}}) {
    FgRateCeiling r;
    fg_ceiling_init(&r, 15, 2);
    fg_ceiling_trip(&r, c.failed, 10);
    EXPECT_EQ(r.level, c.level) << c.failed;
    EXPECT_DOUBLE_EQ(r.last_change, 10) << c.failed;
  }
  FgRateCeiling r;
  fg_ceiling_init(&r, 15, 2);
  fg_ceiling_trip(&r, 0, 10);
  EXPECT_EQ(r.level, 15);
  EXPECT_DOUBLE_EQ(r.last_change, -1e30);
  fg_ceiling_trip(&r, 1, 10);
  EXPECT_EQ(fg_ceiling_get(&r, 11.9), 1);
  EXPECT_EQ(fg_ceiling_get(&r, 12), 2);
  EXPECT_EQ(fg_ceiling_get(&r, 17), 4);  // one step per whole interval
  EXPECT_EQ(fg_ceiling_get(&r, 38), 15);  // 28 s after the trip
  FgRateCeiling fresh;
  fg_ceiling_init(&fresh, 15, 2);
  fresh.level = 3;  // below its maximum before any change: recovery starts from now
  EXPECT_EQ(fg_ceiling_get(&fresh, 5), 4);
  EXPECT_DOUBLE_EQ(fresh.last_change, 5);
}

}  // namespace
