// The surface-edge limit, the memory budget and the scale plan of the
// OpenGL renderer's start-up, with the lines it logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/opengl/objects/gl_scale.h"

namespace gl_scale_test {
// Checks the arithmetic that turns a requested scale into one the GPU and the memory budget can
// hold, using plain numbers and no OpenGL context. A driver limit and a budget, each adjustable by
// a text override, feed the start-up plan, which either clamps the scale or keeps VRAM at 1x and
// enlarges only the displayed area. The same two limits bound a scale changed while running, and a
// last table covers which rectangles are kept across such a change. In all of them a limit of 0
// means unknown and a budget of 0 means unlimited.
constexpr uint64_t kMiB = 1048576;

// Chains the two steps: the driver's four values give one limit, then the override is applied to
// it. With 16384 from the driver, "4096" lowers the limit to 4096 and "65536" leaves it alone;
// only when no driver value is known does the override set the limit by itself.
TEST(GlScale, DimensionLimitIsTheSmallestKnownOneAndTheOverrideOnlyLowersIt) {
  struct Case {
    const char *what;
    int tex, rb, vp_w, vp_h;
    // nullptr stands for an unset variable. The text must be a positive number from end to end, so
    // "4k" is ignored, not read as 4.
    const char *env;
    int limit;
  };
  const Case kCases[] = {
      {"smallest positive of the four", 16384, 8192, 16384, 16384, nullptr, 8192},
      {"zeros are unknown values", 0, 16384, 0, 32768, nullptr, 16384},
      {"no limit known", 0, 0, -1, 0, nullptr, 0},
      {"override below the driver lowers", 16384, 16384, 16384, 16384, "4096", 4096},
      {"override above the driver changes nothing", 16384, 16384, 16384, 16384, "65536", 16384},
      {"override without a driver limit sets one", 0, 0, 0, 0, "2048", 2048},
      {"zero override is ignored", 16384, 16384, 16384, 16384, "0", 16384},
      {"non-number override is ignored", 16384, 16384, 16384, 16384, "4k", 16384},
      {"empty override is ignored", 16384, 16384, 16384, 16384, "", 16384},
      {"negative override is ignored", 16384, 16384, 16384, 16384, "-5", 16384},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(gl_dim_limit_with_override(gl_dim_limit_from_driver(c.tex, c.rb, c.vp_w, c.vp_h), c.env), c.limit)
        << c.what;
}

// Traced: "167772170" has reached 16,777,217 after eight digits, past the bound with one digit
// left, so the default is used. "20000000" passes the bound only on its eighth and last digit and
// stands. "0" is a valid value, not a refused one.
TEST(GlScale, BudgetIsDecimalMebibytesElseTheDefault) {
  struct Case {
    const char *env;
    uint64_t bytes;
  };
  const Case kCases[] = {
      {nullptr, 2048 * kMiB}, {"", 2048 * kMiB},     {"abc", 2048 * kMiB},        {"12x", 2048 * kMiB},
      {"0", 0},               {"512", 512 * kMiB},   {"16777216", 16777216 * kMiB},
      // Parsing stops once the value passes 16,777,216: digits left over
      // refuse the value; a value that passes it on its last digit stands.
      {"20000000", 20000000 * kMiB}, {"167772170", 2048 * kMiB}, {"99999999999999999999", 2048 * kMiB},
  };
  for (const Case &c : kCases) EXPECT_EQ(gl_budget_from_env(c.env), c.bytes) << (c.env ? c.env : "(unset)");
}

// The full surface is 1024 x scale wide and takes scale x scale x 4 MiB. At 24x that is 24,576
// texels and 2,304 MiB, over both 16384 and 2048 MiB; at 20x it is 1,600 MiB, so only the texture
// limit is passed.
TEST(GlScale, PlanClampsOrUsesTheHighResolutionWindow) {
  struct Case {
    const char *what;
    int request, limit;
    uint64_t budget;
    // nullptr lets the plan turn to the window when the full surface does not fit, "0" forbids it,
    // and "1" uses it even when the surface would fit.
    const char *hires;
    // hr is the scale of the whole VRAM surface and out that of the displayed area; they differ
    // only when the window is used (hiw 1), which keeps hr at 1. reason adds up bits: 1 texture
    // limit, 2 memory budget, 4 ceiling, so 3 means the first two together.
    int hr, out, reason, hiw;
    // The exact log text, newline included; empty when the request is met without the window.
    std::string line;
  };
  const uint64_t def = 2048 * kMiB;
  const std::string window20 =
      "quorvalen: GL internal scale 20x: the full-VRAM surface stops at 16x here (GPU max texture 16384, budget "
      "2048 MiB); keeping VRAM at 1x and the displayed area at 20x (high-resolution window)\n";
  const Case kCases[] = {
      {"8x fits a 16384 driver whole", 8, 16384, def, nullptr, 8, 8, 0, 0, ""},
      {"20x passes the full surface, so the window takes it", 20, 16384, def, nullptr, 1, 20, 0, 1, window20},
      {"20x without the window stops at the texture limit", 20, 16384, def, "0", 16, 16, 1, 0,
       "quorvalen: GL internal scale 20x clamped to 16x (texture limit ; GPU max texture 16384, budget 2048 "
       "MiB)\n"},
      {"24x without the window passes both limits", 24, 16384, def, "0", 16, 16, 3, 0,
       "quorvalen: GL internal scale 24x clamped to 16x (texture limit memory budget ; GPU max texture 16384, "
       "budget 2048 MiB)\n"},
      {"32x on a 32768 driver stops at the budget", 32, 32768, def, "0", 22, 22, 2, 0,
       "quorvalen: GL internal scale 32x clamped to 22x (memory budget ; GPU max texture 32768, budget 2048 "
       "MiB)\n"},
      {"32x on a 32768 driver fits the window whole", 32, 32768, def, nullptr, 1, 32, 0, 1,
       "quorvalen: GL internal scale 32x: the full-VRAM surface stops at 22x here (GPU max texture 32768, "
       "budget 2048 MiB); keeping VRAM at 1x and the displayed area at 32x (high-resolution window)\n"},
      {"a forced window is used even when everything fits", 4, 16384, def, "1", 1, 4, 0, 1,
       "quorvalen: GL internal scale 4x: the full-VRAM surface stops at 4x here (GPU max texture 16384, budget "
       "2048 MiB); keeping VRAM at 1x and the displayed area at 4x (high-resolution window)\n"},
      {"1x never clamps and never uses the window", 1, 16384, def, "1", 1, 1, 0, 0, ""},
      {"an unlimited budget and no known limit keep any request", 32, 0, 0, nullptr, 32, 32, 0, 0, ""},
      {"a request above the ceiling", 40, 0, 0, "0", 32, 32, 4, 0,
       "quorvalen: GL internal scale 40x clamped to 32x (ceiling ; GPU max texture 0, budget 0 MiB)\n"},
      {"a window below the request reports the texture limit", 32, 8192, def, nullptr, 1, 16, 1, 1,
       "quorvalen: GL internal scale 32x: the full-VRAM surface stops at 8x here (GPU max texture 8192, budget "
       "2048 MiB); keeping VRAM at 1x and the displayed area at 16x (high-resolution window)\n"},
      {"no window scale of 2 fits", 4, 1000, def, "1", 1, 1, 1, 0,
       "quorvalen: GL internal scale 4x clamped to 1x (texture limit ; GPU max texture 1000, budget 2048 MiB)\n"},
  };
  for (const Case &c : kCases) {
    const GlScalePlan p = gl_plan_scale(c.request, c.limit, c.budget, c.hires);
    EXPECT_EQ(p.hr_scale, c.hr) << c.what;
    EXPECT_EQ(p.out_scale, c.out) << c.what;
    EXPECT_EQ(p.clamp_reason, c.reason) << c.what;
    EXPECT_EQ(p.hiw, c.hiw) << c.what;
    // The request and both limits are passed again because the line prints them beside the result:
    // a 32x request with an 8192 limit names 32x, the 8x of the full surface and the 16x of the
    // window.
    EXPECT_EQ(gl_scale_plan_log(p, c.request, c.limit, c.budget), c.line) << c.what;
  }
}

}  // namespace

namespace gl_scale_test {

// The result lies between 1 and 32 whatever is asked. A limit of 2048 holds 2048 / 1024 = 2, so a
// request of 3 becomes 2.
TEST(GlScale, ALiveScaleFitsTheEdgeLimitAndTheBudget) {
  struct Case {
    int scale, limit;
    uint64_t budget;
    int applied;
  };
  const Case kCases[] = {
      {40, 0, 0, 32},                       // no limit, unlimited budget: the ceiling
      {40, 0, kGlDefaultBudgetBytes, 22},   // 22 x 22 x 4 MiB = 1,936 MiB; 23 would take 2,116
      {40, 16384, kGlDefaultBudgetBytes, 16},
      {3, 2048, 0, 2},
      {1, 0, 0, 1},
      {0, 0, 0, 1},
      {-5, 0, 0, 1},
      {2, 1000, 0, 1},                      // even 1x passes the limit: 1 all the same
  };
  for (const Case &c : kCases)
    EXPECT_EQ(gl_live_scale_fit(c.scale, c.limit, c.budget), c.applied) << c.scale << " " << c.limit;
}

// Up to two rectangles survive a scale change, the display first. They must fit the edge limit at
// the old scale: 640 x 4 = 2560 passes 2048, so that display is left out. In the last row each
// fits alone, but (320 + 240) x 4 = 2240 does not, and the drawing area gives way.
TEST(GlScale, AScaleStepKeepsTheDisplayAndTheDrawingAreaOutsideIt) {
  struct Case {
    const char *what;
    int display[5];  // disabled, x, y, w, h
    // Inclusive corners, unlike the display's width and height: 0 to 319 is 320 wide and 256 to
    // 495 is 240 high. A second corner before the first, as in 5, 5, 4, 4, is no area.
    int area[4];     // x1, y1, x2, y2 inclusive
    int old_scale, limit;
    std::vector<GlDynRect> kept;
  };
  // In the clipping row the display starts at x -16, so 48 of its 64 columns remain, and from y
  // 500 only 12 rows are left above 512. The area keeps columns 1000 to 1023, which is 24.
  const Case kCases[] = {
      {"display and a drawing area below it", {0, 0, 0, 320, 240}, {0, 256, 319, 495}, 2, 0,
       {{0, 0, 320, 240}, {0, 256, 320, 240}}},
      {"the drawing area inside the display", {0, 0, 0, 320, 240}, {10, 10, 100, 100}, 2, 0, {{0, 0, 320, 240}}},
      {"display disabled: the area alone", {1, 0, 0, 320, 240}, {0, 256, 319, 495}, 2, 0, {{0, 256, 320, 240}}},
      {"display of width 0", {0, 0, 0, 0, 240}, {0, 256, 319, 495}, 2, 0, {{0, 256, 320, 240}}},
      {"no valid area", {0, 0, 0, 320, 240}, {5, 5, 4, 4}, 2, 0, {{0, 0, 320, 240}}},
      {"nothing", {1, 0, 0, 320, 240}, {5, 5, 4, 4}, 2, 0, {}},
      {"clipped at the edges", {0, -16, 500, 64, 64}, {1000, 0, 1100, 10}, 1, 0, {{0, 500, 48, 12}, {1000, 0, 24, 11}}},
      {"the display too wide at the old scale: the area alone", {0, 0, 0, 640, 240}, {0, 256, 99, 355}, 4, 2048,
       {{0, 256, 100, 100}}},
      {"side by side too wide: the area dropped", {0, 0, 0, 320, 240}, {400, 0, 639, 239}, 4, 2048,
       {{0, 0, 320, 240}}},
  };
  for (const Case &c : kCases) {
    GlDynRect out[2] = {};
    const int n = gl_dyn_keep_rects(c.display, c.area, c.old_scale, c.limit, out);
    // Fatal on a mismatch, because the loop below reads c.kept up to n.
    ASSERT_EQ(n, int(c.kept.size())) << c.what;
    for (int i = 0; i < n; ++i) {
      // Compared as vectors so that a failure prints all four numbers of both rectangles.
      EXPECT_EQ((std::vector<int>{out[i].x, out[i].y, out[i].w, out[i].h}),
                (std::vector<int>{c.kept[size_t(i)].x, c.kept[size_t(i)].y, c.kept[size_t(i)].w, c.kept[size_t(i)].h}))
          << c.what << " rectangle " << i;
    }
  }
}

}  // namespace
