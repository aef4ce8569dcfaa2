/*
 * Checks the rules for single values in package manifests and selections: ids, versions and
 * ranges, integers, option values, encodings, hex text, name tables and archive paths. The tests
 * call free functions on literal input, share no state and can run in any order. Most are tables
 * of accepted and refused inputs, with refused rows close to the accepted limit. Where a function
 * writes to an output argument, several tests also pin what it holds after a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/package/value_rules.h"

namespace value_rules_test {

using namespace QuorvalenV4;
using namespace QuorvalenV4::modpkg;

namespace {

TEST(ValueRules, Ids) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Accepted ids have 1 to 96 characters from lowercase letters, digits, dot, dash and underscore.
  // A dot may be doubled but may not come first or last, while dashes and underscores may stand
  // anywhere.
  const Case cases[] = {
      {"a", true},
      {std::string(96, 'x'), true},
      {std::string(97, 'x'), false},
      {"", false},
      {"a.b", true},
      {"a..b", true},
      {"-", true},
      {"_", true},
      {"-x_", true},
      {"1", true},
      {"psx.pgxp", true},
      {"Abc", false},
      {"a b", false},
      {".a", false},
      {"a.", false},
      {"a/b", false},
      {"a+b", false},
      {"a:b", false},
      {"caf\xc3\xa9", false},
  };
  for (const Case &c : cases) EXPECT_EQ(valid_id(c.text), c.valid) << c.text;
}

TEST(ValueRules, SemanticVersionsParse) {
  struct Case {
    const char *text;
    bool valid;
    int64_t major, minor, patch;
    const char *prerelease;
  };
  // Leading zeros are accepted and a trailing dash gives an empty prerelease. Further dashes
  // belong to the prerelease, so "1.2.3-rc-1" yields "rc-1". The numbers must fit in int64_t: one
  // above the maximum makes the version invalid instead of wrapping.
  const Case cases[] = {
      {"0.0.0", true, 0, 0, 0, ""},
      {"1.2.3-", true, 1, 2, 3, ""},
      {"1.2.3-rc-1", true, 1, 2, 3, "rc-1"},
      {"01.2.3", true, 1, 2, 3, ""},
      {"9223372036854775807.0.0", true, INT64_MAX, 0, 0, ""},
      {"9223372036854775808.0.0", false, 0, 0, 0, ""},
      {"1.2", false, 0, 0, 0, ""},
      {"1.2.3.4", false, 0, 0, 0, ""},
      {"1..3", false, 0, 0, 0, ""},
      {"v1.2.3", false, 0, 0, 0, ""},
      {" 1.2.3", false, 0, 0, 0, ""},
      {"1.2.3+build", false, 0, 0, 0, ""},
      {"-1.2.3", false, 0, 0, 0, ""},
      {"1.2.3.", false, 0, 0, 0, ""},
      {"1.2.3.-rc", false, 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    const ModSemver v = parse_semver(c.text);
    EXPECT_EQ(v.valid, c.valid) << c.text;
    // A refused version has no numbers worth comparing; a wrong verdict has already been reported
    // above.
    if (!v.valid || !c.valid) continue;
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.patch, c.patch) << c.text;
    EXPECT_EQ(v.prerelease, c.prerelease) << c.text;
  }
}

TEST(ValueRules, SemanticVersionsOrder) {
  struct Case {
    const char *a;
    const char *b;
    int sign;
  };
  // Numbers compare as numbers, and a release ranks above its prereleases. Prereleases compare as
  // text, so rc.10 sorts before rc.9. If either side is no version, both compare as text by
  // unsigned bytes, which puts \xff after "a".
  const Case cases[] = {
      {"1.10.0", "1.9.0", 1},   {"1.2.3", "1.2.3-beta", 1},     {"1.2.3-alpha", "1.2.3-beta", -1},
      {"1.0.0", "abc", -1},     {"1.2.3-rc.10", "1.2.3-rc.9", -1}, {"1.2.3-", "1.2.3", 0},
      {"01.2.3", "1.2.3", 0},   {"2.0.0", "10.0.0", -1},        {"abc", "abd", -1},
      {"\xff", "a", 1},
  };
  for (const Case &c : cases) {
    const int r = compare_semver(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since just its sign is part of the contract.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(ValueRules, VersionRanges) {
  struct Case {
    const char *version;
    const char *range;
    bool satisfied;
  };
  // An empty range and "*" accept even text that is no version. "^1.2.0" means at least 1.2.0 with
  // the same major number, and zero gets no special treatment, so 0.9.1 satisfies "^0.2.0". A
  // range without an operator must match the version as text, so "01.2.3" does not accept 1.2.3
  // and "=" is no operator. The space in ">= 1.0.0" makes the bound no version, and "abc" passes
  // by text order.
  const Case cases[] = {
      {"anything", "", true},      {"not a version", "*", true}, {"1.2.0", ">=1.2.0", true},
      {"1.10.0", ">=1.2.0", true}, {"1.2.0-rc", ">=1.2.0", false}, {"1.3.0", "<=1.2.0", false},
      {"1.2.0", "<1.2.1", true},   {"1.2.1", ">1.2.0", true},    {"1.2.0", "^1.2.0", true},
      {"1.9.9", "^1.2.0", true},   {"2.0.0", "^1.2.0", false},   {"1.1.9", "^1.2.0", false},
      {"x", "^1.2.0", false},      {"0.9.1", "^0.2.0", true},    {"1.2.3", "1.2.3", true},
      {"1.2.3", "01.2.3", false},  {"1.2.3", "=1.2.3", false},   {"abc", ">= 1.0.0", true},
  };
  for (const Case &c : cases) EXPECT_EQ(version_satisfies(c.version, c.range), c.satisfied) << c.version << " in " << c.range;
}

TEST(ValueRules, CanonicalIntegers) {
  struct Case {
    const char *text;
    bool ok;
    int64_t value;
  };
  // Each number has one accepted spelling, so equal values are equal as text. Signs on zero,
  // leading zeros, plus signs and blanks are refused, as is a value one past the int64_t maximum.
  const Case cases[] = {
      {"0", true, 0},
      {"-1", true, -1},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-0", false, 0},
      {"007", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"", false, 0},
      {"1e3", false, 0},
      {"0x10", false, 0},
      {"1_000", false, 0},
  };
  for (const Case &c : cases) {
    // 42 is not an expected value in the table, so a success that does not write its result is
    // noticed.
    int64_t v = 42;
    EXPECT_EQ(parse_canonical_int64(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ValueRules, OptionValues) {
  ModOption integer;
  integer.type = ModOptionType::integer;
  integer.min = -10;
  integer.max = 10;
  integer.step = 5;
  // Left as constructed: a new ModOption is a boolean, which accepts exactly "true" and "false".
  ModOption boolean;
  ModOption choice;
  choice.type = ModOptionType::choice;
  choice.choice = {{"fast", "Fast"}, {"slow", "Slow"}};
  // The distance from INT64_MIN to INT64_MAX does not fit in int64_t, so a signed subtraction in
  // the step check would overflow.
  ModOption wide = integer;
  wide.min = INT64_MIN;
  wide.max = INT64_MAX;
  wide.step = 1;
  // A step of zero has no valid multiples and must be refused before it is used as a divisor; even
  // "0" fails.
  ModOption no_step = integer;
  no_step.step = 0;
  struct Case {
    const ModOption *option;
    const char *value;
    bool valid;
  };
  // With -10 to 10 in steps of 5, the accepted values are -10, -5, 0, 5 and 10. 3 is in range but
  // 13 above the minimum, which is no multiple of 5.
  const Case cases[] = {
      {&integer, "-10", true}, {&integer, "-5", true},   {&integer, "0", true},
      {&integer, "5", true},   {&integer, "10", true},   {&integer, "3", false},
      {&integer, "15", false}, {&integer, "-15", false}, {&integer, "05", false},
      {&boolean, "true", true}, {&boolean, "false", true}, {&boolean, "True", false},
      {&boolean, "1", false},  {&boolean, "yes", false}, {&choice, "fast", true},
      {&choice, "Fast", false}, {&wide, "9223372036854775807", true}, {&wide, "-9223372036854775808", true},
      {&no_step, "0", false},
  };
  for (const Case &c : cases) EXPECT_EQ(valid_option_value(*c.option, c.value), c.valid) << c.value;
}

TEST(ValueRules, RangeFitsEncoding) {
  struct Case {
    int64_t min, max, addend;
    ModValueEncoding encoding;
    bool fits;
  };
  // The addend shifts both ends before the check: -1 to 254 plus 1 becomes 0 to 255 and fits u8,
  // while 0 to 255 plus 1 reaches 256 and does not. Sums that would overflow int64_t count as not
  // fitting.
  const Case cases[] = {
      {0, 255, 0, ModValueEncoding::u8, true},
      {0, 255, 1, ModValueEncoding::u8, false},
      {-1, 254, 1, ModValueEncoding::u8, true},
      {-2, 254, 1, ModValueEncoding::u8, false},
      {0, 4294967295, 0, ModValueEncoding::u32le, true},
      {0, 4294967295, 0, ModValueEncoding::mips_lui_ori_u32, true},
      {0, 4294967295, 0, ModValueEncoding::u16le, false},
      {0, 65535, 0, ModValueEncoding::u16le, true},
      {0, INT64_MAX, 1, ModValueEncoding::u32le, false},
      {INT64_MIN, 0, -1, ModValueEncoding::u8, false},
  };
  for (const Case &c : cases) {
    ModOption o;
    o.type = ModOptionType::integer;
    o.min = c.min;
    o.max = c.max;
    EXPECT_EQ(option_range_fits_encoding(o, c.encoding, c.addend), c.fits) << c.min << ".." << c.max << "+" << c.addend;
  }
}

TEST(ValueRules, HexBytes) {
  struct Case {
    const char *text;
    bool ok;
    std::vector<uint8_t> bytes;  // the output afterwards; starts as {0x55}
  };
  // Blanks and underscores may separate digits. An odd number of digits is refused before the
  // output is touched, so 0x55 remains. A bad digit is found later: the old content is gone and
  // the bytes decoded before it stay, as in "01zz02".
  const Case cases[] = {
      {"DE AD_be ef", true, {0xDE, 0xAD, 0xBE, 0xEF}},
      {"", true, {}},
      {"\t01\r\n02\v\f", true, {0x01, 0x02}},
      {"abc", false, {0x55}},
      {"zz", false, {}},
      {"01zz02", false, {0x01}},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> out = {0x55};
    EXPECT_EQ(parse_hex_bytes(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(ValueRules, NameTables) {
  ModChannel channel = ModChannel::developer;
  // Names are case-sensitive, and a failed lookup leaves the caller's value alone.
  EXPECT_FALSE(mod_channel_from_name("Stable", channel));
  EXPECT_EQ(channel, ModChannel::developer);
  EXPECT_TRUE(mod_channel_from_name("experimental", channel));
  EXPECT_EQ(channel, ModChannel::experimental);
  // 7 is no declared channel, and the reverse lookup falls back to "stable" instead of returning
  // null.
  EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(7)), "stable");
  EXPECT_STREQ(mod_channel_name(ModChannel::developer), "developer");

  ModValueEncoding e = ModValueEncoding::u8;
  EXPECT_TRUE(parse_value_encoding("mips_lui_ori_u32", e));
  EXPECT_EQ(e, ModValueEncoding::mips_lui_ori_u32);
  EXPECT_FALSE(parse_value_encoding("u24le", e));
  ModIntegerPredicateOp op = ModIntegerPredicateOp::eq;
  EXPECT_TRUE(parse_integer_predicate_op("ge", op));
  EXPECT_EQ(op, ModIntegerPredicateOp::ge);
  EXPECT_FALSE(parse_integer_predicate_op("EQ", op));

  // The text must be exactly 64 hex digits in lowercase.
  EXPECT_TRUE(valid_sha256_text(std::string(64, 'a')));
  EXPECT_FALSE(valid_sha256_text(std::string(64, 'A')));
  EXPECT_FALSE(valid_sha256_text(std::string(63, '0')));
}

TEST(ValueRules, SafeArchiveNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Both slashes separate parts, and ".." takes back the part before it. "a/./../b//c" may return
  // to the root on its way because it ends at b/c, but "a/../../b" steps above the root and is
  // refused. A name must also end at an entry, so "a/.." and "a/" fail. Absolute paths, drive
  // prefixes and names over 512 characters are refused.
  const Case cases[] = {
      {"a/b.txt", true},
      {"a/./b", true},
      {"a/../b", true},
      {"a\\b", true},
      {"a//b", true},
      {"./a", true},
      {"a/.", true},
      {"a/b/..", true},
      {"a/./../b//c", true},
      {std::string(512, 'n'), true},
      {std::string(513, 'n'), false},
      {"../a", false},
      {"a/../../b", false},
      {"a\\..\\..\\b", false},
      {".", false},
      {"..", false},
      {"a/", false},
      {"a\\", false},
      {"a/..", false},
      {"a/b/../../..", false},
      {"./", false},
      {"/a", false},
      {"\\a", false},
      {"C:a", false},
      {"c:", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(safe_archive_name(c.name), c.safe) << c.name;
}

}  // namespace

}  // namespace value_rules_test
