// Frame generation's control surface without a render thread: the forcing
// variable, the method, holds, rates, counters and the statistics fragment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/rt_backend/gl_rt.h"

namespace {

// Frame generation's settings live in the global glfg, so a value set by one test would carry into
// the next. TearDown unsets the variable before it calls the switch, because switching reads it.
// The rates are not restored, so a test that checks them sets them first.
class FgSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("PSX_FRAME_GEN_FORCE");
    gl_renderer_set_frame_generation(0);
    gl_renderer_set_frame_generation_method(0);
    glfg.hold_until_ns = 0;
    glfg.hold_reason = nullptr;
  }
};

TEST_F(FgSettings, TheForcingVariableIsReadAtEverySwitch) {
  struct Case {
    const char *value;  // null: unset
    int forced;
  };
  // The rows fit a test of the first character alone: "10" and "1x" force, while "true", "2" and
  // an empty value do not.
  const Case kCases[] = {{"1", 1}, {"1x", 1}, {"10", 1}, {"true", 0}, {"2", 0}, {"", 0}, {nullptr, 0}};
  for (const Case &c : kCases) {
    if (c.value)
      setenv("PSX_FRAME_GEN_FORCE", c.value, 1);
    else
      unsetenv("PSX_FRAME_GEN_FORCE");
    // From the second row on, generation is already on, so the variable has to be read even when
    // the switch changes nothing.
    gl_renderer_set_frame_generation(1);
    EXPECT_EQ(glfg.force, c.forced) << (c.value ? c.value : "unset");
    EXPECT_EQ(gl_renderer_frame_generation(), 1);
  }
}

TEST_F(FgSettings, OnlyMethodOneReprojectsAndOnlyAChangeResetsTheLists) {
  gl_renderer_set_frame_generation(1);
  struct Case {
    int method, reproject, lists_kept;
  };
  // The rows run in order, each starting from the method the last one left. Method 2 is stored as
  // 0, so 1 to 2 is a change and clears the lists, but the following 0 finds 0 already there and
  // keeps them.
  const Case kCases[] = {{1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {0, 0, 1}};
  for (const Case &c : kCases) {
    glfg.l[0].valid = 1;
    gl_renderer_set_frame_generation_method(c.method);
    EXPECT_EQ(gl_renderer_frame_generation_method(), c.reproject) << c.method;
    EXPECT_EQ(glfg.l[0].valid, c.lists_kept) << c.method;
  }
}

TEST_F(FgSettings, Holds) {
  struct Case {
    const char *what;
    int on, reproject, kind;
    double seconds, held;  // held: the hold's length, 0 none
    const char *reason;
  };
  // Under reprojection a step-down asked to hold 0.25 s holds 0.05 s, and going over budget holds
  // nothing. A negative length becomes 0.1 s.
  const Case kCases[] = {
      {"stepped down", 1, 0, 0, 0.25, 0.25, "dynres stepped down"},
      {"stepped down under reprojection", 1, 1, 0, 0.25, 0.05, "dynres stepped down"},
      {"over budget", 1, 0, 1, 0.1, 0.1, "dynres over budget"},
      {"over budget under reprojection", 1, 1, 1, 0.1, 0, nullptr},
      {"no time given", 1, 0, 0, -1, 0.1, "dynres stepped down"},
      {"generation off", 0, 0, 0, 0.25, 0, nullptr},
  };
  for (const Case &c : kCases) {
    gl_renderer_set_frame_generation(c.on);
    gl_renderer_set_frame_generation_method(c.reproject);
    // Without this reset, the 0.25 s hold of the first row would outlast the 0.05 s of the second
    // and hide it.
    glfg.hold_until_ns = 0;
    glfg.hold_reason = nullptr;
    // The hold starts at some moment between the two clock readings, so its end must lie between
    // each reading plus the length. This needs no timing tolerance, however slowly the test runs.
    const uint64_t before = rt_now_ns();
    gl_renderer_frame_gen_hold(c.kind, c.seconds);
    const uint64_t after = rt_now_ns(), until = glfg.hold_until_ns.load();
    if (c.held > 0) {
      EXPECT_GE(until, before + uint64_t(c.held * 1e9)) << c.what;
      EXPECT_LE(until, after + uint64_t(c.held * 1e9)) << c.what;
    } else {
      EXPECT_EQ(until, 0u) << c.what;
    }
    // EXPECT_STREQ takes null pointers and finds two nulls equal, which the rows without a hold
    // rely on.
    EXPECT_STREQ(glfg.hold_reason.load(), c.reason) << c.what;
  }
  // A shorter hold never shortens a running one; its reason still replaces the pending one.
  gl_renderer_set_frame_generation(1);
  gl_renderer_set_frame_generation_method(0);
  gl_renderer_frame_gen_hold(0, 5.0);
  const uint64_t until = glfg.hold_until_ns.load();
  gl_renderer_frame_gen_hold(1, 0.1);
  EXPECT_EQ(glfg.hold_until_ns.load(), until);
  EXPECT_STREQ(glfg.hold_reason.load(), "dynres over budget");
}

TEST_F(FgSettings, RatesCountsAndTheFragment) {
  // This call plants the 59.94 that the next one, with a guest rate of 0, must leave alone. A
  // refresh rate of 0 is stored as given.
  gl_renderer_frame_gen_configure(60.0, 59.94);
  gl_renderer_frame_gen_configure(144.0, 0.0);
  EXPECT_EQ(glfg.refresh_hz.load(), 144.0);
  EXPECT_EQ(glfg.guest_hz.load(), 59.94) << "a guest rate of 1 Hz or less keeps the previous one";
  gl_renderer_frame_gen_configure(0.0, 50.0);
  EXPECT_EQ(glfg.refresh_hz.load(), 0.0);
  EXPECT_EQ(glfg.guest_hz.load(), 50.0);
  gl_renderer_frame_gen_configure(60.0, 59.94);
  EXPECT_EQ(gl_renderer_frame_gen_real_share(), 1.0) << "no render thread records";
  uint64_t generated = 7, real = 7, measured = 7, cost = 7;
  gl_renderer_frame_gen_counts(&generated, nullptr);
  gl_renderer_frame_gen_counts(nullptr, &real);
  gl_renderer_frame_gen_costs(&generated, &measured, &cost);
  EXPECT_EQ(generated, glfg.generated.load());
  EXPECT_EQ(real, glfg.real_presents.load());
  EXPECT_EQ(measured, glfg.gen_measured.load());
  gl_renderer_set_frame_generation(1);
  char buf[4096];
  const int n = gl_renderer_frame_gen_json(buf, sizeof buf);
  ASSERT_GT(n, 0);
  ASSERT_LT(n, int(sizeof buf));
  const std::string s(buf);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(s.rfind("\"enabled\":1,\"active\":0,\"forced\":0,\"generated\":", 0), 0u) << s;
  EXPECT_NE(s.find(",\"np\":[0,0,0,0],"), std::string::npos) << s;
  EXPECT_EQ(s.find(' '), std::string::npos) << "no spaces";
  EXPECT_NE(s.rfind(",\"end_phase\":"), std::string::npos) << "the last field";
  // Sixteen bytes hold 15 characters and the terminator, hence the 15-character prefix compared
  // below.
  char small[16];
  EXPECT_EQ(gl_renderer_frame_gen_json(small, sizeof small), n) << "the would-be length";
  EXPECT_EQ(std::string(small), s.substr(0, 15));
}

}  // namespace
