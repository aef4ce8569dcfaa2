// tests/launcher/launcher_player_window_test.cpp — the launcher as a player
// meets it, in a real window under Xvfb driven by its debug script and
// checked by named pixels: a disabled PLAY that does not look pressable, one
// browse button when no desktop dialog exists, a desktop dialog that fails
// and the built-in browser offered instead, a built-in browser that stays
// where it opened when a status line appears, the display card's controls in
// line, the settings page's two columns, and Backspace in a capture: pressed
// it clears, held from before it binds.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "launcher/kit/pick_requests.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/window/launcher_platform.h"
#include "mods/mod_launcher_provider.h"
#include "tests/launcher/launcher_shot.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/scripted_window.h"

namespace launcher_player_window_test {

namespace fs = std::filesystem;
using launcher_test::Shot;

// The window the tests size: 1366 x 900 usable bounds less the margin.
constexpr int kW = 1100, kH = 868;
// The game panel without a disc: "Browse For Disc" with a working desktop
// dialog; without one, and the note under it; after a failed dialog, with
// the note and the built-in browser's own button under it (the cover gives
// them room).
constexpr int kBrowseX = 220, kBrowseY = 646;
constexpr int kMissingBrowseY = 620, kMissingNoteY = 654, kMissingBuiltinY = 687;
constexpr int kFailedBrowseY = 562, kFailedNoteY = 596, kFailedBuiltinY = 627;
// PLAY: 210 x 46, its right edge 24 in, its top 84 above the bottom.
constexpr int kPlayLeft = kW - 24 - 210, kPlayTop = kH - 84;
// The built-in browser: 720 wide, centred; its listing starts 195 below
// its top, rows 26 apart, the first 33 below the listing's top; its action
// button 24 in from its left and bottom.
constexpr int kBrowserW = 720, kListTop = 195, kRowPitch = 26, kFirstRow = 33;

std::string click(int x, int y) { return "click:" + std::to_string(x) + "," + std::to_string(y); }

// The entry function with a PlayStation game whose disc check accepts any
// file, a script, and the result it returned. PATH holds only the desktop
// dialog a test puts there.
class PlayerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LNG_FORCE_USABLE_BOUNDS", "1366x900", 1);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(folder.file("bin"));
    setenv("PATH", folder.file("bin").c_str(), 1);
    setenv("HOME", folder.file("").c_str(), 1);
    info = launcher_test::psx_game();
    config = folder.file("config.ini");
    info.config_ini_path = config.c_str();
    info.disc_verify = launcher_test::accept_any_disc;
    g_native_picker_failed = false;
  }
  void TearDown() override {
    for (const char *v : {"LNG_SCRIPT", "LNG_FORCE_USABLE_BOUNDS", "VELDER_DISC_HINT"}) unsetenv(v);
    setenv("PATH", old_path_.c_str(), 1);
    if (old_home_) setenv("HOME", old_home_->c_str(), 1);
    // The failure is remembered for the process; later tests start afresh.
    g_native_picker_failed = false;
  }
  // A desktop dialog on PATH that ends with the status without a word.
  void desktop_dialog(int status) {
    const std::string script = folder.write("bin/zenity", "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    ::chmod(script.c_str(), 0755);
  }
  int run(const std::string &script, const char *disc) {
    setenv("LNG_SCRIPT", script.c_str(), 1);
    settings = launcher_test::plain_settings();
    out[0] = '\0';
    velder_launcher_set_preserve_sdl(0);
    return velder_launcher_run_window("Player Test", &settings, &info, nullptr, disc, out, sizeof out);
  }
  launcher_test::WorkFolder folder;
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings settings;
  std::string config;
  char out[512];

 private:
  std::string old_path_;
  std::unique_ptr<std::string> old_home_ =
      std::getenv("HOME") ? std::make_unique<std::string>(std::getenv("HOME")) : nullptr;
};

// The top of the built-in browser, or -1 when none is open: a modal dims
// the page behind it (the background's second colour, 42 % down its left
// edge, is then darker), and the browser's panel-coloured window starts at
// the first row of its left column that has the panel colour.
int browser_top(const Shot &s, const LauncherTheme &t) {
  if (s.is(4, kH * 42 / 100, t.bg_raised)) return -1;
  const int x = (kW - kBrowserW) / 2 + 12;
  for (int y = 60; y < s.h; ++y)
    if (s.is(x, y, t.panel)) return y;
  return -1;
}

// Without a disc PLAY is disabled and must look it: the same button seen
// through the disabled alpha (its face blended with the page behind it, no
// longer the accent at full strength, and its focus ring as dim), and never
// hovered, where an enabled PLAY glows at full strength.
TEST_F(PlayerWindow, ADisabledPlayDoesNotLookPressable) {
  const std::string off = folder.file("off.png"), on = folder.file("on.png");
  const std::string disc = folder.write("games/game.cue", std::string("x"));
  // The pointer rests on PLAY: a disabled one shows no hover either.
  const std::string hover = click(kPlayLeft + 30, kPlayTop + 30);
  EXPECT_EQ(run("wait:2;" + hover + ";wait:4;shot:" + off + ";quit", nullptr), kLauncherResultQuit);
  EXPECT_EQ(run("wait:4;shot:" + on + ";quit", disc.c_str()), kLauncherResultQuit);
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot a(off), b(on);
  ASSERT_TRUE(a.px && b.px);
  // Inside the face, clear of the label and the triangle, the layers the
  // button draws, each at the disabled alpha of 0.6: over the page behind
  // PLAY (read left of its glow) the six glow bands in the accent, the
  // face's accent_dim fill, then the gradient the enabled face shows.
  const int fx = kPlayLeft + 16, fy = kPlayTop + 12, bx = kPlayLeft - 40;
  const auto channel = [](const Shot &s, int x, int y, int c) { return s.px[(static_cast<size_t>(y) * s.w + x) * 3 + c]; };
  const float accent[3] = {theme.accent.r, theme.accent.g, theme.accent.b};
  const float dim[3] = {theme.accent_dim.r, theme.accent_dim.g, theme.accent_dim.b};
  constexpr double kDisabled = 0.6;
  for (int c = 0; c < 3; ++c) {
    double p = channel(a, bx, fy, c);
    for (int n = 6; n >= 1; --n) {
      const double alpha = (7 - n) * 0.10 / 6 * kDisabled;
      p = p * (1 - alpha) + accent[c] * 255 * alpha;
    }
    p = p * (1 - kDisabled) + dim[c] * 255 * kDisabled;
    p = p * (1 - kDisabled) + channel(b, fx, fy, c) * kDisabled;
    EXPECT_NEAR(channel(a, fx, fy, c), p, 4) << "channel " << c << ": the face at the disabled alpha, see " << off;
  }
  EXPECT_GT(channel(b, fx, fy, 2) - channel(a, fx, fy, 2), 24) << "the enabled face is the accent at full strength";
  EXPECT_FALSE(a.any(kPlayLeft - 3, kPlayTop - 3, kPlayLeft + 210 + 3, kPlayTop - 1, theme.info, 24))
      << "no focus ring at full strength above a disabled PLAY";
}

// With no desktop dialog program "Browse For Disc" opens the built-in
// browser itself: the panel says why and shows no second button doing the
// same.
TEST_F(PlayerWindow, WithoutADesktopDialogOneBrowseButtonOpensTheBuiltInBrowser) {
  const std::string panel = folder.file("panel.png"), opened = folder.file("opened.png");
  EXPECT_EQ(run("wait:4;shot:" + panel + ";" + click(kBrowseX, kMissingBrowseY) + ";wait:4;shot:" + opened + ";quit",
                nullptr),
            kLauncherResultQuit);
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot p(panel), o(opened);
  ASSERT_TRUE(p.px && o.px);
  EXPECT_TRUE(p.is(kBrowseX - 150, kMissingBrowseY, theme.control, 6)) << "Browse For Disc, see " << panel;
  EXPECT_TRUE(p.near(48, kMissingNoteY - 8, 360, kMissingNoteY + 8, theme.text_muted)) << "the note that no dialog exists";
  EXPECT_FALSE(p.any(60, kMissingBuiltinY - 8, 380, kMissingBuiltinY + 8, theme.control, 4))
      << "no second browse button";
  EXPECT_GE(browser_top(o, theme), 0) << "the built-in browser, see " << opened;
}

// A desktop dialog that is there but fails (here it ends with status 255)
// is not a cancel: the built-in browser opens in its place, and the panel
// then says the desktop picker could not run and offers the built-in
// browser's own button.
TEST_F(PlayerWindow, AFailingDesktopDialogOpensTheBuiltInBrowserAndSaysSo) {
  desktop_dialog(255);
  const std::string before = folder.file("before.png"), opened = folder.file("opened.png");
  const std::string after = folder.file("after.png");
  const int left = (kW - kBrowserW) / 2;
  // The browser's Cancel, 24 in from its bottom; its top read from the shot.
  EXPECT_EQ(run("wait:4;shot:" + before + ";" + click(kBrowseX, kBrowseY) + ";wait:4;shot:" + opened + ";quit",
                nullptr),
            kLauncherResultQuit);
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot b(before), o(opened);
  ASSERT_TRUE(b.px && o.px);
  EXPECT_TRUE(b.is(kBrowseX - 150, kBrowseY, theme.control, 6)) << "Browse For Disc, see " << before;
  EXPECT_FALSE(b.near(200, kFailedNoteY - 8, 320, kFailedNoteY + 8, theme.text_muted)) << "no note while the dialog may work";
  const int top = browser_top(o, theme);
  ASSERT_GE(top, 0) << "the built-in browser opens after the failure, see " << opened;
  EXPECT_TRUE(g_native_picker_failed);

  // Cancel the browser; the panel now offers it by its own button.
  const Shot probe(opened);
  int bottom = top;
  while (bottom + 1 < probe.h && probe.is(left + 12, bottom + 1, theme.panel)) ++bottom;
  const std::string cancel = click(left + 24 + 180 + 8 + 55, bottom - 24 - 17);
  EXPECT_EQ(run("wait:4;" + click(kBrowseX, kFailedBrowseY) + ";wait:4;" + cancel + ";wait:4;shot:" + after + ";quit",
                nullptr),
            kLauncherResultQuit);
  const Shot a(after);
  ASSERT_NE(a.px, nullptr);
  EXPECT_LT(browser_top(a, theme), 0) << "cancelled, see " << after;
  EXPECT_TRUE(a.near(200, kFailedNoteY - 8, 320, kFailedNoteY + 8, theme.text_muted)) << "the desktop picker could not run";
  EXPECT_TRUE(a.is(kBrowseX - 150, kFailedBuiltinY, theme.control, 6)) << "Browse For Disc (built-in)";
}

// A status line appearing in the built-in browser (here: "Use selected
// file" with a file the filter does not allow) leaves the window where it
// opened, so the next click lands on the row the player aims at.
TEST_F(PlayerWindow, TheBuiltInBrowserStaysWhereItOpened) {
  for (const char *name : {"a.cue", "B.cue", "c.CUE", "notes.txt"}) folder.write(std::string("discs/") + name, "x");
  const std::string hint = folder.file("discs/notes.txt");
  setenv("VELDER_DISC_HINT", hint.c_str(), 1);
  const std::string first = folder.file("first.png"), second = folder.file("second.png");
  EXPECT_EQ(run("wait:4;" + click(kBrowseX, kMissingBrowseY) + ";wait:4;shot:" + first + ";quit", nullptr),
            kLauncherResultQuit);
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot f(first);
  ASSERT_NE(f.px, nullptr);
  const int top = browser_top(f, theme);
  ASSERT_GE(top, 0) << "see " << first;
  int bottom = top;
  while (bottom + 1 < f.h && f.is((kW - kBrowserW) / 2 + 12, bottom + 1, theme.panel)) ++bottom;
  const int left = (kW - kBrowserW) / 2;
  const std::string use = click(left + 24 + 90, bottom - 24 - 17);
  // Listed: a.cue, B.cue, c.CUE (notes.txt is filtered out).
  const std::string row_b = click(left + 200, top + kListTop + kFirstRow + kRowPitch);
  const std::string script = "wait:4;" + click(kBrowseX, kMissingBrowseY) + ";wait:4;" + use + ";wait:4;shot:" + second +
                             ";" + row_b + ";wait:3;" + use + ";wait:4;" + click(kPlayLeft + 105, kPlayTop + 23) +
                             ";wait:3";
  EXPECT_EQ(run(script, nullptr), kLauncherResultPlay);
  const Shot s(second);
  ASSERT_NE(s.px, nullptr);
  EXPECT_EQ(browser_top(s, theme), top) << "the browser moved when its status line appeared, see " << second;
  EXPECT_EQ(fs::path(out), fs::path(folder.file("discs/B.cue")));
}

// The settings page's display card: every control's left edge on one line
// down the card (the renderer's combo wide enough for "OpenGL
// (Recommended)", the screen-model button no wider than the rest), and the
// Scanlines checkbox at the right edge with the other checkboxes.
TEST_F(PlayerWindow, TheDisplayCardsControlsLineUp) {
  const std::string page = folder.file("settings.png");
  const std::string disc = folder.write("games/game.cue", std::string("x"));
  EXPECT_EQ(run("view:settings;wait:4;shot:" + page + ";quit", disc.c_str()), kLauncherResultQuit);
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot s(page);
  ASSERT_NE(s.px, nullptr);
  // The card's content ends 24 in from its right edge at 535, where every
  // control ends: combos and buttons 150 wide, the screen-model button 220,
  // and the renderer and internal-resolution combos 220 (the renderer's
  // longest name fits).
  constexpr int kRight = 511;
  struct Row {
    const char *what;
    int y, width;
  };
  const Row kRows[] = {{"Window size", 161, 150},   {"Renderer", 203, 220},     {"Internal resolution", 245, 220},
                       {"Fullscreen", 287, 150},    {"Antialiasing", 371, 150}, {"Screen model", 497, 220},
                       {"VSync", 581, 150},         {"Rewind buffer", 665, 150}};
  for (const Row &r : kRows) {
    const int left = kRight - r.width;
    EXPECT_FALSE(s.is(left + 4, r.y, theme.panel, 2)) << r.what << ": its control starts at " << left << ", see " << page;
    EXPECT_TRUE(s.is(left - 4, r.y, theme.panel, 2)) << r.what << ": nothing left of " << left;
  }
  // Scanlines: a checkbox one frame high right after its label (the label
  // gap on), none at the right edge.
  constexpr int kScanlinesY = 539;
  EXPECT_TRUE(s.is(kRight - 17, kScanlinesY, theme.panel, 2)) << "no checkbox at the right edge";
  EXPECT_FALSE(s.is(142, kScanlinesY, theme.panel, 2)) << "the checkbox right after the label";
}

// The settings page takes two columns once half its width holds the
// longest row label, a control and three gaps: at 900 pixels the AUDIO
// card's heading stands beside DISPLAY at the top, at 860 the page is one
// column and that room is the DISPLAY card's empty panel.
TEST_F(PlayerWindow, TheSettingsPageTakesTwoColumnsWhenHalfItHoldsARow) {
  const std::string disc = folder.write("games/game.cue", std::string("x"));
  struct Case {
    int width;
    bool two_columns;
  };
  const Case kCases[] = {{860, false}, {900, true}};
  std::string script = "view:settings";
  for (const Case &c : kCases) {
    const std::string w = std::to_string(c.width);
    script += ";size:" + w + "x" + std::to_string(kH) + ";wait:4;shot:" + folder.file("settings" + w + ".png");
  }
  EXPECT_EQ(run(script + ";quit", disc.c_str()), kLauncherResultQuit);
  const LauncherTheme theme = launcher_theme_for(&info);
  for (const Case &c : kCases) {
    const std::string page = folder.file("settings" + std::to_string(c.width) + ".png");
    const Shot s(page);
    ASSERT_NE(s.px, nullptr) << page;
    ASSERT_TRUE(s.near(48, 110, 140, 128, theme.heading)) << "DISPLAY, see " << page;
    EXPECT_EQ(s.near(c.width / 2 + 20, 110, c.width / 2 + 120, 128, theme.heading), c.two_columns)
        << c.width << " wide: the AUDIO heading beside it, see " << page;
  }
}

// The script presses a key and releases it the next frame. Held, a key
// repeats before its release, as a keyboard sends it past the repeat
// delay: the press (not a repeat), repeats, the release.
int hold_backspace(void *, SDL_Event *e) {
  static bool adding = false;
  if (adding || e->type != SDL_KEYUP || e->key.keysym.scancode != SDL_SCANCODE_BACKSPACE) return 1;
  adding = true;
  SDL_Event repeat = *e;
  repeat.type = SDL_KEYDOWN;
  repeat.key.state = SDL_PRESSED;
  repeat.key.repeat = 1;
  for (int i = 0; i < 3; ++i) SDL_PushEvent(&repeat);
  adding = false;
  return 1;
}

// A Backspace held since before the capture began: the capture sees only
// its repeats.
int backspace_held_before(void *, SDL_Event *e) {
  if (e->type == SDL_KEYDOWN && e->key.keysym.scancode == SDL_SCANCODE_BACKSPACE) e->key.repeat = 1;
  return 1;
}

// A hotkey capture: a press of Backspace clears the hotkey at once, held on
// too; a Backspace held since before the capture is the key itself and binds it.
TEST_F(PlayerWindow, HoldingBackspaceBindsItAndAPressClears) {
  struct Case {
    const char *what;
    SDL_EventFilter filter;
    const char *line;
  };
  const Case kCases[] = {{"pressed", nullptr, "Fullscreen = None\n"},
                         {"pressed and held", hold_backspace, "Fullscreen = None\n"},
                         {"held from before", backspace_held_before, "Fullscreen = Backspace\n"}};
  for (const Case &c : kCases) {
    SDL_SetEventFilter(c.filter, nullptr);
    run("wait:3;caphk:0;wait:2;key:Backspace;wait:3;quit", nullptr);
    SDL_SetEventFilter(nullptr, nullptr);
    EXPECT_NE(host_input_test::read_file(config).find(c.line), std::string::npos)
        << c.what << ":\n" << host_input_test::read_file(config);
  }
}

// ---- The window loop over a model of the test's own ----------------------------------------

// A mod provider the tests script: failed packages, and preparation in the
// background with a commit that takes a while.
struct FakeProvider {
  int failed = 0;
  int check_answer = 0, checks = 0, commits = 0, commit_ms = 0;
  // When set, a commit lasts until this file exists (30 s at the most):
  // the window's own screenshot ends it, whatever the machine's speed.
  std::string done_when;
  uint64_t stamp = 1;
  std::string error;
  VelderLauncherCModProvider table{};
  static FakeProvider &of(void *user) { return *static_cast<FakeProvider *>(user); }
  FakeProvider() {
    table.user = this;
    table.package_count = [](void *) { return 0; };
    table.error = [](void *u) { return of(u).error.c_str(); };
    table.commit = [](void *u, const char *) {
      std::this_thread::sleep_for(std::chrono::milliseconds(of(u).commit_ms));
      for (int i = 0; !of(u).done_when.empty() && !std::filesystem::exists(of(u).done_when) && i < 6000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++of(u).commits;
      return 1;
    };
  }
  void offer_failures(int n) {
    failed = n;
    table.failed_package_count = [](void *u) { return of(u).failed; };
    table.failed_package_get = [](void *u, int i, VelderLauncherCModFailure *out) {
      if (i < 0 || i >= of(u).failed) return 0;
      std::snprintf(out->name, sizeof out->name, "broken-pack-%d", i);
      std::snprintf(out->message, sizeof out->message, "manifest.toml: the package has no id");
      return 1;
    };
  }
  void prepare_in_background(bool with_check) {
    table.async_prepare = 1;
    if (!with_check) return;
    table.prepare_check = [](void *u, const char *) {
      ++of(u).checks;
      return of(u).check_answer;
    };
    table.prepare_token = [](void *u, int) { return of(u).stamp; };
  }
};

class ModelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    info = launcher_test::psx_game();
    info.disc_verify = launcher_test::accept_any_disc;
    info.mod_provider = &provider.table;
  }
  int run(const std::string &script, int view = kLauncherViewDashboard) {
    launcher_test::ScriptedWindow window(script, "model", kW, kH);
    settings = launcher_test::plain_settings();
    const std::string disc = folder.write("games/game.cue", std::string("x"));
    model = launcher_test::make_model(&settings, &info, disc.c_str());
    launcher_model_set_view(model.get(), view);
    if (prepare) prepare(model.get());
    theme = launcher_theme_for(&info);
    return window.run(model.get(), &theme);
  }
  launcher_test::WorkFolder folder;
  launcher_test::NoDesktopDialogs no_dialogs{folder};
  FakeProvider provider;
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings settings;
  std::unique_ptr<LauncherModel> model;
  LauncherTheme theme;
  std::function<void(LauncherModel *)> prepare;  // runs on the model before the window loop
};

// The Mods view names the packages the provider could not load under a
// header that opens to each one's name (in the warning colour) and why.
TEST_F(ModelWindow, TheModsViewNamesThePackagesThatCouldNotLoad) {
  provider.offer_failures(2);
  const std::string closed = folder.file("closed.png"), open = folder.file("open.png");
  EXPECT_EQ(run("wait:4;shot:" + closed + ";" + click(200, 103) + ";wait:3;shot:" + open + ";quit", kLauncherViewMods),
            kLauncherExitQuit);
  const Shot c(closed), o(open);
  ASSERT_TRUE(c.px && o.px);
  EXPECT_TRUE(c.near(90, 95, 330, 112, theme.text)) << "the header, see " << closed;
  EXPECT_FALSE(c.near(24, 125, 400, 220, theme.warn)) << "closed";
  EXPECT_TRUE(o.near(24, 125, 400, 220, theme.warn)) << "the packages' names, see " << open;
}

// A host that keeps a battery save gets its row at the foot of the game panel.
TEST_F(ModelWindow, TheGamePanelOffersTheSaveRow) {
  const std::string without = folder.file("without.png"), with = folder.file("with.png");
  EXPECT_EQ(run("wait:4;shot:" + without + ";quit"), kLauncherExitQuit);
  const std::string sram = folder.file("game.srm");
  info.sram_path = sram.c_str();
  EXPECT_EQ(run("wait:4;shot:" + with + ";quit"), kLauncherExitQuit);
  const Shot a(without), b(with);
  ASSERT_TRUE(a.px && b.px);
  // The row's "Save" label where, without it, the browse button stands.
  EXPECT_FALSE(a.near(48, 620, 110, 640, theme.text_muted)) << "no save row, see " << without;
  EXPECT_TRUE(b.near(48, 620, 110, 640, theme.text_muted)) << "its \"Save\" label, see " << with;
  EXPECT_TRUE(b.is(230, 628, theme.control, 4)) << "its Import button";
  // A FIFO in the save's place reads as no save yet; the window does not
  // wait for a writer.
  const std::string fifo = folder.file("fifo.srm"), piped = folder.file("fifo.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  info.sram_path = fifo.c_str();
  EXPECT_EQ(run("wait:4;shot:" + piped + ";quit"), kLauncherExitQuit);
  const Shot f(piped);
  ASSERT_TRUE(f.px);
  EXPECT_TRUE(f.near(48, 620, 110, 640, theme.text_muted)) << "its \"Save\" label, see " << piped;
}

// The accent pixels of the "Preparing game" window's bar, and their mean x.
int bar_pixels(const Shot &s, const LauncherTheme &t, double *mean_x) {
  int n = 0;
  double sum = 0;
  for (int y = kH / 2 - 60; y < kH / 2 + 60; ++y)
    for (int x = kW / 2 - 200; x < kW / 2 + 200; ++x)
      if (s.is(x, y, t.accent, 6)) ++n, sum += x;
  *mean_x = n ? sum / n : 0;
  return n;
}

// A provider that prepares in the background: PLAY hands the commit to the
// worker, "Preparing game" shows a band sweeping its bar meanwhile, and the
// launcher plays when the commit is done. The commit lasts until the second
// screenshot is written, so both show it running on any machine.
TEST_F(ModelWindow, PlayPreparesInTheBackgroundBehindASweepingBar) {
  provider.prepare_in_background(false);
  const std::string a = folder.file("a.png"), b = folder.file("b.png");
  provider.done_when = b;
  EXPECT_EQ(run("wait:4;" + click(kPlayLeft + 105, kPlayTop + 23) + ";wait:8;shot:" + a + ";wait:12;shot:" + b +
                ";wait:300"),
            kLauncherExitPlay);
  EXPECT_EQ(provider.commits, 1);
  const Shot sa(a), sb(b);
  ASSERT_TRUE(sa.px && sb.px);
  double xa = 0, xb = 0;
  EXPECT_GT(bar_pixels(sa, theme, &xa), 30) << "the band, see " << a;
  EXPECT_GT(bar_pixels(sb, theme, &xb), 30) << "see " << b;
  EXPECT_GT(std::abs(xa - xb), 4.0) << "the band moves";
}

// The preparation check: idle on the dashboard with a verified disc, the
// provider is asked whether the disc is prepared (once for its stamp) and
// prepares it on the worker without playing; a refusal shows on the Mods
// view; prepared content plays at PLAY without a commit.
TEST_F(ModelWindow, ThePreparationCheckPreparesWithoutPlaying) {
  provider.prepare_in_background(true);
  provider.commit_ms = 200;
  EXPECT_EQ(run("wait:90;quit"), kLauncherExitQuit);
  EXPECT_EQ(provider.checks, 1) << "asked once for the stamp";
  EXPECT_EQ(provider.commits, 1) << "prepared";
  EXPECT_EQ(model->view, kLauncherViewDashboard);

  provider.checks = provider.commits = 0;
  provider.check_answer = -1;
  provider.error = "The mods of this disc are broken.";
  EXPECT_EQ(run("wait:30;quit"), kLauncherExitQuit);
  EXPECT_EQ(provider.commits, 0);
  EXPECT_EQ(model->view, kLauncherViewMods);
  EXPECT_STREQ(model->status_text, "The mods of this disc are broken.");

  provider.checks = provider.commits = 0;
  provider.check_answer = 1;
  EXPECT_EQ(run("wait:4;" + click(kPlayLeft + 105, kPlayTop + 23) + ";wait:30"), kLauncherExitPlay);
  EXPECT_EQ(provider.commits, 0) << "prepared content plays at once";
}

// A profile naming a wordmark shows it under the title in place of the subtitle.
TEST_F(ModelWindow, AProfilesWordmarkStandsUnderTheTitle) {
  // A 240 x 20 magenta wordmark (32-bit TGA, top-left origin), named from the
  // images folder beside the test program.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(240), tga[14] = 20, tga[16] = 32, tga[17] = 0x28;
  for (int i = 0; i < 240 * 20; ++i) tga += std::string("\xff\x00\xff\xff", 4);
  const std::string wordmark = folder.write("wordmark.tga", tga);
  char *base = SDL_GetBasePath();
  const fs::path images = fs::path(base ? base : "") / "assets/img";
  SDL_free(base);
  static std::string s_name;
  s_name = fs::relative(wordmark, images).string();
  static LauncherSystemProfile s_profile;
  prepare = [](LauncherModel *m) {
    s_profile = *m->profile;
    s_profile.wordmark_image = s_name.c_str();
    m->profile = &s_profile;
  };
  const std::string shot = folder.file("wordmark.png");
  EXPECT_EQ(run("wait:4;shot:" + shot + ";quit"), kLauncherExitQuit);
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  const LauncherColor magenta{1, 0, 1, 1};
  EXPECT_TRUE(s.any(132, 60, 380, 90, magenta, 4)) << "the wordmark under the title, see " << shot;
}

// A desktop dialog on the work folder's PATH that answers with the path.
void answering_dialog(const launcher_test::WorkFolder &folder, const std::string &path) {
  const std::string script = folder.write("empty-bin/zenity", "#!/bin/sh\necho '" + path + "'\nexit 0\n");
  ::chmod(script.c_str(), 0755);
}

// The first-run wizard's toolchain page: the paragraph on automatic
// download, and with it off the zip's help line; a zip picked replaces the
// note the last one left.
TEST_F(ModelWindow, TheWizardsToolchainPageExplainsAndTakesAZip) {
  info.setup_mode = 1;
  info.toolchain_offered = 1;
  info.setup_tools_first = 1;
  info.toolchain_present = [] { return 0; };
  prepare = [](LauncherModel *m) {
    m->setup_requested = 1;
    m->toolchain_auto_download = 0;
    std::snprintf(m->job_message, sizeof m->job_message, "The last zip was damaged.");
  };
  const std::string zip = folder.write("downloads/cmake-clang-v1.zip", "PK");
  answering_dialog(folder, zip);
  const std::string page = folder.file("toolchain.png");
  EXPECT_EQ(run("wait:4;shot:" + page + ";" + click(502, 533) + ";wait:3;quit"), kLauncherExitQuit);
  EXPECT_STREQ(model->toolchain_zip_path, zip.c_str());
  EXPECT_STREQ(model->job_message, "") << "the old note goes with the new zip";
  const Shot s(page);
  ASSERT_NE(s.px, nullptr);
  EXPECT_TRUE(s.near(254, 345, 830, 395, theme.text_muted)) << "\"Automatic download pulls ...\", see " << page;
  EXPECT_TRUE(s.near(254, 476, 830, 508, theme.text_muted)) << "the zip's help line";
}

// A host that prepares a raw dump (no prepare step of its own) has the
// generate button ask for the dump; the preparation starts from it. While
// it runs (until the test's screenshot exists) the progress window, 480
// wide and centred, is titled by the host's name for its generate step,
// since the job has no title of its own: a title reaching well past where
// "Setup" would end, in the accent on the window's first line.
TEST_F(ModelWindow, TheWizardsGenerateStepAsksForARawDump) {
  static std::string s_input, s_done_when;
  s_input.clear();
  info.setup_mode = 1;
  info.requires_build_output = 1;
  info.prepare_button_label = "Convert the raw dump to a disc image";
  info.prepare_disc = [](const char *input, char *, size_t, char *error, size_t size) {
    s_input = input;
    for (int i = 0; !std::filesystem::exists(s_done_when) && i < 6000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::snprintf(error, size, "stopped by the test");
    return 1;
  };
  prepare = [](LauncherModel *m) { m->setup_requested = 1; };
  const std::string dump = folder.write("dumps/raw.bin", std::string(4096, '\0'));
  s_done_when = folder.file("progress.png");
  answering_dialog(folder, dump);
  EXPECT_EQ(run("wait:4;" + click(374, 638) + ";wait:6;shot:" + s_done_when + ";wait:30;quit"), kLauncherExitQuit);
  EXPECT_EQ(s_input, dump) << "the picked dump is prepared";
  const Shot s(s_done_when);
  ASSERT_NE(s.px, nullptr);
  const int left = (kW - 480) / 2;
  int top = -1;
  for (int y = 60; y < kH && top < 0; ++y)
    if (s.is(left + 6, y, theme.panel)) top = y;
  ASSERT_GE(top, 0) << "the progress window, see " << s_done_when;
  const int title_y = top + static_cast<int>(theme.space_l);
  EXPECT_TRUE(s.near(left + 24, title_y, left + 70, title_y + 20, theme.accent)) << "its title, see " << s_done_when;
  EXPECT_TRUE(s.near(left + 24 + 120, title_y, left + 24 + 240, title_y + 20, theme.accent))
      << "the host's name for the step, not \"Setup\"";
}

}  // namespace launcher_player_window_test
