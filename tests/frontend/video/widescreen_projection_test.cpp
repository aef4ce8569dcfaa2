// The widescreen projection refresh on a fake GTE, GPU and netplay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/widescreen/widescreen_projection.h"

namespace widescreen_projection_test {

// Inputs of the projection refresh, and a log of what it sends. Calls to the GTE and the GPU are
// kept as text in one list, so their order is checked along with their values.
struct Fake {
  int started = 1, netplay = 0, split = 0, local_only = 0;
  int width = 320, height = 240, disabled = 0, depth24 = 0;
  std::vector<std::string> calls;
};
// The host's callbacks capture nothing, so they reach their data through this global.
Fake f;

// Filled by position: the order must follow the members of WsProjectionHost.
const WsProjectionHost kHost = {
    [] { return f.started; },
    [](int num, int den) { f.calls.push_back("gte aspect " + std::to_string(num) + ":" + std::to_string(den)); },
    [](int num, int den) { f.calls.push_back("gte fov " + std::to_string(num) + "/" + std::to_string(den)); },
    [](int num, int den, uint32_t anchor, int hud, int mode) {
      f.calls.push_back("gpu " + std::to_string(num) + ":" + std::to_string(den) + " anchor " + std::to_string(anchor) +
                        " hud " + std::to_string(hud) + " mode " + std::to_string(mode));
    },
    [] { return f.netplay; },
    [] { return f.split; },
    [] { return f.local_only; },
    [](int *w, int *h, int *disabled, int *depth24) {
      *w = f.width;
      *h = f.height;
      *disabled = f.disabled;
      *depth24 = f.depth24;
    },
};

class WsProjection : public ::testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    frontend_reset();
    settings_reset();
    g_session = SessionState{};
    g_session.ws_engaged = true;
    // The refresh remembers the projection it sent last. Mode -1 matches no real mode, so the
    // first refresh of a test has to send everything.
    g_ws_projection_mode = -1;
    g_ws_projection_num = 4;
    g_ws_projection_den = 3;
    // Appears in the expected calls in decimal: 0x8001F000 is 2147610624.
    frontend_set(&FrontendState::ws_anchor_addr, 0x8001F000);
  }
  static void refresh() { refresh_widescreen_projection_with(kHost); }
};

// Mode 0 is plain 4:3, mode 1 widens through the GTE, and mode 2 keeps the GTE at 4:3 while the
// GPU gets the wide aspect. 8:6 counts as 4:3 because 8*3 = 6*4 = 24; the GPU still gets the
// numbers as they were set.
TEST_F(WsProjection, TheChosenProjection) {
  struct Case {
    const char *what;
    int num, den, native_wide;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"16:9 widened", 16, 9, 0, {"gte fov 1/1", "gte aspect 16:9", "gpu 16:9 anchor 2147610624 hud 0 mode 1"}},
      {"16:9 native-wide", 16, 9, 1, {"gte fov 1/1", "gte aspect 4:3", "gpu 16:9 anchor 2147610624 hud 0 mode 2"}},
      {"4:3 whatever native-wide says", 4, 3, 1, {"gte fov 1/1", "gte aspect 4:3", "gpu 4:3 anchor 2147610624 hud 0 mode 0"}},
      {"8:6 is 4:3", 8, 6, 0, {"gte fov 1/1", "gte aspect 4:3", "gpu 8:6 anchor 2147610624 hud 0 mode 0"}},
  };
  for (const Case &c : kCases) {
    SetUp();
    settings_set(&SettingsInForce::video_aspect_num, c.num);
    settings_set(&SettingsInForce::video_aspect_den, c.den);
    frontend_set(&FrontendState::ws_native_wide, c.native_wide);
    refresh();
    EXPECT_EQ(f.calls, c.calls) << c.what;
    f.calls.clear();
    // The second refresh finds the remembered projection equal and sends no aspect again. The
    // field of view is not compared and goes out every time.
    refresh();
    EXPECT_EQ(f.calls, std::vector<std::string>{"gte fov 1/1"}) << c.what << ": unchanged, only the field of view";
  }
}

TEST_F(WsProjection, FieldOfViewScale) {
  struct Case {
    double scale;
    const char *call;
  };
  const Case kCases[] = {{1.2, "gte fov 1000/1200"}, {0.0, "gte fov 1/1"}, {1.0, "gte fov 1/1"},
                         {-2.0, "gte fov 1/1"},      {0.0004, "gte fov 1000/1"}, {0.75, "gte fov 1000/750"}};
  for (const Case &c : kCases) {
    SetUp();
    // With widescreen off no aspect calls are made, which leaves the field of view as the only
    // entry.
    g_session.ws_engaged = false;
    settings_set(&SettingsInForce::fov_scale, c.scale);
    refresh();
    EXPECT_EQ(f.calls, std::vector<std::string>{c.call}) << c.scale;
  }
}

TEST_F(WsProjection, BeforeTheGameStartsWidescreenIsSwitchedOffOnce) {
  f.started = 0;
  settings_set(&SettingsInForce::video_aspect_num, 16);
  settings_set(&SettingsInForce::video_aspect_den, 9);
  // Makes it look as if a wide projection had been sent, so there is something to switch off.
  g_ws_projection_mode = 1;
  refresh();
  EXPECT_FALSE(g_session.ws_engaged);
  EXPECT_EQ(g_ws_projection_mode, -1);
  // The 16:9 setting is ignored until the game runs. The reset to 4:3 comes before the field of
  // view here, the other way round from a running game.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"gte aspect 4:3", "gpu 4:3 anchor 2147610624 hud 0 mode 0",
                                               "gte fov 1/1"}));
  f.calls.clear();
  // Widescreen is no longer engaged, so the reset is not repeated.
  refresh();
  EXPECT_EQ(f.calls, std::vector<std::string>{"gte fov 1/1"});
}

// On a split screen the local view fills the window with half of the picture, so the aspect is
// doubled: 16:9 becomes 32:9. That row has native-wide on as well and still gets mode 1. With a
// 24-bit picture the aspect stays 16:9, and a local view without its own projection gets mode 0.
TEST_F(WsProjection, NetplayViews) {
  struct Case {
    const char *what;
    uint8_t hud_sprt;
    int local_viewport, local_projection, native_wide;
    int netplay, split, local_only, depth24;
    bool whole;  // the whole call list, else the last call
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"native-wide on a split frame", 1, 1, 0, 1, 1, 1, 0, 0, false, {"gpu 16:9 anchor 2147610624 hud 1 mode 2"}},
      {"each player sees half of a split screen", 0, 1, 1, 1, 1, 1, 0, 0, true,
       {"gte fov 1/1", "gte aspect 32:9", "gpu 32:9 anchor 2147610624 hud 0 mode 1"}},
      {"a 24-bit picture is not halved", 0, 1, 1, 1, 1, 1, 0, 1, false, {"gpu 16:9 anchor 2147610624 hud 0 mode 1"}},
      {"a local view only", 0, 0, 0, 0, 0, 0, 1, 0, false, {"gpu 16:9 anchor 2147610624 hud 0 mode 0"}},
  };
  for (const Case &c : kCases) {
    SetUp();
    settings_set(&SettingsInForce::video_aspect_num, 16);
    settings_set(&SettingsInForce::video_aspect_den, 9);
    frontend_set(&FrontendState::ws_hud_sprt, c.hud_sprt);
    frontend_set(&FrontendState::netplay_local_viewport, c.local_viewport);
    frontend_set(&FrontendState::netplay_local_viewport_projection, c.local_projection);
    frontend_set(&FrontendState::ws_native_wide, c.native_wide);
    f.netplay = c.netplay;
    f.split = c.split;
    f.local_only = c.local_only;
    f.depth24 = c.depth24;
    refresh();
    // The last call is the GPU's, which carries aspect, HUD flag and mode together, so it is
    // enough for the rows that do not list the GTE calls.
    if (c.whole)
      EXPECT_EQ(f.calls, c.calls) << c.what;
    else
      EXPECT_EQ(f.calls.back(), c.calls.back()) << c.what;
  }
}

}  // namespace
