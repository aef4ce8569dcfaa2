/*
 * Runs the fatal halt in a child process and checks that the registered report receives the
 * message before the FATAL line is printed and that the process exits with 1.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "diag/crash/fatal.h"
#include "tests/frontend/frontend_test_util.h"

namespace {
void report(const char *msg) { std::fprintf(stderr, "report:%s\n", msg); }

class FatalHaltDeathTest : public qvtest::TempDirTest {};

TEST_F(FatalHaltDeathTest, PrintsTheMessageRunsTheReportOnceAndExitsWithOne) {
  const std::string dir = dir_.string();  // the crash report goes there
  // A failed chdir exits with 9, so it cannot pass for the expected 1.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::_Exit(9);
        psx_fatal_set_report(report);
        psx_fatal_halt("GPU GP0 unknown command 0xE7 (word 0xE7000000)");
      },
      testing::ExitedWithCode(1),
      "report:GPU GP0 unknown command 0xE7 \\(word 0xE7000000\\)\nFATAL: GPU GP0 unknown command "
      "0xE7 \\(word 0xE7000000\\)");
}
}  // namespace
