// input/pad/pad_capture.cpp — the local capture of one pad slot, the mod's
// controller presentation policy and developer input (PSX_DEV_INPUT).
#include "input/pad/pad_capture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "input/binds/psx_keybinds.h"
#include "input/gamepad/button_map.h"
#include "input/input_host_hooks.h"
#include "input/mod_input_api.h"

// A null callback means no policy, and the other two fields count only while a callback is set.
PsxModControllerPolicy g_mod_controller_policy = {nullptr, 1, 0};

namespace {

constexpr PsxNetPad kNeutral = {0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0, 0};
constexpr uint16_t kDpadBits = 0x00F0;

// A player without a deadzone of their own (0 or less) gets the shared one.
int threshold_of(const PlayerInput &p) { return p.deadzone > 0 ? p.deadzone : controller_deadzone; }

const PsxPadMap &map_of(const PlayerInput &p) { return p.device[0] ? controller_map_for(p) : controller_map; }

// Straight-line distance from the centre in SDL's raw axis units, so a diagonal push counts in
// full: 3000 and 4000 give 5000. Doubles keep the squares from overflowing.
double left_stick_magnitude(SDL_GameController *gc) {
  const double x = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX);
  const double y = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY);
  return std::sqrt(x * x + y * y);
}

// Every connected gamepad, opened on demand and left open (SDL keeps one
// handle per device, so opening again costs a reference, not a device).
template <typename Fn>
void for_each_gamepad(Fn &&fn) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    // A handle that is already open is looked up first, so a device gains a reference only the
    // first time it is met, not on every frame.
    SDL_GameController *gc = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    if (!gc) gc = SDL_GameControllerOpen(i);
    if (!gc) continue;
    char guid[PSX_DEVICE_GUID_CHARS];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    fn(gc, guid);
  }
}

// Dresses a bare gamepad as a player so the map lookup, which goes by the device's GUID, also
// works for pads that no player has chosen. All other settings stay zero.
PlayerInput device_player(SDL_GameController *gc, const char *guid) {
  PlayerInput p{};
  p.source = kPsxInputSourceGamepad;
  std::snprintf(p.device, sizeof p.device, "%s", guid);
  p.gamepad = gc;
  return p;
}

}  // namespace

int controller_policy_resolve_mode(int slot, int player_number, int mode, const PadSources &sources,
                                   const PlayerInput &player, uint16_t buttons, const uint8_t sticks[4]) {
  // Only slot 0 can carry a policy. Elsewhere the mode passes through unchanged, and no activity
  // is measured.
  if (slot != 0 || !g_mod_controller_policy.callback) return mode;
  PSXModControllerPolicyQuery q{};
  q.struct_size = sizeof q;
  q.player = static_cast<uint32_t>(player_number);
  q.slot = static_cast<uint32_t>(slot);
  // The policy sees only 1 or 2, so any mode other than 2 is shown to it as analog.
  q.mode = q.requested_mode = mode == 2 ? 2 : 1;
  q.buttons = buttons;
  for (int i = 0; i < 4; ++i) q.sticks[i] = sticks[i];
  // Each flag follows one chain, the first source that shows activity
  // deciding: the player's own gamepad, else (developer input) any gamepad,
  // else (the d-pad) the keyboard's binds. An idle or unplugged own gamepad
  // passes the question on.
  const bool own_gamepad = sources.device && player.source == kPsxInputSourceGamepad && player.gamepad;
  // The comparison is strict, so a stick resting exactly at the threshold is still idle.
  if (own_gamepad && left_stick_magnitude(player.gamepad) > threshold_of(player)) q.analog_stick_active = 1;
  if (!q.analog_stick_active && sources.any_gamepad) {
    for_each_gamepad([&](SDL_GameController *gc, const char *) {
      if (left_stick_magnitude(gc) > controller_deadzone) q.analog_stick_active = 1;
    });
  }
  if (own_gamepad && controller_mapped_dpad_active(player, player.gamepad, player.deadzone)) q.dpad_active = 1;
  if (!q.dpad_active && sources.any_gamepad) {
    for_each_gamepad([&](SDL_GameController *gc, const char *guid) {
      if (controller_mapped_dpad_active(device_player(gc, guid), gc, controller_deadzone)) q.dpad_active = 1;
    });
  }
  if (!q.dpad_active && sources.keyboard)
    q.dpad_active = psx_keybinds_dpad_active(SDL_GetKeyboardState(nullptr), player_number) != 0;
  const int answer = g_mod_controller_policy.callback(&q);
  // Any other answer is reported and ignored, and the caller's mode stands as if there were no
  // policy.
  if (answer == 1 || answer == 2) return answer;
  std::fprintf(stderr, "quorvalen: mod controller policy returned invalid mode %u (player %u)\n",
               static_cast<unsigned>(answer), static_cast<unsigned>(player_number));
  return mode;
}

// Works in two passes. The first reads sticks and buttons only to let the policy choose analog or
// digital; the second reads the buttons again under the mode that was chosen and builds the sample
// from them.
int capture_pad_slot_view(int slot, PsxNetPad *out, bool suppress, bool host_query) {
  if (!out || slot < 0 || slot >= PSX_MAX_PLAYERS) return 0;
  const bool ui = qv::input::host::host_ui_capture_active();
  *out = kNeutral;
  const bool dev = slot == 0 && dev_any_input_enabled();
  const PlayerInput &p = g_players[slot];
  // The caller still gets a neutral pad marked not present, because out was filled before this
  // exit.
  if (!dev && p.source == kPsxInputSourceNone) return 0;
  suppress = suppress || ui;
  const PadSources sources{p.source != kPsxInputSourceNone, true, dev};
  const int player_number = slot + 1;
  const uint8_t *keys = SDL_GetKeyboardState(nullptr);
  const bool keyboard = p.source == kPsxInputSourceKeyboard;
  const bool controller = p.source == kPsxInputSourceGamepad;
  // Buttons the host has claimed for itself are kept out of the player's own gamepad reading; only
  // slot 0 has such claims.
  const uint32_t excluded = slot == 0 ? qv::input::host::claimed_buttons() : 0;
  // A multitap that cannot carry analog pads makes every pad behind it digital, whatever the
  // player has set.
  const int mode = sio_pad_on_multitap(slot) && !sio_get_multitap_analog() ? 2 : p.pad_mode;

  uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
  const bool policy = slot == 0 && g_mod_controller_policy.callback;
  // The sticks are gathered whenever something may need them: an analog mode, a wheel, a policy
  // that wants to see them, or a query for raw input.
  if (mode == 1 || p.is_wheel || policy || host_query) {
    if (keyboard) psx_keybinds_sticks(keys, player_number, sticks);
    else if (controller && p.gamepad) pad_sticks_for(p, sticks);
  }
  int word = 0xFFFF;
  // The final mode is not known yet, so the gamepad is read here as if its sticks were analog.
  // This word only feeds the policy.
  if (keyboard) word = psx_keybinds_pad_word(keys, player_number);
  else if (controller) word = controller_pad_buttons(map_of(p), p.gamepad, true, p.deadzone, excluded);
  const int resolved =
      controller_policy_resolve_mode(slot, player_number, mode, sources, p, static_cast<uint16_t>(word), sticks);

  uint8_t type = 0;
  bool use_sticks = false, sticks_analog = false;
  if (p.is_wheel) {
    type = 2;  // a wheel is a JogCon whatever the policy says
    sticks_analog = true;
    // The wheel keeps its type in digital mode too, so the mode only decides whether keyboard and
    // developer sticks are laid over its own.
    use_sticks = resolved == 1 || host_query;
  } else if (resolved == 1) {
    type = 1;
    use_sticks = sticks_analog = true;
  } else {
    // A digital pad normally drops its sticks; a host query keeps them so the caller can see the
    // raw position.
    use_sticks = sticks_analog = host_query;
  }
  // This exit comes after the type is resolved, so a suppressed pad still shows the right kind and
  // stays plugged in while its input is neutral.
  if (suppress) {
    *out = kNeutral;
    out->type = type;
    out->present = 1;
    return 1;
  }

  uint32_t buttons = 0xFFFFFFFFu;
  // Read again because sticks_analog is now settled, and the mapping of a gamepad depends on it.
  if (keyboard) buttons = static_cast<uint32_t>(psx_keybinds_pad_word(keys, player_number));
  else if (controller)
    buttons = static_cast<uint32_t>(controller_pad_buttons(map_of(p), p.gamepad, sticks_analog, p.deadzone, excluded));
  // Buttons are active low, so an AND joins the presses of both sources: 0xFFFE and 0xFFF7 give
  // 0xFFF6, with both buttons down.
  buttons &= static_cast<uint32_t>(psx_keybinds_pad_word(keys, player_number));  // keyboard binds always add
  if (dev) {
    for_each_gamepad([&](SDL_GameController *gc, const char *guid) {
      const PlayerInput own = device_player(gc, guid);
      buttons &= static_cast<uint32_t>(controller_pad_buttons(controller_map_for(own), gc, sticks_analog, 0, 0));
    });
  }
  if (use_sticks) {
    // Laid over the sticks from the first pass, with the developer's gamepads last so they win
    // when moved.
    psx_keybinds_sticks(keys, player_number, sticks);
    if (dev) dev_any_controller_sticks(sticks);
  } else if (!p.is_wheel) {
    // Clears what the first pass may have read for the policy. A wheel is left out and keeps its
    // axes.
    std::memset(sticks, 0x80, sizeof sticks);
  }
  *out = {static_cast<uint16_t>(buttons), {sticks[0], sticks[1], sticks[2], sticks[3]}, type, 1};
  if (qv::input::host::host_ui_capture_active()) {
    out->buttons = 0xFFFF;
    std::memset(out->axes, 0x80, sizeof out->axes);
  }
  return 1;
}

extern "C" {

// A bad request returns 0 and leaves the installed policy as it was. There is no removal through
// this call, since a null callback is refused; the reset below does that.
int psx_mod_set_controller_presentation_policy(unsigned player, PSXModControllerPolicyFn callback,
                                               unsigned initial_mode, int config_capable) {
  if (player != 0 || !callback || (initial_mode != 1 && initial_mode != 2)) {
    std::fprintf(stderr, "quorvalen: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                 player, initial_mode);
    return 0;
  }
  g_mod_controller_policy = {callback, static_cast<int>(initial_mode), config_capable != 0 ? 1 : 0};
  return 1;
}

void psx_mod_controller_policy_reset(void) { g_mod_controller_policy = {nullptr, 1, 0}; }

int dev_any_input_enabled(void) {
  // The environment store reads the variable once; the answer is worked out
  // from its cached text without allocating, as the capture asks each frame.
  const char *v = psx_env_value("PSX_DEV_INPUT");
  if (!v) return 0;
  while (std::isspace(static_cast<unsigned char>(*v))) ++v;
  size_t n = std::strlen(v);
  while (n > 0 && std::isspace(static_cast<unsigned char>(v[n - 1]))) --n;
  // Room for the longest accepted word, "true", and its terminator. Anything longer after
  // trimming, such as "false", is off without being compared, and " On " becomes "on" and counts.
  char t[5] = {};
  if (n >= sizeof t) return 0;
  for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(v[i])));
  return !std::strcmp(t, "1") || !std::strcmp(t, "true") || !std::strcmp(t, "yes") || !std::strcmp(t, "on");
}

// Gamepads are visited in SDL's order, so with two sticks moved at once the later device wins. An
// idle device changes nothing.
void dev_any_controller_sticks(uint8_t sticks[4]) {
  if (!sticks) return;
  for_each_gamepad([&](SDL_GameController *gc, const char *) {
    uint8_t x = 0x80, y = 0x80;
    psx_stick_to_dualshock(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX),
                           SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY), controller_deadzone,
                           controller_anti_deadzone, &x, &y);
    // Both axes are written together once either has moved; a stick pushed straight up must also
    // replace the old horizontal value.
    if (x != 0x80 || y != 0x80) sticks[0] = x, sticks[1] = y;
    psx_stick_to_dualshock(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX),
                           SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY), controller_deadzone,
                           controller_anti_deadzone, &x, &y);
    if (x != 0x80 || y != 0x80) sticks[2] = x, sticks[3] = y;
  });
}

}  // extern "C"
