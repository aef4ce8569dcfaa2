// Stereo pairs and local views on the real machine (the built-in BIOS after
// 40 frames), with the renderer's side and its pair store faked: status
// codes, argument refusals, both eyes from the same machine, failures,
// shedding, budgets, freshness, the paired capture, and local views that
// always answer unavailable without netplay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu_precision.h"
#include "render/framegen/render_pass/local_view.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/framegen/render_pass/frame_trace.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "tests/state/machine_fixture.h"

namespace stereo_pair_test {

// Shared by the renderer, clock and pair store stubs and by draw, since most of those callbacks
// take no user pointer: a test sets the answers before a call and reads the counts after it. SetUp
// puts a fresh value here, so counts start from zero in each test.
struct FakeSide {
  int unavailable = 0;
  int begins = 0, captures = 0;
  int publishes = 0, stage_resets = 0, resets = 0, readbacks = 0;
  uint64_t published_id = 0, published_cycle = 0;
  int readback_w = 0, readback_h = 0;
  // The tick counter moves by itself at each reading, while clock_ms stands still until a test
  // moves it.
  uint64_t ticks = 0, clock_ms = 1000;
  RenderPassDrawCounts drawn{};  // since start-up, as the renderer counts them
};
FakeSide fake;

// What each eye's drawing adds to the renderer's counts: {prims, textured, bytes}.
const uint64_t kEyeDraws[2][3] = {{10, 4, 4096}, {7, 2, 1024}};
void draw_counts(RenderPassDrawCounts *out) { *out = fake.drawn; }

int unavailable() { return fake.unavailable; }
// The comma expression counts the call and then answers 1, so a begin never fails here.
int stereo_begin(int, int, int, int, int) { return ++fake.begins, 1; }
// Counts only the ends that ask for a capture; a good pair gives two, one for each eye.
int stereo_end(int, int capture) {
  fake.captures += capture ? 1 : 0;
  return 1;
}
// Measured time depends on the number of readings and not on the host's speed: with 1000000 ticks
// a second, two readings in a row are 1 ms apart.
uint64_t ticks() { return fake.ticks += 1000; }  // 1 ms a reading
uint64_t frequency() { return 1000000; }
uint64_t clock_ms() { return fake.clock_ms; }

void stage_reset() { ++fake.stage_resets; }
// Keeps the id and cycle as the store received them, so a test can check them apart from the
// producer's own statistics.
int publish(uint64_t id, uint64_t cycle, const GTERenderView *) {
  ++fake.publishes;
  fake.published_id = id;
  fake.published_cycle = cycle;
  return 1;
}
int readback(int w, int h, void *) {
  ++fake.readbacks;
  fake.readback_w = w;
  fake.readback_h = h;
  return 1;
}
int presentation(int) { return 1; }
void store_reset() { ++fake.resets; }

// What the drawing callbacks saw, passed to them as the user pointer. The -1 values mark what has
// not been filled in by a run.
struct Eyes {
  int calls = 0;
  // -1 matches neither eye, so by default both succeed.
  int fail_eye = -1;
  int eyes[4] = {-1, -1, -1, -1};
  uint64_t cycles[4] = {};
  int nested = -1, status_inside = -1, scope_inside = -1;
};

int draw(CPUState *, void *user, int eye) {
  Eyes *e = static_cast<Eyes *>(user);
  // Only the first four calls are noted, so one record can serve many pairs, as in ShedSequence,
  // without running past the arrays.
  if (e->calls < 4) {
    e->eyes[e->calls] = eye;
    e->cycles[e->calls] = psx_cycle_count;
  }
  ++e->calls;
  // The stored value differs by eye, 0xE0E0 for the left and 0xE0E1 for the right, and must be
  // gone again once the eye is rolled back.
  psx_write_word(0x80001000u, 0xE0E0u + uint32_t(eye));
  fake.drawn.prims += kEyeDraws[eye & 1][0];
  fake.drawn.tex_prims += kEyeDraws[eye & 1][1];
  fake.drawn.tex_bytes += kEyeDraws[eye & 1][2];
  e->status_inside = psx_mod_render_stereo_status();
  e->scope_inside = psx_mod_local_view_scope();
  // An eye told to fail does so only after its store and its counts, so there is something to roll
  // back.
  return eye != e->fail_eye;
}

// Asks for a pair from inside an eye, keeps the answer, then draws as usual. The inner request has
// valid arguments, so its refusal can only come from the nesting.
int nests(CPUState *cpu, void *user, int eye) {
  Eyes *e = static_cast<Eyes *>(user);
  const RenderPassRequest req = {16, 1, 0, 0, 64, 64};
  e->nested = psx_mod_render_stereo(cpu, &req, draw, user);
  return draw(cpu, user, eye);
}

struct StereoPairs : ::testing::Test {
  static void SetUpTestSuite() { qv_state_test::ensure_machine_ran(); }
  void SetUp() override {
    fake = FakeSide{};
    // Only the slots these tests need are filled; the plain pass begin and end stay null.
    RenderPassRenderer r{};
    r.pass_unavailable = r.stereo_unavailable = r.local_view_unavailable = unavailable;
    r.stereo_begin = stereo_begin;
    r.stereo_end = stereo_end;
    r.perf_ticks = ticks;
    r.perf_frequency = frequency;
    r.draw_counts = draw_counts;
    render_pass_register_renderer(&r);
    RenderPassHost h{};
    h.mono_ms = clock_ms;
    render_pass_register_host(&h);
    const RenderStereoStore store = {stage_reset, publish, readback, presentation, store_reset};
    render_stereo_register_store(&store);
    // ShedSequence and Budgets set a budget and leave it set. Without this call it would carry
    // over into a test that expects the derived one.
    psx_mod_stereo_reset_budget();
    render_pass_reset_session();
  }
  void TearDown() override {
    render_pass_register_renderer(nullptr);
    render_pass_register_host(nullptr);
    render_stereo_register_store(nullptr);
  }
  static RenderStereoStats stats() {
    RenderStereoStats st;
    render_stereo_get_stats(&st);
    return st;
  }
  // Requests one pair at 0, 0 with a height of 240; width, period and drawing function can vary.
  // Returns what the producer answers: 1 for a pair made, 0 for one refused, failed or shed.
  static int pair(Eyes *eyes, uint16_t w = 320, uint32_t period = 1, RenderStereoDrawFn fn = draw) {
    const RenderPassRequest req = {16, period, 0, 0, w, 240};
    return psx_mod_render_stereo(&qv_state_test::cpu(), &req, fn, eyes);
  }
};

TEST_F(StereoPairs, StatusCodes) {
  struct Case {
    int renderer;
    int status;
  };
  const Case kCases[] = {{0, RENDER_PASS_AVAILABLE}, {1, RENDER_PASS_CANNOT}, {2, RENDER_PASS_REFUSED}};
  for (const Case &c : kCases) {
    fake.unavailable = c.renderer;
    EXPECT_EQ(psx_mod_render_stereo_status(), c.status) << c.renderer;
  }
  fake.unavailable = 0;
  // draw overwrites status_inside at each eye, so the value checked is the one the right eye was
  // given.
  Eyes e;
  ASSERT_EQ(pair(&e), 1);
  EXPECT_EQ(e.status_inside, RENDER_PASS_BUSY) << "while a pair is in progress";
  EXPECT_EQ(psx_mod_render_stereo_status(), RENDER_PASS_AVAILABLE);
  EXPECT_EQ(psx_mod_render_local_view_status(), RENDER_PASS_SHADOWED) << "local views need netplay";
}

TEST_F(StereoPairs, BothEyesStartFromTheSameMachine) {
  // Both are read before the pair, because the eyes store to this very word and the cycle is
  // compared with each eye's start.
  const uint64_t cycle = psx_cycle_count;
  const uint32_t word = psx_read_word(0x80001000u);
  Eyes e;
  EXPECT_EQ(pair(&e), 1);
  EXPECT_EQ(e.calls, 2);
  EXPECT_EQ(e.eyes[0], 0);
  EXPECT_EQ(e.eyes[1], 1);
  EXPECT_EQ(e.cycles[0], e.cycles[1]);
  EXPECT_EQ(psx_read_word(0x80001000u), word) << "each eye rolled back";
  EXPECT_EQ(e.scope_inside, 0) << "a stereo eye is not a local view";
  const RenderStereoStats st = stats();
  EXPECT_EQ(st.eye_start_cycle[0], cycle);
  EXPECT_EQ(st.eye_start_cycle[1], cycle);
  // The left eye has already stored to RAM when the right one begins, so equal starts need a
  // rollback between the eyes and not just after the pair.
  EXPECT_EQ(st.eye_start_hash[0], st.eye_start_hash[1]);
  EXPECT_EQ(st.published, 1u);
  EXPECT_EQ(st.last_pair_id, 1u);
  EXPECT_EQ(st.last_pair_cycle, cycle);
  // This is the value handed to the store, not the producer's statistic checked above.
  EXPECT_EQ(fake.published_cycle, cycle);
  EXPECT_EQ(fake.captures, 2);
  EXPECT_EQ(st.failure, nullptr);
  EXPECT_EQ(st.checkpoints_full, 1u);
  EXPECT_EQ(st.checkpoints_reused, 1u) << "the right eye reuses the left eye's baseline";
}

// PSX_STEREO_BASELINE is read again at every session start.
TEST_F(StereoPairs, TheBaselineSettingIsReadEachSession) {
  struct Case {
    const char *value;
    uint64_t full, reused;
  };
  // With reuse off each eye takes a full checkpoint, 2 and 0; with it on the second eye reuses the
  // first one's, 1 and 1. "00" must act like "0", so the text is not merely compared with "0".
  const Case kCases[] = {{"0", 2, 0}, {"1", 1, 1}, {"00", 2, 0}};
  for (const Case &c : kCases) {
    setenv("PSX_STEREO_BASELINE", c.value, 1);
    // The reset has to follow setenv for the new value to be read. It also clears the counts, so
    // each case expects its own totals and not a running sum.
    render_pass_reset_session();
    Eyes e;
    ASSERT_EQ(pair(&e), 1) << c.value;
    EXPECT_EQ(stats().checkpoints_full, c.full) << c.value;
    EXPECT_EQ(stats().checkpoints_reused, c.reused) << c.value;
  }
  // Unset before the reset, so that the session left behind has read the default again.
  unsetenv("PSX_STEREO_BASELINE");
  render_pass_reset_session();
}

TEST_F(StereoPairs, RefusedArguments) {
  struct Case {
    const char *what;
    RenderPassRequest req;
  };
  // Each request breaks one rule. In the two sums each size fits alone: a width of 1024 is the
  // whole VRAM, but starting at x = 1 it ends at 1025, and 512 lines from y = 1 end at 513.
  const Case kCases[] = {{"period 0", {16, 0, 0, 0, 64, 64}},    {"period 9", {16, 9, 0, 0, 64, 64}},
                         {"width 0", {16, 1, 0, 0, 0, 64}},      {"x + w = 1025", {16, 1, 1, 0, 1024, 64}},
                         {"size 15", {15, 1, 0, 0, 64, 64}},     {"y + h = 513", {16, 1, 0, 1, 64, 512}}};
  uint64_t n = 0;
  for (const Case &c : kCases) {
    Eyes e;
    EXPECT_EQ(psx_mod_render_stereo(&qv_state_test::cpu(), &c.req, draw, &e), 0) << c.what;
    ++n;
    const RenderStereoStats st = stats();
    EXPECT_EQ(st.refused, n) << c.what;
    // A refused call still counts as an attempt, so both counts climb together.
    EXPECT_EQ(st.attempts, n) << c.what;
    EXPECT_STREQ(st.failure, "arguments") << c.what;
    EXPECT_EQ(e.calls, 0) << c.what;
  }
  // The arguments are valid this time, so the refusal comes from the renderer's answer and the
  // reason changes to "status".
  fake.unavailable = 2;
  Eyes e;
  EXPECT_EQ(pair(&e), 0);
  EXPECT_STREQ(stats().failure, "status");
}

TEST_F(StereoPairs, AFailedRightEyeKeepsThePreviousPair) {
  Eyes good;
  ASSERT_EQ(pair(&good), 1);
  Eyes bad;
  // The left eye succeeds and the right one then returns 0, which must cost the whole pair.
  bad.fail_eye = 1;
  EXPECT_EQ(pair(&bad), 0);
  const RenderStereoStats st = stats();
  EXPECT_EQ(st.failed, 1u);
  EXPECT_STREQ(st.last_failure, "eye_refused_or_discarded");
  EXPECT_EQ(st.failed_eye, 1);
  // Attempts are numbered from 1: the good pair was the first, this one the second.
  EXPECT_EQ(st.failed_attempt, 2u);
  EXPECT_EQ(st.published_at_failure, 1u);
  EXPECT_EQ(fake.publishes, 1) << "nothing published for the failed pair";
}

TEST_F(StereoPairs, ANestedCallChangesNothing) {
  Eyes e;
  EXPECT_EQ(pair(&e, 320, 1, nests), 1);
  EXPECT_EQ(e.nested, 0);
  // Unlike a request with bad arguments, the nested calls, one from each eye, are not counted as
  // attempts.
  EXPECT_EQ(stats().attempts, 1u);
}

TEST_F(StereoPairs, ShedSequence) {
  // The fake counter gains 1 ms a reading, so any cost taken between two readings is at least
  // twice this budget.
  psx_mod_stereo_set_budget_ms(0.5);  // every pair costs more
  Eyes e;
  // The first pair is made whatever the budget, as no cost has been measured yet.
  ASSERT_EQ(pair(&e), 1);
  // Eight pairs shed, then a probe pair is made, then another run of sheds.
  const int kExpected[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    // At 1 ms a call the streak is ended by its count of eight, long before its time limit could
    // end it.
    ++fake.clock_ms;
    EXPECT_EQ(pair(&e), kExpected[i]) << i;
  }
  const RenderStereoStats st = stats();
  // Eight sheds before the probe and one after it. The probe was over the budget too, so shedding
  // goes on with a new streak of 1, and the two published pairs are the first one and the probe.
  EXPECT_EQ(st.shed, 9u);
  EXPECT_EQ(st.max_streak, 8u);
  EXPECT_EQ(st.streak, 1u);
  EXPECT_EQ(st.published, 2u);
  EXPECT_EQ(st.shedding, 1);
  EXPECT_EQ(st.skipped, 9u);
  EXPECT_EQ(st.budget_source, RENDER_STEREO_BUDGET_MOD);
}

TEST_F(StereoPairs, Budgets) {
  // The frame length is a global of the shared machine, so it is put back at the end. The checks
  // between are EXPECTs, which let a failing test still reach that line.
  const uint32_t vblank = g_psx_vblank_cycles;
  g_psx_vblank_cycles = 564480;
  Eyes e;
  pair(&e, 320, 2);
  RenderStereoStats st = stats();
  // Two frames of 564480 cycles at 33868.8 cycles a millisecond last 33.33 ms, and 0.8 of that is
  // a budget of about 26.67 ms.
  EXPECT_NEAR(st.budget_ms, 2 * 564480 / 33868.8 * 0.8, 1e-9);
  EXPECT_EQ(st.budget_source, RENDER_STEREO_BUDGET_DERIVED);
  EXPECT_EQ(st.budget_resets, 0u);
  // The period stays at 2, so the width is the only change that can cause the reset.
  pair(&e, 256, 2);
  EXPECT_EQ(stats().budget_resets, 1u) << "a new width resets the policy";
  EXPECT_EQ(psx_mod_stereo_set_budget_ms(12), 12);
  EXPECT_EQ(psx_mod_stereo_set_budget_ms(1000), 0);
  // The fake store accepts any mode, so the 0 for mode 2 is the setter's own refusal.
  EXPECT_EQ(psx_mod_set_stereo_presentation(2), 0);
  EXPECT_EQ(psx_mod_set_stereo_presentation(1), 1);
  g_psx_vblank_cycles = vblank;
}

TEST(StereoFreshness, Window) {
  struct Case {
    uint64_t pair, now;
    int fresh;
  };
  const uint64_t f = 564480;
  // A pair is still fresh at 24 frames of age and no longer at 25. A current cycle before the
  // pair's, 999 against 1000, is not fresh, while an age of 0 is.
  const Case kCases[] = {{1000, 1000 + 24 * f, 1}, {1000, 1000 + 25 * f, 0}, {1000, 999, 0}, {5, 5, 1}};
  for (const Case &c : kCases) EXPECT_EQ(render_pass_stereo_pair_fresh(c.pair, c.now, f), c.fresh) << c.now;
}

// Answers with the int behind its user pointer. A capture takes one pointer for each eye, so a
// test can make a single eye refuse.
int hud(CPUState *, void *user, int) { return *static_cast<int *>(user); }

TEST_F(StereoPairs, PairedCapture) {
  int ok = 1;
  // Two eyes of 64 x 32 pixels at 4 bytes each, 16384 bytes in all.
  std::vector<uint8_t> pixels(64 * 32 * 8);
  // Period 0, which a stereo pair refuses, is accepted for a capture.
  const RenderPassRequest req = {16, 0, 0, 0, 64, 32};
  CPUState &cpu = qv_state_test::cpu();
  // A buffer one byte short is refused before either eye begins.
  EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu, &req, hud, &ok, &ok, pixels.data(), uint32_t(pixels.size() - 1)), 0);
  EXPECT_EQ(fake.begins, 0);
  EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu, &req, hud, &ok, &ok, pixels.data(), uint32_t(pixels.size())), 1);
  EXPECT_EQ(fake.readbacks, 1);
  EXPECT_EQ(fake.readback_w, 64);
  EXPECT_EQ(fake.readback_h, 32);
  EXPECT_EQ(stats().attempts, 0u) << "a capture is not a pair";
  int refuse = 0;
  EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu, &req, hud, &refuse, &ok, pixels.data(), uint32_t(pixels.size())),
            0);
  // Still the one readback of the good capture: a refused eye means that no pixels are read.
  EXPECT_EQ(fake.readbacks, 1);
}

// Each eye notes whether it draws under the projective scope (-1: not run).
int note_projective(CPUState *, void *user, int eye) {
  // The capture call gets the same array for both eyes, so the eye number has to pick the slot.
  static_cast<int *>(user)[eye & 1] = gpu_render_projective_enabled();
  return 1;
}

// With projective rendering asked for, a pair's eyes draw under the
// projective scope; a captured pair keeps the guest's own projection.
TEST_F(StereoPairs, OnlyAPairThatIsNoCaptureDrawsProjectively) {
  struct Case {
    const char *what;
    bool capture;
    int inside;
  };
  const Case kCases[] = {{"a stereo pair", false, 1}, {"a captured pair", true, 0}};
  psx_mod_set_render_projective(1);
  CPUState &cpu = qv_state_test::cpu();
  for (const Case &c : kCases) {
    // Made anew for each case, so an eye that did not run shows as -1 and not as the last case's
    // answer.
    int inside[2] = {-1, -1};
    const RenderPassRequest req = {16, 1, 0, 0, 64, 32};
    std::vector<uint8_t> pixels(64 * 32 * 8);
    const int ok = c.capture ? psx_mod_render_capture_rgba_pair(&cpu, &req, note_projective, inside, inside,
                                                                pixels.data(), uint32_t(pixels.size()))
                             : psx_mod_render_stereo(&cpu, &req, note_projective, inside);
    EXPECT_EQ(ok, 1) << c.what;
    EXPECT_EQ(inside[0], c.inside) << c.what << ": left eye";
    EXPECT_EQ(inside[1], c.inside) << c.what << ": right eye";
  }
  psx_mod_set_render_projective(0);
}

// Returns success, so a 0 from the local view call cannot have come from the drawing.
int never_runs(CPUState *, void *, uint32_t) { return 1; }

TEST_F(StereoPairs, LocalViewsAreUnavailableWithoutNetplay) {
  struct Case {
    const char *what;
    RenderPassRequest req;
    uint64_t argument_refused, status_refused;
  };
  // Local views are unavailable in all three cases, yet the bad requests are counted under
  // arguments alone: the arguments are judged before the status. The recorded status is the
  // shadowed one either way.
  const Case kCases[] = {{"a valid request", {16, 7, 0, 0, 64, 64}, 0, 1},
                         {"size 8", {8, 0, 0, 0, 64, 64}, 1, 0},
                         {"y + h = 513", {16, 0, 0, 1, 64, 512}, 1, 0}};
  for (const Case &c : kCases) {
    render_pass_reset_session();
    EXPECT_EQ(psx_mod_render_local_view(&qv_state_test::cpu(), &c.req, never_runs, nullptr), 0) << c.what;
    RenderPassStats st;
    render_pass_get_stats(&st);
    EXPECT_EQ(st.local_attempts, 1u) << c.what;
    EXPECT_EQ(st.argument_refused, c.argument_refused) << c.what;
    EXPECT_EQ(st.status_refused, c.status_refused) << c.what;
    EXPECT_EQ(st.last_failure.status, uint32_t(RENDER_PASS_SHADOWED)) << c.what;
    EXPECT_STREQ(st.last_failure.reason, c.argument_refused ? "arguments" : "status") << c.what;
  }
  EXPECT_EQ(psx_mod_local_view_scope(), 0);
}

// A traced pair's record holds what each eye drew: the difference of the
// renderer's counts across that eye alone, not the running totals.
TEST_F(StereoPairs, EachEyesDrawCountsReachTheTrace) {
  // Totals above zero before the pair tell a difference from a running total: the left eye must
  // show 10 primitives, not 1010.
  fake.drawn = {1000, 500, 1 << 20};  // drawn before the pair
  ASSERT_EQ(psx_frame_trace_set_enabled(1), 1);
  Eyes e;
  ASSERT_EQ(pair(&e), 1);
  FrameTraceRecord rec{};
  ASSERT_EQ(psx_frame_trace_read(&rec, 1), 1u);
  EXPECT_EQ(rec.prims_l, 10u);
  EXPECT_EQ(rec.tex_prims_l, 4u);
  EXPECT_EQ(rec.prims_r, 7u);
  EXPECT_EQ(rec.tex_prims_r, 2u);
  EXPECT_EQ(rec.prims, 7u) << "the most recent eye";
  EXPECT_EQ(rec.tex_prims, 2u);
  // The byte count is the sum over both eyes, 5120, while prims and tex_prims above hold the right
  // eye's alone.
  EXPECT_EQ(rec.tex_bytes, 4096u + 1024u);
  EXPECT_EQ(rec.pair_id, stats().last_pair_id);
  render_pass_reset_session();
}

TEST_F(StereoPairs, SessionResetClearsTheProducer) {
  Eyes e;
  pair(&e);
  render_pass_reset_session();
  const RenderStereoStats st = stats();
  EXPECT_EQ(st.attempts, 0u);
  EXPECT_EQ(st.eye, -1);
  // SetUp's session reset accounts for one and the reset above for another.
  EXPECT_GE(fake.resets, 2) << "the store is reset with the session";
}

}  // namespace
