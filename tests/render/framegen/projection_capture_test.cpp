// Projection capture and replay through the GTE's projection hook, driven
// with CPU records the test fills: capacity bounds, capture and replay
// only on their side of a render pass, overflow, matching with its
// plausibility checks, replay order and the phase.
#include <gtest/gtest.h>

#include "render/framegen/projection/projection_capture.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_render_pass.h"

namespace {

// Feeds the projection hook with register sets built by hand, in place of a running guest. A
// captured frame installs the hook, passes projections through it and ends by matching its records
// against the frame before. A replay then runs with the render-pass flag raised and overwrites the
// translation in the CPU record it is given, which is what the tests read back. The flag and the
// hook pointer are globals, so the order of begin, end and flag changes matters throughout.
constexpr uint32_t kRtps = 0x0180001u, kRtpt = 0x0280030u;

// A CPU record about to project vertex (x, y, z) from call site ra with the
// rotation about z by the given quarter turns' cosine and sine (4.12) and the
// translation (tx, 0, 1000).
CPUState cpu_at(uint32_t ra, int16_t x, int32_t tx, int16_t c = 4096, int16_t s = 0) {
  CPUState cpu{};
  // Register 31 holds the return address, which serves as the call site that identifies the
  // projection.
  cpu.gpr[31] = ra;
  cpu.cop2_data[0] = uint16_t(x) | uint32_t(7) << 16;
  cpu.cop2_data[1] = 100;
  // The negated sine is narrowed to 16 bits before it is widened; otherwise its sign bits would
  // not stay within its own half of the register.
  cpu.cop2_ctrl[0] = uint16_t(c) | uint32_t(uint16_t(int16_t(-s))) << 16;  // R11 R12
  cpu.cop2_ctrl[1] = 0 | uint32_t(uint16_t(s)) << 16;                     // R13 R21
  cpu.cop2_ctrl[2] = uint16_t(c);                                         // R22 R23
  cpu.cop2_ctrl[3] = 0;                                                   // R31 R32
  cpu.cop2_ctrl[4] = 4096;                                                // R33
  cpu.cop2_ctrl[5] = uint32_t(tx);
  cpu.cop2_ctrl[7] = 1000;
  return cpu;
}

struct ProjectionCapture : ::testing::Test {
  ProjectionHistory *h = nullptr;
  void SetUp() override {
    // The flag is lowered first because capture begin is ignored inside a pass.
    g_psx_render_pass_active = 0;
    // Room for four records, which the overflow test exceeds by one.
    h = psx_projection_create(4);
  }
  void TearDown() override {
    g_psx_render_pass_active = 0;
    psx_projection_destroy(h);
  }
  // One captured frame of the given projections.
  void frame(std::initializer_list<CPUState> projections, uint32_t frames = 1, int32_t max_step = 100) {
    psx_projection_capture_begin(h);
    // Capturing only observes: a result of 0 tells the caller to project as usual.
    for (CPUState cpu : projections) EXPECT_EQ(g_psx_projection_command(&cpu, kRtps, false), 0);
    psx_projection_capture_end(h, frames, max_step);
  }
  ProjectionStats stats() const {
    ProjectionStats st;
    psx_projection_stats(h, &st);
    return st;
  }
  // Replays one projection inside a pass; the translation the GTE would use.
  int replay(CPUState cpu, uint32_t phase, int32_t *tx) {
    // The flag stays raised after this returns, so a test that goes on outside the pass must lower
    // it.
    g_psx_render_pass_active = 1;
    psx_projection_replay_begin(h, phase);
    // Without an installed hook nothing is substituted, which counts as 0.
    const int r = g_psx_projection_command ? g_psx_projection_command(&cpu, kRtps, false) : 0;
    *tx = int32_t(cpu.cop2_ctrl[5]);
    return r;
  }
};

TEST_F(ProjectionCapture, CapacityBounds) {
  // Accepted capacities run from 1 to 262,144 records.
  EXPECT_EQ(psx_projection_create(0), nullptr);
  EXPECT_EQ(psx_projection_create(262145), nullptr);
  ProjectionHistory *big = psx_projection_create(262144);
  EXPECT_NE(big, nullptr);
  psx_projection_destroy(big);
}

TEST_F(ProjectionCapture, ReplayBlendsAMovingVertexAtThePhase) {
  frame({cpu_at(0x80012340, 5, 0)});
  frame({cpu_at(0x80012340, 5, 80)});
  const ProjectionStats st = stats();
  EXPECT_EQ(st.records, 1u);
  EXPECT_EQ(st.matched, 1u);
  EXPECT_EQ(st.moving, 1u);
  struct Case {
    uint32_t phase;
    int32_t tx;
  };
  // The phase is a fraction of 65536 on the way from the older to the newer translation: 32768
  // gives 0 + 80 / 2 = 40. Without the cap, 98304 would overshoot to 120.
  const Case kCases[] = {{32768, 40}, {16384, 20}, {98304, 80} /* treated as 65536 */};
  for (const Case &c : kCases) {
    int32_t tx = 0;
    EXPECT_EQ(replay(cpu_at(0x80012340, 5, 80), c.phase, &tx), 1) << c.phase;
    EXPECT_EQ(tx, c.tx) << c.phase;
  }
  // Three replays hit once each, yet the count is 1, because a replay begin starts it over.
  EXPECT_EQ(stats().replay_hits, 1u);
  int32_t tx = 0;
  EXPECT_EQ(replay(cpu_at(0x80012340, 6, 80), 32768, &tx), 0) << "another vertex was not captured";
  g_psx_render_pass_active = 0;
  // The hook is still installed at this point; its first call with the flag lowered removes it.
  CPUState outside = cpu_at(0x80012340, 5, 80);
  EXPECT_EQ(g_psx_projection_command(&outside, kRtps, false), 0) << "a projection outside the pass ends replay";
  EXPECT_EQ(g_psx_projection_command, nullptr);
}

TEST_F(ProjectionCapture, MatchingRules) {
  struct Case {
    const char *what;
    CPUState second;
    uint32_t frames;
    uint32_t matched, moving, rejected, unmatched;
  };
  // The step of 100 is inclusive and scales with the frame count: 10 to 110 passes, 10 to 111 does
  // not, and 10 to 210 passes over two frames. A moving record is also counted as matched, while a
  // rejected one is neither matched nor unmatched.
  const Case kCases[] = {
      {"unchanged", cpu_at(0x80010000, 1, 10), 1, 1, 0, 0, 0},
      {"moved within the step", cpu_at(0x80010000, 1, 110), 1, 1, 1, 0, 0},
      {"moved past the step", cpu_at(0x80010000, 1, 111), 1, 0, 0, 1, 0},
      {"two frames allow twice the step", cpu_at(0x80010000, 1, 210), 2, 1, 1, 0, 0},
      {"turned 90 degrees, past 1.2 radians", cpu_at(0x80010000, 1, 10, 0, 4096), 1, 0, 0, 1, 0},
      {"another call site", cpu_at(0x80010004, 1, 10), 1, 0, 0, 0, 1},
      {"frames outside 1..8", cpu_at(0x80010000, 1, 10), 9, 0, 0, 0, 1},
  };
  for (const Case &c : kCases) {
    // Drops the history, so the previous row's frame cannot pair with this row's first.
    psx_projection_invalidate(h);
    frame({cpu_at(0x80010000, 1, 10)});
    frame({c.second}, c.frames);
    const ProjectionStats st = stats();
    EXPECT_EQ(st.matched, c.matched) << c.what;
    EXPECT_EQ(st.moving, c.moving) << c.what;
    EXPECT_EQ(st.rejected, c.rejected) << c.what;
    EXPECT_EQ(st.unmatched, c.unmatched) << c.what;
  }
  // An unchanged transform is computed without substitution.
  psx_projection_invalidate(h);
  frame({cpu_at(0x80010000, 1, 10)});
  frame({cpu_at(0x80010000, 1, 10)});
  int32_t tx = 0;
  // Only moving records are substituted; for a still one the guest's own transform already gives
  // the result.
  EXPECT_EQ(replay(cpu_at(0x80010000, 1, 10), 32768, &tx), 0);
}

TEST_F(ProjectionCapture, TwiceFromOneSiteTakesBothRecordsInOrder) {
  frame({cpu_at(0x80010000, 1, 0), cpu_at(0x80010000, 1, 50)});
  // Both records share call site and vertex, so the translation decides the pairing: 20 lies
  // nearer to 0 than to 50, and 60 nearer to 50. Halfway, that gives 10 and 55.
  frame({cpu_at(0x80010000, 1, 20), cpu_at(0x80010000, 1, 60)});
  EXPECT_EQ(stats().matched, 2u);
  int32_t tx = 0;
  g_psx_render_pass_active = 1;
  psx_projection_replay_begin(h, 32768);
  // Passed in the order of capture, which is how replay hands out records with the same key.
  CPUState a = cpu_at(0x80010000, 1, 20), b = cpu_at(0x80010000, 1, 60);
  EXPECT_EQ(g_psx_projection_command(&a, kRtps, false), 1);
  EXPECT_EQ(g_psx_projection_command(&b, kRtps, false), 1);
  tx = int32_t(a.cop2_ctrl[5]);
  EXPECT_EQ(tx, 10) << "nearest previous record: 0";
  EXPECT_EQ(int32_t(b.cop2_ctrl[5]), 55) << "nearest previous record: 50";
  CPUState again = cpu_at(0x80010000, 1, 20);
  EXPECT_EQ(g_psx_projection_command(&again, kRtps, false), 0) << "each record is used once per replay";
}

TEST_F(ProjectionCapture, OverflowAndSides) {
  // Five projections into four records: the fifth is counted as overflow, and the four kept have
  // no earlier frame to match.
  frame({cpu_at(0x80010000, 1, 0), cpu_at(0x80010000, 2, 0), cpu_at(0x80010000, 3, 0), cpu_at(0x80010000, 4, 0),
         cpu_at(0x80010000, 5, 0)});
  EXPECT_EQ(stats().overflow, 1u);
  EXPECT_EQ(stats().unmatched, 4u);
  // This vertex was among the four stored, but an overflowed frame does not serve as history.
  frame({cpu_at(0x80010000, 1, 0)});
  EXPECT_EQ(stats().unmatched, 1u) << "the frame after an overflow is not matched either";
  EXPECT_EQ(stats().matched, 0u);

  g_psx_render_pass_active = 1;
  psx_projection_capture_begin(h);
  EXPECT_EQ(g_psx_projection_command, nullptr) << "capture begin inside a pass is ignored";
  g_psx_render_pass_active = 0;
  psx_projection_replay_begin(h, 100);
  EXPECT_EQ(g_psx_projection_command, nullptr) << "replay begin outside a pass is ignored";
  psx_projection_capture_begin(h);
  EXPECT_NE(g_psx_projection_command, nullptr);
  // A triple projection takes one record, although the command transforms three vertices.
  CPUState rtpt = cpu_at(0x80010000, 1, 0);
  EXPECT_EQ(g_psx_projection_command(&rtpt, kRtpt, false), 0);
  CPUState other = rtpt;
  EXPECT_EQ(g_psx_projection_command(&other, 0x0180006u, false), 0) << "NCLIP is not a projection";
  psx_projection_capture_end(h, 1, 100);
  EXPECT_EQ(stats().records, 1u);
  // Called without a handle, it still clears the records of this history.
  psx_projection_reset_session();
  EXPECT_EQ(stats().records, 0u);
  EXPECT_EQ(g_psx_projection_command, nullptr);
}

}  // namespace
