// The widescreen plugin: its rules worked by hand, and the vblank, inset
// panel, tiled layer, static stretch, iris and pulse band hooks on a fake
// machine whose widescreen engine reports the margins the test chooses.
#include "mods/runtime/guest_machine.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_plugins.h"
#include "plugins/kesto/kesto_widescreen.h"
#include "tests/plugins/kesto/kesto_fixture.h"

namespace kesto_widescreen_test {
using namespace qv::plugins::kesto;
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

// A full-screen layer's sprite after the game drew it: a 64 x 32 sprite
// whose texture area wraps at 256 both ways becomes four stretched quads in
// its place, with the page of the draw mode before it; with the arena full
// the remaining sprites stay as the game drew them.
TEST_F(Widescreen, TheStaticStretchReplacesSpritesByQuadsUntilTheArenaIsFull) {
  const uint32_t mode = 0x80130000, first = 0x80130010;
  const uint32_t kSprites = 407;  // the 16 KiB arena holds 409 quads of 40 bytes: 4 + 405
  set_word(kOt + 4092, 0xFF000000u | (mode & 0xFFFFFF));
  set_word(mode, 1u << 24 | (first & 0xFFFFFF));
  set_word(mode + 4, 0xE1000000u | 0x0123);
  for (uint32_t i = 0; i < kSprites; ++i) {
    const uint32_t at = first + 20 * i;
    set_word(at, 4u << 24 | (i + 1 < kSprites ? (at + 20) & 0xFFFFFF : 0xFFFFFF));
    set_word(at + 4, 0x65808080);                          // raw-texture sprite, grey
    set_word(at + 8, 8u << 16 | 16);                        // at (16, 8)
    set_word(at + 12, 0x7FC0u << 16 | (i ? 0u : 240u << 8 | 224u));  // the first wraps at 256 both ways
    set_word(at + 16, i ? 1u << 16 | 1u : 32u << 16 | 64u);  // 64 x 32, the others 1 x 1
  }
  widescreen_static_stretch(kOt, 0xFFFFFF, 320, 53);

  // The chain as the GPU walks it: the draw mode, then the pieces.
  std::vector<uint32_t> packets;
  for (uint32_t link = word(kOt + 4092) & 0xFFFFFF, n = 0; link != 0xFFFFFF && n < 1000; ++n) {
    packets.push_back(0x80000000u | link);
    link = word(0x80000000u | link) & 0xFFFFFF;
  }
  ASSERT_EQ(packets.size(), 1 + 4 + 405 + 1u) << "mode, four pieces, 405 one-quad sprites, one sprite left";
  struct Piece {
    int32_t x0, x1, y0, y1;
    uint32_t u0, u1, v0, v1;
  };
  const Piece kPieces[4] = {{16, 48, 8, 24, 224, 255, 240, 255}, {48, 80, 8, 24, 0, 32, 240, 255},
                            {16, 48, 24, 40, 224, 255, 0, 16}, {48, 80, 24, 40, 0, 32, 0, 16}};
  for (int k = 0; k < 4; ++k) {
    const uint32_t q = packets[1 + k];
    const Piece &p = kPieces[k];
    const auto at = [](int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFF) | uint32_t(y) << 16; };
    const int32_t x0 = stretch_x(p.x0, 320, 53), x1 = stretch_x(p.x1, 320, 53);
    EXPECT_EQ(word(q) >> 24, 9u) << k;
    EXPECT_EQ(word(q + 4), 0x2D808080u) << k << ": a textured quad keeping the sprite's colour and raw flag";
    EXPECT_EQ(word(q + 8), at(x0, p.y0)) << k;
    EXPECT_EQ(word(q + 12), 0x7FC0u << 16 | p.v0 << 8 | p.u0) << k << ": the sprite's palette";
    EXPECT_EQ(word(q + 16), at(x1, p.y0)) << k;
    EXPECT_EQ(word(q + 20), 0x0123u << 16 | p.v0 << 8 | p.u1) << k << ": the page of the draw mode";
    EXPECT_EQ(word(q + 24), at(x0, p.y1)) << k;
    EXPECT_EQ(word(q + 28) & 0xFFFF, p.v1 << 8 | p.u0) << k;
    EXPECT_EQ(word(q + 32), at(x1, p.y1)) << k;
    EXPECT_EQ(word(q + 36) & 0xFFFF, p.v1 << 8 | p.u1) << k;
  }
  EXPECT_EQ(packets.back(), first + 20 * (kSprites - 1)) << "the sprite that did not fit stays as drawn";
  EXPECT_EQ(word(packets.back() + 4), 0x65808080u);
  EXPECT_EQ(counter("kesto.widescreen.static_stretch_full"), 1u);
  EXPECT_EQ(counter("kesto.widescreen.static_stretch_tiles"), 1u + 405u);
}

// The iris transition carried into the margins: four black quads around
// the iris rectangle, linked after the ordering table's head, which links
// on to the iris itself.
TEST_F(Widescreen, TheIrisIsMaskedOutToTheMargins) {
  const uint32_t c = addr::kIrisRectBack;  // the parity byte is 0
  set_word(addr::kIrisActive, 1);
  set_half(c - 2, 40);
  set_half(c, 30);
  set_half(c + 6, 280);
  set_half(c + 16, 200);
  EXPECT_EQ(override_named("kesto.widescreen:iris")(&cpu), 1);
  struct Band {
    int32_t x0, y0, x1, y1;
  };
  const Band kBands[] = {{40, 200, 280, 240}, {40, 0, 280, 31}, {280, 0, 373, 240}, {-53, 0, 41, 240}};  // last added first
  uint32_t link = word(kOt) & 0xFFFFFF;
  for (const Band &b : kBands) {
    const uint32_t q = 0x80000000u | link;
    const auto at = [](int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFF) | uint32_t(y) << 16; };
    EXPECT_EQ(word(q) >> 24, 5u);
    EXPECT_EQ(word(q + 4), 0x28000000u);
    EXPECT_EQ(word(q + 8), at(b.x0, b.y0)) << b.x0 << "," << b.y0;
    EXPECT_EQ(word(q + 12), at(b.x1, b.y0)) << b.x0 << "," << b.y0;
    EXPECT_EQ(word(q + 16), at(b.x0, b.y1)) << b.x0 << "," << b.y0;
    EXPECT_EQ(word(q + 20), at(b.x1, b.y1)) << b.x0 << "," << b.y0;
    link = word(q) & 0xFFFFFF;
  }
  EXPECT_EQ(link, (c - 10) & 0xFFFFFF) << "then the iris's own primitives";
  EXPECT_EQ(counter("kesto.widescreen.iris_masks"), 1u) << "one count per masked frame, not per band";

  g_margin = 0;
  set_word(kOt, 0x00FFFFFF);
  override_named("kesto.widescreen:iris")(&cpu);
  EXPECT_EQ(word(kOt), 0x00FFFFFFu) << "no margin, no masks";
  EXPECT_EQ(counter("kesto.widescreen.iris_masks"), 1u) << "no margin, no count";
}

// The pulse bands carried into the margins: a copy of each end band's
// edge column stretched over the reveal (r = (32 / 2 + 40 x 53) / 32 = 66
// pixels), or four copies at a quarter of the colour when the band is drawn
// at ordering-table depth 1 to 3.
TEST_F(Widescreen, ThePulseBandsReachIntoTheMargins) {
  const uint32_t bands = addr::kPulseBandsBack;  // the parity byte is 0
  const auto at = [](int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFF) | uint32_t(y) << 16; };
  // The left band from x 0 to 40 and the right one (40 bytes on) from 280
  // to 320, each over texels 0 to 32 of rows 10 to 20.
  for (uint32_t band : {bands, bands + 40}) {
    const int32_t x0 = band == bands ? 0 : 280, x1 = x0 + 40;
    set_word(band + 4, 0x2C804020);
    const uint32_t xys[4] = {at(x0, 100), at(x1, 100), at(x0, 140), at(x1, 140)};
    const uint32_t uvs[4] = {0x7FC0u << 16 | 10u << 8, 0x0123u << 16 | 10u << 8 | 32u, 20u << 8, 20u << 8 | 32u};
    for (uint32_t k = 0; k < 4; ++k) {
      set_word(band + 8 + 8 * k, xys[k]);
      set_word(band + 12 + 8 * k, uvs[k]);
    }
  }
  struct Case {
    const char *what;
    uint32_t depth;      // the word at 0x80077A74
    uint32_t link_word;  // where the copies are linked
    uint32_t copies;     // per band
    uint32_t colour;
  };
  const Case kCases[] = {{"at the chain head", 0xFFFFFFFFu, kOt + 4092, 1, 0x2C804020},
                         {"at depth 2, dimmed", 2, kOt + 8, 4, 0x2C201008}};
  for (const Case &c : kCases) {
    set_word(addr::kPulseDepth, c.depth);
    set_word(c.link_word, 0x00FFFFFF);
    EXPECT_EQ(override_named("kesto.widescreen:pulse")(&cpu), 1) << c.what;
    std::vector<uint32_t> copies;
    for (uint32_t link = word(c.link_word) & 0xFFFFFF; link != 0xFFFFFF && copies.size() < 100;
         link = word(0x80000000u | link) & 0xFFFFFF)
      copies.push_back(0x80000000u | link);
    ASSERT_EQ(copies.size(), 2 * c.copies) << c.what;
    // The right band's copies were linked last: the first of them leads.
    const uint32_t right = copies[c.copies - 1], left = copies[2 * c.copies - 1];
    EXPECT_EQ(word(right + 4), c.colour) << c.what;
    EXPECT_EQ(word(right + 8), at(320, 100)) << c.what;
    EXPECT_EQ(word(right + 16), at(386, 100)) << c.what;
    EXPECT_EQ(word(right + 12), 0x7FC0u << 16 | 10u << 8 | 30u) << c.what << ": the right edge's last column";
    EXPECT_EQ(word(right + 20), 0x0123u << 16 | 10u << 8 | 32u) << c.what;
    EXPECT_EQ(word(left + 8), at(-66, 100)) << c.what;
    EXPECT_EQ(word(left + 16), at(0, 100)) << c.what;
    EXPECT_EQ(word(left + 12) & 0xFFFF, 10u << 8 | 0u) << c.what << ": the left edge's first column";
    EXPECT_EQ(word(left + 36) & 0xFFFF, 20u << 8 | 2u) << c.what;
  }
  EXPECT_EQ(counter("kesto.widescreen.pulse_bands"), 2u);
}

}  // namespace
