/*
 * Checks the rules for two kinds of instruction site in game.toml: draw-distance clamps and mod
 * immediates. Two checking functions are called directly on instruction words and site values
 * first; the loader is then fed TOML text from the clamp and immediate builders, behind the
 * minimal [game] section that with() supplies. Refused text is compared by message, with the
 * file's path shown as {}, and accepted text through the GameConfig fields it fills.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/game_toml_fixture.h"

namespace game_sites_test {

using namespace QuorvalenV4;
using namespace qv_test;

namespace {

// Adds no members; its name becomes part of the temporary folder's name, which keeps these tests
// apart from other suites on the same fixture.
class ModSites : public GameTomlTest {};

// reg and max are passed as text, so a case can write a number that would not fit the target type,
// such as 2147483648.
std::string clamp(uint32_t address, uint32_t expected, const std::string &reg, const std::string &max) {
  return fmt::format("[[draw_distance.clamp]]\naddress = \"{:08X}\"\nexpected = \"{:08X}\"\nreg = {}\nmax = {}\n",
                     address, expected, reg, max);
}
// values is the TOML array itself, so "[]" and out-of-range numbers can be written directly.
std::string immediate(uint32_t address, uint32_t expected, const std::string &group, const std::string &values) {
  return fmt::format("[[mod_immediate.sites]]\naddress = \"{:08X}\"\nexpected = \"{:08X}\"\ngroup = {}\nvalues = {}\n",
                     address, expected, group, values);
}
// Encodes as 0x24A60064: opcode 9, rs 5, rt 6, immediate 0x64. The refusal message for reg 6 below
// prints this word.
const uint32_t kAddiuReads5 = itype(kAddiu, 5, 6, 100);  // ADDIU $6, $5, 100: reads 5, writes 6
const uint32_t kLoad = itype(35, 29, 2, 16);            // LW $2, 16($sp)

TEST(DrawDistanceClampReads, AluInstructionsThatReadTheRegister) {
  struct Case {
    const char *what;
    uint32_t word, reg;
    bool reads;
  };
  // A true result needs more than the register number appearing in the word. SLL ignores its rs
  // field, so a 5 placed there does not count; the load and MULT do read the register but are not
  // accepted instructions; register 0 is refused although the ADDU word reads it.
  const Case cases[] = {
      {"ADDIU reads rs", kAddiuReads5, 5, true},
      {"ADDIU writes rt", kAddiuReads5, 6, false},
      {"XORI reads rs", itype(14, 7, 8, 1), 7, true},
      {"LUI reads nothing", itype(kLui, 0, 5, 1), 5, false},
      {"a load", kLoad, 29, false},
      {"SLL reads rt", special(kSll, 0, 5, 6, 2), 5, true},
      {"SLL does not read rs", special(kSll, 5, 7, 6, 2), 5, false},
      {"SLLV reads rs", special(4, 5, 7, 6), 5, true},
      {"NOR reads rt", special(39, 7, 5, 6), 5, true},
      {"SLTU reads rs", special(kSltu, 5, 7, 6), 5, true},
      {"MULT is refused", special(kMult, 5, 7, 0), 5, false},
      {"JR is refused", special(8, 5, 0, 0), 5, false},
      {"register 0", special(33, 0, 0, 6), 0, false},
      {"register 32", special(33, 0, 0, 6), 32, false},
  };
  for (const Case &c : cases) EXPECT_EQ(draw_distance_clamp_reads(c.word, c.reg), c.reads) << c.what;
}

TEST(ModImmediateSiteError, FirstFailingTestWins) {
  // A site that passes, with group at its upper limit of 63. The cases change a copy of it.
  const ModImmediateSite ok{0x80010000, itype(kAddiu, 1, 2, 3), 63, {1}};
  struct Case {
    const char *what;
    ModImmediateSite site;
    const char *reason;
  };
  auto site = [&](auto change) {
    ModImmediateSite s = ok;
    change(s);
    return s;
  };
  // The unaligned case also has group 64, which fixes the order: alignment is reported before the
  // group. 0x80800000 is physical 0x00800000, the first address past 8 MiB. Opcode 39 lies
  // numerically between LB (32) and SW (43) but is no load or store, so a plain range test on the
  // opcode would wrongly accept it.
  const Case cases[] = {
      {"valid", ok, ""},
      {"a store", site([](auto &s) { s.expected = itype(43, 29, 2, 8); }), ""},
      {"unaligned", site([](auto &s) { s.address = 0x80010002, s.group = 64; }), "address is not instruction-aligned"},
      {"KSEG2", site([](auto &s) { s.address = 0xC0000000; }), "address is not main RAM"},
      {"past 8 MiB", site([](auto &s) { s.address = 0x80800000; }), "address is not main RAM"},
      {"opcode 39", site([](auto &s) { s.expected = 39u << 26; }),
       "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
      {"SPECIAL", site([](auto &s) { s.expected = special(33, 1, 2, 3); }),
       "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)"},
      {"group 64", site([](auto &s) { s.group = 64; }), "group must be 0..63"},
      {"no values", site([](auto &s) { s.values.clear(); }), "values must list at least one immediate"},
      {"16 values", site([](auto &s) { s.values.assign(16, 1); }), "at most 15 values"},
  };
  for (const Case &c : cases) EXPECT_EQ(mod_immediate_site_error(c.site), c.reason) << c.what;
}

TEST_F(ModSites, EachRefusalHasItsMessage) {
  struct Case {
    std::string toml;
    const char *message;
  };
  // Duplicates are found by physical address: 0x80010000, 0x00010000 and 0xA0010000 name the same
  // word, and the message prints the later entry as written. Group 4294967296 is 2^32, whose low
  // 32 bits are a valid 0, so the range must be tested before narrowing. Immediates may be given
  // signed or unsigned, so -32768 to 65535 fits and the cases sit one step outside at each end.
  const Case cases[] = {
      {clamp(0x80010002, kAddiuReads5, "5", "100"),
       "{}: draw-distance clamp address 0x80010002 is not instruction-aligned"},
      {clamp(0x80010000, kAddiuReads5, "5", "100") + clamp(0x00010000, kAddiuReads5, "5", "100"),
       "{}: duplicate draw-distance clamp address 0x00010000"},
      {clamp(0x80010000, kAddiuReads5, "0", "100"), "{}: draw-distance clamp at 0x80010000: reg must be 1..31"},
      {clamp(0x80010000, kAddiuReads5, "32", "100"), "{}: draw-distance clamp at 0x80010000: reg must be 1..31"},
      {clamp(0x80010000, kAddiuReads5, "5", "2147483648"),
       "{}: draw-distance clamp at 0x80010000: max is not a signed 32-bit value"},
      {clamp(0x80010000, kAddiuReads5, "6", "1"),
       "{}: draw-distance clamp at 0x80010000: expected 0x24A60064 must be an ALU instruction that reads reg 6"},
      {clamp(0x80010000, special(kMult, 5, 7, 0), "5", "1"),
       "{}: draw-distance clamp at 0x80010000: expected 0x00A70018 must be an ALU instruction that reads reg 5"},
      {"[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"zz\"\nreg = 5\nmax = 1\n",
       "config field 'draw_distance.clamp.expected': expected hex string, got 'zz' (stoul)"},
      {immediate(0x80010000, kLoad, "1", "[65536]"), "{}: mod_immediate site 0x80010000: value 65536 does not fit 16 bits"},
      {immediate(0x80010000, kLoad, "1", "[-32769]"),
       "{}: mod_immediate site 0x80010000: value -32769 does not fit 16 bits"},
      {immediate(0x80010000, kLoad, "1", "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"),
       "{}: mod_immediate site 0x80010000: at most 15 values"},
      {immediate(0x80010000, kLoad, "1", "[]"), "{}: mod_immediate site 0x80010000: values must list at least one immediate"},
      {immediate(0x80010000, kLoad, "-1", "[1]"), "{}: mod_immediate site 0x80010000: group must be 0..63"},
      {immediate(0x80010000, kLoad, "4294967296", "[1]"), "{}: mod_immediate site 0x80010000: group must be 0..63"},
      {immediate(0xC0000000, kLoad, "1", "[1]"), "{}: mod_immediate site 0xC0000000: address is not main RAM"},
      {immediate(0x80010000, kLoad, "1", "[1]") + immediate(0xA0010000, kLoad, "2", "[2]"),
       "{}: duplicate mod_immediate site 0xA0010000"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(with(c.toml)), c.message) << c.toml;
  // The message goes on after its first line, so only the beginning is compared.
  EXPECT_THAT(failure(with("[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"0\"\nreg = 5\n")),
              testing::StartsWith("[error] key \"max\" not found\n"));
}

TEST_F(ModSites, SitesKeepFileOrderAndTheirValues) {
  // Both tables may be present without a site list, and keys the loader does not know are passed
  // over.
  EXPECT_TRUE(load(with("[draw_distance]\nother = 1\n[mod_immediate]\n")).draw_distance_clamps.empty());
  // The clamp at the higher address comes first in the text and must stay first, so the list is
  // not sorted. Its max is the lowest signed 32-bit value, the edge of the accepted range.
  const GameConfig cfg = load(with(clamp(0x80010004, special(kSll, 0, 5, 6, 2), "5", "-2147483648") +
                                   clamp(0x80010000, kAddiuReads5, "5", "300") +
                                   immediate(0x80010000, kLoad, "63", "[1, -1, 65535]") +
                                   immediate(0x00010000, itype(kLui, 0, 2, 1), "0", "[7]")));
  ASSERT_EQ(cfg.draw_distance_clamps.size(), 2u);
  EXPECT_EQ(cfg.draw_distance_clamps[0].address, 0x80010004u);
  EXPECT_EQ(cfg.draw_distance_clamps[0].max, INT32_MIN);
  EXPECT_EQ(cfg.draw_distance_clamps[1].reg, 5u);
  EXPECT_EQ(cfg.draw_distance_clamps[1].max, 300);
  ASSERT_EQ(cfg.mod_immediate_sites.size(), 2u);  // one address, two expected words: two sites
  // -1 and 65535 are the same 16 bits, 0xFFFF, and the repeated value is kept rather than merged.
  EXPECT_EQ(cfg.mod_immediate_sites[0].values, (std::vector<uint16_t>{1, 65535, 65535}));
  EXPECT_EQ(cfg.mod_immediate_sites[0].group, 63u);
  // Stored as written: segment bits are ignored when looking for duplicates but not added or
  // removed in the result.
  EXPECT_EQ(cfg.mod_immediate_sites[1].address, 0x00010000u);
}

}  // namespace

}  // namespace game_sites_test
