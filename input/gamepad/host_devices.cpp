// input/gamepad/host_devices.cpp — player 1's gamepad: choosing, opening, closing,
// wheel detection, the serial port's view of it, and shortcut chords.
#include "input/gamepad/host_devices.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL2/SDL.h>

#include "input/gamepad/host_sdl_calls.h"
#include "input/gamepad/jogcon_haptic.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/sio/sio_pad.h"

namespace {

constexpr int kButtonBack = SDL_CONTROLLER_BUTTON_BACK;
constexpr int kShortcutRewind = 0;
constexpr int kLastButton = 25;         // the design's button range; SDL2 stops at 20
// In raw axis units, just under half of full deflection, and independent of the player's dead
// zone.
constexpr int kAxisChordThreshold = 16000;

// Matched as substrings of a lowercased name, so each entry must itself be lowercase.
constexpr const char *kWheelTokens[] = {"wheel", "g29", "g920", "g923", "g27", "g25", "driving force", "t150",
                                        "t300", "t500", "t248", "tx racing", "thrustmaster", "fanatec", "moza"};

std::string guid_text(SDL_JoystickGUID guid) {
  char text[PSX_DEVICE_GUID_CHARS];
  SDL_JoystickGetGUIDString(guid, text, sizeof text);
  return text;
}

bool gamepad_button(SDL_GameController *gc, int button) {
  return gc && button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX &&
         SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(button)) != 0;
}

int gamepad_axis(SDL_GameController *gc, int axis) {
  if (!gc || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0;
  return SDL_GameControllerGetAxis(gc, static_cast<SDL_GameControllerAxis>(axis));
}

// SDL's joystick list: the remembered instance first (when its GUID fits),
// then the configured GUID, then the first gamepad at all; -1 for none.
int choose_gamepad(const PlayerInput &p) {
  // Instance IDs tell apart two identical pads that share a GUID. If the configured GUID is not
  // connected, the first gamepad in the list is taken instead.
  int guid_match = -1, first = -1;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    const std::string guid = guid_text(SDL_JoystickGetDeviceGUID(i));
    const bool fits = p.device[0] == '\0' || guid == p.device;
    if (SDL_JoystickGetDeviceInstanceID(i) == p.last_instance_id && fits) return i;
    if (p.device[0] && guid == p.device && guid_match < 0) guid_match = i;
    if (first < 0) first = i;
  }
  return guid_match >= 0 ? guid_match : first;
}

// Expects no gamepad to be open, as p.gamepad is overwritten without closing. Also stores the
// opened pad's GUID in p.device, so a pad taken as a fallback becomes the one later calls look
// for.
void open_gamepad(PlayerInput &p, int index) {
  SDL_GameController *gc = SDL_GameControllerOpen(index);
  if (!gc) return;  // silent: the next refresh tries again
  SDL_Joystick *js = SDL_GameControllerGetJoystick(gc);
  p.gamepad = gc;
  // The list index can change when devices come and go; the instance ID stays with the connected
  // device, so that is what is remembered.
  p.joystick_id = p.last_instance_id = js ? SDL_JoystickInstanceID(js) : -1;
  std::snprintf(p.device, sizeof p.device, "%s", js ? guid_text(SDL_JoystickGetGUID(js)).c_str() : "");
  const char *name = SDL_GameControllerName(gc);
  p.is_wheel = psx_controller_name_is_wheel(name) ? 1 : 0;
  std::printf("quorvalen runtime: opened controller for slot %d (instance %d): %s\n", 1, p.joystick_id,
              name ? name : "(unnamed)");
  if (p.is_wheel) std::printf("quorvalen runtime: steering wheel detected for slot %d; using JogCon SIO input\n", 1);
  std::fflush(stdout);
  p.rumble_valid = p.rumble_error_logged = 0;
}

}  // namespace

extern "C" {

// Decides whether the open pad may stay, closes it if not, and only then chooses another. Finding
// no gamepad still returns true; only a failed open returns false.
bool revalidate_player1_gamepad(void) {
  PlayerInput &p = g_players[0];
  bool keep = false;
  if (p.gamepad) {
    const bool connected = SDL_GameControllerGetAttached(p.gamepad) == SDL_TRUE;
    SDL_Joystick *js = SDL_GameControllerGetJoystick(p.gamepad);
    const std::string current = js ? guid_text(SDL_JoystickGetGUID(js)) : std::string();
    // A GUID that cannot be read counts as a match, so it does not close a connected pad. A change
    // of input source does close it.
    keep = p.source == kPsxInputSourceGamepad && connected &&
           (p.device[0] == '\0' || current.empty() || current == p.device);
  }
  if (!keep) close_player(&p);
  if (p.source == kPsxInputSourceGamepad && !p.gamepad) {
    const int index = choose_gamepad(p);
    if (index >= 0) {
      open_gamepad(p, index);
      if (!p.gamepad) return false;
    }
  }
  return true;
}

// Motors are stopped before the handles they need are closed. It can be called again on a closed
// player. The device GUID is kept as well, so choose_gamepad can find the same pad again.
void close_player(PlayerInput *player) {
  if (!player) return;
  if (player->ffb_playing) {
    PsxJogconHapticBackend backend{};
    // Starting from a zeroed backend makes the test of stop meaningful when no function has been
    // filled in.
    psx_jogcon_haptic_backend(&backend, &player->haptic);
    if (backend.stop) backend.stop(backend.context);
  }
  player->ffb_last = 0;
  player->ffb_playing = 0;
  psx_jogcon_haptic_close(&player->haptic);
  player->haptic_tried = 0;
  if (player->gamepad) {
    if (player->rumble_small_sent || player->rumble_large_sent)
      host_sdl_calls().rumble(player->gamepad, 0, 0, 0);
    SDL_GameControllerClose(player->gamepad);
    player->gamepad = nullptr;
    player->joystick_id = -1;
  }
  player->rumble_small_sent = player->rumble_large_sent = player->rumble_valid = player->rumble_error_logged = 0;
  player->is_wheel = 0;
}

int effective_player_mode_for_sio(const PlayerInput *player, int port) {
  if (!player) return 0;
  if (sio_pad_on_multitap(port) && !sio_get_multitap_analog()) return 2;
  return player->pad_mode;
}

// The code's range selects the chord form, and direct matters only for a mask with one button. For
// example, 10 is back with button 9, 1003 is buttons 0 and 1 without back, and 1004 is button 2
// alone, which needs back or direct.
bool hotkey_shortcut_down(int shortcut, int code) {
  SDL_GameController *gc = g_players[0].gamepad;
  if (!gc || code <= 0) return false;
  bool direct = shortcut >= 0 && shortcut < 32 && (g_direct_shortcut_allowed >> shortcut & 1u);
  if (shortcut == kShortcutRewind)
    direct = direct && qv::input::host::rewind_enabled() && !qv::input::host::rewind_title_blocked();
  const bool back = gamepad_button(gc, kButtonBack);
  if (code < 100) return back && code - 1 <= kLastButton && gamepad_button(gc, code - 1);
  if (code < 1000) {
    if (!back) return false;
    // 100 is axis 0 negative and 107 is axis 3 positive (107 / 2 - 50 = 3). From 112 on the axis
    // is out of range, reads 0 and never triggers.
    const int value = gamepad_axis(gc, code / 2 - 50);
    return code & 1 ? value > kAxisChordThreshold : value < -kAxisChordThreshold;
  }
  const uint32_t mask = static_cast<uint32_t>(code - 1000);
  // Rejects an empty mask, which the loop below would otherwise report as held, and bits above
  // button 25, which it would not check.
  if (mask == 0 || (mask >> (kLastButton + 1)) != 0) return false;
  // mask & (mask - 1) removes the lowest set bit, so zero means exactly one button.
  const bool single = (mask & (mask - 1)) == 0;
  if (single && !direct && !back) return false;
  for (int b = 0; b <= kLastButton; ++b)
    if ((mask >> b & 1u) && !gamepad_button(gc, b)) return false;
  return true;
}

bool psx_controller_name_is_wheel(const char *name) {
  if (!name || !name[0]) return false;
  std::string lower(name);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *token : kWheelTokens)
    if (lower.find(token) != std::string::npos) return true;
  return false;
}

int p1_host_axis_value(void *, int axis) { return gamepad_axis(g_players[0].gamepad, axis); }

}  // extern "C"

// The pointer is borrowed: close_player ends its life, and revalidate_player1_gamepad may call
// that, so fetch it anew after either.
SDL_GameController *player1_gamepad() { return g_players[0].gamepad; }
