// tests/launcher/launcher_shell_window_test.cpp — the launcher's drawing
// shell in a real window under Xvfb, driven by its own debug script and
// checked by named pixels of its screenshots: the smoke limit, the
// dashboard's theme and its two layouts, PLAY with and without a disc, the
// first-run wizard's gate and the built-in browser picking a disc.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/window/launcher_platform.h"
#include "tests/launcher/launcher_shot.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_shell_window_test {

using namespace launcher_test;
namespace fs = std::filesystem;

// The window the tests size: 1366 x 900 usable bounds less the margin.
constexpr int kW = 1100, kH = 868;
// The game panel's "Browse For Disc" button without a disc; the built-in
// browser modal's height and the top of its listing inside it.
constexpr int kBrowseY = 620, kBrowserHeight = 616, kListTop = 195;
// The Assist Tools page: the keyboard button of the first action, and the
// region of the listening line's text under the reset button.
constexpr int kAssistKeyX = 290, kAssistRow0Y = 445;
constexpr int kListenLeft = 48, kListenTop = 578, kListenRight = 340, kListenBottom = 598;
// The settings page's "Fullscreen" hotkey button; the selected player's
// source combo on the dashboard and the tab of Player 2 above the card.
constexpr int kHotkeyButtonX = 793, kHotkeyFullscreenY = 379;
constexpr int kSourceComboX = 757, kSourceComboY = 365;
constexpr int kPlayer2TabX = 623, kTabY = 101;
// The INPUT panel's Multitap checkbox on the settings page with four seats.
constexpr int kMultitapX = 591, kMultitapY = 377;

TEST(LauncherShell, SmokeFramesCloseTheLauncher) {
  struct Case {
    int opened_in_game;
    int result;
  };
  // In resume mode a close plays on (the mods committed).
  const Case kCases[] = {{0, kLauncherExitQuit}, {1, kLauncherExitPlay}};
  WorkFolder folder;
  setenv("LNG_SMOKE_FRAMES", "3", 1);
  for (const Case &c : kCases) {
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform platform;
    ASSERT_TRUE(launcher_platform_open(&platform, "smoke", 900, 600));
    VelderLauncherCGameInfo info = psx_game();
    info.opened_in_game = c.opened_in_game;
    const VelderLauncherCSettings settings = plain_settings();
    auto model = make_model(&settings, &info);
    const LauncherTheme theme = launcher_theme_for(&info);
    EXPECT_EQ(launcher_backend_run(&platform, model.get(), &theme), c.result) << c.opened_in_game;
    EXPECT_EQ(platform.quit_requested, 1);
    launcher_platform_close(&platform);
  }
  unsetenv("LNG_SMOKE_FRAMES");
}

// The entry function with a PlayStation game whose disc check accepts any
// file, a script, and the result it returned.
class ShellRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LNG_FORCE_USABLE_BOUNDS", "1366x900", 1);
    info = psx_game();
    config = folder.file("config.ini");
    info.config_ini_path = config.c_str();
    info.disc_verify = accept_any_disc;
  }
  void TearDown() override {
    for (const char *v : {"LNG_SCRIPT", "LNG_FORCE_USABLE_BOUNDS", "VELDER_DISC_HINT", "LNG_FORCE_SCALE"}) unsetenv(v);
  }
  int run(const std::string &script, const char *disc) {
    setenv("LNG_SCRIPT", script.c_str(), 1);
    settings = plain_settings();
    out[0] = '\0';
    velder_launcher_set_preserve_sdl(0);
    return velder_launcher_run_window("Shell Test", &settings, &info, nullptr, disc, out, sizeof out);
  }
  static std::string click(int x, int y) { return "click:" + std::to_string(x) + "," + std::to_string(y); }
  // PLAY's centre: the footer's baseline is 84.25 pixels above the window's
  // bottom (24 of padding, 46 of button, the 1.5-pixel rule and 22.25 above
  // it, the body's 92 less the item spacing), its right edge 24 in.
  static std::string click_play() { return click(kW - 24 - 105, kH - 84 + 23); }
  WorkFolder folder;
  NoDesktopDialogs no_dialogs{folder};
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings settings;  // as the last run left it
  std::string config;
  char out[512];
};

TEST_F(ShellRun, PlayWithAVerifiedDiscBootsIt) {
  const std::string disc = folder.write("games/game.cue", std::string("FILE \"game.bin\" BINARY\n"));
  EXPECT_EQ(run("wait:3;" + click_play() + ";wait:3", disc.c_str()), kLauncherResultPlay);
  EXPECT_STREQ(out, disc.c_str());
}

TEST_F(ShellRun, BackspaceFocusesPlayAndSpacePressesIt) {
  const std::string disc = folder.write("games/game.cue", std::string("x"));
  const std::string shot = folder.file("focus.png");
  // Away from PLAY first (the mouse over the settings button), then back.
  EXPECT_EQ(run("wait:3;" + click(kW - 80, 47) + ";wait:3;view:dashboard;wait:2;key:Backspace;wait:2;shot:" + shot +
                    ";key:Space;wait:3",
                disc.c_str()),
            kLauncherResultPlay);
  EXPECT_STREQ(out, disc.c_str());
  // The focus ring, 2 pixels outside PLAY, in the theme's info colour.
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  const LauncherTheme theme = launcher_theme_for(&info);
  EXPECT_TRUE(s.is(kW - 24 - 105, kH - 84 - 3, theme.info)) << "the ring above PLAY's top edge";
}

// With a UI scale of 2 the window has twice the pixels of its logical size:
// a click at PLAY's pixels reaches PLAY at half those coordinates.
TEST_F(ShellRun, ClicksAreScaledToTheLogicalSize) {
  setenv("LNG_FORCE_SCALE", "2", 1);
  const std::string disc = folder.write("games/game.cue", std::string("x"));
  const std::string shot = folder.file("scaled.png");
  run("wait:3;shot:" + shot + ";quit", disc.c_str());
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  const int w = s.w / 2, h = s.h / 2;  // the logical size
  EXPECT_EQ(s.w, 2 * w);
  const std::string play = click(2 * (w - 24 - 105), 2 * (h - 84 + 23));
  EXPECT_EQ(run("wait:3;" + play + ";wait:3;quit", disc.c_str()), kLauncherResultPlay);
  EXPECT_STREQ(out, disc.c_str());
  unsetenv("LNG_FORCE_SCALE");
}

TEST_F(ShellRun, WithoutADiscPlayStaysDisabled) {
  const std::string shot = folder.file("none.png");
  EXPECT_EQ(run("wait:3;" + click_play() + ";wait:3;shot:" + shot, nullptr), kLauncherResultQuit);
  EXPECT_STREQ(out, "");
  const std::string refused = folder.write("games/refused.cue", std::string("x"));
  info.disc_verify = [](const char *, VelderLauncherCDiscVerify *out) {
    out->status = 3;
    return 1;
  };
  EXPECT_EQ(run("wait:3;" + click_play() + ";wait:3", refused.c_str()), kLauncherResultQuit)
      << "a disc the check refuses keeps PLAY disabled";
}

// A click on the disabled PLAY asks for the first-run wizard; it opens (as a
// modal, dimming the window behind it) only when the host's setup mode is on.
TEST_F(ShellRun, ADisabledPlayOpensTheSetupWizardOnlyInSetupMode) {
  const LauncherTheme theme = launcher_theme_for(&info);
  for (const int setup_mode : {0, 1}) {
    info.setup_mode = setup_mode;
    const std::string shot = folder.file("setup" + std::to_string(setup_mode) + ".png");
    EXPECT_EQ(run("wait:3;" + click_play() + ";wait:3;shot:" + shot + ";quit", nullptr), kLauncherResultQuit);
    const Shot s(shot);
    ASSERT_NE(s.px, nullptr);
    // The background's gradient reaches its second colour 42 % down.
    EXPECT_EQ(s.is(4, kH * 42 / 100, theme.bg_raised), setup_mode == 0) << "setup mode " << setup_mode;
  }
}

TEST_F(ShellRun, DashboardShowsTheThemeAndSwitchesLayoutAt820) {
  const std::string narrow = folder.file("narrow.png"), wide = folder.file("wide.png");
  const std::string disc = folder.write("games/game.cue", std::string("x"));
  run("size:819x700;wait:4;shot:" + narrow + ";size:820x700;wait:4;shot:" + wide + ";quit", disc.c_str());
  const LauncherTheme theme = launcher_theme_for(&info);
  Shot n(narrow), w(wide);
  ASSERT_NE(n.px, nullptr);
  ASSERT_NE(w.px, nullptr);
  EXPECT_EQ(n.w, 819);
  EXPECT_EQ(w.w, 820);
  // Between the 400-wide game column and the right column (at 24 + 400 + 8)
  // the wide layout shows the background; the stacked one the game panel
  // (between its checklist and the file row).
  const int x = 24 + 400 + 8, y = 372;
  EXPECT_TRUE(n.is(x, y, theme.panel)) << "the stacked game panel spans the width";
  EXPECT_FALSE(w.is(x, y, theme.panel)) << "the gap between the columns";
  EXPECT_TRUE(w.is(x - 24, y, theme.panel)) << "the game column's card";
}

// Without box art the game panel draws a case of its own: a tall window
// caps it at 368 pixels, a short one leaves it out.
TEST_F(ShellRun, TheCoverFollowsTheWindowsHeight) {
  setenv("LNG_FORCE_USABLE_BOUNDS", "1280x1200", 1);
  const std::string tall = folder.file("tall.png"), mid = folder.file("mid.png"), low = folder.file("low.png");
  run("size:900x1100;wait:4;shot:" + tall + ";size:900x960;wait:4;shot:" + mid + ";size:900x520;wait:4;shot:" + low +
          ";quit",
      nullptr);
  const LauncherTheme theme = launcher_theme_for(&info);
  // The case's rows in the middle of the 400-wide game column.
  auto case_rows = [&](const Shot &s) {
    int first = -1, last = -1;
    for (int y = 0; y < s.h; ++y)
      if (s.is(24 + 200, y, theme.panel_raised)) {
        if (first < 0) first = y;
        last = y;
      }
    return first < 0 ? 0 : last - first + 1;
  };
  const Shot t(tall), m(mid), l(low);
  ASSERT_NE(t.px, nullptr);
  ASSERT_NE(m.px, nullptr);
  ASSERT_NE(l.px, nullptr);
  EXPECT_EQ(t.h, 1100);
  EXPECT_NEAR(case_rows(t), 368, 2) << "capped";
  // Below the cap the case takes what the header, the footer, the paddings,
  // the 318 pixels kept for the verdict and buttons and the line saying no
  // desktop file picker exists leave: 596 in all.
  EXPECT_NEAR(case_rows(m), 960 - 596, 2);
  EXPECT_EQ(case_rows(l), 0) << "no room for a cover";
}

TEST_F(ShellRun, TheBuiltInBrowserPicksADisc) {
  // A folder with a subfolder, three discs in mixed letter case and a file
  // the filter hides. Sorted as the browser lists it: [Folder] sub, a.cue,
  // B.cue, c.CUE (notes.txt hidden).
  fs::create_directories(folder.file("discs/sub"));
  for (const char *name : {"c.CUE", "B.cue", "a.cue", "b.txt"}) folder.write(std::string("discs/") + name, std::string("x"));
  const std::string hint = folder.file("discs/c.CUE");
  setenv("VELDER_DISC_HINT", hint.c_str(), 1);
  // The modal is 720 wide and centred; its rows follow from the theme's
  // 18-pixel font, 8-pixel item spacing and 24-pixel padding: the listing's
  // rows are 26 apart, the first 33 below the listing's top.
  const std::string shot = folder.file("browser.png");
  const int left = (kW - 720) / 2;
  const int top = (kH - kBrowserHeight) / 2;
  const int row0 = top + kListTop + 24 + 9;
  const std::string script = "wait:3;" + click(220, kBrowseY) + ";wait:3;shot:" + shot + ";" +
                             click(left + 200, row0 + 2 * 26) + ";wait:2;" +
                             click(left + 24 + 90, top + kBrowserHeight - 24 - 17) + ";wait:3;" + click_play() +
                             ";wait:3";
  EXPECT_EQ(run(script, nullptr), kLauncherResultPlay) << "see " << shot;
  EXPECT_EQ(fs::path(out), fs::path(folder.file("discs/B.cue")));
}

// The Assist Tools page with two host actions: the keyboard button of the
// first row arms a capture (its label reads as listening, the warning line
// appears) and the next key is its binding; the controller column stays
// hidden while Player 1 has no gamepad, and says so.
TEST_F(ShellRun, AssistToolsPageBindsAKey) {
  static const char *const kActions[] = {"Refill health", "Skip cutscene"};
  info.assist_tools_offered = 1;
  info.assist_shortcut_labels = kActions;
  info.assist_shortcut_count = 2;
  info.assist_shortcut_hotkeys = nullptr;  // keys of their own, in the settings record
  info.fast_forward_min = 2;
  info.fast_forward_max = 8;
  const std::string before = folder.file("assist.png"), listening = folder.file("listening.png");
  const std::string script = "wait:3;view:assist_tools;wait:3;shot:" + before + ";" + click(kAssistKeyX, kAssistRow0Y) +
                             ";wait:3;shot:" + listening + ";key:F5;wait:3;quit";
  EXPECT_EQ(run(script, nullptr), kLauncherResultQuit);
  EXPECT_EQ(settings.assist_key_binds[0], SDL_SCANCODE_F5) << "see " << before;
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot a(before), b(listening);
  ASSERT_NE(a.px, nullptr);
  ASSERT_NE(b.px, nullptr);
  EXPECT_FALSE(a.any(kListenLeft, kListenTop, kListenRight, kListenBottom, theme.warn))
      << "no listening line before the click";
  EXPECT_TRUE(b.any(kListenLeft, kListenTop, kListenRight, kListenBottom, theme.warn))
      << "the listening line in the warning colour";
}

// The settings page's hotkeys panel: a hotkey's button, clicked, listens on
// the accent colour; the next key is the hotkey, written to config.ini.
TEST_F(ShellRun, HotkeysPanelCapturesAHotkey) {
  const std::string listening = folder.file("hk_listening.png"), bound = folder.file("hk_bound.png");
  run("wait:3;view:settings;wait:3;" + click(kHotkeyButtonX, kHotkeyFullscreenY) + ";wait:3;shot:" + listening +
          ";key:F11;wait:3;shot:" + bound + ";quit",
      nullptr);
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot a(listening), b(bound);
  ASSERT_NE(a.px, nullptr);
  ASSERT_NE(b.px, nullptr);
  const int x = kHotkeyButtonX - 55, y = kHotkeyFullscreenY - 10;  // inside the button, clear of its label
  EXPECT_TRUE(a.is(x, y, theme.accent)) << "listening";
  EXPECT_FALSE(b.is(x, y, theme.accent)) << "bound";
  EXPECT_NE(host_input_test::read_file(config).find("Fullscreen = F11\n"), std::string::npos)
      << "the key by its name, not its scancode's number read as a key code";
}

// A seat's source combo on the dashboard lists None, the keyboard (with the
// mouse for Player 1 when the host offers it) and the gamepads; a choice
// takes effect at once. Player 2's card is behind its tab.
TEST_F(ShellRun, SourceComboChoosesASeatsSource) {
  info.mouse_offered = 1;
  struct Case {
    const char *what;
    int player, item_y;
    int mouse;  // Player 1's mouse flag after the choice, -1 unchanged
  };
  // Items are 26 pixels apart, the first 50 below the combo's centre.
  const Case kCases[] = {
      {"Player 1: Keyboard without the mouse", 0, kSourceComboY + 50 + 2 * 26, 0},
      {"Player 2: Keyboard", 1, kSourceComboY + 50 + 26, -1},
  };
  for (const Case &c : kCases) {
    const std::string tab = c.player == 1 ? click(kPlayer2TabX, kTabY) + ";wait:3;" : "";
    run("wait:3;" + tab + click(kSourceComboX, kSourceComboY) + ";wait:3;" + click(kSourceComboX - 140, c.item_y) +
            ";wait:3;quit",
        nullptr);
    EXPECT_EQ(settings.player_source[c.player], kLauncherSourceKeyboard) << c.what;
    if (c.mouse >= 0) {
      EXPECT_EQ(settings.mouse_with_keyboard, c.mouse) << c.what;
    }
  }
}

// With more than two player seats the settings page shows the INPUT panel:
// each click of the Multitap checkbox turns the switch over.
TEST_F(ShellRun, InputPanelTogglesTheMultitap) {
  info.player_slots = 4;
  for (const int clicks : {1, 2}) {
    std::string script = "wait:3;view:settings;wait:3";
    for (int i = 0; i < clicks; ++i) script += ";" + click(kMultitapX, kMultitapY) + ";wait:2";
    run(script + ";quit", nullptr);
    EXPECT_EQ(settings.multitap, clicks % 2) << clicks << " clicks";
  }
}

}  // namespace
