// tests/frontend/video/host_events_test.cpp — the event drain's hotkeys
// with SDL events pushed into its queue and player 1's gamepad played by an
// SDL virtual controller: the savestate menu's key and pad shortcut with
// their open-key and release flags and the "Save states closed" message,
// rewind's refusal, the in-game menu's key ahead of netplay's Escape, and
// the pad buttons that direct shortcuts claim and keep while held.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <SDL2/SDL.h>

#include "display_standins.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/frame/host_events.h"
#include "frontend/video/frame/pause_loops.h"
#include "frontend/video/frame/slot_menu.h"
#include "frontend/video/osd/host_osd.h"
#include "input/binds/host_keymap.h"
#include "input/gamepad/host_player.h"
#include "input/input_session.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/psx_savestate_menu.h"

namespace {

constexpr int kButtonX = SDL_CONTROLLER_BUTTON_X;  // west face button
constexpr int kButtonY = SDL_CONTROLLER_BUTTON_Y;

// Fixture for tests that share process-wide state: the keymap, the message overlay, the menus,
// player 1's slot and one virtual pad opened for the whole suite. SetUp puts that state back
// before each test, because drain_host_events and the pad functions read it from globals. Settings
// and the session's fields are not covered, so a test that changes those restores them itself.
class HostEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "quorvalen test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // When the virtual device cannot be attached s_pad stays null; the pad tests then skip while
    // the keyboard tests still run.
    if (index >= 0) s_pad = SDL_GameControllerOpen(index);
  }
  void SetUp() override {
    // Pumping first moves pending device events into the queue, so the flush drops them too and
    // the test drains only what it pushes.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    host_keymap_load(nullptr);
    host_osd_reset();
    // A menu left open by an earlier test is closed through its own toggle, which can post the
    // "Save states closed" message; that is why the overlay is reset again further down.
    if (savestate_menu_is_open()) savestate_menu_toggle_from_key(0, 0);
    slot_menu_reset_for_test();
    psx_savestate_menu_set_state(0, 0);
    psx_rewind_reset_for_test();
    host_osd_reset();
    // Player 1 has no pad until hold() or the test assigns one, so the keyboard tests run without
    // it.
    g_players[0].gamepad = nullptr;
    g_direct_shortcut_allowed = 0;
    g_p1_claim_latched = g_p1_claimed_buttons = 0;
  }
  void TearDown() override {
    g_players[0].gamepad = nullptr;
    // Cleared here as well as in the test, since a failed ASSERT leaves the test body early.
    g_netplay_active_standin = 0;
    release_all();
  }
  // Only queues a key press; nothing reacts until drain_host_events runs. Pushing an event does
  // not change SDL's keyboard state array, so code that polls held keys does not see it.
  static void key(SDL_Keycode sym, bool repeat = false, uint16_t mod = 0) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    ev.key.keysym.mod = mod;
    ev.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&ev);
  }
  static std::string toast() {
    int left = 0;
    const char *t = host_osd_toast(&left);
    return t ? t : "";
  }
  // Player 1 plays with the virtual pad; buttons held as given.
  static void hold(int button, bool down) {
    g_players[0].gamepad = s_pad;
    SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(s_pad), button, down ? 1 : 0);
    // SDL applies virtual button values at the next update, so without this call the button would
    // still read as before.
    SDL_GameControllerUpdate();
  }
  static void release_all() {
    if (!s_pad) return;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(s_pad), b, 0);
    SDL_GameControllerUpdate();
  }
  static SDL_GameController *s_pad;
};
SDL_GameController *HostEvents::s_pad = nullptr;

TEST_F(HostEvents, TheSaveStateMenuKeyOpensAndClosesTheMenu) {
  key(SDLK_F7);
  ASSERT_TRUE(drain_host_events());
  EXPECT_TRUE(savestate_menu_is_open());
  EXPECT_EQ(slot_menu_state().open_key, SDLK_F7) << "the key that opened it, ignored while held";
  EXPECT_EQ(slot_menu_state().ignore_toggle_release, 1);
  EXPECT_EQ(psx_savestate_menu_needs_present(), 1) << "the picture is told";
  EXPECT_EQ(toast(), "");

  key(SDLK_F7, true);
  ASSERT_TRUE(drain_host_events());
  EXPECT_TRUE(savestate_menu_is_open()) << "a repeat does nothing";

  // No key release is pushed in between: a second press without the repeat flag is enough to close
  // the menu.
  key(SDLK_F7);
  ASSERT_TRUE(drain_host_events());
  EXPECT_FALSE(savestate_menu_is_open());
  EXPECT_EQ(psx_savestate_menu_needs_present(), 0);
  int left = 0;
  EXPECT_STREQ(host_osd_toast(&left), "Save states closed");
  // The message is given 800 ms; the range allows for the time that passes between posting and
  // reading it.
  EXPECT_GT(left, 700);
  EXPECT_LE(left, 800);
}

// The fast-forward key (Tab) is read through the keyboard state the host
// hotkeys see: a key the local mouse policy consumed does not fast-forward
// until it is released.
TEST_F(HostEvents, FastForwardSkipsAKeyTheMousePolicyConsumed) {
  // SDL returns a pointer to its own live array, so writing through it plays a held key for code
  // that polls the keyboard. The entry has to be put back to 0 by hand afterwards.
  uint8_t *keys = const_cast<uint8_t *>(SDL_GetKeyboardState(nullptr));
  struct Case {
    const char *what;
    bool held, consumed;
    bool active;
  };
  const Case kCases[] = {
      {"Tab held", true, false, true},
      {"Tab held, consumed by the mouse policy", true, true, false},
      {"Tab up", false, false, false},
  };
  for (const Case &c : kCases) {
    keys[SDL_SCANCODE_TAB] = c.held ? 1 : 0;
    if (c.consumed) psx_keybinds_suppress_control(1, SDL_SCANCODE_TAB);
    EXPECT_EQ(fast_forward_frame() != FastForwardStep::kOff, c.active) << c.what;
    // Lifts the suppression so that the next row starts with an unconsumed key.
    psx_keybinds_release_control(1, SDL_SCANCODE_TAB);
  }
  // One more frame with Tab up lets fast-forward see the key released before the next test.
  keys[SDL_SCANCODE_TAB] = 0;
  (void)fast_forward_frame();
}

TEST_F(HostEvents, AnOpenRewindBrowserKeepsTheSaveStateMenuShut) {
  key(SDLK_F8);
  ASSERT_TRUE(drain_host_events());
  EXPECT_EQ(toast(), "Rewind is off — enable it in Settings") << "rewind is not configured";
  // With rewind enabled and configured the same key opens the browser, even though no snapshot has
  // been taken yet.
  psx_rewind_set_enabled(1);
  psx_rewind_configure(1, 2);
  key(SDLK_F8);
  ASSERT_TRUE(drain_host_events());
  ASSERT_EQ(psx_rewind_is_open(), 1);
  EXPECT_EQ(toast(), "Rewind (no snaps yet)");
  key(SDLK_F7);
  ASSERT_TRUE(drain_host_events());
  EXPECT_FALSE(savestate_menu_is_open());
  key(SDLK_F8);
  ASSERT_TRUE(drain_host_events());
  EXPECT_EQ(psx_rewind_is_open(), 0);
}

TEST_F(HostEvents, TheInGameMenuKeyComesBeforeNetplaysEscape) {
  // Escape as the in-game menu's key: the menu does not open (this program
  // has none), so the key goes on to end the netplay session.
  const std::filesystem::path ini = std::filesystem::temp_directory_path() / "qv_host_events_keys.ini";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // host_keymap_load reads it.
  std::ofstream(ini) << "[KeyMap]\nOpenLauncher = Escape\n";
  host_keymap_load(ini.c_str());
  g_netplay_active_standin = 1;
  g_session.netplay_from_lobby = 1;
  g_lobby_return_requested = 0;
  key(SDLK_ESCAPE);
  EXPECT_FALSE(drain_host_events()) << "the soft exit ends the frame";
  EXPECT_EQ(g_lobby_return_requested, 1);
  g_lobby_return_requested = 0;
  // Only the netplay flag changes for the second press; netplay_from_lobby stays 1, which shows
  // that the lobby origin alone does not make Escape end the frame.
  g_netplay_active_standin = 0;
  key(SDLK_ESCAPE);
  EXPECT_TRUE(drain_host_events()) << "outside netplay Escape does nothing here";
  g_session.netplay_from_lobby = 0;
  std::filesystem::remove(ini);
}

TEST_F(HostEvents, ThePadShortcutTogglesTheMenuOnItsRisingEdge) {
  if (!s_pad) GTEST_SKIP() << "no virtual controller";
  // A setting of 1000 plus a button mask names a pad button without Back: Y is button 3, so the
  // value is 1000 + 8 = 1008.
  settings_set(&SettingsInForce::hotkey_pad_save_state_menu, 1000 + (1 << kButtonY));
  g_direct_shortcut_allowed = 1u << 1;  // a single button without Back
  hold(kButtonY, true);
  gamepad_hotkeys_frame();
  EXPECT_TRUE(savestate_menu_is_open());
  EXPECT_EQ(slot_menu_state().open_key, 0) << "opened by the pad";
  EXPECT_EQ(slot_menu_state().ignore_toggle_release, 1);
  gamepad_hotkeys_frame();
  EXPECT_TRUE(savestate_menu_is_open()) << "held is no new edge";
  // A frame has to run with the button up, otherwise the next press would look like the same hold
  // and give no new edge.
  hold(kButtonY, false);
  gamepad_hotkeys_frame();
  hold(kButtonY, true);
  gamepad_hotkeys_frame();
  EXPECT_FALSE(savestate_menu_is_open());
  EXPECT_EQ(toast(), "Save states closed");
  // SetUp does not restore settings, so the default goes back here for the tests that follow.
  settings_set(&SettingsInForce::hotkey_pad_save_state_menu, kHotkeyPadSaveStateMenuDefault);
}

TEST_F(HostEvents, DirectShortcutsClaimTheirButtonWhileItIsHeld) {
  if (!s_pad) GTEST_SKIP() << "no virtual controller";
  g_players[0].gamepad = s_pad;
  settings_set(&SettingsInForce::hotkey_pad_save_state_menu, 1000 + (1 << kButtonX));
  settings_set(&SettingsInForce::hotkey_pad_rewind, 1000 + (1 << kButtonY));
  settings_set(&SettingsInForce::rewind_enabled, 0);
  struct Step {
    const char *what;
    uint32_t allowed;
    bool x_held;
    uint32_t claimed;
  };
  const uint32_t x = 1u << kButtonX, y = 1u << kButtonY;
  // The rows run in order on the state the previous one left. X is button 2, so its claim is mask
  // 4. The fifth row expects 4 without permission only because the button was claimed and pressed
  // in the fourth; releasing it in the last row drops the claim to 0.
  const Step kSteps[] = {
      {"not direct: nothing claimed", 0, false, 0},
      {"direct: claimed before it is pressed", 1u << 1, false, x},
      {"rewind's button only while rewind is on", (1u << 1) | 1u, false, x},
      {"pressed", 1u << 1, true, x},
      {"the permission goes while held: still withheld", 0, true, x},
      {"released: free again", 0, false, 0},
  };
  for (const Step &st : kSteps) {
    g_direct_shortcut_allowed = st.allowed;
    hold(kButtonX, st.x_held);
    pad_hotkey_claims_update();
    EXPECT_EQ(g_p1_claimed_buttons, st.claimed) << st.what;
  }
  settings_set(&SettingsInForce::rewind_enabled, 1);
  // Bit 0 permits rewind's shortcut and bit 1 the save state menu's. With bit 0 alone the claim is
  // Y's mask 8, without X's 4.
  g_direct_shortcut_allowed = 1u;
  pad_hotkey_claims_update();
  EXPECT_EQ(g_p1_claimed_buttons, y) << "rewind on: its button is claimed";
  settings_set(&SettingsInForce::rewind_enabled, 0);
  settings_set(&SettingsInForce::hotkey_pad_save_state_menu, kHotkeyPadSaveStateMenuDefault);
  settings_set(&SettingsInForce::hotkey_pad_rewind, kHotkeyPadRewindDefault);
}

}  // namespace
