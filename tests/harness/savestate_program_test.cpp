// tests/harness/savestate_program_test.cpp — savestates under psx-harness:
// the ticker program (every frame depends on the ones before) saved in the
// first slot part-way through and loaded later goes on from the saved moment
// exactly as an uninterrupted run does; a load of an empty slot changes
// nothing; and the rollback self-check over the ticker passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/harness_test_util.h"

namespace savestate_program_test {

using namespace qv_harness_test;

RunResult run_ticker(const fs::path &cwd, const std::vector<std::string> &extra) {
  std::vector<std::string> argv = {harness_program().string(), "--exe", fixture_exe("ticker").string(),
                                   "--game-lib", game_library("harness_ticker").string(), "--timeout-s", "120"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return run_program(argv, cwd);
}

// The guest's lines and the harness's savestate marks, in output order.
std::vector<std::string> ticks_and_marks(const std::string &output) {
  std::vector<std::string> out;
  for (const std::string &line : output_lines(output))
    if (line.rfind("tty: ticker: ", 0) == 0 || line.rfind("psx-harness: saved", 0) == 0 ||
        line.rfind("psx-harness: load", 0) == 0 || line.rfind("psx-harness: save failed", 0) == 0)
      out.push_back(line);
  return out;
}

size_t index_of(const std::vector<std::string> &lines, const std::string &line) {
  return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST(SavestateProgram, ALoadedSlotGoesOnAsTheUninterruptedRun) {
  ScratchFolder dir;
  const RunResult plain = run_ticker(dir.path(), {});
  ASSERT_EQ(plain.status, 0) << plain.output;
  const std::vector<std::string> reference = ticks_and_marks(plain.output);
  ASSERT_EQ(reference.size(), 90u) << plain.output;

  const RunResult r = run_ticker(dir.path(), {"--state-dir", dir.file("states").string(), "--save-state-at", "30",
                                              "--load-state-at", "60"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> lines = ticks_and_marks(r.output);
  const size_t saved = index_of(lines, "psx-harness: saved slot 1");
  const size_t loaded = index_of(lines, "psx-harness: loaded slot 1");
  ASSERT_LT(saved, loaded) << r.output;
  ASSERT_LT(loaded, lines.size()) << r.output;
  EXPECT_GT(loaded - saved, 20u) << "the program ran on between the save and the load";

  // Before the save and after the load: the uninterrupted run, line for line.
  std::vector<std::string> stitched(lines.begin(), lines.begin() + long(saved));
  stitched.insert(stitched.end(), lines.begin() + long(loaded) + 1, lines.end());
  EXPECT_EQ(stitched, reference) << r.output;
  // Between them: the same stretch, which the load replays.
  const std::vector<std::string> between(lines.begin() + long(saved) + 1, lines.begin() + long(loaded));
  EXPECT_TRUE(std::equal(between.begin(), between.end(), reference.begin() + long(saved))) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
  bool slot_file = false;
  for (const auto &e : fs::directory_iterator(dir.file("states") / "openbios"))
    slot_file |= e.path().filename().string().ends_with("_slot00.pst");
  EXPECT_TRUE(slot_file) << "the first slot's file lies in the BIOS's folder";
}

TEST(SavestateProgram, LoadingAnEmptySlotFailsAndTheRunGoesOn) {
  ScratchFolder dir;
  const RunResult plain = run_ticker(dir.path(), {});
  const RunResult r = run_ticker(dir.path(), {"--state-dir", dir.file("states").string(), "--load-state-at", "20"});
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines = ticks_and_marks(r.output);
  const size_t failed = index_of(lines, "psx-harness: load failed slot 1");
  ASSERT_LT(failed, lines.size()) << r.output;
  lines.erase(lines.begin() + long(failed));
  EXPECT_EQ(lines, ticks_and_marks(plain.output)) << "a failed load leaves the program as it was";
  EXPECT_EQ(lines_starting(r.output, "savestate: LOAD FAILED slot 0 ").size(), 1u)
      << "the log names the slot by its index, which the harness counts from 1\n"
      << r.output;
}

// The rollback self-check over a guest program: the ticker's frames replay
// exactly, so its window passes.
TEST(SelfcheckProgram, TheTickerReplaysItselfExactly) {
  ScratchFolder dir;
  const RunResult r = run_program({"env", "PSX_RB_SELFCHECK=1", "PSX_RB_SELFCHECK_SPAN=8", harness_program().string(),
                                   "--exe", fixture_exe("ticker_long").string(), "--game-lib",
                                   game_library("harness_ticker_long").string(), "--timeout-s", "120"},
                                  dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "quorvalen: selfcheck win#1 PASS warm-resim(#2vs#3) 8/8; cold(#1vs#2) "
                                     "mismatched=0/8; restore-drift 0/8 (pass=1 fail=0)")
                .size(),
            1u)
      << r.output;
  EXPECT_TRUE(lines_starting(r.output, "quorvalen: selfcheck win#1 DIVERGE").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: ticker: frame 1200 ").size(), 1u) << "the program ran to its end";
}

}  // namespace
