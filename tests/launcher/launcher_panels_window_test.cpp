// tests/launcher/launcher_panels_window_test.cpp — the settings panels and
// the controller configuration view in a real window under Xvfb, driven by
// the launcher's debug script: a row the host does not offer stays hidden,
// clicking a row changes the settings record the launcher returns, the
// memory cards show their used blocks and stand 300 wide, a key and a pad
// input are captured through the binding tables, a host shortcut from any
// gamepad, and a shortcut capture's prompt shows whole.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "input/memcard/memcard.h"
#include "launcher/launcher_entry.h"
#include "launcher/menu_services.h"
#include "launcher/model/launcher_model.h"
#include "tests/input/host_input_util.h"
#include "tests/launcher/launcher_shot.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_panels_window_test {

using namespace launcher_test;
namespace fs = std::filesystem;

// The entry function with a PlayStation game, a script and the settings
// record it returned; the test sets the game record and the settings first.
class PanelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *path = std::getenv("PATH");
    old_path_ = path ? path : "";
    fs::create_directories(folder.file("empty-bin"));
    setenv("PATH", folder.file("empty-bin").c_str(), 1);
    setenv("LNG_FORCE_USABLE_BOUNDS", "1366x900", 1);
    info = psx_game();
    config = folder.file("config.ini");
    info.config_ini_path = config.c_str();
    settings = plain_settings();
    theme = launcher_theme_for(&info);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    for (const char *v : {"LNG_SCRIPT", "LNG_FORCE_USABLE_BOUNDS"}) unsetenv(v);
  }
  int run(const std::string &script) {
    setenv("LNG_SCRIPT", script.c_str(), 1);
    char out[512];
    return velder_launcher_run_window("Panel Test", &settings, &info, nullptr, nullptr, out, sizeof out);
  }
  static std::string click(int x, int y) { return "click:" + std::to_string(x) + "," + std::to_string(y); }
  WorkFolder folder;
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings settings;
  LauncherTheme theme;
  std::string config, old_path_;
};

// ---- Settings page ---------------------------------------------------------------------------------

// The settings page at the test window's size: the DISPLAY card's controls
// end 24 pixels in from its right edge at x = 511, rows 42 apart.
constexpr int kVideoControlX = 435, kVideoCheckX = 493, kAudioCheckX = 1020;
constexpr int kVolumeMinusX = 904, kVolumeY = 201, kSpuY = 245;
constexpr int kFullscreenY = 287, kAntialiasY = 369, kPerspectiveY = 455, kVsyncY = 581, kRewindY = 623;
constexpr int kComboFirstItem = 50, kComboItemStep = 26;  // below a combo's centre

// The last row of the column at x whose pixel is the colour, from y on; -1 without one.
int last_row(const Shot &s, int x, int y, const LauncherColor &c) {
  int last = -1;
  for (; y < s.h; ++y)
    if (s.is(x, y, c)) last = y;
  return last;
}

// The third row's label reaches past x = 130 only when it is "Dynamic
// resolution" (else it is "Fullscreen").
constexpr int kThirdRowY = 287, kLongLabelX = 130;
constexpr int kGrows = -1;  // the card outgrows the page: its bottom is not measured

TEST_F(PanelRun, RowsTheHostDoesNotOfferStayHidden) {
  struct Case {
    const char *what;
    std::function<void(VelderLauncherCGameInfo &, VelderLauncherCSettings &)> change;
    int rows_gone;  // rows of the DISPLAY card, 42 pixels each
    bool dynamic_label;
    int rewind_label;  // -1: another row's label is there
    bool spu_label;
  };
  const Case kCases[] = {
      {"everything this game's host offers", [](auto &, auto &) {}, 0, false, true, true},
      {"no rewind: its three rows go", [](auto &i, auto &) { i.rewind_offered = 0; }, 3, false, false, true},
      {"no perspective textures", [](auto &i, auto &) { i.perspective_texturing_offered = 0; }, 1, false, -1, true},
      {"OpenGL above native: dynamic resolution shows", [](auto &, auto &s) { s.internal_resolution = 720; }, kGrows,
       true, true, true},
      {"software above native: no dynamic resolution",
       [](auto &, auto &s) { s.internal_resolution = 720, s.renderer = 0; }, 0, false, true, true},
      {"no high-quality sound switch", [](auto &i, auto &) { i.spu_hq_offered = 0; }, 0, false, true, false},
  };
  int full_bottom = -1;
  for (const Case &c : kCases) {
    SetUp();
    c.change(info, settings);
    const std::string shot = folder.file("rows.png");
    run("wait:3;view:settings;wait:4;shot:" + shot + ";quit");
    const Shot s(shot);
    ASSERT_NE(s.px, nullptr) << c.what;
    const int bottom = last_row(s, 280, 90, theme.panel);
    if (full_bottom < 0) full_bottom = bottom;
    if (c.rows_gone != kGrows) {
      EXPECT_NEAR(bottom, full_bottom - 42 * c.rows_gone, 2) << c.what << ": the DISPLAY card's bottom";
    }
    EXPECT_EQ(s.near(kLongLabelX, kThirdRowY - 8, 200, kThirdRowY + 8, theme.text_muted), c.dynamic_label) << c.what;
    if (c.rewind_label >= 0) {
      EXPECT_EQ(s.near(48, kRewindY - 8, 200, kRewindY + 8, theme.text_muted), c.rewind_label == 1) << c.what;
    }
    EXPECT_EQ(s.near(575, kSpuY - 8, 700, kSpuY + 8, theme.text_muted), c.spu_label) << c.what;
  }
}

TEST_F(PanelRun, ClickingRowsChangesTheReturnedSettings) {
  struct Case {
    const char *what;
    std::string clicks;
    std::function<int(const VelderLauncherCSettings &)> field;
    int before, after;
  };
  const auto item = [](int combo_y, int index) { return combo_y + kComboFirstItem + index * kComboItemStep; };
  const Case kCases[] = {
      {"Fullscreen: Borderless", click(kVideoControlX, kFullscreenY) + ";wait:3;" + click(kVideoControlX, item(kFullscreenY, 1)),
       [](const auto &s) { return s.fullscreen; }, 0, 1},
      {"Antialiasing cycles to 2x", click(kVideoControlX, kAntialiasY), [](const auto &s) { return s.antialiasing; }, 0, 2},
      {"Perspective textures on", click(kVideoCheckX, kPerspectiveY),
       [](const auto &s) { return s.perspective_texturing; }, 0, 1},
      {"VSync: Off", click(kVideoControlX, kVsyncY) + ";wait:3;" + click(kVideoControlX, item(kVsyncY, 0)),
       [](const auto &s) { return s.vsync; }, 1, 2},
      {"Rewind on", click(kVideoCheckX, kRewindY), [](const auto &s) { return s.rewind_enabled; }, 0, 1},
      {"Volume down by 5", click(kVolumeMinusX, kVolumeY), [](const auto &s) { return s.volume; }, 100, 95},
      {"High-quality SPU on", click(kAudioCheckX, kSpuY), [](const auto &s) { return s.spu_hq; }, 0, 1},
  };
  for (const Case &c : kCases) {
    SetUp();
    EXPECT_EQ(c.field(settings), c.before) << c.what;
    const VelderLauncherCSettings untouched = settings;
    run("wait:3;view:settings;wait:3;" + c.clicks + ";wait:3;quit");
    EXPECT_EQ(c.field(settings), c.after) << c.what;
    // Nothing else of the video and audio rows moved.
    VelderLauncherCSettings others = settings;
    others.fullscreen = untouched.fullscreen, others.antialiasing = untouched.antialiasing;
    others.perspective_texturing = untouched.perspective_texturing, others.vsync = untouched.vsync;
    others.rewind_enabled = untouched.rewind_enabled, others.volume = untouched.volume, others.spu_hq = untouched.spu_hq;
    EXPECT_EQ(others.fmv_filter, untouched.fmv_filter) << c.what;
    EXPECT_EQ(others.texture_filter, untouched.texture_filter) << c.what;
    EXPECT_EQ(others.window_width, untouched.window_width) << c.what;
  }
}

// ---- Memory cards -------------------------------------------------------------------------------------

// The dashboard's two cards, 300 wide and 8 apart: each block strip starts
// 24 pixels into its card, its squares 256/15 pixels apart ((300 - 48 - 56) /
// 15 wide, 4 between); a sample 6 pixels into a square at y = 642.
constexpr int kStripY = 642, kStrip0X = 470, kStrip1X = 778;
int block_x(int strip_x, int block) { return strip_x + block * 256 / 15; }
constexpr int kEnabled0X = 575, kEnabledY = 531;

std::vector<uint8_t> card_with_blocks(int used) {
  std::vector<uint8_t> image(131072);
  memcard_format(image.data());
  for (int b = 1; b <= used; ++b) image[b * 128] = 0x51;  // the first block of a save
  return image;
}

TEST_F(PanelRun, MemoryCardsShowTheirUsedBlocks) {
  info.memcard_inspect = ae_memcard_inspect;
  const std::string full = folder.write("cards/full.mcd", card_with_blocks(15));
  const std::string empty = folder.write("cards/empty.mcd", card_with_blocks(0));
  std::snprintf(settings.memcard_path[0], sizeof settings.memcard_path[0], "%s", full.c_str());
  std::snprintf(settings.memcard_path[1], sizeof settings.memcard_path[1], "%s", empty.c_str());
  settings.memcard_enabled[0] = settings.memcard_enabled[1] = 1;
  const std::string shot = folder.file("cards.png");
  run("wait:4;shot:" + shot + ";" + click(kEnabled0X, kEnabledY) + ";wait:3;quit");
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(s.is(block_x(kStrip0X, i), kStripY, theme.accent)) << "full card, block " << i;
    EXPECT_TRUE(s.is(block_x(kStrip1X, i), kStripY, theme.control)) << "empty card, block " << i;
  }
  EXPECT_EQ(settings.memcard_enabled[0], 0) << "the Enabled switch turned the first card off";
  EXPECT_EQ(settings.memcard_enabled[1], 1);
}

// The last column of row y, from x0 leftwards, whose pixel is the colour;
// -1 without one.
int last_column(const Shot &s, int x0, int y, const LauncherColor &c) {
  for (int x = x0; x >= 0; --x)
    if (s.is(x, y, c, 12)) return x;
  return -1;
}

// Side by side, the two cards are 300 pixels wide each and 8 apart, however
// wide the dashboard's column.
TEST_F(PanelRun, SideBySideTheMemoryCardsAre300Wide) {
  // A row through the cards between their block strips and their buttons;
  // the search starts inside the window's own frame.
  constexpr int kCardsY = 660, kInside = 8;
  const std::string shot = folder.file("dashboard.png");
  run("wait:4;shot:" + shot + ";quit");
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  // The borders met from the right: the second card's right and left, then
  // the first card's.
  int edges[4], x = s.w - kInside;
  for (int &edge : edges) {
    edge = last_column(s, x, kCardsY, theme.border);
    ASSERT_GT(edge, 0) << "a card border, see " << shot;
    for (x = edge; x > 0 && s.is(x, kCardsY, theme.border, 12);) --x;
  }
  EXPECT_NEAR(edges[0] - edges[1] + 1, 300, 1) << "the second card's width, see " << shot;
  EXPECT_NEAR(edges[2] - edges[3] + 1, 300, 1) << "the first card's width, see " << shot;
  EXPECT_NEAR(edges[1] - edges[2] - 1, 8, 1) << "the gap between the cards, see " << shot;
}

// ---- Binding capture ----------------------------------------------------------------------------------

// The controller view's first table row: Up's primary key, Cross's gamepad
// button; the capture line under the buttons. The keyboard table of the
// test's 1100-wide window holds two columns of twelve rows (three would not
// fit): a capture brings its line into view at the page's bottom, which
// scrolls the page by 103 pixels, the table's first row with it.
constexpr int kUpKeyX = 250, kCrossPadX = 503, kBindRowY = 335, kScrolledBindRowY = 232;
constexpr int kPadCaptureLineTop = 662, kPadCaptureLineBottom = 692;
constexpr int kKeyCaptureLineTop = 722, kKeyCaptureLineBottom = 750;

TEST_F(PanelRun, AKeyIsCapturedThroughTheKeyboardTable) {
  struct Case {
    const char *what, *key;
    bool bound;
  };
  const Case kCases[] = {{"F5 becomes Up's key", "F5", true}, {"Escape cancels", "Escape", false}};
  SetUp();
  run("wait:3;view:controller;wait:3;quit");
  const int before = settings.key_binds[0][0];
  ASSERT_NE(before, SDL_SCANCODE_F5);
  for (const Case &c : kCases) {
    SetUp();
    const std::string idle = folder.file("idle.png"), listening = folder.file("listening.png");
    run("wait:3;view:controller;wait:3;shot:" + idle + ";" + click(kUpKeyX, kBindRowY) + ";wait:3;shot:" + listening +
        ";key:" + c.key + ";wait:3;quit");
    EXPECT_EQ(settings.key_binds[0][0], c.bound ? SDL_SCANCODE_F5 : before) << c.what;
    const Shot a(idle), b(listening);
    ASSERT_NE(a.px, nullptr);
    ASSERT_NE(b.px, nullptr);
    EXPECT_FALSE(a.near(48, kKeyCaptureLineTop, 600, kKeyCaptureLineBottom, theme.warn)) << c.what << ": no prompt before";
    EXPECT_TRUE(b.near(48, kKeyCaptureLineTop, 600, kKeyCaptureLineBottom, theme.warn)) << c.what << ": the prompt";
    EXPECT_TRUE(b.is(kUpKeyX - 50, kScrolledBindRowY - 10, theme.accent)) << c.what << ": the listening button";
  }
}

// The debug script's gamepad events carry instance id 42: Player 1's pad is
// a virtual one attached as the forty-third joystick of the process, kept
// for every row (ids are never given twice). A pad capture from the
// controller table takes the player's own pad; a host shortcut takes any
// gamepad, whichever player's page shows it: here keyboard Player 2's,
// scrolled to its end by clicks at the foot of the scrollbar's track, where
// the Rewind row's controller cell stands at (880, 595).
TEST_F(PanelRun, APadButtonIsCapturedThroughTheGamepadTable) {
  constexpr int kScrollbarX = 1069, kScrollbarFootY = 745, kRewindPadX = 880, kRewindPadY = 595;
  struct Case {
    const char *what;
    std::string script;
    std::function<int(const VelderLauncherCSettings &)> bound;
  };
  const std::string listening = folder.file("pad_listening.png");
  std::string to_shortcuts = "wait:3;view:controller;player:1;wait:3";
  for (int i = 0; i < 3; ++i) to_shortcuts += ";" + click(kScrollbarX, kScrollbarFootY) + ";wait:2";
  const Case kCases[] = {
      {"Cross is Player 1's pad's B button",
       "wait:3;view:controller;wait:3;" + click(kCrossPadX, kBindRowY) + ";wait:3;shot:" + listening + ";padbutton:1",
       [](const auto &s) { return s.pad_binds[0][6]; }},
      {"Rewind on Player 2's page is Player 1's pad's B button", to_shortcuts + ";" + click(kRewindPadX, kRewindPadY) +
       ";wait:3;padbutton:1", [](const auto &s) { return s.assist_pad_binds[0]; }},
  };
  std::unique_ptr<host_input_test::VirtualPad> pad;
  do pad = std::make_unique<host_input_test::VirtualPad>("Panel Pad");
  while (pad->instance_id() < 42);
  ASSERT_EQ(pad->instance_id(), 42) << "another joystick took the script's id";
  velder_launcher_set_preserve_sdl(1);
  for (const Case &c : kCases) {
    SetUp();
    settings.player_source[0] = kLauncherSourceGamepad;
    std::snprintf(settings.gamepad_guid[0], sizeof settings.gamepad_guid[0], "%s", pad->guid().c_str());
    run(c.script + ";wait:3;quit");
    EXPECT_EQ(c.bound(settings), 1 + SDL_CONTROLLER_BUTTON_B) << c.what;
  }
  velder_launcher_set_preserve_sdl(0);
  const Shot s(listening);
  ASSERT_NE(s.px, nullptr);
  EXPECT_TRUE(s.near(48, kPadCaptureLineTop, 600, kPadCaptureLineBottom, theme.warn)) << "Map an input to Cross ...";
}

// The host shortcuts are the controller view's last section: a shortcut
// capture scrolled into view shows its "Listening..." line whole, with the
// section's bottom edge below it inside the page (which ends above the
// footer's rule at y = 758). The page is scrolled to its end by a click at
// the foot of its scrollbar's track, which moves the bar there at once.
TEST_F(PanelRun, AShortcutCapturesPromptIsShownWhole) {
  constexpr int kRewindKeyY = 569, kRewindKeyX = 800, kPageBottom = 758, kEdgeX = 500;
  constexpr int kScrollbarX = 1069, kScrollbarFootY = 745;
  const std::string script = "wait:3;view:controller;wait:3;" + click(kScrollbarX, kScrollbarFootY) + ";wait:2";
  const std::string idle = folder.file("shortcuts.png"), listening = folder.file("shortcut_listening.png");
  run(script + ";wait:3;shot:" + idle + ";" + click(kRewindKeyX, kRewindKeyY) + ";wait:6;shot:" + listening +
      ";key:escape;wait:2;quit");
  const Shot a(idle), b(listening);
  ASSERT_NE(a.px, nullptr);
  ASSERT_NE(b.px, nullptr);
  ASSERT_TRUE(a.is(kRewindKeyX - 100, kRewindKeyY, theme.control, 12)) << "the Rewind key button, see " << idle;
  int prompt_bottom = -1;
  for (int y = 0; y < kPageBottom; ++y)
    if (b.any(48, y, 360, y + 1, theme.warn, 24)) prompt_bottom = y;
  ASSERT_GT(prompt_bottom, 0) << "Listening..., see " << listening;
  bool edge = false;
  for (int y = prompt_bottom + 1; y < kPageBottom && !edge; ++y) edge = b.is(kEdgeX, y, theme.border, 12);
  EXPECT_TRUE(edge) << "the section's bottom edge under the prompt (at " << prompt_bottom << "), see " << listening;
}

// ---- The compact layout ---------------------------------------------------------------------------

// A host that offers none of the rows that select the full layout, but VSync.
void compact_host(VelderLauncherCGameInfo &i) {
  i.window_size_offered = i.renderer_offered = i.internal_resolution_offered = i.antialiasing_offered = 0;
  i.texture_filter_offered = i.screen_kind_offered = i.scanlines_offered = i.fmv_filter_offered = 0;
  i.rewind_offered = i.perspective_texturing_offered = 0;
}

constexpr int kCompactVsyncX = 500, kCompactVsyncY = 413;

// The compact layout's VSync is a checkbox over the three modes, and the
// window scale and fullscreen rows bring stored values into their ranges.
TEST_F(PanelRun, CompactLayoutRows) {
  struct Case {
    const char *what;
    std::function<void(VelderLauncherCSettings &)> stored;
    int clicks;
    std::function<int(const VelderLauncherCSettings &)> field;
    int returned;
  };
  const Case kCases[] = {
      {"Adaptive reads as on: a click turns it off", [](auto &s) { s.vsync = 3; }, 1, [](auto &s) { return s.vsync; }, 2},
      {"a second click turns it on", [](auto &s) { s.vsync = 3; }, 2, [](auto &s) { return s.vsync; }, 1},
      {"a window scale of 0 becomes 1", [](auto &s) { s.window_scale = 0; }, 0,
       [](auto &s) { return s.window_scale; }, 1},
      {"a window scale of 9 becomes 6", [](auto &s) { s.window_scale = 9; }, 0,
       [](auto &s) { return s.window_scale; }, 6},
      {"a fullscreen mode of 5 becomes 2", [](auto &s) { s.fullscreen = 5; }, 0, [](auto &s) { return s.fullscreen; }, 2},
      {"a fullscreen mode of -3 becomes 0", [](auto &s) { s.fullscreen = -3; }, 0,
       [](auto &s) { return s.fullscreen; }, 0},
  };
  for (const Case &c : kCases) {
    SetUp();
    compact_host(info);
    c.stored(settings);
    std::string script = "wait:3;view:settings;wait:3";
    for (int i = 0; i < c.clicks; ++i) script += ";" + click(kCompactVsyncX, kCompactVsyncY) + ";wait:2";
    run(script + ";quit");
    EXPECT_EQ(c.field(settings), c.returned) << c.what;
  }
}

}  // namespace
