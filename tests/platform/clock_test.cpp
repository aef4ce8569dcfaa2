/*
 * Checks that a sleep to an absolute deadline 2 ms ahead, counted in nanoseconds, does not end
 * before it.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(Clock, SleepUntilReachesTheDeadlineAndTheClockNeverGoesBack) {
  uint64_t t0 = qv::platform::monotonic_ns();
  qv::platform::sleep_until_ns(t0 + 2'000'000);
  uint64_t t1 = qv::platform::monotonic_ns();
  EXPECT_GE(t1, t0 + 2'000'000);
  qv::platform::sleep_until_ns(t0);  // a past deadline returns at once
  EXPECT_GE(qv::platform::monotonic_ns(), t1);
}
