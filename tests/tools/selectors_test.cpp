// tests/tools/selectors_test.cpp — translated code at immediate-selector
// sites runs the variant a mod chose for the site's group: the program of
// guest/isa/selectors.S translated with the game.toml that lists its sites
// (an ALU immediate, a load offset, a store offset, an ALU immediate in a
// delay slot), run on the runtime with the runtime's own selector table.
// The interpreter's patch of the same words gives the same instructions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"
#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout QV_GUEST_LAYOUT;

namespace selectors_test {

using qv::testing::GuestMachine;

constexpr uint32_t kBuffer = 0x80100000u;

// The sites of selectors.toml, as the frontend installs them for the
// interpreter.
struct Site {
  uint32_t address, expected, group;
  std::vector<uint16_t> values;
};
const Site kSites[] = {
    {0x80010000u, 0x24820005u, 3, {7, 9}},  // addiu v0, a0, 5
    {0x8001000Cu, 0x8C820004u, 4, {8}},     // lw v0, 4(a0)
    {0x80010018u, 0xAC850000u, 6, {4}},     // sw a1, 0(a0)
    {0x80010028u, 0x24020001u, 5, {2}},     // addiu v0, zero, 1 in a delay slot
};

class Selectors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m.error(), "");
    std::vector<PsxModImmediateSite> sites;
    for (const Site &s : kSites) {
      PsxModImmediateSite r{};
      r.address = s.address;
      r.expected = s.expected;
      r.group = s.group;
      r.value_count = static_cast<uint32_t>(s.values.size());
      for (size_t i = 0; i < s.values.size(); ++i) r.values[i] = s.values[i];
      sites.push_back(r);
    }
    ASSERT_EQ(psx_mod_immediate_set_sites(sites.data(), static_cast<int>(sites.size())), 4);
    psx_mod_immediate_reset();
  }
  void TearDown() override {
    psx_mod_immediate_reset();
    psx_mod_immediate_set_sites(nullptr, 0);
  }
  // Chooses a variant the way a title plugin does: inside the activation
  // window of an offline session.
  void choose(uint32_t group, uint32_t variant) {
    psx_mod_immediate_begin_session(0);
    psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(group, variant), 1);
    psx_mod_immediate_end_activation();
  }
  GuestMachine m{&QV_GUEST_LAYOUT, QV_GUEST_EXE, QV_GUEST_ELF};
};

TEST_F(Selectors, TheProgramSitsWhereItsGameTomlSaysAndNoChoiceRunsItAsBuilt) {
  EXPECT_EQ(m.sym("t_sel_addiu"), 0x80010000u);
  EXPECT_EQ(m.sym("t_sel_lw"), 0x8001000Cu);
  EXPECT_EQ(m.sym("t_sel_sw"), 0x80010018u);
  EXPECT_EQ(m.sym("t_sel_slot"), 0x80010024u);
  ASSERT_TRUE(m.call(m.sym("t_sel_addiu"), 10)) << m.error();
  EXPECT_EQ(m.cpu.gpr[2], 15u);
  ASSERT_TRUE(m.call(m.sym("t_sel_slot"))) << m.error();
  EXPECT_EQ(m.cpu.gpr[2], 1u);
}

TEST_F(Selectors, EachVariantRunsItsImmediate) {
  struct Case {
    const char *what;
    uint32_t group, variant;
    const char *fn;
    uint32_t a0, a1;
    uint32_t v0;             // the result in v0, for loads and ALU
    uint32_t stored_at;      // the store's address, 0 for none
    uint32_t site, patched;  // the site's address and the interpreter's patch of its word
  };
  const Case kCases[] = {
      {"addiu, variant 1", 3, 1, "t_sel_addiu", 10, 0, 17, 0, 0x80010000u, 0x24820007u},
      {"addiu, variant 2", 3, 2, "t_sel_addiu", 10, 0, 19, 0, 0x80010000u, 0x24820009u},
      {"addiu, a variant past its values runs the game's", 3, 3, "t_sel_addiu", 10, 0, 15, 0, 0x80010000u,
       0x24820005u},
      {"addiu, another group's choice", 4, 1, "t_sel_addiu", 10, 0, 15, 0, 0x80010000u, 0x24820005u},
      {"lw, offset 8", 4, 1, "t_sel_lw", kBuffer, 0, 0x1002u, 0, 0x8001000Cu, 0x8C820008u},
      {"lw, no choice", 4, 0, "t_sel_lw", kBuffer, 0, 0x1001u, 0, 0x8001000Cu, 0x8C820004u},
      {"sw, offset 4", 6, 1, "t_sel_sw", kBuffer, 0xABCDu, 0, kBuffer + 4, 0x80010018u, 0xAC850004u},
      {"a delay slot's immediate", 5, 1, "t_sel_slot", 0, 0, 2, 0, 0x80010028u, 0x24020002u},
  };
  for (const Case &c : kCases) {
    for (uint32_t i = 0; i < 4; ++i) m.write32(kBuffer + 4 * i, 0x1000u + i);
    choose(c.group, c.variant);
    EXPECT_EQ(psx_mod_immediate_select(c.group), c.variant) << c.what;
    ASSERT_TRUE(m.call(m.sym(c.fn), c.a0, c.a1)) << c.what << ": " << m.error();
    if (c.stored_at) {
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = kBuffer + 4 * i;
        EXPECT_EQ(m.read32(at), at == c.stored_at ? c.a1 : 0x1000u + i) << c.what << " word " << i;
      }
    } else {
      EXPECT_EQ(m.cpu.gpr[2], c.v0) << c.what;
    }
    uint32_t word = 0;
    for (const Site &s : kSites)
      if (s.address == c.site) word = s.expected;
    EXPECT_EQ(psx_mod_immediate_patch(c.site, word), c.patched) << c.what << ": the interpreter's instruction";
  }
}

}  // namespace selectors_test
