// The status register's mode stack: the push of exception entry, the RFE
// pop, and the core's own unwind of a push no RFE closed.
#include <gtest/gtest.h>

#include "runtime/include/psx_cpu_state.h"

namespace {

TEST(SrStack, PushRfeAndUnwindMoveThePairsAsTheRulesSay) {
  struct Case {
    const char *what;
    uint32_t sr, pushed, rfe, unwound;
  };
  const Case kCases[] = {
      {"user mode, interrupts on: entry leaves kernel mode, interrupts off", 0x403, 0x40C, 0x400, 0x400},
      {"a full stack: the old pair is lost on entry", 0x3F, 0x3C, 0x3F, 0x0F},
      {"RFE keeps the old pair, the unwind clears it", 0x34, 0x10, 0x3D, 0x0D},
      {"bits above the stack are never touched", 0x10000401, 0x10000404, 0x10000400, 0x10000400},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(psx_sr_push(c.sr), c.pushed) << c.what;
    EXPECT_EQ(psx_sr_rfe(c.sr), c.rfe) << c.what;
    EXPECT_EQ(psx_sr_unwind(c.sr), c.unwound) << c.what;
  }
}

}  // namespace
