/*
 * Checks that counters add up by slot and by name, and that names beyond the table's capacity go
 * to a shared overflow total. The table is global, so the tests reset it before they count.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag/counters.h"

namespace {

TEST(Counters, NamedAddsAccumulateAndNullNamesAreIgnored) {
  psx_counter_reset_all();
  int slot = psx_counter_slot("gpu.gp0.words");
  psx_counter_add_slot(slot, 3);
  psx_counter_add("gpu.gp0.words", 4);
  psx_counter_add(nullptr, 100);
  psx_counter_add("", 100);
  EXPECT_EQ(psx_counter_value("gpu.gp0.words"), 7u);
  EXPECT_EQ(psx_counter_count(), 1);
  EXPECT_EQ(psx_counter_overflow_total(), 0u);
}

TEST(Counters, TheFirstNameBeyondCapacityLogsTheTableFullLineOnceAndGoesToOverflow) {
  psx_counter_reset_all();
  for (int i = 0; i < PSX_COUNTER_CAP; ++i)
    ASSERT_EQ(psx_counter_slot(("c." + std::to_string(i)).c_str()), i);
  // Capturing starts once the table is full, so the text holds just what the two refused names
  // print; their amounts make 5 + 6 = 11.
  testing::internal::CaptureStderr();
  psx_counter_add("extra.one", 5);
  psx_counter_add("extra.two", 6);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "*** COUNTER TABLE FULL (128): counter \"extra.one\" and further names add to the "
            "overflow total. Raise PSX_COUNTER_CAP.\n");
  EXPECT_EQ(psx_counter_overflow_total(), 11u);
  EXPECT_EQ(psx_counter_value("extra.one"), 0u);
  EXPECT_EQ(psx_counter_count(), PSX_COUNTER_CAP);
  // Leaves an empty table for whatever test runs next.
  psx_counter_reset_all();
}

}  // namespace
