// input/mod_input_hooks.cpp — the small input hooks of the mod API (direct
// pad shortcuts, the controller-mode override, reading the local sticks) and
// the debug server's injection of host input events.
#include "input/mod_input_hooks.h"

#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>

#include "input/binds/psx_keybinds.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/input_settings.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/mod_input_api.h"
#include "input/pad/pad_capture.h"

namespace {
constexpr unsigned kShortcuts = 4;

// SDL_PushEvent answers 1 for a queued event, 0 for one a filter dropped and a negative value on
// error, so both of the latter count as failure.
bool push(SDL_Event &e) { return SDL_PushEvent(&e) == 1; }
}  // namespace

extern "C" {

int psx_mod_set_controller_mode_override(unsigned player, unsigned mode) {
  if (player != 0 || (mode != 1 && mode != 2)) {
    std::fprintf(stderr, "quorvalen: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
    return 0;
  }
  g_mod_controller_mode_override = static_cast<int>(mode);
  return 1;
}

int psx_mod_allow_direct_shortcut(unsigned shortcut) {
  if (shortcut >= kShortcuts) return 0;
  // Bits only accumulate: shortcut 2 ors in 4, and allowing it again changes nothing.
  g_direct_shortcut_allowed |= 1u << shortcut;
  return 1;
}

int psx_mod_read_local_pad_sticks(int player, uint8_t sticks[4]) {
  if (!sticks) return 0;
  // Centring comes before the remaining checks, so a refusal with a valid buffer still leaves four
  // neutral bytes.
  std::memset(sticks, 0x80, 4);
  if (player != 0 || qv::input::host::netplay_active() || qv::input::host::netplay_resimulating()) return 0;
  const PlayerInput &p = g_players[0];
  const uint8_t *keys = SDL_GetKeyboardState(nullptr);
  if (p.source == kPsxInputSourceKeyboard) {
    // The binds count players from 1, while g_players counts from 0.
    psx_keybinds_sticks(keys, 1, sticks);
    return 1;
  }
  // A gamepad source with no open pad falls through to the any-input case below instead of failing
  // here.
  if (p.source == kPsxInputSourceGamepad && p.gamepad) {
    pad_sticks_for(p, sticks);
    return 1;
  }
  if (dev_any_input_enabled()) {
    psx_keybinds_sticks(keys, 1, sticks);
    dev_any_controller_sticks(sticks);
    return 1;
  }
  return 0;
}

int psx_debug_push_host_key(const char *key_name, int down) {
  const SDL_Scancode sc = SDL_GetScancodeFromName(key_name ? key_name : "");
  if (sc == SDL_SCANCODE_UNKNOWN) return 0;
  SDL_Event e;
  // Zeroing leaves repeat at 0, so a press reads as a fresh one. Pushing an event does not alter
  // what SDL_GetKeyboardState reports.
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  // The local mouse ignores Escape and left Alt events whose window is not the game window.
  e.key.windowID = qv::input::host::game_window_id();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  return push(e) ? 1 : 0;
}

int psx_debug_push_host_button(const char *button_name, int down) {
  const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button_name ? button_name : "");
  if (b == SDL_CONTROLLER_BUTTON_INVALID) return 0;
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  // Carries player 0's joystick id, so handlers that match events by device take the button as
  // coming from that pad.
  e.cbutton.which = g_players[0].joystick_id;
  e.cbutton.button = static_cast<Uint8>(b);
  e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return push(e) ? 1 : 0;
}

int psx_debug_push_host_mouse(float x, float y, int wheel) {
  const uint32_t window = qv::input::host::game_window_id();
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  // The cast drops the fraction: 10.9 becomes 10. xrel and yrel stay 0, so this moves the pointer
  // position but gives the local mouse policy no motion to dispatch.
  e.motion.x = static_cast<Sint32>(x);
  e.motion.y = static_cast<Sint32>(y);
  // The position must be queued before the wheel or click; if that fails, neither follows.
  if (!push(e)) return 0;
  if (wheel != 0) {
    // SDL_Event is a union, so motion data left in it would show through as wheel fields.
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    e.wheel.y = wheel;
    e.wheel.preciseY = static_cast<float>(wheel);
    e.wheel.mouseX = static_cast<Sint32>(x);
    e.wheel.mouseY = static_cast<Sint32>(y);
    return push(e) ? 1 : 0;
  }
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = static_cast<Sint32>(x);
  e.button.y = static_cast<Sint32>(y);
  const bool pressed = push(e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  // The release is pushed even when the press was refused, so a result of 0 can still mean that
  // one of the two was queued.
  const bool released = push(e);
  return pressed && released ? 1 : 0;
}

}  // extern "C"
