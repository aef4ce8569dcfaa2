// Render-pass plans: phases of a window under a budget, the cost estimator,
// the generation slots and the image shown at a present.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/framegen/render_pass/render_pass.h"

namespace {

// A window of 1000 ticks starting at 0 with presents every period ticks,
// the first at first.
RenderPassPlanTiming window(double first, double period, double cost, double budget, uint32_t max_phases = 16) {
  // The window starts at 0 and is 1000 ticks long, so a present at tick t has the phase t * 65536
  // / 1000: 250 gives 16384.
  return RenderPassPlanTiming{first, period, 0.0, 1000.0, cost, budget, max_phases};
}

std::vector<uint32_t> plan(const RenderPassPlanTiming &t, uint32_t *candidates = nullptr) {
  // render_pass_plan_phases is told no array size, so max_phases must not exceed these 16.
  uint32_t out[16] = {};
  const uint32_t n = render_pass_plan_phases(&t, out, candidates);
  return std::vector<uint32_t>(out, out + n);
}

TEST(RenderPassPlan, PhasesOfAWindow) {
  struct Case {
    const char *what;
    RenderPassPlanTiming timing;
    uint32_t candidates;
    std::vector<uint32_t> phases;
  };
  // Phases are rounded and held to 65535: 0.8 is 52428.8 and becomes 52429. Of the presents at 10,
  // 340, 670 and 1000 the first is too early and the last is the window's end. The budget divided
  // by the cost gives the number of passes, 25 / 10 = 2. The k picks from n candidates fall at (2i
  // + 1) * n / (2k), rounded down: 1, 3, 6, 8, 10 for 5 from 12, and the middle one for 1 from 3.
  const Case kCases[] = {
      {"presents at 0.25, 0.5, 0.75", window(250, 250, 10, 100), 3, {16384, 32768, 49152}},
      {"a present at 0.01 needs no pass; the window end ends the walk", window(10, 330, 10, 100), 2, {22282, 43909}},
      {"a present just above 1/64", window(15.625 + 1e-9, 2000, 10, 100), 1, {1024}},
      {"0.999999 is written as 65535", window(999.999, 5000, 10, 100), 1, {65535}},
      {"a past present is advanced into the window", window(-100, 300, 10, 100), 3, {13107, 32768, 52429}},
      {"unknown cost with a budget: one phase", window(250, 250, 0, 1), 3, {32768}},
      {"unknown cost, no budget: none", window(250, 250, 0, 0), 3, {}},
      {"the budget pays for two passes", window(250, 250, 10, 25), 3, {16384, 49152}},
      {"twelve candidates thinned to five: indices 1, 3, 6, 8, 10", window(80, 80, 1, 1000, 5), 12,
       {10486, 20972, 36700, 47186, 57672}},
      {"a present after the window", window(1200, 100, 10, 100), 0, {}},
  };
  for (const Case &c : kCases) {
    uint32_t candidates = 99;
    EXPECT_EQ(plan(c.timing, &candidates), c.phases) << c.what;
    EXPECT_EQ(candidates, c.candidates) << c.what;
  }
}

// Presents fall at 5, 15 and so on to 995, and 98 of them lie past 1/64. The count stops at 64,
// and the 16 phases come from max_phases, since the budget would pay for 1000.
TEST(RenderPassPlan, AWindowOfManyPresentsStopsAt64Candidates) {
  uint32_t candidates = 0;
  EXPECT_EQ(plan(window(5, 10, 1, 1000), &candidates).size(), 16u);
  EXPECT_EQ(candidates, 64u);
}

TEST(RenderPassPlan, BadTimingPlansNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const RenderPassPlanTiming kBad[] = {window(250, 0, 1, 10), window(nan, 250, 1, 10), window(250, inf, 1, 10),
                                       window(250, 250, 1, 10, 0), RenderPassPlanTiming{250, 250, 0, -1, 1, 10, 16}};
  for (const RenderPassPlanTiming &t : kBad) EXPECT_TRUE(plan(t).empty());
  EXPECT_EQ(render_pass_plan_phases(nullptr, nullptr, nullptr), 0u);
}

TEST(RenderPassPlan, BudgetAndImageCap) {
  // The first two values are added and scaled: (3 + 2) * 0.8 = 4. A negative one counts as 0, a
  // factor of 2.0 acts as 1, and the third value caps the result.
  EXPECT_DOUBLE_EQ(render_pass_budget(3, 2, 100, 0.8), 4.0);
  EXPECT_DOUBLE_EQ(render_pass_budget(-3, 2, 100, 2.0), 2.0);
  EXPECT_DOUBLE_EQ(render_pass_budget(300, 200, 100, 1.0), 100.0);
  EXPECT_DOUBLE_EQ(render_pass_budget(3, 2, 0, 0.8), 0.0);
  EXPECT_EQ(render_pass_image_cap(3840, 2160), 2u);
  EXPECT_EQ(render_pass_image_cap(5120, 2880), 1u);
  EXPECT_EQ(render_pass_image_cap(640, 480), 17u);
  EXPECT_EQ(render_pass_image_cap(0, 480), 17u);
}

TEST(RenderPassCost, WarmsOnTheMedianThenSmoothsAndBacksOff) {
  RenderPassCost c{};
  render_pass_cost_add(&c, 10, 0);
  render_pass_cost_add(&c, -1, 0);  // ignored
  render_pass_cost_add(&c, 30, 1);  // cold: skipped
  render_pass_cost_add(&c, 50, 0);
  EXPECT_EQ(render_pass_cost_estimate(&c), 0.0) << "not warm before three samples";
  render_pass_cost_add(&c, 20, 0);
  EXPECT_EQ(render_pass_cost_estimate(&c), 20.0) << "the median of 10, 50, 20";
  // Once warm, a sample moves the estimate by a quarter of the difference: 20 + (40 - 20) / 4 =
  // 25.
  render_pass_cost_add(&c, 40, 0);
  EXPECT_EQ(render_pass_cost_estimate(&c), 25.0);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(render_pass_cost_note_plan(&c), 0);
  EXPECT_EQ(render_pass_cost_note_plan(&c), 1) << "the thirtieth plan re-measures";
  EXPECT_EQ(render_pass_cost_estimate(&c), 0.0);
  // The estimate stays high: the interval backs off 60, 120, 240, 480, 960.
  const uint32_t kIntervals[] = {60, 120, 240, 480, 960, 960};
  // Each round starts just after a re-measure has dropped the estimate. Three samples of 25 warm
  // it again, and as that is no cheaper than before, the wait doubles, up to 960 plans.
  for (uint32_t want : kIntervals) {
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 25, 0);
    EXPECT_EQ(c.rewarm_interval, want);
    for (uint32_t i = 1; i < want; ++i) ASSERT_EQ(render_pass_cost_note_plan(&c), 0);
    ASSERT_EQ(render_pass_cost_note_plan(&c), 1);
  }
  for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 10, 0);  // far cheaper: back to 30
  // 0 stands for the starting interval of 30 plans.
  EXPECT_EQ(c.rewarm_interval, 0u);
  // Eight cold samples in a row are skipped; the ninth counts.
  RenderPassCost cold{};
  // The run of skips is bounded, so a caller whose passes are all cold still gets samples in.
  for (int i = 0; i < 8; ++i) render_pass_cost_add(&cold, 5, 1);
  EXPECT_EQ(cold.warm_count, 0u);
  render_pass_cost_add(&cold, 5, 1);
  EXPECT_EQ(cold.warm_count, 1u);
}

TEST(RenderPassSlots, OldestAndWriteSlots) {
  const uint64_t serials[3] = {5, 3, 4};
  // Bit i of the mask lets slot i take part, and the lowest serial is the oldest: 0b101 leaves
  // serials 5 and 4, so slot 2 wins. Equal serials go to the lower index.
  EXPECT_EQ(render_pass_generation_oldest(0b111, serials, 3), 1);
  EXPECT_EQ(render_pass_generation_oldest(0b101, serials, 3), 2);
  EXPECT_EQ(render_pass_generation_oldest(0, serials, 3), -1);
  EXPECT_EQ(render_pass_generation_oldest(0b111, serials, 0), -1);
  const uint64_t ties[2] = {7, 7};
  EXPECT_EQ(render_pass_generation_oldest(0b11, ties, 2), 0);
  // The first argument is a slot that must not be written. In the second call its bit is clear,
  // yet slot 2 is chosen over it; with one slot in all, nothing is left and the answer is -1.
  EXPECT_EQ(render_pass_generation_write(0, 0b110, serials, 3), 1) << "the older of 1 and 2";
  EXPECT_EQ(render_pass_generation_write(0, 0b010, serials, 3), 2) << "a free slot first";
  EXPECT_EQ(render_pass_generation_write(0, 0, serials, 1), -1);
  EXPECT_EQ(render_pass_generation_write(0, 0, serials, 0), -1);
}

TEST(RenderPassSlots, FlipMatch) {
  // After the flag come two groups of x, y, a 0 or 1, width and height. Flag 0 wants equal
  // positions and flag 1 different ones, such as y 0 against 240. The last two calls fail on the 0
  // or 1 and on the width.
  EXPECT_EQ(render_pass_gen_flip_matches(0, 0, 0, 1, 640, 480, 0, 0, 1, 640, 480), 1);
  EXPECT_EQ(render_pass_gen_flip_matches(0, 0, 0, 1, 640, 480, 0, 240, 1, 640, 480), 0);
  EXPECT_EQ(render_pass_gen_flip_matches(1, 0, 0, 1, 640, 480, 0, 240, 1, 640, 480), 1);
  EXPECT_EQ(render_pass_gen_flip_matches(1, 0, 0, 1, 640, 480, 0, 0, 1, 640, 480), 0);
  EXPECT_EQ(render_pass_gen_flip_matches(0, 0, 0, 0, 640, 480, 0, 0, 1, 640, 480), 0);
  EXPECT_EQ(render_pass_gen_flip_matches(0, 0, 0, 1, 640, 480, 0, 0, 1, 320, 480), 0);
}

TEST(RenderPassSelect, ImageAtAPresent) {
  const uint32_t phases[2] = {0, 32768};
  struct Case {
    double position;
    int hold;
    int ok;
    uint32_t lower, upper;
    double weight;
  };
  // The two images sit at 0 and 0.5, so 0.25 blends them half and half. A position very near an
  // image takes it alone: 0.499 would weigh 0.998 and becomes image 1. Outside the images the
  // nearest is held, up to a position of 4; hold takes the lower image without blending.
  const Case kCases[] = {
      {0.25, 0, 1, 0, 1, 0.5},  {0.001, 0, 1, 0, 0, 0.0}, {0.499, 0, 1, 1, 1, 0.0}, {0.6, 0, 1, 1, 1, 0.0},
      {4.0, 0, 1, 1, 1, 0.0},   {4.01, 0, 0, 0, 0, 0.0},  {0.25, 1, 1, 0, 0, 0.0},  {-1.0, 0, 1, 0, 0, 0.0},
      {std::nan(""), 0, 0, 0, 0, 0.0},
  };
  for (const Case &c : kCases) {
    uint32_t lo = 99, hi = 99;
    double w = -1;
    ASSERT_EQ(render_pass_gen_select_mode(phases, 2, c.position, c.hold, &lo, &hi, &w), c.ok) << c.position;
    if (!c.ok) continue;
    EXPECT_EQ(lo, c.lower) << c.position;
    EXPECT_EQ(hi, c.upper) << c.position;
    EXPECT_DOUBLE_EQ(w, c.weight) << c.position;
  }
  uint32_t lo, hi;
  double w;
  EXPECT_EQ(render_pass_select(phases, 2, 9.0, &lo, &hi, &w), 1) << "the plain form has no position limit";
  EXPECT_EQ(render_pass_select(phases, 2, std::nan(""), &lo, &hi, &w), 0) << "but a position must be a number";
  EXPECT_EQ(render_pass_gen_select(phases, 2, 4.5, &lo, &hi, &w), 0);
  EXPECT_EQ(render_pass_gen_select(phases, 0, 0.5, &lo, &hi, &w), 0);
  EXPECT_EQ(render_pass_gen_select(nullptr, 2, 0.5, &lo, &hi, &w), 0);
}

}  // namespace
