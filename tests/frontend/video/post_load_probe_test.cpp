// The post-load probe on a fake machine: its switch, the lines it writes over
// 300 vblanks, stalls and their tallies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "frontend/video/diag/post_load_probe.h"

namespace post_load_probe_test {

struct Fake {
  PostLoadSample now{};
  bool gp0_moves = true;  // each sample sees new GP0 words
  // -1 means the hook has not been called, which tells it apart from a call with 0.
  int cycle_diag = -1;
  std::vector<std::string> lines;
};
// The host's lambdas capture nothing, so they reach the fake through this global. SetUp replaces
// it before each test.
Fake f;

const PostLoadProbeHost kHost = {
    [](PostLoadSample *out) {
      // The counters run on from sample to sample, so the probe has to report differences: 10
      // words a vblank become gp0_tot=3000 after 300.
      if (f.gp0_moves) f.now.gp0_words += 10;
      f.now.cycles += 564480;
      f.now.perf_counter += 16;
      // Set, not added to: this is the swap count of one vblank, and the probe's swap_tot sums it.
      f.now.gl_swaps = 1;
      *out = f.now;
    },
    [](int on) { f.cycle_diag = on; },
    [](const char *line) { f.lines.push_back(line); },
};

class PostLoadProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    f.now.perf_frequency = 1000;  // the counter in milliseconds
    // 1 forces the probe on whatever the environment says, while -1, used by the switch test,
    // leaves the choice to PSX_POST_LOAD_PROBE.
    post_load_probe_reset_for_test(1);
  }
  void TearDown() override {
    unsetenv("PSX_POST_LOAD_PROBE");
    // Comes after the variable is removed, so that a value remembered from this test does not
    // reach the next one.
    psx_switch_cache_reset();
  }
  // The numbers of the status lines written, in order.
  static std::vector<int> status_numbers() {
    // The prefix is 17 characters long, so the number starts at offset 17 and atoi stops at the
    // colon after it. STALL_END lines also hold a "#" but do not start with this prefix.
    std::vector<int> out;
    for (const std::string &l : f.lines)
      if (l.rfind("post_load_probe #", 0) == 0) out.push_back(std::atoi(l.c_str() + 17));
    return out;
  }
  static std::vector<std::string> lines_starting(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : f.lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(PostLoadProbe, OnlyAValueStartingWithOneSwitchesItOn) {
  struct Case {
    const char *value;
    bool on;
  };
  const Case kCases[] = {{"1", true}, {"true", false}, {"yes", false}, {"2", false}, {"", false}};
  for (const Case &c : kCases) {
    setenv("PSX_POST_LOAD_PROBE", c.value, 1);
    psx_switch_cache_reset();
    f = Fake{};
    post_load_probe_reset_for_test(-1);
    post_load_probe_arm_with(kHost);
    post_load_probe_vblank_with(kHost, 0, 1);
    EXPECT_EQ(!f.lines.empty(), c.on) << c.value;
    // The fake was just rebuilt with -1, so 0 in the switched-off cases means the probe really
    // called the hook to turn the diagnostics off.
    EXPECT_EQ(f.cycle_diag, c.on ? 1 : 0) << c.value;
    if (c.on) {
      EXPECT_EQ(f.lines[0],
                "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
    }
  }
}

TEST_F(PostLoadProbe, ThreeHundredVblanksWithoutAStall) {
  post_load_probe_arm_with(kHost);
  // Ten vblanks more than the probe lasts: the DONE line must still be the last one afterwards.
  for (int i = 0; i < 310; ++i) post_load_probe_vblank_with(kHost, 0, 1);
  std::vector<int> want;
  for (int i = 1; i <= 32; ++i) want.push_back(i);
  // After the first 32 vblanks only multiples of 15 get a line, the first of them 45.
  for (int i = 45; i <= 300; i += 15) want.push_back(i);
  EXPECT_EQ(status_numbers(), want);
  ASSERT_EQ(f.lines.back(), "post_load_probe DONE: n=300 swap_tot=300 skip_tot=0 dirty_tot=0 gp0_tot=3000\n");
  EXPECT_EQ(f.cycle_diag, 0) << "the scheduler's diagnostics end with the probe";
  EXPECT_TRUE(lines_starting("post_load_probe STALL_END").empty());
}

TEST_F(PostLoadProbe, StatusLinesCarryTheVblanksDeltas) {
  f.now.live_pc = 0x80012345;
  // Bit 0 is set, which prints as iec=1, and so is bit 10 (0x400), which prints as im2=1.
  f.now.sr = 0x40000401;
  f.now.fb_w = 320;
  f.now.fb_h = 240;
  post_load_probe_arm_with(kHost);
  post_load_probe_vblank_with(kHost, 1, 0);
  const std::string &l = f.lines.back();
  for (const char *part : {"post_load_probe #1: live=0x80012345 ", " turbo=1 reached=0 swap=1 ", " fb=320x240@(0,0) ",
                           " gp0=10 ", " sr=0x40000401 iec=1 im2=1 ", " cyc=564480 host_ms=16.00 "})
    EXPECT_NE(l.find(part), std::string::npos) << part << " in " << l;
}

TEST_F(PostLoadProbe, AStallIsReportedWhenItEnds) {
  post_load_probe_arm_with(kHost);
  for (int v = 1; v <= 41; ++v) {
    // A vblank without new GP0 words counts as stalled at once and gets its own line, so 36 to 39
    // appear although they are no multiples of 15. The stall ends at 40, the first vblank with new
    // words.
    f.gp0_moves = v < 35 || v >= 40;  // no GP0 words on vblanks 35 to 39
    f.now.irq_pc = 0x80001000;
    f.now.func = 0x80002000;
    // Of the stalled vblanks, 35, 37 and 39 are odd and 36 and 38 even, hence the tallies of 3 and
    // 2 below.
    f.now.live_pc = v % 2 ? 0x80003000 : 0x80003004;
    post_load_probe_vblank_with(kHost, 0, 1);
  }
  const std::vector<int> numbers = status_numbers();
  const std::vector<int> want_tail = {32, 35, 36, 37, 38, 39};
  // Guards the step back of six from the end in the next check.
  ASSERT_GE(numbers.size(), want_tail.size());
  EXPECT_EQ(std::vector<int>(numbers.end() - 6, numbers.end()), want_tail)
      << "five stalled lines, none for vblank 40 or 41";
  const auto end = lines_starting("post_load_probe STALL_END");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].rfind("post_load_probe STALL_END at #40 after 5 vblanks (irq_pc=0x80001000 ", 0), 0u);
  const auto stall = lines_starting("post_load_probe stall_pcs");
  ASSERT_EQ(stall.size(), 1u);
  // The bytes C3 97 are the multiplication sign in UTF-8. The literal is split after them because
  // a following 5 would be read as another digit of the hex escape.
  EXPECT_EQ(stall[0], "post_load_probe stall_pcs (end): 0x80001000\xC3\x97" "5 0x80002000\xC3\x97" "5\n");
  const auto live = lines_starting("post_load_probe live_pcs");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0], "post_load_probe live_pcs (end): 0x80003000\xC3\x97" "3 0x80003004\xC3\x97" "2\n");
}

TEST_F(PostLoadProbe, TalliesKeepEightProgramCountersAndTheProbeEndsStillStalled) {
  post_load_probe_arm_with(kHost);
  f.gp0_moves = false;
  for (int v = 1; v <= 300; ++v) {
    // Vblanks 1 to 8 fill the tally with 0x80010004 to 0x80010020. 0x80010000 first comes at
    // vblank 9, finds no room and stays out, however often it returns.
    f.now.live_pc = 0x80010000 + 4 * uint32_t(v % 9);  // nine distinct counters
    post_load_probe_vblank_with(kHost, 0, 1);
  }
  EXPECT_EQ(status_numbers().size(), 300u) << "every stalled vblank has its line";
  const auto live = lines_starting("post_load_probe live_pcs (done-still-stalled):");
  ASSERT_EQ(live.size(), 1u);
  size_t entries = 0;
  // Each entry starts with a space and 0x, so counting those counts the entries.
  for (size_t at = live[0].find(" 0x"); at != std::string::npos; at = live[0].find(" 0x", at + 1)) ++entries;
  EXPECT_EQ(entries, 8u);
  EXPECT_EQ(live[0].find("0x80010000\xC3\x97"), std::string::npos) << "the ninth (pc % 9 == 0 comes last) is dropped";
  EXPECT_EQ(f.lines.back().rfind("post_load_probe DONE: n=300 ", 0), 0u);
}

TEST_F(PostLoadProbe, ANewLoadRearmsFromTheStart) {
  post_load_probe_arm_with(kHost);
  for (int v = 0; v < 100; ++v) post_load_probe_vblank_with(kHost, 0, 1);
  f.lines.clear();
  post_load_probe_arm_with(kHost);
  post_load_probe_vblank_with(kHost, 0, 1);
  // A probe that had not started over would be at vblank 101, which gets no status line, and the
  // list would be empty.
  EXPECT_EQ(status_numbers(), std::vector<int>{1});
}

}  // namespace
