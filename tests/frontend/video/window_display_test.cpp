// The game window, the software present path and the host frame on a real
// (virtual) display: bring-up, letterbox and pillarbox, the on-screen
// display, screenshots, the blank present, pacing and window close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "frontend/video/display/window_objects.h"
#include "frontend/video/stb_image_static.h"

#include "devices/device_session.h"
#include "diag/switches.h"
#include "disc/disc_tray.h"
#include "display_standins.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/pause_service.h"
#include "frontend/services/host_services.h"
#include "frontend/video/frame/host_events.h"
#include "frontend/renderer_host/renderer_host.h"
#include "input/binds/host_keymap.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/host_player.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "frontend/video/frame/host_frame.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/netplay/netplay_glue.h"
#include "frontend/video/frame/frame_stages.h"
#include "frontend/video/pacing/frame_pacing.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/session_globals.h"
#include "frontend/video/frame/pause_loops.h"
#include "input/pad/pad_sample.h"
#include "frontend/video/present/present_dispatch.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/video/window/window.h"
#include "frontend/video/display/window_rules.h"
#include "tests/support/temp_files.h"

using qv::frontend::display::psx_window_size;
using qv::frontend::display::WindowSize;

namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

class WindowDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    g_session.ws_engaged = false;  // the 4:3 picture, as before a game is entered
    settings_set(&SettingsInForce::video_renderer, 0);
    settings_set(&SettingsInForce::video_aa, 0);
    settings_set(&SettingsInForce::video_scale, 1);
    settings_set(&SettingsInForce::video_aspect_num, 4);
    settings_set(&SettingsInForce::video_aspect_den, 3);
    s_bring_up = host_window_bring_up("quorvalen display test", "/nonexistent/quorvalen-game", 3277, -1);
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(s_bring_up, 0);
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_window_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    g_display_standin = DisplayStandin{};
    set_aspect(4, 3);
    host_osd_reset();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void set_aspect(int num, int den) {
    settings_set(&SettingsInForce::video_aspect_num, num);
    settings_set(&SettingsInForce::video_aspect_den, den);
    g_logical_w = 480 * num / den;
    SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, 480);
  }

  // Runs present with a screenshot pending and reads the shot back.
  template <typename Present>
  Shot capture(Present present) {
    const std::string path = (dir_ / "shot.png").string();
    const uint32_t seq = present_shot_seq();
    present_shot_request(path.c_str());
    present();
    Shot s;
    EXPECT_NE(present_shot_seq(), seq);
    EXPECT_EQ(present_shot_ok(), 1);
    int n = 0;
    unsigned char *px = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
    if (px) s.rgb.assign(px, px + size_t(s.w) * size_t(s.h) * 3);
    stbi_image_free(px);
    return s;
  }

  static Shot load(const std::string &path) {
    Shot s;
    int n = 0;
    unsigned char *px = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
    if (px) s.rgb.assign(px, px + size_t(s.w) * size_t(s.h) * 3);
    stbi_image_free(px);
    return s;
  }

  static void fill(int w, int h, uint32_t colour) {
    ASSERT_TRUE(ensure_sdl_pixel_buf_capacity(uint64_t(w) * uint64_t(h)));
    for (int i = 0; i < w * h; ++i) sdl_pixel_buf[i] = colour;
  }

  static int s_bring_up;
  std::filesystem::path dir_;
};
int WindowDisplay::s_bring_up = -1;

TEST_F(WindowDisplay, BringUpFollowsTheSizeRule) {
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  const WindowSize want = psx_window_size(true, usable.w, usable.h, 4, 3, 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_window, &w, &h);
  EXPECT_EQ(w, want.w);
  EXPECT_EQ(h, want.h);
  ASSERT_NE(sdl_renderer, nullptr);
  EXPECT_GE(sdl_texture_width, 640);
  EXPECT_GE(sdl_texture_height, 576);
  EXPECT_GE(sdl_pixel_buf_capacity, 640u * 576u);
}

// The bring-up's deadzones: the configured one is shared, player 1 takes
// its override when given, and the shared one follows player 1.
TEST_F(WindowDisplay, BringUpSetsTheSharedAndPlayerOnesDeadzone) {
  EXPECT_EQ(g_players[0].deadzone, 3277) << "the bring-up gave 3277 and no override";
  EXPECT_EQ(controller_deadzone, 3277);
  struct Case {
    int pad, p1_override;
    int shared, p1;
  };
  const Case kCases[] = {{-1, -1, 3277, 3277}, {5000, -1, 5000, 5000}, {5000, 100, 100, 100},
                         {-7, 40000, 32767, 32767}, {40000, 0, 0, 0}};
  for (const Case &c : kCases) {
    host_set_deadzones(c.pad, c.p1_override);
    EXPECT_EQ(controller_deadzone, c.shared) << c.pad << ", " << c.p1_override;
    EXPECT_EQ(g_players[0].deadzone, c.p1) << c.pad << ", " << c.p1_override;
  }
  host_set_deadzones(3277, -1);
}

// An OpenGL context that did not come up leaves the software renderer to
// draw, at 1x when the run is a netplay one; a live one under netplay
// presents the dual raster.
TEST_F(WindowDisplay, TheContextsOutcomeSetsTheRendererAndTheNetplayScale) {
  struct Case {
    bool up, netplay;
    int backend, scale, fbo_present, gl_present, native_scale;
  };
  const Case kCases[] = {
      {false, false, 0, -1, 0, 0, 0},
      {false, true, 0, 1, 0, 0, 1},
      {true, true, -1, -1, 1, 1, 1},
      {true, false, -1, -1, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    g_display_standin.backend_set = g_display_standin.scale_set = -1;
    frontend_set(&FrontendState::gl_fbo_present, c.up ? 0 : 1);
    g_session.netplay_gl_present = c.up ? 0 : 1;
    g_session.netplay_sim_native_scale = 0;
    gl_context_outcome(c.up, c.netplay);
    const std::string what = std::string(c.up ? "up" : "failed") + (c.netplay ? ", netplay" : "");
    EXPECT_EQ(g_display_standin.backend_set, c.backend) << what;
    EXPECT_EQ(g_display_standin.scale_set, c.scale) << what;
    EXPECT_EQ(g_frontend.gl_fbo_present, c.fbo_present) << what;
    EXPECT_EQ(g_session.netplay_gl_present, c.gl_present) << what;
    EXPECT_EQ(g_session.netplay_sim_native_scale, c.native_scale) << what;
  }
  frontend_set(&FrontendState::gl_fbo_present, 0);
  g_session.netplay_gl_present = g_session.netplay_sim_native_scale = 0;
  gl_host().set_cpu_auth_dual(0);
}

TEST_F(WindowDisplay, PresentFillsTheWindowAt43) {
  fill(320, 240, 0xFFFF0000u);
  const Shot s = capture([] { sw_present_frame(320, 240, true, 240, false, true, 1); });
  ASSERT_GT(s.w, 0);
  EXPECT_EQ(s.at(s.w / 2, s.h / 2), 0xFF0000u);
  EXPECT_EQ(s.at(2, s.h - 2), 0xFF0000u);
}

TEST_F(WindowDisplay, PillarboxInsideALetterboxedWideLogicalArea) {
  set_aspect(16, 9);  // 853 x 480 logical in a 4:3 window: bars above and below
  fill(320, 240, 0xFF00FF00u);
  const Shot s = capture([] { sw_present_frame(320, 240, true, 240, false, true, 1); });
  ASSERT_GT(s.w, 0);
  EXPECT_EQ(s.at(s.w / 2, s.h / 2), 0x00FF00u);
  EXPECT_EQ(s.at(s.w / 2, 2), 0x000000u);            // letterbox bar
  EXPECT_EQ(s.at(s.w / 40, s.h / 2), 0x000000u);     // pillar bar
  EXPECT_EQ(s.at(s.w - s.w / 40, s.h / 2), 0x000000u);
}

TEST_F(WindowDisplay, ToastIsDrawnOverThePicture) {
  fill(320, 240, 0xFF0000FFu);
  host_osd_push("Fullscreen", 5000);
  const Shot s = capture([] { sw_present_frame(320, 240, true, 240, false, true, 1); });
  ASSERT_GT(s.w, 0);
  // Output pixels per logical pixel: the window's real scale, 1.5 in a
  // 960 x 720 window.
  const double sx = double(s.w) / 640;
  const int at = int(9 * sx + 0.5);
  EXPECT_EQ(s.at(at, at), 0x202020u) << "a " << s.w << "x" << s.h << " window";  // text image background at the margin
  EXPECT_EQ(s.at(s.w / 2, s.h - 4), 0x0000FFu);
}

TEST_F(WindowDisplay, DispatchScansOutAndBlanksOnce) {
  g_display_standin.colour = 0xFF808000u;
  bool reached = false;
  const uint64_t ring = present_ring_total();
  const Shot s = capture([&] { present_dispatch_frame(&reached); });
  EXPECT_TRUE(reached);
  ASSERT_GT(s.w, 0);
  EXPECT_EQ(s.at(s.w / 2, s.h / 2), 0x808000u);
  PresentRingRecord r{};
  ASSERT_TRUE(present_ring_get(ring, &r));
  EXPECT_EQ(r.path, 1);  // native 4:3 before widescreen is engaged
  EXPECT_EQ(r.source_w, 320);

  g_display_standin.disabled = 1;
  const uint32_t seq = present_shot_seq();
  present_shot_request((dir_ / "blank.png").string().c_str());
  present_dispatch_frame(&reached);
  EXPECT_NE(present_shot_seq(), seq);  // one blank present
  present_shot_request((dir_ / "again.png").string().c_str());
  const uint32_t seq2 = present_shot_seq();
  present_dispatch_frame(&reached);
  EXPECT_EQ(present_shot_seq(), seq2);  // not again while the display stays off
  ASSERT_TRUE(present_ring_get(ring + 2, &r));
  EXPECT_EQ(r.path, 0);
  present_shot_request(nullptr);
  s_force_present_after_load = true;  // a load shows the blank frame once more
  present_dispatch_frame(&reached);
  EXPECT_FALSE(s_force_present_after_load);
}

// PSX_FRAME_BLEND mixes each software frame with the one before, also for
// pictures shown at native 4:3 (before widescreen engages, or whenever the
// aspect is 4:3).
TEST_F(WindowDisplay, FrameBlendMixesNativeFourByThreeFrames) {
  ::setenv("PSX_FRAME_BLEND", "1", 1);
  psx_switch_cache_reset();
  frame_blend_reset();
  set_aspect(16, 9);
  bool reached = false;
  g_display_standin.colour = 0xFFFF0000u;
  present_dispatch_frame(&reached);  // the first frame of its size is stored
  g_display_standin.colour = 0xFF0000FFu;
  const uint64_t ring = present_ring_total();
  const Shot s = capture([&] { present_dispatch_frame(&reached); });
  ::unsetenv("PSX_FRAME_BLEND");
  psx_switch_cache_reset();
  frame_blend_reset();
  ASSERT_GT(s.w, 0);
  PresentRingRecord r{};
  ASSERT_TRUE(present_ring_get(ring, &r));
  EXPECT_EQ(r.path, 1) << "presented at native 4:3";
  EXPECT_EQ(s.at(s.w / 2, s.h / 2), 0x7F007Fu) << "half of each frame";
}

TEST_F(WindowDisplay, HostFramesArePacedNearTheConsoleRate) {
  present_session_reset();
  const uint64_t before = s_frame_count;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 31; ++i) sdl_vblank_present();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(s_frame_count, before + 31);
  // 30 paced periods of 16.68 ms (or a panel's own period within 2 %): at
  // least 0.45 s; a generous ceiling for a loaded machine.
  EXPECT_GT(secs, 0.45);
  EXPECT_LT(secs, 5.0);
}

// Each host frame keeps its stage split: the time the guest ran before it
// (here a sleep between vblanks), the pacing wait and the present, under
// its own frame number and present path.
TEST_F(WindowDisplay, HostFramesKeepTheirStageSplit) {
  present_session_reset();
  frame_stages_clear();
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    sdl_vblank_present();
  }
  ASSERT_EQ(frame_stages_total(), 3u);
  const double ms_per_tick = 1000.0 / double(host_perf_frequency());
  for (uint64_t i = 1; i < 3; ++i) {
    FrameStageSample f{};
    ASSERT_TRUE(frame_stages_get(i, &f));
    EXPECT_EQ(f.frame, s_frame_count - 2 + i);
    EXPECT_EQ(f.path, 1) << "the 4:3 picture was presented";
    EXPECT_GE(double(f.ticks[kStageEmulate]) * ms_per_tick, 5.5) << i;
    EXPECT_GT(f.ticks[kStagePresent], 0u) << i;
    EXPECT_GT(f.ticks[kStagePace], 0u) << i;
  }
  FrameStageSample first{};
  ASSERT_TRUE(frame_stages_get(0, &first));
  EXPECT_EQ(first.ticks[kStageEmulate], 0u) << "no frame ended before the first";
}

TEST_F(WindowDisplay, WindowCloseEndsTheGuestRun) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(sdl_vblank_present(), WindowCloseRequested);
}

TEST_F(WindowDisplay, PauseRedrawShowsTheHeldFrame) {
  fill(320, 240, 0xFF00FF00u);
  sw_present_frame(320, 240, true, 240, false, true, 1);
  fill(320, 240, 0xFFFF0000u);  // the buffer moves on; the held frame does not
  const Shot s = capture([] { rewind_pause_present(); });
  ASSERT_GT(s.w, 0);
  EXPECT_EQ(s.at(s.w / 2, s.h / 2), 0x00FF00u);
}

TEST_F(WindowDisplay, SlotMenuLoopRunsUntilClosedAndGuardsInputAfterwards) {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  savestate_menu_toggle_from_key(SDLK_F2, 1);
  ASSERT_TRUE(savestate_menu_is_open());
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&ev);
  const uint32_t t0 = SDL_GetTicks();
  savestate_menu_host_pause_loop();
  EXPECT_FALSE(savestate_menu_is_open());
  EXPECT_GE(g_savestate_input_guard_min_until, t0 + 90);
  EXPECT_GE(g_savestate_input_guard_max_until, t0 + 700);
}

TEST_F(WindowDisplay, ClosingTheWindowInTheSlotMenuEndsTheRun) {
  savestate_menu_toggle_from_key(0, 1);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(savestate_menu_host_pause_loop(), WindowCloseRequested);
  savestate_menu_toggle_from_key(0, 0);
}

TEST_F(WindowDisplay, SavestateNotificationsAndRefusals) {
  struct Case {
    int is_load, slot, ok;
    const char *toast;
  };
  const Case kCases[] = {{1, 0, 1, "Loaded slot 1"},
                         {0, 11, 1, "Saved slot 12"},
                         {1, 4, 0, "Load failed slot 5"},
                         {0, 2, 0, "Save failed slot 3"}};
  for (const Case &c : kCases) {
    host_osd_reset();
    g_savestate_input_guard_min_until = 0;
    const uint32_t t0 = SDL_GetTicks();
    psx_frontend_on_savestate_notify(c.is_load, c.slot, c.ok);
    int left = 0;
    EXPECT_STREQ(host_osd_toast(&left), c.toast);
    EXPECT_GT(left, 1900) << c.toast;
    EXPECT_LE(left, 2000) << c.toast;
    if (c.is_load && c.ok)
      EXPECT_GE(g_savestate_input_guard_min_until, t0 + 90) << "guest input blocked after a load";
    else
      EXPECT_EQ(g_savestate_input_guard_min_until, 0u) << c.toast;
  }
  host_osd_reset();
  psx_frontend_on_savestate_refused(0, 3, "Save states are unavailable during netplay");
  int left = 0;
  EXPECT_STREQ(host_osd_toast(&left), "Save states are unavailable during netplay");
  EXPECT_GT(left, 2900);
  EXPECT_LE(left, 3000);
}

TEST_F(WindowDisplay, ASavestateLoadResyncsAudioAndPresentsTheNextFrame) {
  g_display_standin.disabled = 1;
  bool reached = false;
  present_dispatch_frame(&reached);  // the one blank frame of a disabled display
  g_audio.cycle_resync = 0;
  g_display_standin.depth24 = 1;
  s_d24_saw_gap = 1;
  s_d24_cutover_blank = 2;
  s_frame_pacer.deadline = 12345;
  psx_frontend_on_savestate_loaded();
  g_display_standin.depth24 = 0;
  EXPECT_EQ(g_audio.cycle_resync, 1) << "the next pump empties the SPU output first";
  EXPECT_EQ(s_d24_prev_mdec, 1) << "the restored display is 24-bit";
  EXPECT_EQ(s_d24_saw_gap, 0);
  EXPECT_EQ(s_d24_cutover_blank, 0);
  EXPECT_EQ(s_frame_pacer.deadline, 0u);
  const uint32_t seq = present_shot_seq();
  present_shot_request((dir_ / "after_load.png").string().c_str());
  present_dispatch_frame(&reached);
  EXPECT_NE(present_shot_seq(), seq) << "presented although the display is still disabled";
}

TEST_F(WindowDisplay, ARollbackRestoreTouchesMovieTrackingOnlyForMovies) {
  s_d24_saw_gap = 1;
  s_d24_prev_mdec = 0;
  s_force_present_after_load = false;
  s_d24_cutover_blank = 3;
  g_audio.cycle_resync = 0;
  psx_frontend_on_rb_snap_loaded();
  EXPECT_EQ(g_audio.cycle_resync, 1);
  EXPECT_EQ(s_d24_cutover_blank, 0);
  EXPECT_EQ(s_d24_saw_gap, 1) << "no video and a 15-bit display";
  EXPECT_EQ(s_d24_prev_mdec, 0);
  EXPECT_FALSE(s_force_present_after_load);

  g_display_standin.depth24 = 1;
  psx_frontend_on_rb_snap_loaded();
  g_display_standin.depth24 = 0;
  EXPECT_EQ(s_d24_saw_gap, 0);
  EXPECT_EQ(s_d24_prev_mdec, 1);
  EXPECT_TRUE(s_force_present_after_load);
  s_force_present_after_load = false;
}

TEST_F(WindowDisplay, NetplaySoftExitReturnsToTheLobbyOrExitsWithZero) {
  const qv::test::TestFolder folder("NetplaySoftExitReturnsToTheLobbyOrExitsWithZero");  // what its stop writes stays there
  g_session.netplay_from_lobby = 1;
  g_session.netplay_vsync_forced_off = 1;
  g_lobby_return_requested = 0;
  netplay_soft_exit("netplay_escape");
  EXPECT_EQ(g_lobby_return_requested, 1);
  EXPECT_EQ(g_session.netplay_vsync_forced_off, 0) << "the normal swap interval is back";
  g_session.netplay_from_lobby = 0;
  EXPECT_EXIT(netplay_soft_exit("netplay_escape"), ::testing::ExitedWithCode(0), "");
}

// The fallback Game menu of a two-disc game as the player sees it: F10 opens
// it over the picture, its loop presents it while the game is held, the keys
// choose disc 2 and insert it, the tray's refusal (the second image is
// missing) shows on the menu, and Escape closes it. A helper thread plays
// the player: it waits for each picture before pressing the next keys, and
// asks for the second picture once the loop has taken every key.
TEST_F(WindowDisplay, TheFallbackGameMenuOverThePicture) {
  const std::string disc1 = (dir_ / "disc1.iso").string(), disc2 = (dir_ / "missing.iso").string();
  std::ofstream(disc1, std::ios::binary) << std::string(16 * 2048, '\0');
  const char *roster[] = {disc1.c_str(), disc2.c_str()};
  cdrom_disc_roster_set(roster, 2, 1);
  psx_runtime_menu_init();
  ASSERT_NE(psx_runtime_menu_model(), nullptr);
  host_keymap_load(nullptr);  // F10 is the game menu's key
  fill(320, 240, 0xFF00FF00u);
  sw_present_frame(320, 240, true, 240, false, true, 1);  // the game's picture, held while the menu runs

  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const auto key = [](SDL_Keycode sym) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&ev);
  };
  key(SDLK_F10);
  ASSERT_TRUE(drain_host_events());
  ASSERT_EQ(psx_runtime_menu_is_open(), 1);

  const std::string list_shot = (dir_ / "list.png").string(), page_shot = (dir_ / "page.png").string();
  const uint32_t seq = present_shot_seq();
  ASSERT_EQ(present_shot_request(list_shot.c_str()), 1);
  std::atomic<bool> gave_up{false};
  // A present the game deferred to its next safe point is dropped when the
  // menu's loop begins, before it shows anything.
  const int clears = g_deferred_present_clears;
  std::atomic<int> clears_while_open{-1};
  std::thread player([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto wait_for = [&](auto done) {
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    };
    bool ok = wait_for([&] { return present_shot_seq() != seq; });
    clears_while_open = g_deferred_present_clears - clears;
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_RIGHT, SDLK_DOWN, SDLK_RETURN}) key(k);  // Disc, disc 2, Insert
    // Taken from the queue means handled before the pass presents.
    ok = ok && wait_for([] { return !SDL_HasEvent(SDL_KEYDOWN); });
    present_shot_request(page_shot.c_str());
    ok = ok && wait_for([&] { return present_shot_seq() == seq + 2; });
    gave_up = !ok;
    key(SDLK_ESCAPE);  // back to the list
    key(SDLK_ESCAPE);  // and out
  });
  runtime_menu_host_loop();
  player.join();
  ASSERT_FALSE(gave_up.load()) << "the loop did not present the menu";
  EXPECT_EQ(psx_runtime_menu_is_open(), 0);
  EXPECT_EQ(clears_while_open.load(), 1) << "the deferred present outlived the loop's start";

  const PsxDiscTrayEvent *log = nullptr;
  const uint64_t ops = psx_disc_tray_log(&log);
  ASSERT_GT(ops, 0u);
  const PsxDiscTrayEvent &last = log[(ops - 1) % PSX_DISC_TRAY_LOG_ENTRIES];
  EXPECT_EQ(last.origin, PSX_DISC_TRAY_FROM_MENU);
  EXPECT_EQ(last.requested, 2);
  EXPECT_EQ(last.result, PSX_DISC_TRAY_OPEN_FAILED);
  EXPECT_STREQ(psx_runtime_menu_model()->desc.subtitle, "No disc inserted");

  // Pixels named in the menu's 640 x 480 image, found in the window's shot.
  const auto rgb = [](uint32_t argb) { return argb & 0xFFFFFFu; };
  const auto blend = [](uint32_t colour, uint32_t old, int a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= ((uint32_t(a) * ((colour >> shift) & 0xFF) + uint32_t(255 - a) * ((old >> shift) & 0xFF)) / 255) << shift;
    return out;
  };
  const uint32_t backdrop = blend(0, 0x10151C, 130), panel = blend(0x121725, backdrop, 238);
  const Shot list = load(list_shot), page = load(page_shot);
  ASSERT_GT(list.w, 0);
  ASSERT_GT(page.w, 0);
  const auto at = [](const Shot &s, int x, int y) { return s.at(x * s.w / 640, y * s.h / 480); };
  EXPECT_EQ(at(list, 20, 240), backdrop) << "the game's picture is covered";
  EXPECT_EQ(at(list, 300, 300), panel);
  EXPECT_EQ(at(list, 300, 85), rgb(0xFF202C45u)) << "Disc, the first section, is selected";
  EXPECT_EQ(at(list, 300, 115), panel);
  EXPECT_EQ(at(page, 300, 85), panel);
  EXPECT_EQ(at(page, 300, 115), rgb(0xFF202C45u)) << "Insert disc and resume is selected";
  // The tray's refusal in the accent colour, right-aligned above the
  // panel's bottom edge.
  int accent = 0;
  for (int y = 444; y < 458; ++y)
    for (int x = 300; x < 548; ++x) accent += at(page, x, y) == rgb(0xFF2D7CFFu);
  EXPECT_GT(accent, 100) << "no status line in the page's picture";
  int before = 0;
  for (int y = 444; y < 458; ++y)
    for (int x = 300; x < 548; ++x) before += at(list, x, y) == rgb(0xFF2D7CFFu);
  EXPECT_EQ(before, 0);

  cdrom_disc_roster_set(nullptr, 0, 0);
  psx_runtime_menu_init();
}

}  // namespace
