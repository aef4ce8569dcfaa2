// input/binds/host_keymap.cpp — the host hotkey map ([KeyMap] of
// config.ini): which key chords trigger the host's actions.
//
// Least form: config.ini is not read yet (host_keymap_load keeps nothing),
// so only the Turbo default, Tab without modifiers, is held; no key event
// matches an action.
#include <SDL2/SDL.h>

#include "input/input_session.h"

namespace {
constexpr unsigned kActionTurbo = 1;
constexpr unsigned kActionCount = 11;
}  // namespace

extern "C" {

int host_keymap_down(unsigned action, const uint8_t *keyboard_state, unsigned mods) {
  if (action >= kActionCount || !keyboard_state) return 0;
  const unsigned ctrl_alt_shift = KMOD_CTRL | KMOD_ALT | KMOD_SHIFT;
  return action == kActionTurbo && keyboard_state[SDL_SCANCODE_TAB] && (mods & ctrl_alt_shift) == 0 ? 1 : 0;
}

int host_keymap_match_event(unsigned, int32_t, int32_t, unsigned) { return 0; }
}
