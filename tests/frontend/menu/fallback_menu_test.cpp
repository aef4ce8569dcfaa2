// tests/frontend/menu/fallback_menu_test.cpp — the fallback game menu on a
// fake disc tray: which games get it, opening on the mounted disc, choosing
// and inserting a disc with every answer the tray gives, navigation by the
// loop's input codes, and its 640 x 480 image (a pinned hash of the CPU-made
// picture and named pixels).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#undef STB_IMAGE_WRITE_IMPLEMENTATION

#include "disc/disc_tray.h"
#include "frontend/menu/fallback_menu.h"
#include "launcher/runtime_ui/runtime_ui.h"

namespace fallback_menu_test {

namespace {

// The tray as the menu sees it.
struct FakeTray {
  int count = 2;    // discs in the tray (the tray answers 0 for fewer than 2)
  int mounted = 1;  // 1-based, 0 none
  // What the next psx_disc_tray_cycle returns.
  int answer = PSX_DISC_TRAY_OK;
  bool empties = false;  // a refused change leaves the drive empty
  std::vector<std::pair<int, int>> cycles;  // (disc, origin) asked
};
// Shared by the tray functions below and the tests, which set it up before calling the menu.
FakeTray g_tray;
int g_netplay = 0;
uint32_t g_savestate_pixel = 0xFF00FF00u;
int g_savestate_open = 0;

}  // namespace

extern "C" {
int psx_disc_tray_disc_count(void) { return g_tray.count >= 2 ? g_tray.count : 0; }
int psx_disc_tray_mounted_disc(void) { return g_tray.count >= 2 ? g_tray.mounted : 0; }
// The request is logged before it is answered, so refused changes appear in cycles too. The
// mounted disc changes on OK, drops to 0 on a refusal with empties set, and otherwise stays.
int psx_disc_tray_cycle(int disc, int origin) {
  g_tray.cycles.push_back({disc, origin});
  if (g_tray.answer == PSX_DISC_TRAY_OK)
    g_tray.mounted = disc;
  else if (g_tray.empties)
    g_tray.mounted = 0;
  return g_tray.answer;
}
int32_t psx_netplay_active(void) { return g_netplay; }
// A single pixel of a known colour is enough to tell this image from the menu's own.
int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  if (!g_savestate_open) return 0;
  *pixels = &g_savestate_pixel;
  *w = *h = 1;
  return 1;
}
}

namespace {

// The tray defaults go in before psx_runtime_menu_init, because the menu is built for the disc
// count found there. A test that changes count has to call init again.
class FallbackMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    g_tray = FakeTray{};
    g_netplay = 0;
    g_savestate_open = 0;
    psx_runtime_menu_init();
  }
  void TearDown() override {
    // Rebuilds the menu on the default tray, so that one made for one or three discs does not stay
    // behind.
    g_tray = FakeTray{};
    psx_runtime_menu_init();
  }
  // Returns a std::string so that the tests compare text and not pointers. The model must exist,
  // which needs at least two discs.
  static std::string subtitle() { return psx_runtime_menu_model()->desc.subtitle; }
  // A message whose timer has run out counts as no message, whatever text is still stored.
  static std::string status() {
    const VelderRuntimeUi *ui = psx_runtime_menu_model();
    return ui->status_timer > 0 ? ui->status : "";
  }
};

TEST_F(FallbackMenu, OnlyMultiDiscGamesHaveIt) {
  g_tray.count = 1;
  psx_runtime_menu_init();
  EXPECT_EQ(psx_runtime_menu_model(), nullptr);
  EXPECT_EQ(psx_runtime_menu_open(), 0) << "the hotkey does nothing";
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  EXPECT_EQ(psx_runtime_menu_overlay_image(&px, &w, &h), 0);
  EXPECT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 0);
  // psx_host_menu_overlay_image is the call that can pass on the savestate picture;
  // psx_runtime_menu_overlay_image above answers for this menu alone.
  g_savestate_open = 1;
  EXPECT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 1) << "the savestate menu's image instead";
  EXPECT_EQ(*px, g_savestate_pixel);

  g_tray.count = 3;
  psx_runtime_menu_init();
  ASSERT_NE(psx_runtime_menu_model(), nullptr);
  EXPECT_EQ(psx_runtime_menu_model()->desc.items[0].max, 3) << "Selected disc spans the tray";
}

TEST_F(FallbackMenu, OpensOnTheMountedDisc) {
  struct Case {
    const char *what;
    int mounted, netplay, enabled;
    int opens, disc;
    const char *subtitle;
  };
  // With no disc in the drive the choice starts at disc 1. In the refused rows disc 0 is what
  // psx_runtime_menu_selected_disc gives for a closed menu.
  const Case kCases[] = {
      {"disc 2 mounted", 2, 0, 1, 1, 2, "Mounted: Disc 2"},
      {"no disc in the drive", 0, 0, 1, 1, 1, "No disc inserted"},
      {"refused during netplay", 1, 1, 1, 0, 0, ""},
      {"refused while a provider owns the menu", 1, 0, 0, 0, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    psx_runtime_menu_init();
    g_tray.mounted = c.mounted;
    g_netplay = c.netplay;
    psx_runtime_menu_set_fallback_enabled(c.enabled);
    EXPECT_EQ(psx_runtime_menu_open(), c.opens);
    EXPECT_EQ(psx_runtime_menu_is_open(), c.opens);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), c.disc);
    if (c.opens) {
      EXPECT_EQ(subtitle(), c.subtitle);
    }
    psx_runtime_menu_close();
  }
  // The last row left the fallback disabled, so it must be enabled again before the menu can open.
  psx_runtime_menu_set_fallback_enabled(1);
  g_netplay = 0;
  ASSERT_EQ(psx_runtime_menu_open(), 1);
  psx_runtime_menu_set_fallback_enabled(0);
  EXPECT_EQ(psx_runtime_menu_is_open(), 0) << "disabling closes it";
}

TEST_F(FallbackMenu, ChoosingADisc) {
  EXPECT_EQ(psx_runtime_menu_select_disc(2), 0) << "closed";
  ASSERT_EQ(psx_runtime_menu_open(), 1);
  struct Case {
    int disc, netplay, result, chosen;
  };
  // The rows run in one open menu and the choice carries over. It starts at disc 1, and 3, 0 and
  // -1 are outside a two-disc tray and leave it there. Disc 2 is refused during netplay, then
  // accepted without it, and the last row goes back to 1.
  const Case kCases[] = {{3, 0, 0, 1}, {0, 0, 0, 1}, {-1, 0, 0, 1}, {2, 1, 0, 1}, {2, 0, 1, 2}, {1, 0, 1, 1}};
  for (const Case &c : kCases) {
    g_netplay = c.netplay;
    EXPECT_EQ(psx_runtime_menu_select_disc(c.disc), c.result) << c.disc;
    EXPECT_EQ(psx_runtime_menu_selected_disc(), c.chosen) << c.disc;
  }
}

TEST_F(FallbackMenu, InsertingAsksTheTrayAndShowsItsAnswer) {
  struct Case {
    const char *what;
    int answer;
    bool empties;
    int result, open_after;
    const char *status, *subtitle;
  };
  const Case kCases[] = {
      {"the disc goes in and the menu closes", PSX_DISC_TRAY_OK, false, 1, 0, "", "Mounted: Disc 1"},
      {"an image that fails to open empties the drive", PSX_DISC_TRAY_OPEN_FAILED, true, 0, 1,
       "Could not open that disc. Check its image files and try again.", "No disc inserted"},
      {"a refusal keeps the old disc", PSX_DISC_TRAY_NETPLAY, false, 0, 1,
       "Disc changes are unavailable in this game mode.", "Mounted: Disc 1"},
      {"any other answer", PSX_DISC_TRAY_OUT_OF_RANGE, false, 0, 1, "Disc changes are unavailable in this game mode.",
       "Mounted: Disc 1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // A new tray for each row has disc 1 mounted and an empty log, so exactly one logged request
    // is expected below.
    g_tray = FakeTray{};
    g_tray.answer = c.answer;
    g_tray.empties = c.empties;
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    ASSERT_EQ(psx_runtime_menu_select_disc(2), 1);
    EXPECT_EQ(psx_runtime_menu_insert(), c.result);
    // The log must hold one request for the chosen disc, marked as coming from the menu, even in
    // the rows where the tray refuses.
    EXPECT_EQ(g_tray.cycles, (std::vector<std::pair<int, int>>{{2, PSX_DISC_TRAY_FROM_MENU}}));
    EXPECT_EQ(psx_runtime_menu_is_open(), c.open_after);
    if (c.open_after) {
      EXPECT_EQ(status(), c.status);
      EXPECT_EQ(std::string(psx_runtime_menu_model()->status).size(), std::string(c.status).size())
          << "the status keeps the whole message";
    }
    // After a success the tray already holds disc 2, yet the row expects "Mounted: Disc 1",
    // because the closing menu keeps the subtitle it opened with. When the drive was emptied the
    // menu stays open and its subtitle follows the tray.
    EXPECT_EQ(subtitle(), c.subtitle);
    psx_runtime_menu_close();
  }
  EXPECT_EQ(psx_runtime_menu_insert(), 0) << "closed: nothing asked";
}

// The loop's input codes: the section list (Disc, Game), the Disc page, a
// disc chosen with right and inserted with accept, and Resume.
TEST_F(FallbackMenu, NavigationByTheLoopsCodes) {
  // Three discs leave room for a normal step, a held step and a third press that has to stop at
  // the end.
  g_tray.count = 3;
  psx_runtime_menu_init();
  ASSERT_EQ(psx_runtime_menu_open(), 1);
  // The pointer is used again after the menu has closed and reopened; init is not called again in
  // this test.
  VelderRuntimeUi *ui = psx_runtime_menu_model();
  ASSERT_EQ(ui->section_count, 2u);
  EXPECT_STREQ(ui->sections[0], "Disc");
  EXPECT_STREQ(ui->sections[1], "Game");
  // In this test code 1 goes back, 2 up, 3 down, 5 right and 6 accepts. The second argument is 1
  // for a press repeated by holding.
  psx_runtime_menu_input(6, 0);  // into Disc
  psx_runtime_menu_input(5, 0);  // Selected disc 1 -> 2
  psx_runtime_menu_input(5, 1);  // a held right steps on: 3
  psx_runtime_menu_input(5, 0);  // clamped at 3
  EXPECT_EQ(psx_runtime_menu_selected_disc(), 3);
  psx_runtime_menu_input(9, 0);  // ignored
  psx_runtime_menu_input(3, 0);  // down to Insert disc and resume
  psx_runtime_menu_input(6, 0);
  EXPECT_EQ(g_tray.cycles, (std::vector<std::pair<int, int>>{{3, PSX_DISC_TRAY_FROM_MENU}}));
  EXPECT_EQ(psx_runtime_menu_is_open(), 0);

  ASSERT_EQ(psx_runtime_menu_open(), 1);
  EXPECT_EQ(subtitle(), "Mounted: Disc 3");
  psx_runtime_menu_input(3, 0);  // to Game
  // The first accept enters the Game section and the second one runs its first item.
  psx_runtime_menu_input(6, 0);
  psx_runtime_menu_input(6, 0);  // Resume
  EXPECT_EQ(psx_runtime_menu_is_open(), 0);
  EXPECT_EQ(g_tray.cycles.size(), 1u) << "resume changes no disc";
  EXPECT_STREQ(ui->status, "") << "no Done on closing";

  // During netplay the disc items are disabled.
  g_netplay = 0;
  ASSERT_EQ(psx_runtime_menu_open(), 1);
  // Set only now, since opening is refused during netplay; the match has to begin with the menu
  // already open.
  g_netplay = 1;
  psx_runtime_menu_input(2, 0);  // up to Disc (the menu reopens at the section it showed)
  psx_runtime_menu_input(6, 0);
  psx_runtime_menu_input(4, 0);
  EXPECT_EQ(psx_runtime_menu_selected_disc(), 3);
  VelderRuntimeUiViewRow row;
  // Row 0 of the page is the disc choice. It is still listed, but with enabled at 0.
  ASSERT_EQ(velder_runtime_ui_view_row(ui, 0, &row), 1);
  EXPECT_EQ(row.enabled, 0);
  psx_runtime_menu_input(1, 0);
  psx_runtime_menu_input(1, 0);
  EXPECT_EQ(psx_runtime_menu_is_open(), 0) << "back twice closes it";
}

// Mixes each of the three colour channels as (a * colour + (255 - a) * old) / 255, rounded down,
// and sets alpha to 255. The rounding matters, as the pixels are compared exactly.
uint32_t blend(uint32_t colour, uint32_t old, int a) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((uint32_t(a) * ((colour >> shift) & 0xFF) + uint32_t(255 - a) * ((old >> shift) & 0xFF)) / 255) << shift;
  return out;
}

TEST_F(FallbackMenu, TheOverlayImage) {
  g_tray.mounted = 2;
  ASSERT_EQ(psx_runtime_menu_open(), 1);
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 1);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  const auto at = [px](int x, int y) { return px[y * 640 + x]; };
  // Two layers, computed as the picture should stack them. Black at 130 over 0xFF10151C gives
  // 0xFF070A0D, for example 0x1C * 125 / 255 = 13. The panel colour at 238 over that gives
  // 0xFF111623.
  const uint32_t backdrop = blend(0, 0xFF10151Cu, 130);
  const uint32_t panel = blend(0x121725, backdrop, 238);
  struct Pixel {
    const char *what;
    int x, y;
    uint32_t colour;
  };
  // Named pixels say which element moved or changed colour; the hash further down only says that
  // something did.
  const Pixel kPixels[] = {
      {"the dimmed backdrop", 4, 240, backdrop},
      {"panel outline at x 76", 76, 100, 0xFF2D7CFF},
      {"panel", 80, 440, panel},
      {"the subtitle's last glyph, 2, right-aligned to x 548", 538, 28, 0xFF7D89A2},
      {"left of it", 536, 28, panel},
      {"the selected section's highlight", 86, 72, 0xFF202C45},
      {"DISC in bright text: D's top row", 92, 76, 0xFFE8EBF5},
      {"GAME in dim text on the second row: G's top row 0E", 94, 106, 0xFF7D89A2},
  };
  for (const Pixel &p : kPixels) EXPECT_EQ(at(p.x, p.y), p.colour) << p.what;
  // The bytes of a pixel are taken by shifts, lowest first, so the hash does not depend on the
  // machine's byte order.
  uint64_t hv = 1469598103934665603ull;
  for (int i = 0; i < 640 * 480; ++i)
    for (int b = 0; b < 4; ++b) hv = (hv ^ ((px[i] >> (8 * b)) & 0xFF)) * 1099511628211ull;
  EXPECT_EQ(hv, 10796256055603610491ull) << "the picture changed: look at fallback_menu.png before pinning it again";
  if (hv != 10796256055603610491ull) {
    std::vector<uint8_t> rgb(640 * 480 * 3);
    // Shifts of 16, 8 and 0 pick red, green and blue in the order the PNG writer expects; alpha is
    // dropped.
    for (int i = 0; i < 640 * 480; ++i)
      for (int c = 0; c < 3; ++c) rgb[size_t(i) * 3 + size_t(c)] = uint8_t(px[i] >> (16 - 8 * c));
    stbi_write_png("fallback_menu.png", 640, 480, 3, rgb.data(), 640 * 3);
  }

  psx_runtime_menu_close();
  // A closed menu offers no image, so the caller has nothing to draw over the game.
  EXPECT_EQ(psx_runtime_menu_overlay_image(&px, &w, &h), 0);
}

}  // namespace

}  // namespace fallback_menu_test
