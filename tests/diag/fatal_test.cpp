#include <gtest/gtest.h>

#include <cstdio>

#include "diag/fatal.h"

namespace {
void report(const char *msg) { std::fprintf(stderr, "report:%s\n", msg); }

TEST(FatalHaltDeathTest, PrintsTheMessageRunsTheReportOnceAndExitsWithOne) {
  EXPECT_EXIT(
      {
        psx_fatal_set_report(report);
        psx_fatal_halt("GPU GP0 unknown command 0xE7 (word 0xE7000000)");
      },
      testing::ExitedWithCode(1),
      "report:GPU GP0 unknown command 0xE7 \\(word 0xE7000000\\)\nFATAL: GPU GP0 unknown command "
      "0xE7 \\(word 0xE7000000\\)");
}
}  // namespace
