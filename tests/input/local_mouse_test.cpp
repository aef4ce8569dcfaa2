// tests/input/local_mouse_test.cpp — the local mouse on SDL with a real
// (virtual-display) game window: the mod API that installs a policy, events
// of the window reaching the policy, relative mouse mode as the capture, the
// keyboard binds' suppression marks, notices, and when gameplay may use the
// mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input/binds/psx_keybinds.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/mod_input_api.h"
#include "input/mouse/local_mouse.h"
#include "input/pad/pad_sample.h"

namespace {

// Feeds hand-built SDL events straight to psx_local_mouse_event, not through SDL's queue, while
// the window, its focus and relative mouse mode are real. The mod callbacks append to g_mod, and
// the host hooks read g_host, so a test changes the host's answers by setting an int there. A
// frame needs a policy first, then psx_local_mouse_begin with the window, then psx_local_mouse_pad
// with the pad state; install runs the three in that order. The policy, hooks and suppression
// marks outlive a window, so the fixture undoes them after each test.
struct ModProbe {
  std::vector<PSXModMouseEvent> events;
};
ModProbe g_mod;

struct HostProbe {
  std::vector<std::string> notices;
  int headless = 0, menu = 0, rewind = 0, locked = 0, resim = 0, render_pass = 0, netplay = 0, ui = 0;
};
HostProbe g_host;

// The gate always agrees, so whether a click captures depends on the window, the pad and the host
// hooks. The stick answer 0x10, 0xF0 lies off the rest value 0x80 on both axes.
PSXModMousePolicy mod_policy(uint32_t hold) {
  return PSXModMousePolicy{32, hold, [](uint32_t) { return 1; },
                           [](const PSXModMouseEvent *e) { g_mod.events.push_back(*e); },
                           [](uint64_t, PSXModMouseSample *s) { *s = PSXModMouseSample{16, 1, 0x10, 0xF0}; }};
}

// The hooks read g_host when they are called, so a flag set after SetUp takes effect without
// registering again. Hooks not named here stay null.
PsxInputHostHooks hooks() {
  PsxInputHostHooks h{};
  h.netplay_active = [] { return g_host.netplay; };
  h.host_ui_capture_active = [] { return g_host.ui; };
  h.headless = [] { return g_host.headless; };
  h.savestate_menu_open = [] { return g_host.menu; };
  h.rewind_open = [] { return g_host.rewind; };
  h.selfcheck_input_locked = [] { return g_host.locked; };
  h.selfcheck_resim_active = [] { return g_host.resim; };
  h.render_pass_active = [] { return g_host.render_pass; };
  // Joins text and duration into one string, so a check that ends in "P1 2000" covers both.
  h.osd_push = [](const char *text, int ms) { g_host.notices.push_back(std::string(text) + " " + std::to_string(ms)); };
  return h;
}

SDL_Event key(SDL_Window *w, SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.windowID = w ? SDL_GetWindowID(w) : 0;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  return e;
}

SDL_Event button(SDL_Window *w, int b, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.timestamp = SDL_GetTicks();
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = static_cast<uint8_t>(b);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event motion(SDL_Window *w, int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  // Stamped with the present tick, because the policy ends a capture on motion that is too old or
  // lies in the future.
  e.motion.timestamp = SDL_GetTicks();
  e.motion.windowID = SDL_GetWindowID(w);
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

class LocalMouse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void SetUp() override {
    g_mod = ModProbe{};
    g_host = HostProbe{};
    const PsxInputHostHooks h = hooks();
    psx_input_host_register(&h);
    window = SDL_CreateWindow("local mouse", 0, 0, 160, 120, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_RaiseWindow(window);
    // Focus arrives through window events, so they have to be pumped while waiting: at most 200
    // rounds of 5 ms, about one second.
    for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != window; ++i) {
      SDL_PumpEvents();
      SDL_Delay(5);
    }
    ASSERT_EQ(SDL_GetKeyboardFocus(), window) << "the virtual display gives the window focus";
  }
  void TearDown() override {
    // Comes first, while the window and the host hooks that a live capture uses still exist.
    psx_local_mouse_clear();
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DestroyWindow(window);
    psx_input_host_register(nullptr);
    // Scancodes lie below 512 and mouse buttons follow as 512 plus SDL's button number, so 517 is
    // button 5. A mark left behind would consume that control in a later test.
    for (int c = 1; c <= 517; ++c) psx_keybinds_release_control(1, c);
  }
  // Installs a policy and starts a frame with an analog pad at rest.
  void install(uint32_t hold = 1) {
    const PSXModMousePolicy p = mod_policy(hold);
    ASSERT_EQ(psx_mod_set_local_mouse_policy(&p), 1);
    psx_local_mouse_begin(window, true);
    uint8_t rx = 0x80, ry = 0x80;
    // 0xFFFF means no button is held, as the bits are active low. The pad state has to be known
    // before a click, since a missing or digital pad refuses the capture.
    psx_local_mouse_pad(true, true, 0xFFFF, rx, ry);
    g_mod.events.clear();
  }
  std::vector<uint32_t> kinds() const {
    std::vector<uint32_t> out;
    for (const PSXModMouseEvent &e : g_mod.events) out.push_back(e.kind);
    return out;
  }
  SDL_Window *window = nullptr;
};

TEST_F(LocalMouse, TheModApiInstallsOnePolicy) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_mod_set_local_mouse_policy(nullptr), 0);
  PSXModMousePolicy small = mod_policy(0);
  small.struct_size = 20;
  EXPECT_EQ(psx_mod_set_local_mouse_policy(&small), 0);
  // A null record is reported with size 0, a short one with its own size, 20.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvalen: local mouse policy rejected (null/invalid, struct_size 0 expected 32, or one is already "
            "registered)\n"
            "quorvalen: local mouse policy rejected (null/invalid, struct_size 20 expected 32, or one is already "
            "registered)\n");
  EXPECT_FALSE(psx_local_mouse_installed());
  EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 0) << "no policy yet";

  const PSXModMousePolicy good = mod_policy(0);
  EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 1);
  EXPECT_TRUE(psx_local_mouse_installed());
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 0) << "one already registered";
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(2), 0);
  EXPECT_EQ(psx_mod_set_local_mouse_persistent_capture(1), 1);
  EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(1), 1);
  psx_local_mouse_clear();
  EXPECT_FALSE(psx_local_mouse_installed());
  EXPECT_EQ(psx_mod_set_local_mouse_capture_across_transitions(1), 0);
}

TEST_F(LocalMouse, WithoutAPolicyASuppressedControlIsConsumedUntilReleased) {
  // Sets the mark by hand, as a capture would do for the control that it consumed.
  psx_keybinds_suppress_control(1, SDL_SCANCODE_ESCAPE);
  const SDL_Event down = key(window, SDL_SCANCODE_ESCAPE, true), up = key(window, SDL_SCANCODE_ESCAPE, false);
  EXPECT_TRUE(psx_local_mouse_event(down));
  EXPECT_TRUE(psx_local_mouse_event(up)) << "its release too, which lifts the mark";
  EXPECT_EQ(psx_keybinds_control_suppressed(1, SDL_SCANCODE_ESCAPE), 0);
  EXPECT_FALSE(psx_local_mouse_event(down));
  EXPECT_FALSE(psx_local_mouse_event(motion(window, 1, 1)));
}

TEST_F(LocalMouse, AClickCapturesTheMouseForTheMod) {
  install();
  EXPECT_TRUE(psx_local_mouse_event(button(window, 1, true)));
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
  EXPECT_EQ(kinds(), std::vector<uint32_t>{1});
  EXPECT_EQ(psx_keybinds_control_suppressed(1, 513), 1) << "the click presses no pad input";

  EXPECT_FALSE(psx_local_mouse_event(motion(window, 3, -2))) << "motion is never consumed";
  ASSERT_EQ(kinds(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(g_mod.events[1].dx, 3);
  EXPECT_EQ(g_mod.events[1].dy, -2);
  uint8_t rx = 0x80, ry = 0x80;
  // The capture shows its effect when the next pad state arrives: the mod's sample overwrites the
  // resting 0x80 values.
  psx_local_mouse_pad(true, true, 0xFFFF, rx, ry);
  EXPECT_EQ(rx, 0x10) << "the mod's right stick";
  EXPECT_EQ(ry, 0xF0);

  EXPECT_TRUE(psx_local_mouse_event(key(window, SDL_SCANCODE_ESCAPE, true))) << "Escape leaves the capture";
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  EXPECT_TRUE(psx_local_mouse_event(key(window, SDL_SCANCODE_ESCAPE, false)));
  EXPECT_EQ(psx_keybinds_control_suppressed(1, SDL_SCANCODE_ESCAPE), 0);
}

TEST_F(LocalMouse, LosingTheWindowEndsTheCapture) {
  install();
  ASSERT_TRUE(psx_local_mouse_event(button(window, 1, true)));
  // Only the window event is sent, with no new frame, so the handler itself has to end the
  // capture.
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  lost.window.windowID = SDL_GetWindowID(window);
  EXPECT_FALSE(psx_local_mouse_event(lost));
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  EXPECT_EQ(kinds().back(), 0u);
}

TEST_F(LocalMouse, ABoundHoldButtonIsNoticedOnce) {
  psx_keybinds_set_button(1, 4, 515);  // cross on the right mouse button
  install(1);
  // install has already begun one frame with this binding; a second must not add another notice.
  psx_local_mouse_begin(window, true);
  // Binds are not reset by the fixture, so they are restored here, before the check.
  psx_keybinds_reset_player(1);
  EXPECT_EQ(g_host.notices, std::vector<std::string>{"Mouse hold disabled: control is bound to P1 2000"});
}

TEST_F(LocalMouse, GameplayMayUseTheMouseOnlyWhenNothingElseHasIt) {
  EXPECT_TRUE(local_mouse_live(0));
  EXPECT_FALSE(local_mouse_live(1)) << "player 1's port only";
  struct Case {
    const char *what;
    int HostProbe::*flag;
  };
  const Case kCases[] = {
      {"headless", &HostProbe::headless},   {"the savestate menu", &HostProbe::menu},
      {"rewind", &HostProbe::rewind},       {"the self-check's replay", &HostProbe::locked},
      {"a resimulation", &HostProbe::resim}, {"a render pass", &HostProbe::render_pass},
      {"netplay", &HostProbe::netplay},     {"a menu over the game", &HostProbe::ui},
  };
  for (const Case &c : kCases) {
    // Back to all zero, so only the flag of this case can be the cause.
    g_host = HostProbe{};
    g_host.*c.flag = 1;
    EXPECT_FALSE(local_mouse_live(0)) << c.what;
  }
  g_host = HostProbe{};
  g_savestate_input_guard_min_until = SDL_GetTicks() + 1000;
  g_savestate_input_guard_max_until = SDL_GetTicks() + 2000;
  EXPECT_FALSE(local_mouse_live(0)) << "just after a savestate load";
  // These globals are not part of the fixture's reset; left in the future they would keep the
  // mouse off in later tests.
  g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
}

}  // namespace
