/*
 * Checks the parsing rules on plain strings, then the readers that go through the environment.
 * psx_switch keeps the first value it reads until the cache is reset, so the tests that set
 * variables reset it before reading and again at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "diag/switches.h"

namespace {

struct Case {
  const char *value;  // nullptr: unset
  int usual, default_on, only_one;
};
// Unset and empty follow the rule's default. Otherwise the first character decides: a leading 0
// switches off, so "00" and "0x1" are off, and the strictest rule wants a leading 1, so "10"
// passes it and " 1" does not.
const Case kCases[] = {
    {nullptr, 0, 1, 0}, {"", 0, 1, 0},     {"0", 0, 0, 0},   {"00", 0, 0, 0},
    {"1", 1, 1, 1},     {"10", 1, 1, 1},   {"yes", 1, 1, 0}, {"false", 1, 1, 0},
    {"2", 1, 1, 0},     {" 1", 1, 1, 0},   {"0x1", 0, 0, 0},
};

TEST(Switches, RulesForEveryValueShape) {
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(psx_switch_parse(c.value, PSX_SWITCH_SET_NOT_ZERO), c.usual);
    EXPECT_EQ(psx_switch_parse(c.value, PSX_SWITCH_DEFAULT_ON), c.default_on);
    EXPECT_EQ(psx_switch_parse(c.value, PSX_SWITCH_ONLY_ONE), c.only_one);
  }
}

TEST(Switches, ReadOnceAndCached) {
  psx_switch_cache_reset();
  setenv("PSX_TEST_SWITCH_CACHE", "1", 1);
  EXPECT_EQ(psx_switch("PSX_TEST_SWITCH_CACHE"), 1);
  setenv("PSX_TEST_SWITCH_CACHE", "0", 1);
  EXPECT_EQ(psx_switch("PSX_TEST_SWITCH_CACHE"), 1) << "a later change must not be seen";
  psx_switch_cache_reset();
  EXPECT_EQ(psx_switch("PSX_TEST_SWITCH_CACHE"), 0);
  unsetenv("PSX_TEST_SWITCH_CACHE");
  psx_switch_cache_reset();
}

TEST(Switches, IntegerValues) {
  psx_switch_cache_reset();
  setenv("PSX_TEST_INT_DEC", "250", 1);
  setenv("PSX_TEST_INT_HEX", "0x1F", 1);
  setenv("PSX_TEST_INT_BAD", "abc", 1);
  setenv("PSX_TEST_INT_EMPTY", "", 1);
  EXPECT_EQ(psx_env_int("PSX_TEST_INT_DEC", 7), 250);
  // Hex is accepted here: 0x1F is 31.
  EXPECT_EQ(psx_env_int("PSX_TEST_INT_HEX", 7), 31);
  // Text that is no number gives the fallback of 7, not 0.
  EXPECT_EQ(psx_env_int("PSX_TEST_INT_BAD", 7), 7);
  EXPECT_EQ(psx_env_int("PSX_TEST_INT_EMPTY", 7), 7);
  EXPECT_EQ(psx_env_int("PSX_TEST_INT_UNSET", 7), 7);
  psx_switch_cache_reset();
}

TEST(Switches, ClampedIntegerValues) {
  struct Case {
    const char *what;
    const char *value;  // nullptr: unset
    long long fallback, expect;
  };
  // Bounds 32..1024 throughout.
  const Case kClamped[] = {
      {"inside", "100", 7, 100},
      {"the low bound itself", "32", 7, 32},
      {"below", "5", 7, 32},
      {"negative", "-1", 7, 32},
      {"above", "0x10000", 7, 1024},
      {"unset, fallback inside", nullptr, 256, 256},
      {"unset, fallback below", nullptr, 0, 32},
      {"not a number, fallback above", "lots", 5000, 1024},
  };
  for (const auto &c : kClamped) {
    SCOPED_TRACE(c.what);
    psx_switch_cache_reset();
    if (c.value)
      setenv("PSX_TEST_INT_CLAMPED", c.value, 1);
    else
      unsetenv("PSX_TEST_INT_CLAMPED");
    // The bounds apply to the fallback too: unset with 0 gives 32, and "lots" with 5000 gives
    // 1024.
    EXPECT_EQ(psx_env_int_clamped("PSX_TEST_INT_CLAMPED", c.fallback, 32, 1024), c.expect);
  }
  unsetenv("PSX_TEST_INT_CLAMPED");
  psx_switch_cache_reset();
}

}  // namespace
