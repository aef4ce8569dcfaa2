// The widescreen plugin: its rules worked by hand, and the vblank, inset
// panel and tiled layer hooks on a fake machine whose widescreen engine
// reports the margins the test chooses.
#include "mods/runtime/guest_machine.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_plugins.h"
#include "plugins/kesto/kesto_widescreen.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_widescreen_test {
using namespace kesto;
using kesto_test::KestoTest;

TEST(WidescreenRules, ClipTileCountAndStretch) {
  EXPECT_EQ(widened_clip(0x00EF013F, 53), 0x00EF0174u);
  EXPECT_EQ(widened_clip(0x0000FFF0, 32), 0x0000FFF0u) << "a right edge past 16 bits stays";
  EXPECT_EQ(tile_count_instruction(53), 0x24730005u);
  EXPECT_EQ(tile_count_instruction(1), 0x24730003u);
  EXPECT_EQ(stretch_x(0, 320, 53), -53);
  EXPECT_EQ(stretch_x(320, 320, 53), 373);
  EXPECT_EQ(stretch_x(160, 320, 53), 160);
  EXPECT_EQ(stretch_x(161, 320, 1), 161) << "161.00625 rounds to 161";
  EXPECT_EQ(stretch_x(0, 3, 1), -1) << "1 - 5/3, the 5/3 rounded to 2";
}

TEST(WidescreenRules, InsetPanels) {
  struct Case {
    const char *what;
    int32_t xs[4], ys[4];
    bool panel;
  };
  const Case kCases[] = {
      {"a panel inset 8 from both edges", {8, 311, 8, 311}, {20, 20, 200, 200}, true},
      {"touching the left edge", {2, 311, 2, 311}, {20, 20, 200, 200}, false},
      {"too low", {8, 311, 8, 311}, {20, 20, 80, 80}, false},
      {"reaching the right edge", {8, 318, 8, 318}, {20, 20, 200, 200}, false},
      {"a vertex in the middle", {8, 160, 8, 311}, {20, 20, 200, 200}, false},
  };
  for (const Case &c : kCases) EXPECT_EQ(inset_panel(c.xs, c.ys, 320), c.panel) << c.what;
}

int32_t g_margin = 0, g_reveal = 0;

class Widescreen : public KestoTest {
 protected:
  static constexpr uint32_t kOt = 0x80120000;
  void SetUp() override {
    KestoTest::SetUp();
    services_ = QuorvalenV4::mod_guest();
    services_.ws_x_margin = [] { return g_margin; };
    services_.ws_configured_x_reveal = [] { return g_reveal; };
    QuorvalenV4::mod_runtime_set_guest_services(&services_);
    g_margin = g_reveal = 53;
    kesto_register_widescreen_plugin();
    machine->game_started = 1;
    set_half(addr::kScreenWidth, 320);
    set_half(addr::kScreenHeight, 240);
    set_word(addr::kOrderingTable, kOt);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.widescreen");
  }
  void vblank() { QuorvalenV4::mod_invoke_vblank_plugin("kesto.widescreen"); }
  ModGuestServices services_;
};

TEST_F(Widescreen, TheClipAndTileCountFollowTheMarginAndGoBackWithoutIt) {
  set_word(addr::kClipWord, 0x00EF013F);
  set_word(addr::kTileCountInstruction, 0x24730001);
  vblank();
  EXPECT_EQ(word(addr::kClipWord), 0x00EF0174u);
  EXPECT_EQ(word(addr::kTileCountInstruction), 0x24730005u);
  vblank();
  EXPECT_EQ(word(addr::kClipWord), 0x00EF0174u) << "the widened word is not widened again";

  g_margin = 0;
  vblank();
  EXPECT_EQ(word(addr::kClipWord), 0x00EF013Fu);
  EXPECT_EQ(word(addr::kTileCountInstruction), 0x24730001u);

  g_margin = 53;
  set_word(addr::kTileCountInstruction, 0x24730009);  // the game changed the code itself
  vblank();
  EXPECT_EQ(word(addr::kTileCountInstruction), 0x24730009u);
}

TEST_F(Widescreen, LayerCodeIsPatchedForWideLayersAndStockWithoutAMargin) {
  const uint32_t record = 0x80100000, list = 0x80101000;
  const std::pair<uint32_t, uint32_t> kStock[] = {{0x80013848, 0x24750001}, {0x8001385C, 0x10400003},
                                                  {0x80013A24, 0x24590001}, {0x80013B58, 0x2522FFE0},
                                                  {0x80013B98, 0x2522FFE0}};
  for (const auto &[at, stock] : kStock) set_word(at, stock);
  set_word(record, 3);
  set_word(addr::kLayerLists + 24, list);
  set_half(list + 16, 12);  // 12 tiles of 32: wider than the 320-pixel screen
  cpu.gpr[kA0] = record;
  cpu.gpr[kRa] = 0x80015000;
  EXPECT_EQ(override_named("kesto.widescreen:tiled_layer")(&cpu), 0);
  EXPECT_EQ(counter("kesto.widescreen.layer_wide"), 1u);
  EXPECT_EQ(word(0x80013848), 0x24750001u | 5u);
  EXPECT_EQ(word(0x8001385C), 0x10000003u);
  EXPECT_EQ(word(0x80013A24), 0x24590000u | 3u);
  EXPECT_EQ(word(0x80013B58), 0x25220000u | ((~2u << 5) & 0xFFFF));

  g_margin = 0;
  override_named("kesto.widescreen:tiled_layer")(&cpu);
  EXPECT_EQ(counter("kesto.widescreen.layer_stock"), 1u);
  for (const auto &[at, stock] : kStock) EXPECT_EQ(word(at), stock) << std::hex << at;
}

TEST_F(Widescreen, InsetPanelsInTheOrderingTableAreCounted) {
  const uint32_t panel = 0x80130000, other = 0x80130100;
  set_word(kOt + 4092, 5u << 24 | (panel & 0xFFFFFF));
  set_word(panel, 5u << 24 | (other & 0xFFFFFF));
  set_word(panel + 4, 0x28000000);
  const uint32_t corners[4] = {20u << 16 | 8, 20u << 16 | 311, 200u << 16 | 8, 200u << 16 | 311};
  for (uint32_t k = 0; k < 4; ++k) set_word(panel + 8 + 4 * k, corners[k]);
  set_word(other, 5u << 24 | 0xFFFFFF);
  set_word(other + 4, 0x28000000);  // a full-screen quad
  const uint32_t full[4] = {0, 319, 240u << 16, 240u << 16 | 319};
  for (uint32_t k = 0; k < 4; ++k) set_word(other + 8 + 4 * k, full[k]);
  run_entry("kesto.widescreen", addr::kPanelsHook);
  EXPECT_EQ(counter("kesto.widescreen.panel_unstretched"), 1u);
}

}  // namespace
