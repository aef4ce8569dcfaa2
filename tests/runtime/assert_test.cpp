// QV_ASSERT checks in every build and stops the process with the place and
// the condition; QV_ASSERT_HOT checks only in a checking build
// (QV_CHECKED_HOT) and otherwise never evaluates its condition. Both from
// C++ here and from C (header_c11_check.c).
#include <gtest/gtest.h>

#include "runtime/include/qv_assert.h"

extern "C" int runtime_c11_checked(int v, int *hot_evaluated);

namespace assert_test {

int checked_half(int even) {
  QV_ASSERT(even % 2 == 0);
  return even / 2;
}

TEST(AssertDeathTest, AFailedAssertionAbortsWithItsPlaceAndCondition) {
  EXPECT_EQ(checked_half(8), 4);
  EXPECT_EXIT(checked_half(7), testing::KilledBySignal(SIGABRT),
              "assert_test.cpp:[0-9]+: checked_half: assertion failed: even % 2 == 0");
  int hot = 0;
  EXPECT_EXIT(runtime_c11_checked(0, &hot), testing::KilledBySignal(SIGABRT),
              "header_c11_check.c:[0-9]+: runtime_c11_checked: assertion failed: v > 0");
}

TEST(AssertDeathTest, AHotAssertionChecksOnlyInACheckingBuild) {
  int hot = 0;
#ifdef QV_CHECKED_HOT
  EXPECT_EQ(runtime_c11_checked(2, &hot), 2);
  EXPECT_EQ(hot, 1) << "evaluated";
  EXPECT_EXIT(runtime_c11_checked(1, &hot), testing::KilledBySignal(SIGABRT), "assertion failed: v > 1");
#else
  EXPECT_EQ(runtime_c11_checked(1, &hot), 1) << "a failing hot check passes unchecked";
  EXPECT_EQ(hot, 0) << "and its condition is never evaluated";
#endif
}

}  // namespace assert_test
