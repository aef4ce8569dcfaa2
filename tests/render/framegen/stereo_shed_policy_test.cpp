// The stereo shed policy: streaks bounded by count and time, probes that
// replace the average, the hysteresis band, and the environment's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "render/framegen/render_pass/stereo_shed_policy.h"

namespace {

// The first pair noted after an init becomes the average outright, so the policy starts with
// exactly avg, from a pair at clock 0.
StereoShedPolicy policy_at(double budget, double avg) {
  StereoShedPolicy p;
  stereo_shed_policy_init(&p);
  stereo_shed_policy_set_budget(&p, budget);
  stereo_shed_policy_note_pair(&p, avg, 0, 1);
  return p;
}

TEST(StereoShedPolicy, StreakOfEightThenProbe) {
  struct Case {
    const char *what;
    double probe_cost;
    bool streak_after;
  };
  const Case kCases[] = {{"a probe within the budget ends the streak", 9, false},
                         {"a probe over the budget keeps it", 11, true}};
  for (const Case &c : kCases) {
    StereoShedPolicy p = policy_at(10, 12);
    // The clock runs only from 10 to 17, so it is the count of eight that ends the streak.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(stereo_shed_policy_should_shed(&p, 10 + uint64_t(i)), 1) << i;
    EXPECT_EQ(stereo_shed_policy_streak_sheds(&p), 8u);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 20), 0) << "the ninth is a probe";
    EXPECT_EQ(p.probe_pending, 1);
    stereo_shed_policy_note_pair(&p, c.probe_cost, 21, 1);
    // Blended in like an ordinary pair, a probe of 9 would only bring the average from 12 to 11.7,
    // and shedding would go on although pairs had become cheap.
    EXPECT_EQ(stereo_shed_policy_avg_ms(&p), c.probe_cost) << c.what;
    EXPECT_EQ(p.shedding != 0, c.streak_after) << c.what;
    if (c.streak_after) {
      // A failed probe starts the count again: eight more sheds, then the next probe. The clock
      // stands still at 22, so time plays no part.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(stereo_shed_policy_should_shed(&p, 22), 1) << c.what;
      EXPECT_EQ(stereo_shed_policy_should_shed(&p, 22), 0) << c.what;
    } else {
      EXPECT_EQ(stereo_shed_policy_should_shed(&p, 22), 0) << c.what;
    }
  }
}

TEST(StereoShedPolicy, HysteresisBandAndTime) {
  StereoShedPolicy p = policy_at(10, 12);
  EXPECT_EQ(stereo_shed_policy_should_shed(&p, 100), 1);
  // Set directly, because noting a pair would blend the cost in. 9.5 is below the budget of 10,
  // but that alone does not end a streak already running.
  p.avg_ms = 9.5;  // inside the band: the streak goes on
  EXPECT_EQ(stereo_shed_policy_should_shed(&p, 110), 1);
  // Counted from the first shed, at 100.
  EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 130), 30u);
  p.avg_ms = 8.9;
  EXPECT_EQ(stereo_shed_policy_should_shed(&p, 120), 0);
  EXPECT_EQ(p.shedding, 0);
  EXPECT_EQ(stereo_shed_policy_should_shed(&p, 121), 0) << "below the budget without a streak";

  StereoShedPolicy t = policy_at(10, 12);
  EXPECT_EQ(stereo_shed_policy_should_shed(&t, 1000), 1);
  // 249 ms after the first shed, the last moment before the time limit. Only two sheds have
  // happened by then, so the count limit is not involved.
  EXPECT_EQ(stereo_shed_policy_should_shed(&t, 1249), 1);
  EXPECT_EQ(stereo_shed_policy_should_shed(&t, 1250), 0) << "250 ms of streak lets a probe through";
  EXPECT_EQ(t.probe_pending, 1);
  EXPECT_EQ(t.sheds_total, 2u);
}

TEST(StereoShedPolicy, AverageAndAge) {
  StereoShedPolicy p;
  stereo_shed_policy_init(&p);
  stereo_shed_policy_note_pair(&p, 10, 50, 0);
  EXPECT_EQ(p.avg_ms, 10) << "the first pair after a reset is the average";
  stereo_shed_policy_note_pair(&p, 20, 60, 1);
  // An ordinary pair weighs one tenth: 0.9 * 10 + 0.1 * 20 = 11.
  EXPECT_DOUBLE_EQ(p.avg_ms, 11);
  stereo_shed_policy_note_pair(&p, -3, 70, 0);
  EXPECT_DOUBLE_EQ(p.avg_ms, 9.9) << "a negative cost counts as 0";
  // NaN counts as 0 too, giving 0.9 * 9.9 = 8.91. Blended in as it is, it would turn the average
  // into NaN for each later pair as well.
  stereo_shed_policy_note_pair(&p, std::nan(""), 70, 0);
  EXPECT_DOUBLE_EQ(p.avg_ms, 8.91);
  // Only the pair noted with a last argument of 1, at 60, sets the age: 75 - 60 = 15. The two
  // noted at 70 with 0 do not.
  EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 75), 15u);
  EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 40), 0u) << "a clock before the pair";
  stereo_shed_policy_reset(&p);
  EXPECT_EQ(p.avg_ms, 0);
  EXPECT_EQ(p.have_pair, 1) << "the last pair is remembered across resets";
  stereo_shed_policy_set_budget(&p, std::nan(""));
  EXPECT_EQ(p.budget_ms, 0);
  // A null policy is accepted: nothing is set, nothing is shed and the average reads as 0.
  stereo_shed_policy_set_budget(nullptr, 3);
  EXPECT_EQ(stereo_shed_policy_should_shed(nullptr, 1), 0);
  EXPECT_EQ(stereo_shed_policy_avg_ms(nullptr), 0.0);
}

TEST(StereoShedPolicy, EnvironmentBounds) {
  struct Case {
    const char *name, *value;
    // Each case fills one of the two member pointers and leaves the other null; the check reads
    // the field through the one that is set.
    double StereoShedPolicy::*real;
    uint32_t StereoShedPolicy::*count;
    double expected;
  };
  // Values out of range are moved to the nearest bound: 1 to 240 for the streak, 10 to 5000 for
  // the probe time, at most 1 for the hysteresis. Hexadecimal is read, so "0x10" is 16, and text
  // that is no number ends at the lower bound of 10.
  const Case kCases[] = {
      {"PSX_STEREO_SHED_MAX_STREAK", "0", nullptr, &StereoShedPolicy::max_streak, 1},
      {"PSX_STEREO_SHED_MAX_STREAK", "1000", nullptr, &StereoShedPolicy::max_streak, 240},
      {"PSX_STEREO_SHED_MAX_STREAK", "0x10", nullptr, &StereoShedPolicy::max_streak, 16},
      {"PSX_STEREO_SHED_PROBE_MS", "3", &StereoShedPolicy::probe_ms, nullptr, 10},
      {"PSX_STEREO_SHED_PROBE_MS", "9000", &StereoShedPolicy::probe_ms, nullptr, 5000},
      {"PSX_STEREO_SHED_PROBE_MS", "x", &StereoShedPolicy::probe_ms, nullptr, 10},
      {"PSX_STEREO_SHED_HYSTERESIS", "2", &StereoShedPolicy::hysteresis, nullptr, 1},
      {"PSX_STEREO_SHED_HYSTERESIS", "0.75", &StereoShedPolicy::hysteresis, nullptr, 0.75},
  };
  for (const Case &c : kCases) {
    setenv(c.name, c.value, 1);
    StereoShedPolicy p;
    stereo_shed_policy_init(&p);
    stereo_shed_policy_configure_from_env(&p);
    EXPECT_EQ(c.real ? p.*c.real : double(p.*c.count), c.expected) << c.name << "=" << c.value;
    // Removed after each case, so the next one sees only its own variable.
    unsetenv(c.name);
  }
  setenv("PSX_STEREO_SHED", "0", 1);
  // An average of 12 against a budget of 10 would shed at once if the policy were on.
  StereoShedPolicy off = policy_at(10, 12);
  stereo_shed_policy_configure_from_env(&off);
  unsetenv("PSX_STEREO_SHED");
  EXPECT_EQ(stereo_shed_policy_should_shed(&off, 5), 0);
  stereo_shed_policy_note_pair(&off, 22, 6, 1);
  // 0.9 * 12 + 0.1 * 22 = 13.
  EXPECT_DOUBLE_EQ(off.avg_ms, 13) << "the average is still kept";
}

}  // namespace
