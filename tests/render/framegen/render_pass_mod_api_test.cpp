// The render-pass operations of the mod API on the real machine, with the
// renderer's and the frontend's sides stood in: plans, frames of passes,
// the render camera inside a pass, the flip and netplay switches and the
// rate activation.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gte/gte.h"
#include "render/framegen/render_pass/render_pass.h"
#include "tests/state/machine_fixture.h"

namespace render_pass_mod_api_test {

struct Sides {
  uint32_t plan_phases = 0;  // phases a plan returns (at 10000 apart)
  uint32_t plan_candidates = 0;
  int begins = 0;
  int flip = -1;
  std::vector<unsigned> blends, sources, rates;
  std::string option = "120";
  int source_result = 1;
};
Sides sides;

// 0 means no objection; a nonzero status, as the refusing renderer below returns, stops passes.
int available() { return 0; }
int begin_ok(int, int, int, int, int, uint32_t, int) {
  ++sides.begins;
  return 1;
}
// The candidate count is reported whole even when fewer phases, or none, are returned.
uint32_t plan(uint32_t, uint32_t, uint32_t *phases, uint32_t capacity, uint32_t *candidates) {
  *candidates = sides.plan_candidates;
  uint32_t n = sides.plan_phases < capacity ? sides.plan_phases : capacity;
  for (uint32_t i = 0; i < n; ++i) phases[i] = 10000 * (i + 1);
  return n;
}
int set_flip(int flag) { return sides.flip = flag; }
int blend(unsigned b) {
  sides.blends.push_back(b);
  return 1;
}
int source(unsigned s) {
  sides.sources.push_back(s);
  return sides.source_result;
}
int rate(unsigned r) {
  sides.rates.push_back(r);
  return 1;
}
int option(const char *, const char *, const char *, char *buffer, uint32_t size) {
  // strncpy leaves no terminator when the value fills the buffer, so the last byte is set by hand;
  // size must be at least 1.
  std::strncpy(buffer, sides.option.c_str(), size - 1);
  buffer[size - 1] = '\0';
  return sides.option.empty() ? 0 : 1;
}

struct ModApi : ::testing::Test {
  static void SetUpTestSuite() { qv_state_test::ensure_machine_ran(); }
  // Both sides are registered before the session reset, because the reset calls into them: it
  // clears the flip through set_flip.
  void SetUp() override {
    sides = Sides{};
    RenderPassRenderer r{};
    r.pass_unavailable = r.stereo_unavailable = available;
    r.pass_begin = begin_ok;
    r.plan = plan;
    r.set_flip_shown = set_flip;
    render_pass_register_renderer(&r);
    RenderPassHost h{};
    h.set_frame_interpolation_blend = blend;
    h.set_frame_interpolation_source = source;
    h.set_frame_interpolation = rate;
    h.option_value = option;
    render_pass_register_host(&h);
    render_pass_reset_session();
  }
  void TearDown() override {
    render_pass_register_renderer(nullptr);
    render_pass_register_host(nullptr);
  }
  static RenderPassStats stats() {
    RenderPassStats st;
    render_pass_get_stats(&st);
    return st;
  }
};

int draw(CPUState *, void *, uint32_t) { return 1; }

TEST_F(ModApi, PlansCheckTheirWindowAndCountWhatTheyGot) {
  uint32_t phases[16];
  sides.plan_phases = 3;
  sides.plan_candidates = 5;
  // The first five rows each break one rule: a period of 9 or 0, an offset of 9, no output, no
  // room. The last sits inside the limits and gets the three phases. Only that one counts as a
  // plan, which is why plans is 1 below and wanted equals the five candidates.
  const struct {
    uint32_t period, offset;
    uint32_t *out;
    uint32_t capacity;
    uint32_t result;
  } kCases[] = {{9, 0, phases, 16, 0}, {1, 9, phases, 16, 0}, {0, 0, phases, 16, 0},
                {1, 0, nullptr, 16, 0}, {1, 0, phases, 0, 0},  {2, 8, phases, 16, 3}};
  for (const auto &c : kCases)
    EXPECT_EQ(psx_mod_render_pass_plan(c.period, c.offset, c.out, c.capacity), c.result) << c.period << " " << c.offset;
  RenderPassStats st = stats();
  EXPECT_EQ(st.plans, 1u);
  EXPECT_EQ(st.planned, 3u);
  EXPECT_EQ(st.wanted, 5u);
  sides.plan_phases = 0;
  EXPECT_EQ(psx_mod_render_pass_plan(1, 0, phases, 16), 0u);
  EXPECT_EQ(stats().refused, 1u) << "candidates but no phase";
}

TEST_F(ModApi, AFrameOfPassesRunsOnePassPerPlannedPhase) {
  CPUState &cpu = qv_state_test::cpu();
  sides.plan_phases = 4;
  sides.plan_candidates = 4;
  // The first field is the size in bytes the caller declares: 20 is accepted, and 19 further down
  // gives no passes.
  RenderPassFrameRequest req = {20, 1, 0, 0, 0, 320, 240};
  EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &req, draw, nullptr), 4u);
  EXPECT_EQ(sides.begins, 4);
  EXPECT_EQ(sides.blends, std::vector<unsigned>{2}) << "pass images, sent once";
  // A new session starts with interpolation's blend mode put back by the
  // frontend: its first frame of passes sends the choice again.
  render_pass_reset_session();
  EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &req, draw, nullptr), 4u);
  EXPECT_EQ(sides.blends, (std::vector<unsigned>{2, 2})) << "sent again after a session reset";
  req.size = 19;
  EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &req, draw, nullptr), 0u);
  EXPECT_EQ(sides.blends.size(), 2u) << "no change, nothing sent";
  // The renderer refuses passes: interpolation cross-fades real frames.
  RenderPassRenderer refusing{};
  refusing.pass_unavailable = [] { return int(RENDER_PASS_REFUSED); };
  render_pass_register_renderer(&refusing);
  EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &req, draw, nullptr), 0u);
  // Blend 2 asks for pass images and 1 for cross-fading; the refusal changes the choice, so one
  // more value is sent. The list runs on through the test because a session reset does not touch
  // sides.
  EXPECT_EQ(sides.blends, (std::vector<unsigned>{2, 2, 1}));
}

const GTERenderPose kPose = [] {
  GTERenderPose p{};
  p.size = sizeof p;
  // 4096 is 1.0 in the GTE's fixed-point rotation, so this is the identity.
  for (int i = 0; i < 3; ++i) p.rot[i][i] = 4096;
  return p;
}();

GTERenderPose s_pose;
int s_pose_taken = -1;
// A view is accepted only while a pass is running, so it has to be set from the draw callback.
// Returning 1 keeps the pass itself successful even when the view is refused.
int set_view(CPUState *, void *, uint32_t) {
  s_pose_taken = psx_mod_render_view(&s_pose);
  return 1;
}

TEST_F(ModApi, TheRenderViewIsCheckedAndTakenOnlyInsideAPass) {
  // The same pose is accepted in the identity case below, so the refusal here comes from the place
  // of the call and not from its contents.
  EXPECT_EQ(psx_mod_render_view(&kPose), 0) << "outside a pass";
  EXPECT_EQ(psx_mod_render_view_offset(1, 2, 3), 0);
  struct Case {
    const char *what;
    void (*edit)(GTERenderPose &);
    int taken;
  };
  // Each refused edit takes a valid pose across one limit, such as rotation 4097 against 4096 or
  // divisor 0x10000 against 0xFFFF. The float matrix counts only with use_matrix set, so the
  // zero-filled one in kPose does no harm and 1.002 passes without the flag.
  const Case kCases[] = {
      {"identity", [](GTERenderPose &) {}, 1},
      {"rotation 4097", [](GTERenderPose &p) { p.rot[1][2] = 4097; }, 0},
      {"translation -65537", [](GTERenderPose &p) { p.view[0] = -65537; }, 0},
      {"size 175", [](GTERenderPose &p) { p.size = 175; }, 0},
      {"projective without focal lengths", [](GTERenderPose &p) { p.projective = 1; }, 0},
      {"divisor above 16 bits", [](GTERenderPose &p) { p.divisor = 0x10000; }, 0},
      {"float rotation 1.002", [](GTERenderPose &p) { p.use_matrix = 1, p.m[0][0] = 1.002; }, 0},
      {"float rotation unchecked without the flag", [](GTERenderPose &p) { p.m[0][0] = 1.002; }, 1},
      {"float translation not finite", [](GTERenderPose &p) { p.use_matrix = 1, p.t[2] = std::numeric_limits<double>::infinity(); }, 0},
  };
  CPUState &cpu = qv_state_test::cpu();
  const RenderPassRequest req = {16, 100, 0, 0, 320, 240};
  for (const Case &c : kCases) {
    s_pose = kPose;
    c.edit(s_pose);
    // Cleared for each case, or an answer left from the case before could stand in for a callback
    // that never ran.
    s_pose_taken = -1;
    ASSERT_EQ(render_transaction(&cpu, &req, set_view, nullptr, RENDER_PASS_MODE_PLAIN), 1) << c.what;
    EXPECT_EQ(s_pose_taken, c.taken) << c.what;
  }
}

int s_fast_forward = 0;
int fast_forward() { return s_fast_forward; }

TEST_F(ModApi, StatusOfEachKind) {
  RenderPassHost h{};
  h.fast_forward = fast_forward;
  render_pass_register_host(&h);
  struct Case {
    const char *what;
    int fast;
    int kind;
    int status;
  };
  const Case kCases[] = {
      {"a plain pass may run", 0, RENDER_PASS_KIND_PLAIN, RENDER_PASS_AVAILABLE},
      {"a stereo eye may run", 0, RENDER_PASS_KIND_STEREO, RENDER_PASS_AVAILABLE},
      {"local views only run in netplay", 0, RENDER_PASS_KIND_LOCAL_VIEW, RENDER_PASS_SHADOWED},
      {"fast-forward", 1, RENDER_PASS_KIND_PLAIN, RENDER_PASS_FAST},
  };
  for (const Case &c : kCases) {
    s_fast_forward = c.fast;
    EXPECT_EQ(transaction_status(c.kind), c.status) << c.what;
  }
  // The last case leaves this at 1, and SetUp resets only sides.
  s_fast_forward = 0;
  EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_AVAILABLE);
}

TEST_F(ModApi, FlipNetplayAndRateSwitches) {
  sides.flip = -1;
  EXPECT_EQ(psx_mod_set_render_pass_flip(2), 0);
  EXPECT_EQ(sides.flip, -1) << "nothing changed";
  EXPECT_EQ(psx_mod_set_render_pass_flip(1), 1);
  EXPECT_EQ(sides.flip, 1);
  // A nonzero flag is stored as 1, unlike the flip, which turns 2 down.
  EXPECT_EQ(psx_mod_set_render_pass_netplay(5), 1);
  EXPECT_EQ(render_pass_netplay_enabled(), 1);
  render_pass_reset_session();
  EXPECT_EQ(render_pass_netplay_enabled(), 0);
  EXPECT_EQ(sides.flip, 0) << "the session reset clears the flip setting";

  // The value must be digits from first to last. strtoul would read 120 from 120fps and 90 from
  // the padded and signed forms; here they give rate 0, which is still sent, with source 1 and
  // blend 2, and the activation still returns 1.
  const struct {
    const char *value;
    unsigned rate;
  } kRates[] = {{"120", 120}, {"120fps", 0}, {"", 0}, {"display", 0}, {"75", 75}, {" 90", 0}, {"+90", 0}};
  for (const auto &c : kRates) {
    sides.option = c.value;
    sides.rates.clear();
    EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "feature", "rate", 0), 1) << c.value;
    EXPECT_EQ(sides.rates, std::vector<unsigned>{c.rate}) << c.value;
    EXPECT_EQ(sides.sources.back(), 1u);
    EXPECT_EQ(sides.blends.back(), 2u);
  }
  sides.rates.clear();
  EXPECT_EQ(psx_mod_activate_render_pass_rate(nullptr, "feature", "rate", 0), 1);
  EXPECT_EQ(sides.rates, std::vector<unsigned>{0}) << "a missing id gives rate 0";
  // The source is set before the rate, so its 0 ends the activation and no rate reaches the host.
  sides.source_result = 0;
  sides.rates.clear();
  EXPECT_EQ(psx_mod_activate_render_pass_rate("pkg", "feature", "rate", 0), 0);
  EXPECT_TRUE(sides.rates.empty()) << "a refused source stops the activation";
}

}  // namespace
