// tests/launcher/launcher_window_test.cpp — the launcher's window under Xvfb
// (its size on forced usable bounds, the forced UI scale), images and
// textures, the gamepad poll on virtual SDL gamepads, the widgets' boot
// timing and language hooks.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_boot_timing.h"
#include "launcher/window/stb_image_write_static.h"
#include "launcher/window/launcher_input.h"
#include "launcher/window/launcher_platform.h"
#include "tests/input/host_input_util.h"

namespace {

using host_input_test::ScratchDir;

// Checks the launcher's window layer against SDL: sizes computed from display bounds, window
// metrics and forced scale, image and texture loading, gamepad slots, and the boot timing
// switches. The size, gamepad and timing tests call plain functions, while the window tests share
// a fixture that closes its platform and clears the forced settings after each test. Several
// behaviours are steered by environment variables, so a test sets them before the call that reads
// them and unsets them afterwards. Gamepad slots and boot timing live in the process, so their
// tests reset them first.
TEST(LauncherWindowSize, FirstSizeOnUsableBounds) {
  struct Case {
    int w, h, bounds_w, bounds_h, out_w, out_h;
  };
  // The expected sizes follow from room of the bounds less 64 each way. For 1366 x 700 the height
  // is 700 - 64 = 636, and the width in proportion, 1100 * 636 / 880 = 795, is raised to 820. For
  // 700 x 700 the width is 636 and the height in proportion, about 509, is raised to 600.
  const Case kCases[] = {
      {1100, 880, 1366, 700, 820, 636},   // height-bound, kept 820 wide
      {1100, 880, 1000, 600, 820, 536},   // the available width still exceeds 819
      {1100, 880, 1920, 1080, 1100, 880}, // it fits
      {1100, 880, 60, 60, 1100, 880},     // no room at all: the request
      {2000, 880, 1300, 700, 1236, 600},  // width-bound on a short display: 600 high
      {1100, 880, 700, 700, 636, 600},    // narrow: the scaled width, and short
  };
  for (const Case &c : kCases) {
    int w, h;
    launcher_initial_window_size(c.w, c.h, c.bounds_w, c.bounds_h, &w, &h);
    EXPECT_EQ(w, c.out_w) << c.bounds_w << "x" << c.bounds_h;
    EXPECT_EQ(h, c.out_h) << c.bounds_w << "x" << c.bounds_h;
  }
  // Columns are the request, the room, then the expected width, height and maximise flag. A
  // request of 880 in a room 668 high is cut to 668 and sets the flag; a negative room returns the
  // request unchanged.
  const int kFits[][7] = {{1100, 880, 1334, 668, 1100, 668, 1}, {1100, 880, 1900, 1000, 1100, 880, 0},
                          {1100, 880, -5, 100, 1100, 880, 0}};
  for (const auto &c : kFits) {
    int w, h, maximise;
    launcher_fitted_window_size(c[0], c[1], c[2], c[3], &w, &h, &maximise);
    EXPECT_EQ(w, c[4]);
    EXPECT_EQ(h, c[5]);
    EXPECT_EQ(maximise, c[6]);
  }
}

// A window of its own on the display, restored settings afterwards.
class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override { launcher_platform_set_quit_sdl(1); }
  // Runs after a failed assertion too, so neither variable reaches the next test. The close must
  // also cope with a platform that was never opened or failed to open.
  void TearDown() override {
    launcher_platform_close(&platform);
    unsetenv("LNG_FORCE_USABLE_BOUNDS");
    unsetenv("LNG_FORCE_SCALE");
  }
  // Value-initialised, so closing it without an open sees zeros instead of stray pointers.
  LauncherPlatform platform{};
};

TEST_F(LauncherWindow, ForcedBoundsGiveTheWindowItsSize) {
  // Must be set before the open, which takes the window's size from it.
  setenv("LNG_FORCE_USABLE_BOUNDS", "1366x700", 1);
  ASSERT_TRUE(launcher_platform_open(&platform, nullptr, 1100, 880));
  int w, h;
  SDL_GetWindowSize(platform.window, &w, &h);
  // Created at 820 x 636, then brought to the request clamped to the room:
  // the bounds less a 32-pixel margin (no window manager, no borders).
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 668);
  EXPECT_EQ(platform.logical_width, 1100);
  EXPECT_EQ(platform.pixel_height, 668);
  // The open was given a null title, so this is the fallback name.
  EXPECT_STREQ(SDL_GetWindowTitle(platform.window), "Launcher");
}

TEST_F(LauncherWindow, NoWindowWithoutADisplay) {
  for (const char *driver : {"offscreen", "dummy"}) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_platform_open(&platform, "t", 400, 300)) << driver;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the launcher is skipped"), std::string::npos) << driver;
    EXPECT_EQ(platform.window, nullptr);
  }
  // Left set, it would keep every later window test in the process from opening a window.
  unsetenv("SDL_VIDEODRIVER");
}

TEST_F(LauncherWindow, ForcedScale) {
  struct Case {
    const char *value;
    float scale;
  };
  // Text that is no number, an empty value and the too large "6" all end at 1.0; "2" is taken as
  // given.
  const Case kCases[] = {{"6", 1.0f}, {"2", 2.0f}, {"1", 1.0f}, {"x", 1.0f}, {"", 1.0f}};
  ASSERT_TRUE(launcher_platform_open(&platform, "t", 400, 300));
  for (const Case &c : kCases) {
    setenv("LNG_FORCE_SCALE", c.value, 1);
    launcher_platform_refresh_metrics(&platform);
    EXPECT_FLOAT_EQ(platform.ui_scale, c.scale) << c.value;
  }
  setenv("LNG_FORCE_SCALE", "2", 1);
  launcher_platform_refresh_metrics(&platform);
  // At scale 2 a logical unit covers two pixels, so the logical width must double to the pixel
  // width.
  EXPECT_EQ(platform.logical_width * 2, platform.pixel_width) << "logical units are half the pixels";
  EXPECT_FLOAT_EQ(platform.pixel_ratio, 2.0f);
}

void write_png(const std::string &path, int w, int h, const std::vector<uint8_t> &rgba) {
  // The last argument is the row stride in bytes, four per pixel. A fatal assertion here leaves
  // this helper only; the calling test goes on.
  ASSERT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
}

TEST_F(LauncherWindow, ImagesAndTextures) {
  ScratchDir dir;
  // Magenta with one grey pixel, one near-magenta and one white.
  std::vector<uint8_t> rgba = {255, 0, 255, 255, 128, 128, 128, 255, 250, 5, 250, 255, 255, 255, 255, 255};
  const std::string path = dir.file("art.png");
  write_png(path, 2, 2, rgba);
  int w = 0, h = 0;
  unsigned char *pixels = launcher_image_load_rgba(path.c_str(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  // The third pixel (250, 5, 250) differs from magenta by exactly 5 in each channel, so this also
  // checks that the tolerance includes its limit.
  launcher_image_colorkey(pixels, w, h, 5);
  const int alpha[4] = {pixels[3], pixels[7], pixels[11], pixels[15]};
  EXPECT_EQ(alpha[0], 0) << "the key pixel itself";
  EXPECT_EQ(alpha[1], 255);
  EXPECT_EQ(alpha[2], 0) << "within the tolerance";
  EXPECT_EQ(alpha[3], 255);
  launcher_image_free(pixels);
  launcher_image_free(nullptr);
  EXPECT_EQ(launcher_image_load_rgba(dir.file("missing.png").c_str(), &w, &h), nullptr);
  host_input_test::write_file(dir.file("bad.png"), "not an image");
  EXPECT_EQ(launcher_image_load_rgba(dir.file("bad.png").c_str(), &w, &h), nullptr);

  // The image functions above need no window; the icon and the textures below do.
  ASSERT_TRUE(launcher_platform_open(&platform, "t", 320, 240));
  launcher_platform_set_icon(&platform, path.c_str());
  launcher_platform_set_icon(&platform, dir.file("missing.png").c_str());
  LauncherTexture t = launcher_texture_load_colorkey(path.c_str(), -3);
  EXPECT_NE(t.id, 0u);
  EXPECT_EQ(t.width, 2);
  launcher_texture_free(&t);
  EXPECT_EQ(t.id, 0u);
  // A second free of the same record must be harmless, since the first one set its id to 0.
  launcher_texture_free(&t);
  const LauncherTexture none = launcher_texture_load(dir.file("bad.png").c_str());
  EXPECT_EQ(none.id, 0u);
  EXPECT_EQ(none.width, 0);
}

TEST(LauncherGamepads, PollOpensAtMostEightAndFollowsUnplugging) {
  host_input_test::ensure_sdl_gamepads();
  // Closes slots an earlier test may have left open, so the count below starts from none.
  launcher_input_shutdown();
  std::vector<std::unique_ptr<host_input_test::VirtualPad>> pads;
  for (int i = 0; i < 9; ++i) pads.push_back(std::make_unique<host_input_test::VirtualPad>("Launcher Pad"));
  LauncherGamepadInfo rows[8];
  testing::internal::CaptureStderr();
  // The array has eight rows although twelve are asked for, so a poll without its own cap would
  // write past the end.
  EXPECT_EQ(launcher_input_poll(rows, 12, 0), 8) << "rows are capped at eight";
  const std::string opened = testing::internal::GetCapturedStderr();
  EXPECT_NE(opened.find("[launcher] gamepad opened: id="), std::string::npos);
  EXPECT_STREQ(rows[0].name, "Launcher Pad");
  EXPECT_EQ(std::string(rows[0].guid), pads[0]->guid());

  const int ninth = pads[8]->instance_id();
  EXPECT_EQ(launcher_input_gamepad_at_rest(ninth), 1) << "not opened: at rest";
  // Pressed while the pad has no slot and never released; the press shows up further down, once
  // the pad is opened.
  pads[8]->button(0, true);
  EXPECT_EQ(launcher_input_gamepad_button_mask(ninth), 0u);

  const int first = pads[0]->instance_id();
  pads[0]->button(1, true);
  // SDL copies a virtual pad's new state only on an update, so each change needs one before it is
  // read.
  SDL_GameControllerUpdate();
  EXPECT_EQ(launcher_input_gamepad_button_mask(first), 1u << 1);
  EXPECT_EQ(launcher_input_gamepad_at_rest(first), 0);
  pads[0]->button(1, false);
  // An axis counts as at rest below 8000 in either direction: 7999 rests and 8000 does not.
  const int kAxis[][2] = {{7999, 1}, {8000, 0}, {-7999, 1}, {-8000, 0}};
  for (const auto &a : kAxis) {
    pads[0]->axis(0, a[0]);
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_input_gamepad_at_rest(first), a[1]) << a[0];
  }
  // Unplugging closes the slot on the next poll; the poll after it opens
  // the ninth pad into that slot.
  pads.erase(pads.begin());
  // Lets SDL deliver the removal before the next poll looks for it.
  SDL_PumpEvents();
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_input_poll(rows, 8, 0), 8);
  EXPECT_EQ(launcher_input_poll(rows, 8, 0), 8);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gamepad opened"), std::string::npos);
  SDL_GameControllerUpdate();
  EXPECT_EQ(launcher_input_gamepad_button_mask(ninth), 1u) << "the ninth pad is open now";
  EXPECT_EQ(launcher_input_gamepad_at_rest(first), 1) << "closed";
  launcher_input_shutdown();
  EXPECT_EQ(launcher_input_gamepad_button_mask(ninth), 0u);
  EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
  EXPECT_EQ(launcher_input_poll(rows, 0, 0), 0);
}

TEST(LauncherBootTiming, Switches) {
  struct Case {
    const char *psx, *lng;
    bool on;
  };
  // A non-empty PSX variable decides by itself, so "0" wins over the other's "1". An empty one
  // counts as unset and leaves the choice to the other.
  const Case kCases[] = {{"0", "1", false}, {"", "1", true}, {nullptr, nullptr, false}, {"1", nullptr, true},
                         {nullptr, "0", false}};
  for (const Case &c : kCases) {
    c.psx ? setenv("PSX_LAUNCHER_BOOT_TIMING", c.psx, 1) : unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    c.lng ? setenv("LNG_BOOT_TIMING", c.lng, 1) : unsetenv("LNG_BOOT_TIMING");
    // Makes the next mark the first one again, which is why its line shows 0.0 ms for both step
    // and total.
    launcher_boot_timing_reset();
    testing::internal::CaptureStderr();
    launcher_boot_timing_mark("stage");
    launcher_boot_timing_mark(nullptr);
    const std::string out = testing::internal::GetCapturedStderr();
    if (c.on) {
      EXPECT_EQ(out.rfind("[boot-timing] +    0.0 ms  total     0.0 ms  stage\n", 0), 0u) << out;
      // A null stage name is printed as a question mark.
      EXPECT_NE(out.find("ms  ?\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
  unsetenv("PSX_LAUNCHER_BOOT_TIMING");
  unsetenv("LNG_BOOT_TIMING");
  launcher_boot_timing_reset();
  EXPECT_STREQ(launcher_i18n_text(nullptr), "");
  EXPECT_STREQ(launcher_i18n_text("PLAY"), "PLAY");
  EXPECT_STREQ(launcher_i18n_language(), "en");
}

}  // namespace
