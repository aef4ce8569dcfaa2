// tests/harness/guest_programs_test.cpp — every guest test program of
// guest/tests runs on the built-in BIOS and the real runtime through
// psx-harness: no FAIL line, at least one PASS, the DONE line, exit status 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness_test_util.h"

namespace {

using namespace qv_harness_test;

class GuestProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(GuestProgram, PassesOnTheRealRuntime) {
  const std::string name = GetParam();
  ScratchFolder dir;
  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe(name).string(), "--game-lib",
                                   game_library(name).string(), "--timeout-s", "120"},
                                  dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: DONE ").size(), 1u) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
}

INSTANTIATE_TEST_SUITE_P(All, GuestProgram,
                         ::testing::Values("cpu_test", "exc_test", "rcnt_test", "dma_test", "event_thread_test",
                                           "bioslib_test"));

}  // namespace
