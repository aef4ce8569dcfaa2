// tests/frontend/video/frame_input_test.cpp — the host frame's rumble step:
// a windowed run drives player 1's motors (and, with PSX_RUMBLE_TRACE, says
// what it sends); a headless run has no gamepad and does nothing, trace or
// not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "diag/switches.h"
#include "frontend/video/frame/frame_input.h"
#include "input/gamepad/host_player.h"

namespace {

TEST(FrameRumble, OnlyAWindowedRunStepsTheMotors) {
  ::setenv("PSX_RUMBLE_TRACE", "1", 1);
  psx_switch_cache_reset();
  g_players[0].gamepad = nullptr;
  g_players[0].rumble_valid = 0;
  testing::internal::CaptureStdout();
  frame_rumble_step(true);
  const std::string headless = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  frame_rumble_step(false);
  const std::string windowed = testing::internal::GetCapturedStdout();
  ::unsetenv("PSX_RUMBLE_TRACE");
  psx_switch_cache_reset();
  g_players[0].rumble_valid = 0;
  EXPECT_EQ(headless, "");
  EXPECT_EQ(windowed, "quorvalen rumble: slot=1 small=0 large=0 host=none\n");
}

}  // namespace
