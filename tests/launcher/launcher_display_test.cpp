// tests/launcher/launcher_display_test.cpp — the SDL video driver the
// launcher's window opens when the launcher starts SDL itself, on a display
// of the test's own that refuses new clients for a while.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/video_driver.h"
#include "launcher/window/launcher_platform.h"
#include "tests/frontend/frontend_test_util.h"
#include "tests/frontend/program_window.h"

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

}  // namespace launcher_display_test
