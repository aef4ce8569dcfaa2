// The interpolation schedule and the flip tracker that give interpolated
// presents their due times and blend weights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/framegen/frame_interpolation.h"

namespace {
constexpr uint64_t kFreq = 1000000;  // ticks per second

TEST(FrameInterpolation, RefusedRatesResetTheSchedule) {
  struct Case {
    const char *what;
    uint64_t freq;
    double source, target;
  };
  const Case kCases[] = {
      {"no counter frequency", 0, 30, 60},      {"source below 1 Hz", kFreq, 0.5, 60},
      {"target below source", kFreq, 60, 30},   {"target above 1000 Hz", kFreq, 60, 1200},
      {"source not finite", kFreq, NAN, 60},    {"target not finite", kFreq, 30, INFINITY},
  };
  for (const Case &c : kCases) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000, kFreq, 30, 120, 0, 1), 1);
    EXPECT_EQ(frame_interpolation_schedule_begin_phase(&s, 2000, c.freq, c.source, c.target, 0, 1), 0) << c.what;
    EXPECT_EQ(s.active, 0) << c.what;
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u) << c.what;
    uint64_t due = 0;
    double w = 0;
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 2000, &due, &w), 0) << c.what;
  }
}

// The presents of one interval: {due, weight}.
std::vector<std::pair<uint64_t, double>> drain(FrameInterpolationSchedule &s, uint64_t now) {
  std::vector<std::pair<uint64_t, double>> out;
  uint64_t due = 0;
  double w = 0;
  while (frame_interpolation_schedule_next(&s, now, &due, &w)) out.push_back({due, w});
  return out;
}

TEST(FrameInterpolation, A30HzSourceAt120HzGivesFourPresentsPerFrame) {
  FrameInterpolationSchedule s{};
  // Frame 1 at t = 1,000,000: the interval runs one source period (33,333.3
  // ticks); presents every 8,333.3 ticks from one step after now.
  ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, kFreq, kFreq, 30, 120, 0, 1), 1);
  EXPECT_EQ(frame_interpolation_schedule_end(&s), 1033333u);
  const auto first = drain(s, kFreq);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].first, 1008333u);
  EXPECT_NEAR(first[0].second, 0.25, 1e-4);
  EXPECT_NEAR(first[3].second, 1.0, 1e-4);
  // Frame 2 arrives a little late: the interval continues from the last end
  // and keeps the pending present, so the cadence is unbroken.
  ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1034000, kFreq, 30, 120, 0, 1), 1);
  EXPECT_EQ(frame_interpolation_schedule_end(&s), 1066667u);
  const auto second = drain(s, 1034000);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0].first, 1041667u);
  EXPECT_NEAR(second[0].second, 0.25, 1e-4);
  // A frame long after the interval ended starts afresh at now.
  ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 2000000, kFreq, 30, 120, 0, 1), 1);
  EXPECT_EQ(drain(s, 2000000).front().first, 2008333u);
}

TEST(FrameInterpolation, DueTimesNeverLieBeforeNowAndWeightsStayInTheRange) {
  FrameInterpolationSchedule s{};
  // Blend range 0.2 .. 0.6 (high below low is raised to low; zero means low).
  ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 0 + kFreq, kFreq, 50, 100, 0.2, 0.6), 1);
  EXPECT_DOUBLE_EQ(s.low, 0.2);
  EXPECT_DOUBLE_EQ(s.high, 0.6);
  uint64_t due = 0;
  double w = 0;
  // Asked late, the first present is due now with the weight of now.
  ASSERT_EQ(frame_interpolation_schedule_next(&s, kFreq + 15000, &due, &w), 1);
  EXPECT_EQ(due, kFreq + 15000);
  EXPECT_NEAR(w, 0.2 + 0.4 * 0.75, 1e-9);
  FrameInterpolationSchedule t{};
  frame_interpolation_schedule_begin_phase(&t, kFreq, kFreq, 50, 100, 0.7, 0.3);
  EXPECT_DOUBLE_EQ(t.high, 0.7);
  frame_interpolation_schedule_begin_phase(&t, kFreq, kFreq, 50, 100, -1, 0);
  EXPECT_DOUBLE_EQ(t.low, 0.0);
  EXPECT_DOUBLE_EQ(t.high, 0.0);
  frame_interpolation_schedule_reset(&t);
  EXPECT_EQ(t.active, 0);
}

TEST(FrameFlip, NewFramesAndTheBlendRangeOfEachVblank) {
  EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(frame_flip_is_new_frame(1, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(frame_flip_is_new_frame(0, 1, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(frame_flip_is_new_frame(0, 0, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 0, 240, 0, 0), 1);

  // A guest at 30 frames per second on 60 vblanks, then one frame that
  // spans six vblanks (the estimate stops at 4).
  FrameFlipTracker t;
  frame_flip_tracker_reset(&t);
  struct Step {
    int new_frame;
    double low, high;
  };
  const Step kSteps[] = {
      {1, 0.0, 1.0},  {0, 1.0, 1.0},  {1, 0.0, 0.5}, {0, 0.5, 1.0},  {1, 0.0, 0.5},
      {0, 0.5, 1.0},  {0, 1.0, 1.0},  {0, 1.0, 1.0}, {0, 1.0, 1.0},  {0, 1.0, 1.0},
      {1, 0.0, 0.25}, {0, 0.25, 0.5},
  };
  for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    double low = -1, high = -1;
    frame_flip_tracker_vblank(&t, kSteps[i].new_frame, &low, &high);
    EXPECT_DOUBLE_EQ(low, kSteps[i].low) << "vblank " << i;
    EXPECT_DOUBLE_EQ(high, kSteps[i].high) << "vblank " << i;
  }
}

}  // namespace
