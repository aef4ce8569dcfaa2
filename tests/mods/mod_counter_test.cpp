/*
 * Fills the fixed-size counter table through the mod entry point and checks that a name which no
 * longer fits adds its amount to one overflow total wider than 32 bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag/counters.h"
#include "runtime/include/psx_mod_runtime.h"

namespace {

TEST(ModCounters, NamesBeyondTheLimitAddToTheOverflowTotal) {
  psx_counter_reset_all();
  psx_mod_counter_add("mod.memory_address.bad_alignment", 2);
  psx_mod_counter_add("mod.memory_address.bad_alignment", 3);
  psx_mod_counter_add(nullptr, 9);
  psx_mod_counter_add("", 9);
  EXPECT_EQ(psx_counter_value("mod.memory_address.bad_alignment"), 5u);
  // Starts at 1 because the bad_alignment name already holds a slot and the null and empty names
  // took none, so the table ends exactly full.
  for (int i = 1; i < PSX_COUNTER_CAP; ++i) psx_mod_counter_add(("mod.c" + std::to_string(i)).c_str(), 1);
  EXPECT_EQ(psx_counter_count(), PSX_COUNTER_CAP);
  testing::internal::CaptureStderr();  // the table-full line
  psx_mod_counter_add("mod.one.too.many", 7);
  psx_mod_counter_add("mod.another", 0xFFFFFFFFu);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(psx_counter_overflow_total(), 7u + 0xFFFFFFFFull);
  EXPECT_EQ(psx_counter_value("mod.one.too.many"), 0u);
  psx_counter_reset_all();
}

}  // namespace
