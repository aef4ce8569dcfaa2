/*
 * Sets one variable to sample texts and reads each as a flag, a decimal and a real, then checks a
 * strict parser that takes its text directly. The switch cache is dropped at every change of the
 * variable, so no row sees the value of the row before.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "diag/switch_values.h"
#include "diag/switches.h"

namespace {

constexpr const char *kVar = "PSX_TEST_SWITCH_VALUE";

// The variable set (or unset, for nullptr) and the cache forgotten around it.
void set_value(const char *value) {
  if (value)
    setenv(kVar, value, 1);
  else
    unsetenv(kVar);
  psx_switch_cache_reset();
}

TEST(SwitchValues, NumbersAsTheStartUpReadsThem) {
  struct Case {
    const char *desc;
    const char *value;  // nullptr: unset
    int set, flag, decimal;
    double real;
  };
  // For "0x10" the leading 0 turns the flag off and the decimal stops at the x, while the real
  // reads hex and gives 16.
  const Case kCases[] = {
      {"unset leaves every output alone", nullptr, 0, -7, -7, -7.0},
      {"empty is set but off and zero", "", 1, 0, 0, 0.0},
      {"a leading digit run is the number", "12x", 1, 1, 12, 12.0},
      {"text without digits is zero", "abc", 1, 1, 0, 0.0},
      {"zero first switches off", "0.5", 1, 0, 0, 0.5},
      {"decimal reads no hex", "0x10", 1, 0, 0, 16.0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.desc);
    set_value(c.value);
    // -7 is a result no set row expects, so it shows whether an output was written.
    int flag = -7, decimal = -7;
    double real = -7.0;
    EXPECT_EQ(psx_env_flag(kVar, &flag), c.set);
    EXPECT_EQ(psx_env_decimal(kVar, &decimal), c.set);
    EXPECT_EQ(psx_env_real(kVar, &real), c.set);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(decimal, c.decimal);
    EXPECT_EQ(real, c.real);
  }
  set_value(nullptr);
}

TEST(SwitchValues, StrictRealTakesOnlyAWholeFiniteNumber) {
  struct Case {
    const char *text;
    bool ok;
    double value;
  };
  // Trailing blanks pass, but trailing letters, empty text, overflow and nan are refused.
  const Case kReal[] = {{"8", true, 8},      {"1.5  ", true, 1.5}, {"2x", false, 0}, {"", false, 0},
                        {"1e999", false, 0}, {"nan", false, 0},    {"-3", true, -3}};
  for (const auto &c : kReal) {
    double v = 0;
    EXPECT_EQ(psx_parse_real(c.text, &v) != 0, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
