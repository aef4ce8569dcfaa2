// The SDL video driver each start of SDL's video in one process opens: the
// request made of SDL, and real starts on a display of the test's own that
// refuses new clients for a while.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/video_driver.h"
#include "tests/frontend/frontend_test_util.h"
#include "tests/frontend/program_window.h"

namespace video_driver_test {

using Strings = std::vector<std::string>;

TEST(VideoDriver, TheRequestKeepsThePlayersDriverThenTheFirstOneOpened) {
  const Strings sdl = {"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"};
  struct Case {
    const char *what;
    const char *player;
    std::string opened;
    Strings compiled;
    std::string request;
  };
  const Case kCases[] = {
      {"first start: every driver that shows a window, in SDL's order", nullptr, "", sdl, "x11,wayland,KMSDRM"},
      {"an empty SDL_VIDEODRIVER names nothing", "", "", sdl, "x11,wayland,KMSDRM"},
      {"later starts: the driver the first one opened", nullptr, "x11", sdl, "x11"},
      {"  whichever it was", nullptr, "wayland", sdl, "wayland"},
      {"the player's driver stands", "offscreen", "", sdl, ""},
      {"  over the one opened", "x11", "wayland", sdl, ""},
      {"an SDL without a driver that shows a window", nullptr, "", {"offscreen", "dummy"}, ""},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(video_driver_request(c.player, c.opened, c.compiled), c.request) << c.what;
}

// Starts of SDL's video in this process, as the program makes them (the
// launcher's, the game's, the launcher's again after a game), on a display
// of the test's own, which outlives SDL.
class VideoDriverStarts : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    video_driver_reset_for_test();
    display_ = std::make_unique<qvtest::program::PrivateDisplay>(dir_);
    if (display_->no_server_program()) GTEST_SKIP() << "no Xvfb: " << display_->error();
    ASSERT_TRUE(display_->up()) << display_->error();
    on_.emplace("DISPLAY", display_->name().c_str());
    cookie_.emplace("XAUTHORITY", display_->auth().c_str());
  }
  void TearDown() override {
    if (SDL_WasInit(0)) SDL_Quit();
    video_driver_reset_for_test();
    cookie_.reset();
    on_.reset();
    display_.reset();
    TempDirTest::TearDown();
  }
  // A start as the program makes it, and what it said.
  bool start() {
    why_.clear();
    return video_driver_start(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER, &why_);
  }
  static std::string current() { return SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none"; }

  std::unique_ptr<qvtest::program::PrivateDisplay> display_;
  std::optional<qvtest::ScopedEnv> on_, cookie_;
  std::string why_;
};

// A display that refuses the second start's connection (as a busy X server
// does for a while): that start fails and says so, where SDL alone came up
// on "offscreen" and showed nothing; once the display admits clients again
// the next start opens it.
TEST_F(VideoDriverStarts, ALaterStartOpensTheFirstStartsDisplayOrFails) {
  qvtest::ScopedEnv player("SDL_VIDEODRIVER", nullptr);

  ASSERT_TRUE(start()) << why_;
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  EXPECT_EQ(video_driver_opened(), "x11");
  SDL_Quit();

  display_->refuse_new();
  EXPECT_FALSE(start()) << "came up on " << current();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(why_.rfind("no display: SDL's \"x11\" video driver, which this run opened before, cannot open it now (", 0),
            0u)
      << why_;

  display_->admit_again();
  ASSERT_TRUE(start()) << why_;
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
}

// The first start with no display to open: it fails and names the drivers
// it asked for; a player's SDL_VIDEODRIVER stands, "offscreen" included,
// and is not what later starts are held to.
TEST_F(VideoDriverStarts, AFirstStartWithoutADisplayFailsUnlessThePlayerAskedForNone) {
  display_->refuse_new();
  {
    qvtest::ScopedEnv player("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(start()) << "came up on " << current();
    EXPECT_EQ(why_.rfind("no display: none of SDL's video drivers that show a window (x11", 0), 0u) << why_;
    EXPECT_EQ(video_driver_opened(), "");
  }
  for (const char *asked : {"offscreen", "dummy"}) {
    qvtest::ScopedEnv player("SDL_VIDEODRIVER", asked);
    ASSERT_TRUE(start()) << why_;
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), asked);
    EXPECT_EQ(video_driver_opened(), "");
    SDL_Quit();
  }
  {
    qvtest::ScopedEnv player("SDL_VIDEODRIVER", "x11");
    EXPECT_FALSE(start());
    EXPECT_EQ(why_.rfind("no display: SDL_VIDEODRIVER \"x11\" cannot open one (", 0), 0u) << why_;
  }
}

}  // namespace video_driver_test
