// tests/frontend/video/netplay_frame_glue_test.cpp — the frontend's netplay
// glue on the stand-in netplay interface: the pause veto, the split view,
// the local pad the barrier stages, and the admission wait's ways out on a
// scripted session with its own clock; the host frame's netplay steps (the
// frame's end, movie thinning, the catch-up hold) on a scripted session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_standins.h"
#include "frontend/frontend_state.h"
#include "frontend/netplay/netplay_frame_glue.h"
#include "frontend/session_globals.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "input/gamepad/host_player.h"
#include "input/sio/sio_pad.h"

namespace {

// The scripted session: every reading of the clock advances it 500 ms.
struct Script {
  uint32_t now = 1000;
  int running = 1;
  uint32_t tick = 0;
  bool tick_moves = false;
  int disconnected = 0, load_failed = 0, in_load_barrier = 0;
  uint32_t mismatch_since = 0;
  int admit_after = -1;  // polls before the frame is admitted; -1 never
  int polls = 0;
  int staged = 0;
  PsxNetPad last{};
  std::vector<std::string> exits;
};
Script g;

const NetplayAdmitSession kScript = {
    [] { return g.now += 500; },
    [] { return g.running; },
    [](char *stall, size_t size, uint32_t *tick, uint32_t *unused) {
      std::snprintf(stall, size, "%s", "peer");
      if (g.tick_moves) ++g.tick;
      *tick = g.tick;
      *unused = 0;
    },
    [] {},
    [] {},
    [] { return g.disconnected; },
    [] { return g.mismatch_since; },
    [] { return g.load_failed; },
    [] { return g.in_load_barrier; },
    [] { return uint32_t(42); },
    [] { return 3; },
    [](char *buf, size_t size) { std::snprintf(buf, size, "%s", "no route"); },
    [] {},
    [] { return 0; },
    [] { return 1; },
    [] { return 0; },
    [](int, const PsxNetPad *pad) {
      ++g.staged;
      g.last = *pad;
    },
    [] { return g.admit_after >= 0 && g.polls++ >= g.admit_after ? 1 : 0; },
    [] {},
    [] { return 0; },
    [] { return 0; },
    [](uint32_t) {},
    [](const char *reason) { g.exits.push_back(reason); },
    [] { return 0; },
};

class NetplayGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Script{};
    netplay_admit_set_session_for_test(&kScript);
    headless_ = g_frontend.headless;
    frontend_set(&FrontendState::headless, 1);
  }
  void TearDown() override {
    netplay_admit_set_session_for_test(nullptr);
    frontend_set(&FrontendState::headless, headless_);
  }
  int headless_ = 0;
};

TEST_F(NetplayGlue, ThePauseVetoFollowsTheSession) {
  EXPECT_EQ(host_pause_refuse_netplay("overlay"), 0) << "no session: pausing works as in single play";
  g_netplay_active_standin = 1;
  EXPECT_EQ(host_pause_refuse_netplay("overlay"), 1);
  g_netplay_active_standin = 0;
}

TEST_F(NetplayGlue, TheSplitViewIsOffUnlessASessionAsksForIt) {
  frontend_set(&FrontendState::netplay_local_viewport, 1);
  frontend_set(&FrontendState::netplay_local_viewport_aspect, 4);  // "fixed"
  settings_set(&SettingsInForce::video_aspect_num, 64);
  settings_set(&SettingsInForce::video_aspect_den, 27);
  g_netplay_viewport_on = 1;
  apply_netplay_local_viewport_aspect(0);
  EXPECT_EQ(g_netplay_viewport_on, 0) << "off with the session flag off";
  apply_netplay_local_viewport_aspect(1);
  EXPECT_EQ(g_netplay_viewport_on, 1);
  EXPECT_EQ(g_netplay_viewport_slot, -1) << "this program's local port";
  EXPECT_EQ(g_settings.video_aspect_num, 16) << "64:27 is not exactly 21:9";
  EXPECT_EQ(g_settings.video_aspect_den, 9);
  frontend_set(&FrontendState::netplay_local_viewport_aspect, 3);  // "adaptive"
  apply_netplay_local_viewport_aspect(1);
  EXPECT_EQ(g_frontend.ws_adaptive_view, 1);
  EXPECT_EQ(g_frontend.ws_adaptive_max_num, 21);
  frontend_set(&FrontendState::netplay_local_viewport, 0);
  apply_netplay_local_viewport_aspect(1);
  EXPECT_EQ(g_netplay_viewport_on, 0) << "no vertical split configured";
  frontend_set(&FrontendState::ws_adaptive_view, 0);
  settings_set(&SettingsInForce::video_aspect_num, 4);
  settings_set(&SettingsInForce::video_aspect_den, 3);
}

TEST_F(NetplayGlue, TheLocalPadFromAWord) {
  struct Case {
    const char *what;
    int mode, wheel;
    int word;
    uint8_t type, ax0, ax1;
  };
  const Case kCases[] = {
      {"analog, left and up", 1, 0, 0xFFFF & ~0x0080 & ~0x0010, 1, 0x00, 0x00},
      {"analog, right and down", 1, 0, 0xFFFF & ~0x0020 & ~0x0040, 1, 0xFF, 0xFF},
      {"analog, nothing", 1, 0, 0xFFFF, 1, 0x80, 0x80},
      {"digital: the sticks stay centred", 2, 0, 0xFFFF & ~0x0080, 0, 0x80, 0x80},
      {"a wheel in analog mode", 1, 1, 0xFFFF, 2, 0x80, 0x80},
      {"a wheel in digital mode", 2, 1, 0xFFFF, 2, 0x80, 0x80},
  };
  const PlayerInput saved = g_players[0];
  const int multitap_analog = sio_get_multitap_analog();
  // The multitap's analog flag, on or off, changes no pad's type.
  for (int analog : {0, 1})
    for (const Case &c : kCases) {
      sio_set_multitap_analog(analog);
      g_players[0].pad_mode = c.mode;
      g_players[0].is_wheel = uint8_t(c.wheel);
      const PsxNetPad p = netplay_local_pad(c.word);
      EXPECT_EQ(p.buttons, uint16_t(c.word)) << c.what;
      EXPECT_EQ(p.type, c.type) << c.what << ", multitap analog " << analog;
      EXPECT_EQ(p.axes[0], c.ax0) << c.what;
      EXPECT_EQ(p.axes[1], c.ax1) << c.what;
      EXPECT_EQ(p.axes[2], 0x80) << c.what;
      EXPECT_EQ(p.present, 1) << c.what;
    }
  sio_set_multitap_analog(multitap_analog);
  g_players[0] = saved;
  const PsxNetPad neutral = netplay_local_pad(-1);
  EXPECT_EQ(neutral.buttons, 0xFFFF) << "headless without a word: the neutral pad";
  EXPECT_EQ(neutral.type, 1);
  EXPECT_EQ(neutral.axes[3], 0x80);
}

// The software-GPU lock is the session's netplay present flags, which the
// present path reads (scale 1) and the session's end clears; held, a second
// call keeps the mode it found.
TEST_F(NetplayGlue, TheSoftwareGpuLockIsTheSessionsPresentFlags) {
  const bool own_window = sdl_window == nullptr;
  if (own_window) sdl_window = SDL_CreateWindow("netplay lock", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
  ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
  const int gl = g_session.gl_active, vk = g_session.vk_active;
  g_session.gl_active = g_session.vk_active = 0;
  g_session.netplay_sw_gpu_locked = g_session.netplay_gl_present = g_session.netplay_sim_native_scale = 0;
  EXPECT_FALSE(netplay_scale_locked());
  testing::internal::CaptureStderr();
  psx_frontend_netplay_force_sw_gpu();
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, "quorvalen: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
  EXPECT_EQ(g_session.netplay_sw_gpu_locked, 1);
  EXPECT_TRUE(netplay_scale_locked()) << "the present path sees the lock";
  g_display_standin.scale_set = 0;
  testing::internal::CaptureStderr();
  psx_frontend_netplay_force_sw_gpu();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "held: the mode stays";
  EXPECT_EQ(g_display_standin.scale_set, 1);
  g_session.netplay_sw_gpu_locked = g_session.netplay_gl_present = g_session.netplay_sim_native_scale = 0;
  g_session.gl_active = gl;
  g_session.vk_active = vk;
  if (own_window) {
    if (sdl_texture) SDL_DestroyTexture(sdl_texture);
    if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
    sdl_texture = nullptr;
    sdl_renderer = nullptr;
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
  }
}

TEST_F(NetplayGlue, TheAdmissionWaitsAndLeavesInOrder) {
  struct Case {
    const char *what;
    void (*setup)();
    const char *exit;  // "" admitted
  };
  const Case kCases[] = {
      {"admitted at once", [] { g.admit_after = 0; }, ""},
      {"admitted after a few polls", [] { g.admit_after = 5; }, ""},
      {"the peer left", [] { g.disconnected = 1; }, "netplay_peer_disconnect"},
      {"a boot digest mismatch held 3 s", [] { g.mismatch_since = 1200; }, "netplay_boot_mismatch"},
      {"the shared state failed to load", [] { g.load_failed = 1; }, "netplay_load_failed"},
      {"no progress for 20 s", [] {}, "netplay_admit_stall"},
      {"progress keeps it waiting until the load barrier's 90 s",
       [] {
         g.tick_moves = true;
         g.in_load_barrier = 1;
       },
       "netplay_load_stall"},
      {"no link for 90 s", [] { g.running = 0; }, "netplay_link_stall"},
  };
  for (const Case &c : kCases) {
    SetUp();
    c.setup();
    testing::internal::CaptureStderr();
    netplay_barrier_admit(-1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.exit[0]) {
      EXPECT_EQ(g.exits, std::vector<std::string>{c.exit}) << c.what << "\n" << err;
    } else {
      EXPECT_TRUE(g.exits.empty()) << c.what << "\n" << err;
      EXPECT_GE(g.staged, 1) << c.what << ": the local pad is staged";
      EXPECT_EQ(g.last.buttons, 0xFFFF) << c.what;
    }
  }
  SetUp();
  testing::internal::CaptureStderr();
  netplay_barrier_admit(-1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("quorvalen: netplay admit waiting sim=42 stall=peer lead=3 ("), std::string::npos) << err;
  EXPECT_NE(err.find("quorvalen: netplay admit stall timeout sim=42 stall=peer lead=3 — returning to lobby\n"),
            std::string::npos)
      << err;
}

}  // namespace

// ---- The frame steps of a running session -------------------------------------------

namespace {

// A scripted session for the frame steps; each call is counted.
struct FrameScript {
  int active = 1, lobby = 0, resim = 0, tip = 0, budget = 0, depth24 = 0, movie = 0, fmv = 0;
  uint32_t tick = 0, confirmed = 100, now = 1000;
  const char *div = nullptr;
  int admitted = 0, flushed = 0, consumed = 0, held = 0;
};
FrameScript f;

const NetplayFrameSession kFrameScript = {
    [] { return f.active; },
    [] { return f.lobby; },
    [](int) { ++f.admitted; },
    [] { ++f.flushed; },
    [] { return f.resim; },
    [] { return f.tip; },
    [] { return f.budget; },
    [] { ++f.consumed; },
    [] { return f.depth24; },
    [](int) { return f.movie; },
    [] { return f.tick; },
    [] { return f.fmv; },
    [] { return f.confirmed; },
    [] { return uint32_t(77); },
    [] { return f.now; },
    [] { ++f.held; },
    [](const char *name) { return std::string(name) == "PSX_NET_FMV_PRESENT_DIV" ? f.div : nullptr; },
};

class NetplayFrameSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    f = FrameScript{};
    netplay_frame_steps_reset();
    netplay_frame_set_session_for_test(&kFrameScript);
  }
  void TearDown() override {
    netplay_frame_set_session_for_test(nullptr);
    netplay_frame_steps_reset();
  }
};

int g_paced = 0;
void count_pace() { ++g_paced; }

TEST_F(NetplayFrameSteps, ANetplayFrameEndsWithTheBarrierThenCatchUpOrPacing) {
  struct Case {
    const char *what;
    int lobby, active, no_present, resim, tip, depth24, budget;
    int admitted, consumed, paced;
  };
  const Case kCases[] = {
      {"a presented frame is paced", 0, 1, 0, 0, 0, 0, 0, 1, 0, 1},
      {"a frame not presented is not paced", 0, 1, 1, 0, 0, 0, 0, 1, 0, 0},
      {"a return to the lobby skips the barrier", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"a session that ended skips the barrier, paces", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {"re-simulating", 0, 1, 0, 1, 0, 0, 0, 1, 0, 0},
      {"the tip held", 0, 1, 0, 0, 1, 0, 0, 1, 0, 0},
      {"a catch-up frame instead of pacing", 0, 1, 0, 0, 0, 0, 2, 1, 1, 0},
      {"no catch-up during a 24-bit display", 0, 1, 0, 0, 0, 1, 2, 1, 0, 1},
  };
  for (const Case &c : kCases) {
    f = FrameScript{};
    g_paced = 0;
    f.lobby = c.lobby, f.active = c.active, f.resim = c.resim, f.tip = c.tip, f.depth24 = c.depth24,
    f.budget = c.budget;
    netplay_frame_end(-1, c.no_present, count_pace);
    EXPECT_EQ(f.admitted, c.admitted) << c.what;
    EXPECT_EQ(f.flushed, 1) << c.what << ": the rollback resumes after every netplay frame";
    EXPECT_EQ(f.consumed, c.consumed) << c.what;
    EXPECT_EQ(g_paced, c.paced) << c.what;
  }
}

// A 24-bit movie under a session shows one frame in N; the count starts
// again once no movie plays.
TEST_F(NetplayFrameSteps, A24BitMovieShowsOneFrameInN) {
  struct Case {
    const char *div;
    std::string shown;  // one letter a frame: P presented, - ended
  };
  const Case kCases[] = {{nullptr, "P-P-P-"}, {"3", "P--P--"}, {"1", "PPPPPP"}, {"9", "P-P-P-"}};
  for (const Case &c : kCases) {
    netplay_frame_steps_reset();
    f = FrameScript{};
    f.div = c.div, f.depth24 = 1, f.movie = 1;
    std::string shown;
    for (size_t i = 0; i < c.shown.size(); ++i) shown += netplay_movie_thin_frame() ? '-' : 'P';
    EXPECT_EQ(shown, c.shown) << (c.div ? c.div : "unset");
  }
  netplay_frame_steps_reset();
  f = FrameScript{};
  f.depth24 = 1, f.movie = 1;
  EXPECT_FALSE(netplay_movie_thin_frame());
  EXPECT_TRUE(netplay_movie_thin_frame());
  f.movie = 0;
  EXPECT_FALSE(netplay_movie_thin_frame()) << "no movie: every frame";
  f.movie = 1;
  EXPECT_FALSE(netplay_movie_thin_frame()) << "a new movie starts with a present";
  f.active = 0;
  EXPECT_FALSE(netplay_movie_thin_frame()) << "no session";
}

// While the session re-simulates frames it showed already, the last frame is
// shown again unless a live frame is due.
TEST_F(NetplayFrameSteps, ReSimulatedFramesHoldTheLastPictureUnlessALiveOneIsDue) {
  struct Step {
    const char *what;
    int resim;
    uint32_t tick, confirmed;
    int fmv;
    uint32_t now;
    bool hold;
  };
  const Step kSteps[] = {
      {"not re-simulating", 0, 9, 100, 0, 1000, false},
      {"an invalid tick", 1, 0, 100, 0, 1000, false},
      {"a tick never presented: live, the watermark rises to 10", 1, 10, 100, 0, 1000, false},
      {"below the watermark, nothing recent: live", 1, 4, 100, 0, 1000, false},
      {"a live frame 149 ms ago", 1, 5, 100, 0, 1149, true},
      {"a live frame 150 ms ago", 1, 6, 100, 0, 1150, false},
      {"a movie under the rollback", 1, 7, 100, 1, 2000, true},
      {"24 confirmed frames left", 1, 7, 24, 0, 2000, true},
      {"25 confirmed frames left", 1, 7, 25, 0, 2000, false},
      {"the watermark reached: 10 holds", 1, 10, 24, 0, 3000, true},
      {"past it", 1, 11, 24, 0, 3000, false},
  };
  for (const Step &st : kSteps) {
    f.resim = st.resim, f.tick = st.tick, f.confirmed = st.confirmed, f.fmv = st.fmv, f.now = st.now;
    const int held = f.held;
    EXPECT_EQ(netplay_catchup_hold(), st.hold) << st.what;
    EXPECT_EQ(f.held - held, st.hold ? 1 : 0) << st.what;
  }
}

}  // namespace
