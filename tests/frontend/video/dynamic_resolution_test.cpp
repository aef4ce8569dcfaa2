// The dynamic-resolution controllers, fed synthetic frames: one sample per
// nominal 60 Hz period with a chosen load, late frames, ring back-pressure
// and render cost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/video/resolution/dynamic_resolution_controllers.h"

namespace {

constexpr double kPeriod = 1.0 / 60.0;

// A level change seen while feeding: when, to what, and why.
struct Step {
  double t;
  int from, to;
  std::string reason;
};

// ---- Frame-time controller -----------------------------------------------------------

class FrameTime : public testing::Test {
 protected:
  void init(int floor, int ceiling, int start) { EXPECT_STREQ(dynres_init(&c_, nullptr, floor, ceiling, start), "start"); }
  // Frames for the given seconds at a busy share of load; late frames take
  // 1.2 periods (counted late), the rest one period.
  void feed(double seconds, double load, bool late = false, int skip = 0) {
    const int frames = static_cast<int>(seconds / kPeriod + 0.5);
    for (int i = 0; i < frames; ++i) {
      ++n_;
      const DynresSample s{kPeriod, late ? 1.2 * kPeriod : kPeriod, load * kPeriod, skip};
      const int before = c_.level;
      const int after = dynres_sample(&c_, now(), &s);
      if (after != before) steps_.push_back({now(), before, after, c_.last_reason});
    }
  }
  double now() const { return n_ * kPeriod; }
  DynresController c_;
  long n_ = 0;
  std::vector<Step> steps_;
};

TEST_F(FrameTime, SkippedAndHeldSamplesNeverCloseAWindow) {
  init(1, 8, 8);
  feed(0.25, 0.95);
  feed(2.0, 0.95, false, 1);  // skipped: the partial window is dropped once
  EXPECT_EQ(c_.windows, 0u);
  EXPECT_EQ(c_.held_windows, 1u);
  dynres_hold(&c_, now(), 1.0);
  feed(0.9, 0.95);
  EXPECT_EQ(c_.windows, 0u);
  EXPECT_EQ(c_.held_windows, 1u) << "an empty window is not counted again";
  feed(0.6, 0.95);
  EXPECT_EQ(c_.windows, 1u);
}

TEST_F(FrameTime, AHitchHoldsForASecondWithoutStepping) {
  init(1, 8, 8);
  feed(0.3, 0.5);
  ++n_;
  const DynresSample hitch{kPeriod, 5 * kPeriod, 0.5 * kPeriod, 0};
  EXPECT_EQ(dynres_sample(&c_, now(), &hitch), 8);
  EXPECT_STREQ(c_.last_reason, "gap");
  EXPECT_NEAR(c_.hold_until, now() + 1.0, 1e-9);
  feed(0.95, 0.99);
  EXPECT_EQ(c_.windows, 0u);
  EXPECT_TRUE(steps_.empty());
}

TEST_F(FrameTime, TwoBusyWindowsStepDownOnceThenWait) {
  init(1, 8, 8);
  feed(1.0, 0.95);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].to, 6) << "0.95 predicted at 7 is above 0.8, at 6 below";
  EXPECT_EQ(steps_[0].reason, "busy for two windows");
  // The step worked as predicted; the load climbs back right after its probe.
  feed(1.0, dynres_predict(&c_, 0.95, 8, 6));
  feed(2.0, 0.95);
  ASSERT_EQ(steps_.size(), 2u);
  EXPECT_GE(steps_[1].t - steps_[0].t, 2.0 - 1e-9) << "two seconds between down steps";
  EXPECT_EQ(c_.downs, 2u);

  // Six late frames in a window allow a step sooner.
  init(1, 8, 8);
  steps_.clear();
  feed(0.5, 0.95, true);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].reason, "busy with late frames");
  feed(1.0, dynres_predict(&c_, 0.95, 8, steps_[0].to));
  feed(0.5, 0.95, true);
  ASSERT_EQ(steps_.size(), 2u);
  EXPECT_LT(steps_[1].t - steps_[0].t, 2.0);
}

TEST_F(FrameTime, FailedDownStepsAreUndoneAndBlockedLongerEachTime) {
  init(1, 8, 8);
  // The load does not depend on the resolution at all.
  feed(3.0, 0.95);
  ASSERT_GE(steps_.size(), 2u);
  EXPECT_EQ(steps_[0].to, 6);
  EXPECT_EQ(steps_[1].to, 8);
  EXPECT_EQ(steps_[1].reason, "undo");
  EXPECT_NEAR(steps_[1].t - steps_[0].t, 2.0, 0.51) << "judged after two windows, undone a second later";
  EXPECT_EQ(c_.undos, 1u);
  EXPECT_NEAR(c_.down_blocked_until - steps_[0].t, 30.0 + 1.0, 0.01);

  std::vector<double> blocks;
  double last_fail = c_.last_fail_t;
  for (int i = 0; i < 6; ++i) {
    const double until = c_.down_blocked_until;
    feed(until - now() + 3.0, 0.95);
    ASSERT_GT(c_.last_fail_t, last_fail) << "failure " << i + 2;
    blocks.push_back(c_.down_blocked_until - c_.last_fail_t);
    last_fail = c_.last_fail_t;
  }
  // Failures further apart than five minutes start again at 30 s.
  EXPECT_EQ(blocks, (std::vector<double>{60, 120, 240, 480, 30, 60}));
  EXPECT_EQ(c_.level, 8);
}

TEST_F(FrameTime, LeavingAnUpSteppedLevelSoonBlocksIt) {
  init(1, 8, 4);
  feed(3.6, 0.3);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].to, 5);
  EXPECT_EQ(steps_[0].reason, "headroom");
  const double entered = steps_[0].t;
  feed(1.0, 0.3);  // the up step's probe
  feed(1.0, 0.95, true);
  ASSERT_EQ(steps_.size(), 2u);
  EXPECT_LT(steps_[1].t - entered, 10.0);
  EXPECT_EQ(c_.relapses, 1u);
  EXPECT_NEAR(dynres_up_blocked_s(&c_, 5, steps_[1].t), 10.0, 1e-9);
  EXPECT_EQ(c_.up_block_len[5], 20.0) << "the next relapse blocks twice as long";
  EXPECT_EQ(dynres_up_blocked_s(&c_, 40, 0.0), 0.0);

  // While blocked there is no up step into it, however much headroom.
  feed(1.0, dynres_predict(&c_, 0.95, 5, c_.level));
  const size_t before = steps_.size();
  const double blocked_until = c_.up_blocked_until[5];
  feed(blocked_until - now() - 0.1, 0.1);
  EXPECT_EQ(steps_.size(), before);
  feed(1.0, 0.1);
  ASSERT_GT(steps_.size(), before);
  EXPECT_GE(steps_.back().t, blocked_until);

  // A minute at the level forgives it.
  feed(61.0, 0.1);
  EXPECT_EQ(c_.up_block_len[c_.ceiling], 10.0);
}

TEST_F(FrameTime, SharePredictionAndLearningBounds) {
  init(1, 8, 8);
  c_.scaled_share = 0.5;
  EXPECT_DOUBLE_EQ(dynres_predict(&c_, 0.8, 8, 4), 0.8 * (0.25 * 0.5 + 0.5));
  EXPECT_DOUBLE_EQ(dynres_predict(&c_, 0.0, 8, 4), 0.0);
  EXPECT_DOUBLE_EQ(dynres_predict(&c_, 0.8, 0, 4), 0.8);

  // A down step that removed more than the area could explain: the share
  // stays at its bound.
  init(1, 8, 8);
  feed(1.0, 0.95);
  ASSERT_EQ(c_.level, 6);
  feed(1.0, 0.05);
  EXPECT_LE(c_.scaled_share, 0.95);
  EXPECT_GT(c_.scaled_share, 0.6);
  // A probe starting from a load of 0.05 or less teaches nothing.
  init(1, 8, 4);
  feed(3.6, 0.04);
  ASSERT_EQ(c_.level, 5);
  feed(1.0, 0.04);
  EXPECT_DOUBLE_EQ(c_.scaled_share, 0.6);
}

TEST_F(FrameTime, ForceAndInitLimits) {
  init(0, 8, 3);
  EXPECT_EQ(c_.floor, 1);
  EXPECT_EQ(dynres_force(&c_, 40), 8);
  EXPECT_STREQ(c_.last_reason, "forced");
  feed(3.0, 0.99, true);
  EXPECT_EQ(c_.level, 8) << "a forced level is not stepped";
  EXPECT_EQ(dynres_force(&c_, 0), 8);
  EXPECT_STREQ(c_.last_reason, "force released");
  EXPECT_EQ(c_.forced, 0);

  init(12, 40, 1);
  EXPECT_EQ(c_.ceiling, 32);
  EXPECT_EQ(c_.floor, 12);
  EXPECT_EQ(c_.level, 12);
  dynres_note_step_cost(&c_, 0.014);
  EXPECT_NEAR(c_.step_cost_s, 0.004 + 0.3 * 0.010, 1e-12);
  dynres_note_step_cost(&c_, -1.0);
  EXPECT_NEAR(c_.step_cost_s, 0.007, 1e-12);
}

// ---- Render-thread controller ---------------------------------------------------------

class RenderThread : public testing::Test {
 protected:
  void init(int floor, int ceiling, int start) { EXPECT_STREQ(dynrt_init(&c_, nullptr, floor, ceiling, start), "start"); }
  // One sample per period: frames rendered at a cost of load periods each,
  // the guest's interval in periods, back-pressure in periods.
  void feed(double seconds, double load, double interval = 1.0, double bp = 0.0, int frames = 1) {
    const int samples = static_cast<int>(seconds / kPeriod + 0.5);
    for (int i = 0; i < samples; ++i) {
      ++n_;
      const DynrtSample s{kPeriod, interval * kPeriod, frames, frames * load * kPeriod, bp * kPeriod, 0, 0.0};
      const int before = c_.level;
      const int after = dynrt_sample(&c_, now(), &s);
      if (after != before) steps_.push_back({now(), before, after, c_.last_reason});
    }
  }
  double now() const { return n_ * kPeriod; }
  DynrtController c_;
  long n_ = 0;
  std::vector<Step> steps_;
};

TEST_F(RenderThread, ASlowGuestKeepsTheLevel) {
  init(1, 8, 8);
  dynrt_arm_descent(&c_);
  // The guest delivers a frame every 1.5 periods; the renderer needs 0.2 of one.
  feed(5.0, 0.2, 1.5);
  EXPECT_TRUE(steps_.empty());
  EXPECT_GT(c_.guest_bound_windows, 0u);
  EXPECT_STREQ(c_.last_reason, "guest-bound (no step)");
}

TEST_F(RenderThread, ThinWindowsDecideNothing) {
  init(1, 8, 8);
  feed(2.0, 5.0, 1.0, 0.0, 0);
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(c_.thin_windows, c_.windows);
  EXPECT_GT(c_.windows, 0u);
}

TEST_F(RenderThread, AFullRingStepsDownAtOnce) {
  init(1, 8, 8);
  c_.descent_armed = false;
  feed(0.25, 0.5, 1.0, 0.06);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].to, 7);
  EXPECT_EQ(steps_[0].reason, "queue full (render thread behind)");
}

TEST_F(RenderThread, OverBudgetWaitsTwoWindowsOverTheIntervalNone) {
  init(1, 8, 8);
  c_.descent_armed = false;
  feed(0.25, 0.9);
  EXPECT_TRUE(steps_.empty());
  feed(0.25, 0.9);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].reason, "render cost over budget");
  EXPECT_EQ(steps_[0].to, 7);

  init(1, 8, 8);
  c_.descent_armed = false;
  steps_.clear();
  feed(0.25, 1.0);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].reason, "render cost over the interval");

  init(2, 8, 2);
  feed(0.25, 1.2);
  EXPECT_STREQ(c_.last_reason, "over budget at the floor");
}

TEST_F(RenderThread, TwoStrikesUndoAndBlock) {
  init(1, 8, 8);
  c_.descent_armed = false;
  // The cost does not follow the resolution: the first failed step is a strike.
  // The strike is recorded before the window decides, which steps again.
  feed(0.75, 1.0);
  ASSERT_EQ(steps_.size(), 2u);
  EXPECT_EQ(steps_[1].to, 6);
  EXPECT_TRUE(c_.strike);
  EXPECT_EQ(c_.strike_level, 8);
  // The second, within two seconds, goes back to the higher strike level and
  // blocks down steps.
  feed(0.5, 1.0);
  ASSERT_EQ(steps_.size(), 3u);
  EXPECT_EQ(steps_[2].to, 8);
  EXPECT_EQ(steps_[2].reason, "two down steps did not lower the cost: undone, down steps blocked");
  EXPECT_EQ(c_.undos, 1u);
  EXPECT_NEAR(c_.down_blocked_until - now(), 20.0, 1e-9);
  EXPECT_EQ(c_.down_block_len, 40.0);
  feed(10.0, 1.0);
  EXPECT_EQ(steps_.size(), 3u) << "blocked";

  // A single strike is forgotten after two seconds.
  init(1, 8, 8);
  c_.descent_armed = false;
  steps_.clear();
  feed(0.75, 1.0);
  ASSERT_TRUE(c_.strike);
  feed(2.5, 0.3);
  EXPECT_FALSE(c_.strike);
}

TEST_F(RenderThread, FastDescentAfterGameEntry) {
  init(1, 8, 8);
  ASSERT_TRUE(c_.descent_armed);
  EXPECT_EQ(dynrt_descent_target(&c_, 2.0, 8), 4);
  feed(0.25, 2.0);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].to, 4) << "2.0 x 16 / 64 = 0.5; 2.0 x 25 / 64 is above 0.78";
  EXPECT_EQ(steps_[0].reason, "fast descent (predicted from area)");
  EXPECT_EQ(c_.fast_downs, 1u);
  // The next window within budget ends the descent.
  feed(1.0, 0.5);
  EXPECT_FALSE(c_.descent_armed);

  // Nothing qualifies: the floor.
  EXPECT_EQ(dynrt_descent_target(&c_, 100.0, 8), 1);
}

TEST_F(RenderThread, HeadroomStepsUpAndHoldClearsTheWindow) {
  init(1, 8, 4);
  c_.descent_armed = false;
  feed(3.5, 0.2);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].to, 5);
  EXPECT_EQ(steps_[0].reason, "headroom");
  EXPECT_EQ(c_.ups, 1u);

  feed(0.1, 0.2);
  dynrt_hold(&c_, now(), 0.5);
  EXPECT_EQ(c_.held_windows, 1u);
  EXPECT_FALSE(c_.probe.active);
  EXPECT_EQ(dynrt_force(&c_, 2), 2);
  EXPECT_EQ(dynrt_force(&c_, 0), 2);
  EXPECT_STREQ(c_.last_reason, "force released");
}

}  // namespace
