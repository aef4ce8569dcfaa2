// tests/launcher/launcher_display_test.cpp — the SDL video driver the
// launcher's window opens when the launcher starts SDL itself, on a display
// of the test's own that refuses new clients for a while, and a whole
// scripted run of the entry function on a display of its own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/video/stb_image_static.h"
#include "frontend/video_driver.h"
#include "launcher/launcher_entry.h"
#include "launcher/window/launcher_platform.h"
#include "tests/frontend/frontend_test_util.h"
#include "tests/frontend/program_window.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_display_test {


class LauncherStarts : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    video_driver_reset_for_test();
    launcher_platform_set_quit_sdl(1);
    display_ = std::make_unique<qvtest::program::PrivateDisplay>(dir_);
    if (display_->no_server_program()) GTEST_SKIP() << "no Xvfb: " << display_->error();
    ASSERT_TRUE(display_->up()) << display_->error();
    on_.emplace("DISPLAY", display_->name().c_str());
    cookie_.emplace("XAUTHORITY", display_->auth().c_str());
    player_.emplace("SDL_VIDEODRIVER", nullptr);
  }
  void TearDown() override {
    launcher_platform_close(&platform_);
    if (SDL_WasInit(0)) SDL_Quit();
    video_driver_reset_for_test();
    player_.reset();
    cookie_.reset();
    on_.reset();
    display_.reset();
    TempDirTest::TearDown();
  }
  // The launcher's window opened as the launcher started alone opens it,
  // and what it wrote.
  bool open() {
    testing::internal::CaptureStderr();
    const bool opened = launcher_platform_open(&platform_, "t", 400, 300) != 0;
    said_ = testing::internal::GetCapturedStderr();
    return opened;
  }
  void close() { launcher_platform_close(&platform_); }
  static std::string current() { return SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none"; }
  // The launcher's one line of a start that found no display (Xlib and SDL
  // write lines of their own around it): SDL's start failed, and the
  // driver choice's sentence, beginning `why`, says why.
  void expect_skipped(const std::string &why) const {
    std::vector<std::string> lines;
    for (size_t begin = 0, end; (end = said_.find('\n', begin)) != std::string::npos; begin = end + 1)
      if (said_.compare(begin, 11, "[launcher] ") == 0) lines.push_back(said_.substr(begin, end - begin));
    ASSERT_EQ(lines.size(), 1u) << said_;
    EXPECT_EQ(lines[0].rfind("[launcher] SDL_Init failed: " + why, 0), 0u) << lines[0];
  }

  std::unique_ptr<qvtest::program::PrivateDisplay> display_;
  std::optional<qvtest::ScopedEnv> on_, cookie_, player_;
  LauncherPlatform platform_{};
  std::string said_;
};

// The launcher's first start while the display refuses it: it is skipped
// with the drivers it asked for named, where SDL alone came up on
// "offscreen"; once the display admits clients it opens the display's
// driver, and that is the driver of the process.
TEST_F(LauncherStarts, AFirstStartOnARefusingDisplayNeverOpensOneThatShowsNothing) {
  display_->refuse_new();
  EXPECT_FALSE(open()) << "came up on " << current();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "came up on " << current();
  expect_skipped("no display: none of SDL's video drivers that show a window (x11");
  EXPECT_EQ(video_driver_opened(), "");

  display_->admit_again();
  ASSERT_TRUE(open()) << said_;
  EXPECT_EQ(current(), "x11");
  EXPECT_EQ(video_driver_opened(), "x11");
}

// Later starts in the process ask for the driver the first one opened: a
// display that goes on refusing skips the launcher and says which driver it
// was; one that admits again opens it.
TEST_F(LauncherStarts, ALaterStartOpensTheFirstStartsDriverOrIsSkipped) {
  ASSERT_TRUE(open()) << said_;
  EXPECT_EQ(current(), "x11");
  close();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  display_->refuse_new();
  EXPECT_FALSE(open()) << "came up on " << current();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "came up on " << current();
  expect_skipped("no display: SDL's \"x11\" video driver, which this run opened before, cannot open it now (");

  display_->admit_again();
  ASSERT_TRUE(open()) << said_;
  EXPECT_EQ(current(), "x11");
}

// A refusal that passes while the launcher's start asks again (the display
// admits clients once SDL has been asked for "x11" a second time) opens the
// window on the display.
TEST_F(LauncherStarts, ARefusalThatPassesDuringTheStartStillOpensTheWindow) {
  ASSERT_TRUE(open()) << said_;
  close();

  display_->refuse_new();
  struct Watch {
    qvtest::program::PrivateDisplay *display;
    int asked = 0;
  } watch{display_.get()};
  const SDL_HintCallback on_request = [](void *data, const char *, const char *, const char *value) {
    auto *w = static_cast<Watch *>(data);
    if (value && std::string(value) == "x11" && ++w->asked == 2) w->display->admit_again();
  };
  SDL_AddHintCallback(SDL_HINT_VIDEODRIVER, on_request, &watch);
  const bool opened = open();
  SDL_DelHintCallback(SDL_HINT_VIDEODRIVER, on_request, &watch);
  ASSERT_TRUE(opened) << said_;
  EXPECT_EQ(current(), "x11");
  EXPECT_GE(watch.asked, 2);
  EXPECT_NE(platform_.window, nullptr);
}

// The whole entry on an X server of the test's own: the script shows the
// settings page, waits, takes a shot and quits.
TEST(LauncherEntry, ScriptedRunTakesAShot) {
  using namespace launcher_test;
  WorkFolder folder;
  qvtest::program::PrivateDisplay display(folder.file(""));
  if (display.no_server_program()) GTEST_SKIP() << "no Xvfb: " << display.error();
  ASSERT_TRUE(display.up()) << display.error();
  const qvtest::ScopedEnv on("DISPLAY", display.name().c_str()), cookie("XAUTHORITY", display.auth().c_str());
  const qvtest::ScopedEnv player("SDL_VIDEODRIVER", nullptr);
  video_driver_reset_for_test();
  const std::string shot = folder.file("a.png");
  const std::string config = folder.file("config.ini");
  const qvtest::ScopedEnv script("LNG_SCRIPT", ("view:settings;wait:3;shot:" + shot + ";quit").c_str());
  const qvtest::ScopedEnv bounds("LNG_FORCE_USABLE_BOUNDS", "1366x900");
  VelderLauncherCGameInfo info = psx_game();
  info.config_ini_path = config.c_str();
  VelderLauncherCSettings settings = plain_settings();
  settings.netplay_match_record.valid = 1;
  char out[256] = "x";
  velder_launcher_set_preserve_sdl(0);
  const int result = velder_launcher_run_window("Launcher Test", &settings, &info, nullptr, nullptr, out, sizeof out);
  video_driver_reset_for_test();
  EXPECT_EQ(result, kLauncherResultQuit);
  EXPECT_EQ(settings.netplay_match_record.valid, 0u) << "quitting clears the match record";
  int w = 0, h = 0, channels = 0;
  unsigned char *pixels = stbi_load(shot.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr) << "the shot was written";
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 868) << "1366 x 900 bounds less the 32-pixel margin";
  // The background's gradient reaches its second colour 42 % down.
  const LauncherTheme theme = launcher_theme_for(&info);
  const unsigned char *at = pixels + (static_cast<size_t>(h * 42 / 100) * w + 4) * 3;
  EXPECT_NEAR(at[0], theme.bg_raised.r * 255, 3);
  EXPECT_NEAR(at[1], theme.bg_raised.g * 255, 3);
  EXPECT_NEAR(at[2], theme.bg_raised.b * 255, 3);
  stbi_image_free(pixels);
  EXPECT_EQ(host_input_test::read_file(folder.file("launcher-window.ini")),
            "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=868\n");
}

}  // namespace launcher_display_test
