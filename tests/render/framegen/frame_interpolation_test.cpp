// The interpolation schedule and the flip tracker that give interpolated
// presents their instants and blend fractions.
#include <gtest/gtest.h>

#include <cmath>

#include "render/framegen/fg/frame_interpolation.h"

namespace {
constexpr uint64_t kUs = 1000000;  // microseconds

TEST(FrameInterpolation, RefusedRatesLeaveTheScheduleIdle) {
  struct Case {
    const char *what;
    uint64_t units;
    double source, target;
  };
  const Case kCases[] = {
      {"no clock units", 0, 30, 60},       {"source below 1 Hz", kUs, 0.5, 60},
      {"source faster than target", kUs, 200, 144}, {"target above 1000 Hz", kUs, 60, 1001},
      {"source not a number", kUs, NAN, 60}, {"target infinite", kUs, 30, INFINITY},
      {"period below one unit", 100, 60, 144},
  };
  // A valid schedule is begun first, so the zeros checked afterwards show that a refused begin
  // clears the old state rather than leaving it running. In the last case 100 units per second at
  // 144 Hz would make a present period of 0.69 units.
  for (const Case &c : kCases) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000, kUs, 30, 120), 1);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 2000, c.units, c.source, c.target), 0) << c.what;
    EXPECT_EQ(s.present_period, 0.0) << c.what;
    EXPECT_EQ(s.next_interval_start, 0.0) << c.what;
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u) << c.what;
    uint64_t t = 0;
    float b = 0;
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 2000, &t, &b), 0) << c.what;
  }
  EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 0, kUs, 30, 60), 0);
}

TEST(FrameInterpolation, AFreshScheduleThenAContinuedOneThenARestart) {
  FrameInterpolationSchedule s{};
  // 60 Hz source on a 144 Hz display: P = 16666.7, T = 6944.4.
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000, kUs, 60, 144), 1);
  EXPECT_NEAR(s.interval_start, 1000, 1e-6);
  EXPECT_NEAR(s.interval_end, 17666.667, 1e-3);
  // The first present comes one period T after the start, not at the start: 1000 + 6944.4.
  EXPECT_NEAR(s.next_present, 7944.444, 1e-3);
  uint64_t t = 0;
  float b = 0;
  ASSERT_EQ(frame_interpolation_schedule_next(&s, 1000, &t, &b), 1);
  EXPECT_EQ(t, 7944u);
  EXPECT_NEAR(b, 6944.444 / 16666.667, 1e-5);  // T / P
  ASSERT_EQ(frame_interpolation_schedule_next(&s, 1000, &t, &b), 1);
  // Instants are kept as fractions and rounded only on output: 1000 + 2 * 6944.444 = 14888.889
  // gives 14889.
  EXPECT_EQ(t, 14889u);
  EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000, &t, &b), 0);  // 21833 lies past the end
  // Begun at the old end: the interval continues from it, the pending instant is kept.
  const double pending = s.next_present;
  // The new interval starts at the exact old end, 17666.667, not at the rounded 17667, so rounding
  // errors don't add up over frames. The pending instant, 21833.3, was refused above but not
  // dropped, which keeps presents evenly spaced across the seam.
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, 17667, kUs, 60, 144), 1);
  EXPECT_NEAR(s.interval_start, 17666.667, 1e-3);
  EXPECT_NEAR(s.interval_end, 34333.333, 1e-3);
  EXPECT_EQ(s.next_present, pending);
  EXPECT_EQ(frame_interpolation_schedule_end(&s), 34333u);
  // Begun five periods after the end: restarted at now.
  const uint64_t late = 34333 + 5 * 16667;
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, late, kUs, 60, 144), 1);
  EXPECT_NEAR(s.interval_start, double(late), 1e-6);
  EXPECT_NEAR(s.next_present, late + 6944.444, 1e-3);
}

TEST(FrameInterpolation, PhasesAreOrderedAndLimited) {
  struct Case {
    double low, high, start, end;
  };
  // Both phases are limited to 0..1, and an end below the start is raised to it, so the blend
  // never runs backwards: 0.5 and 0.25 become 0.5 and 0.5.
  const Case kCases[] = {{0.5, 0.25, 0.5, 0.5}, {-1, 2, 0, 1}, {0.2, 0.6, 0.2, 0.6}, {0.3, 0, 0.3, 0.3}, {1.5, 3, 1, 1}};
  for (const Case &c : kCases) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000, kUs, 50, 100, c.low, c.high), 1);
    EXPECT_DOUBLE_EQ(s.phase_start, c.start) << c.low << " " << c.high;
    EXPECT_DOUBLE_EQ(s.phase_end, c.end) << c.low << " " << c.high;
  }
  // Asked late, the instant is shown now with the blend of now.
  FrameInterpolationSchedule s{};
  // The source period is 20000 units and the first instant is 10000 after the start. Asked at
  // 15000, the schedule is 0.75 through the interval, so the blend is 0.2 + 0.4 * 0.75 = 0.5.
  ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, kUs, kUs, 50, 100, 0.2, 0.6), 1);
  uint64_t t = 0;
  float b = 0;
  ASSERT_EQ(frame_interpolation_schedule_next(&s, kUs + 15000, &t, &b), 1);
  EXPECT_EQ(t, kUs + 15000);
  EXPECT_NEAR(b, 0.2 + 0.4 * 0.75, 1e-6);
}

TEST(FrameInterpolation, DueSkipsMissedInstantsAndConsumeTakesOne) {
  FrameInterpolationSchedule s{};
  ASSERT_EQ(frame_interpolation_schedule_begin(&s, 0 + 1000, 1000, 10, 100), 1);  // P 100, T 10
  uint64_t t = 0;
  EXPECT_EQ(frame_interpolation_schedule_due(&s, 1005, 2000, &t), 0);  // first instant at 1010
  ASSERT_EQ(frame_interpolation_schedule_due(&s, 1035, 2000, &t), 1);   // 1010, 1020 missed
  EXPECT_EQ(t, 1030u);
  ASSERT_EQ(frame_interpolation_schedule_due(&s, 1035, 2000, &t), 1);   // nothing consumed
  EXPECT_EQ(t, 1030u);
  // Consuming moves the pending instant from 1030 to 1040, which is not yet due at 1035.
  frame_interpolation_schedule_consume(&s);
  EXPECT_EQ(frame_interpolation_schedule_due(&s, 1035, 2000, &t), 0);
  // At 1060 the instants 1050 and 1060 have also come, but they lie past the limit of 1045, so
  // 1040 is the last one allowed. With a limit of 1035 even 1040 is out of reach and nothing is
  // due.
  EXPECT_EQ(frame_interpolation_schedule_due(&s, 1060, 1045, &t), 1);  // the limit stops the skipping
  EXPECT_EQ(t, 1040u);
  EXPECT_EQ(frame_interpolation_schedule_due(&s, 1060, 1035, &t), 0);
}

TEST(FrameFlip, NewFrames) {
  struct Case {
    int a, b, c, x, y, px, py, want;
  };
  // Any one of the three flags, or a change in x or y alone, is enough to make a new frame.
  const Case kCases[] = {{0, 0, 0, 5, 5, 5, 5, 0}, {0, 0, 0, 5, 6, 5, 5, 1}, {0, 1, 0, 5, 5, 5, 5, 1},
                         {1, 0, 0, 5, 5, 5, 5, 1}, {0, 0, 1, 5, 5, 5, 5, 1}, {0, 0, 0, 4, 5, 5, 5, 1}};
  for (const Case &c : kCases)
    EXPECT_EQ(frame_flip_is_new_frame(c.a, c.b, c.c, c.x, c.y, c.px, c.py), c.want) << c.x << "," << c.y;
}

TEST(FrameFlip, TheShareOfEachVblank) {
  // A guest flipping every second vblank, then one frame shown for six
  // vblanks (the interval stops at 4), then the frame after it.
  FrameFlipTracker t;
  frame_flip_tracker_reset(&t);
  struct Step {
    int new_frame;
    double low, high;
    uint32_t ret;
  };
  // The return value counts vblanks since the last flip. Each vblank's share is 1 / n, where n is
  // the gap between the last two flips, or 1 before a gap is known. A gap of 2 gives 0..0.5 and
  // 0.5..1. The gap of 6 is cut to 4, giving quarters, and a frame held beyond its n vblanks stays
  // at 1..1.
  const Step kSteps[] = {
      {1, 0, 1, 0},      {0, 1, 1, 1},     {1, 0, 0.5, 0},    {0, 0.5, 1, 1},   {1, 0, 0.5, 0},
      {0, 0.5, 1, 1},    {0, 1, 1, 2},     {0, 1, 1, 3},      {0, 1, 1, 4},     {0, 1, 1, 5},
      {1, 0, 0.25, 0},   {0, 0.25, 0.5, 1}, {0, 0.5, 0.75, 2}, {0, 0.75, 1, 3}, {0, 1, 1, 4},
      {0, 1, 1, 5},
  };
  for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    // The -1 values lie outside the range of shares, so an output left unwritten would show.
    double low = -1, high = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(&t, kSteps[i].new_frame, &low, &high), kSteps[i].ret) << "vblank " << i;
    EXPECT_DOUBLE_EQ(low, kSteps[i].low) << "vblank " << i;
    EXPECT_DOUBLE_EQ(high, kSteps[i].high) << "vblank " << i;
  }
  EXPECT_EQ(t.flips, 4u);
  double low = -1, high = -1;
  // Without a tracker the outputs are still written, as the whole interval 0..1.
  EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 1, &low, &high), 0u);
  EXPECT_EQ(low, 0.0);
  EXPECT_EQ(high, 1.0);
}

}  // namespace
