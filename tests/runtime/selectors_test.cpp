// Draw-distance clamp sites and immediate selectors.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/include/psx_selectors.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

// Checks two kinds of runtime site, both matched by guest address and instruction word:
// draw-distance clamp sites, and immediate sites whose 16-bit operand a mod can replace. Clamping
// goes live once sites are installed and a mod has asked for it, in either order. An immediate is
// chosen by opening a session, then an activation window, then setting a group's variant; the
// patch call applies that choice to a fetched word. All of this is process-wide state, so the
// fixture empties it before each test.
class Selectors : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_draw_distance_set_clamp_sites(nullptr, 0);
    psx_mod_set_draw_distance_clamp(0);
    psx_mod_immediate_set_sites(nullptr, 0);
    psx_mod_immediate_reset();
  }
};

// value_count keeps the full size of the list while the copy stops at 16 entries, so an over-long
// list reaches the installer with its real count and is judged there.
PsxModImmediateSite imm(uint32_t addr, uint32_t expected, uint32_t group, std::vector<uint16_t> values) {
  PsxModImmediateSite s{};
  s.address = addr;
  s.expected = expected;
  s.group = group;
  s.value_count = static_cast<uint32_t>(values.size());
  for (size_t i = 0; i < values.size() && i < 16; ++i) s.values[i] = values[i];
  return s;
}

TEST_F(Selectors, ClampSitesInstallFindAndLiveFlag) {
  std::vector<PsxDrawDistanceClampSite> sites(300);
  // Addresses fall as the index grows, so the cut is seen to follow list order, not address order.
  // Entry 255, the last one kept, lies at 0x80050000 - 0x3FC = 0x8004FC04.
  for (uint32_t i = 0; i < 300; ++i) sites[i] = {0x80050000 - 4 * i, 0x8C820000 + i, 2, 1000};
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_draw_distance_set_clamp_sites(sites.data(), 300), 256);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvalen: [[draw_distance.clamp]] lists 300 sites; keeping the first 256\n");
  EXPECT_EQ(psx_draw_distance_clamp_site_count(), 256);
  EXPECT_EQ(g_psx_draw_distance_clamp_live, 0) << "no mod asked yet";
  EXPECT_EQ(psx_mod_set_draw_distance_clamp(1), 1);
  EXPECT_EQ(g_psx_draw_distance_clamp_live, 1);
  EXPECT_EQ(psx_mod_draw_distance_clamp_enabled(), 1);

  struct Case {
    uint32_t addr, word;
    bool found;
  };
  const Case kCases[] = {
      {0x00050000, 0x8C820000, true},   // listed as KSEG0, looked up physically
      {0xA0050000, 0x8C820000, true},   // KSEG1 alias
      {0x80050000, 0x8C820001, false},  // another instruction word
      {0x8004FC04, 0x8C8200FF, true},   // the 256th site kept
      {0x8004FC00, 0x8C820100, false},  // the 257th was dropped
  };
  for (const Case &c : kCases) {
    const PsxDrawDistanceClampSite *s = psx_draw_distance_clamp_find(c.addr, c.word);
    EXPECT_EQ(s != nullptr, c.found) << std::hex << c.addr;
    if (s) {
      // The site holds its address without the segment bits, which is why all aliases find it:
      // 0xA0050000 & 0x1FFFFFFF is 0x00050000.
      EXPECT_EQ(s->address, c.addr & 0x1FFFFFFF);
      EXPECT_EQ(s->max, 1000);
    }
  }
}

TEST_F(Selectors, NoClampSitesKeepClampingOff) {
  // A null list counts as empty whatever count comes with it, and so does a negative count with a
  // real list.
  EXPECT_EQ(psx_draw_distance_set_clamp_sites(nullptr, 5), 0);
  PsxDrawDistanceClampSite one = {0x80010000, 1, 2, 3};
  EXPECT_EQ(psx_draw_distance_set_clamp_sites(&one, -1), 0);
  EXPECT_EQ(psx_mod_set_draw_distance_clamp(1), 0) << "answers whether any site is installed";
  EXPECT_EQ(g_psx_draw_distance_clamp_live, 0);
  EXPECT_EQ(psx_draw_distance_set_clamp_sites(&one, 1), 1);
  EXPECT_EQ(g_psx_draw_distance_clamp_live, 1) << "the standing request applies once sites exist";
}

TEST_F(Selectors, ImmediateSitesInstallation) {
  const std::vector<PsxModImmediateSite> sites = {
      imm(0x80010010, 0x24420010, 3, {0x0100, 0x0200}),
      imm(0x80010000, 0x24420010, 64, {1}),                 // group out of range
      imm(0x80010004, 0x24420010, 1, {}),                   // no values
      imm(0x80010008, 0x24420010, 1, std::vector<uint16_t>(16, 7)),  // 16 values
      imm(0x80010008, 0x24420010, 63, std::vector<uint16_t>(15, 7)),
  };
  // Only the first and last entries pass. Groups run from 0 to 63, and a site needs 1 to 15
  // values: variant 0 means unpatched, so variants 1 to 15 are left to pick one.
  EXPECT_EQ(psx_mod_immediate_set_sites(sites.data(), static_cast<int>(sites.size())), 2);
  EXPECT_EQ(psx_mod_immediate_site_count(), 2);

  // The entries are identical and still fill all 4096 places, so duplicates are not merged.
  std::vector<PsxModImmediateSite> many(4100, imm(0x80020000, 0x24420000, 0, {1}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_mod_immediate_set_sites(many.data(), 4100), 4096);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvalen: [[mod_immediate.sites]] lists 4100 sites; keeping the first 4096\n");
}

TEST_F(Selectors, SelectionWindowAndOnlineSessions) {
  const PsxModImmediateSite site = imm(0x80010010, 0x24420010, 3, {0x0100, 0x0200});
  psx_mod_immediate_set_sites(&site, 1);
  struct Case {
    const char *what;
    bool online, activating;
    uint32_t group, variant;
    int answer;
    uint32_t selected;
    int valid;
  };
  const Case kCases[] = {
      {"outside activation", false, false, 3, 2, 0, 0, 1},
      {"offline, inside activation", false, true, 3, 2, 1, 2, 1},
      {"online, a variant", true, true, 3, 2, 0, 0, 0},
      {"online, variant 0", true, true, 3, 0, 1, 0, 1},
      {"group 64", false, true, 64, 1, 0, 0, 1},
      {"variant 16", false, true, 3, 16, 0, 0, 1},
  };
  for (const Case &c : kCases) {
    // Each row opens its own session, so the invalid verdict of the online row does not carry into
    // the row after it.
    psx_mod_immediate_begin_session(c.online);
    if (c.activating) psx_mod_immediate_begin_activation();
    EXPECT_EQ(psx_mod_set_immediate_selector(c.group, c.variant), c.answer) << c.what;
    psx_mod_immediate_end_activation();
    // Read after the window has closed: ending the activation stops new choices but keeps the one
    // already made.
    EXPECT_EQ(psx_mod_immediate_select(3), c.selected) << c.what;
    EXPECT_EQ(g_psx_mod_immediate_live, c.selected != 0) << c.what;
    // Only a nonzero variant asked for online makes the session invalid. A closed window or an
    // out-of-range group or variant is refused with the session still valid.
    EXPECT_EQ(psx_mod_immediate_session_valid(), c.valid) << c.what;
  }
  EXPECT_EQ(psx_mod_immediate_select(64), 0u);
  EXPECT_EQ(psx_mod_immediate_selector(64), 0u);
  psx_mod_immediate_begin_session(0);
  psx_mod_immediate_begin_activation();
  EXPECT_EQ(psx_mod_set_immediate_selector(3, 2), 1);
  psx_mod_immediate_end_activation();
  EXPECT_EQ(psx_mod_set_immediate_selector(3, 1), 0) << "the window is closed";
  psx_mod_immediate_reset();
  EXPECT_EQ(psx_mod_immediate_select(3), 0u);
  EXPECT_EQ(g_psx_mod_immediate_live, 0);
}

TEST_F(Selectors, PatchOfTheFetchedWord) {
  const std::vector<PsxModImmediateSite> sites = {
      imm(0x80010010, 0x24420010, 3, {0x0100, 0x0200}),
      imm(0x80010010, 0x8C430004, 5, {0x0008}),  // same address, another word
  };
  psx_mod_immediate_set_sites(sites.data(), 2);
  psx_mod_immediate_begin_session(0);
  psx_mod_immediate_begin_activation();
  struct Case {
    uint32_t group, variant;
    uint32_t addr, word, patched;
  };
  const Case kCases[] = {
      {3, 2, 0x80010010, 0x24420010, 0x24420200},
      {3, 1, 0x00010010, 0x24420010, 0x24420100},  // physical alias
      {3, 3, 0x80010010, 0x24420010, 0x24420010},  // beyond the site's values
      {3, 0, 0x80010010, 0x24420010, 0x24420010},
      {5, 1, 0x80010010, 0x8C430004, 0x8C430008},
      {3, 2, 0x80010014, 0x24420010, 0x24420010},  // no site there
      {3, 2, 0x80010010, 0x24420011, 0x24420011},  // not the expected word
  };
  for (const Case &c : kCases) {
    ASSERT_EQ(psx_mod_set_immediate_selector(c.group, c.variant), 1);
    // Variant n puts the site's value n - 1 into the low 16 bits, so variant 2 turns 0x24420010
    // into 0x24420200. Variant 3 is accepted as a selection, but a site with two values leaves the
    // word alone.
    EXPECT_EQ(psx_mod_immediate_patch(c.addr, c.word), c.patched) << std::hex << c.addr << " " << c.word;
    // Back to variant 0, so the next row runs with only its own group selected.
    psx_mod_set_immediate_selector(c.group, 0);
  }
}

}  // namespace
