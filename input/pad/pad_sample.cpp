// input/pad/pad_sample.cpp — the per-vblank pad sample of port 1, the pad's
// other writers (what is plugged in, the self-check's forced word,
// PSX_HOLD_PADS), and whether gameplay may use the local mouse now.
#include "input/pad/pad_sample.h"

#include <cstdio>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "input/binds/psx_keybinds.h"
#include "input/gamepad/host_devices.h"
#include "input/input_host_hooks.h"
#include "input/mouse/local_mouse.h"
#include "input/mouse/local_mouse_policy.h"
#include "input/pad/mod_controller_source.h"
#include "input/pad/mod_pad_transform.h"
#include "input/pad/pad_capture.h"

extern "C" {
// Both stamps are in SDL_GetTicks milliseconds. A maximum of 0 means that no guard is running.
uint32_t g_savestate_input_guard_min_until = 0;
uint32_t g_savestate_input_guard_max_until = 0;
}

namespace {

constexpr uint16_t kReleased = 0xFFFF;
constexpr uint16_t kStartBit = 0x0008;
constexpr uint16_t kDpadBits = 0x00F0;
constexpr uint16_t kUpBit = 0x0010, kRightBit = 0x0020, kDownBit = 0x0040, kLeftBit = 0x0080;
constexpr int kGuardKeys[] = {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE, SDL_SCANCODE_L};
constexpr int kGuardButtons = 26;  // SDL2 reports 0..20; the rest never press
// Joins the host_flags bits set by host_extras: 1 for a gamepad, 2 and 4 for its left and right
// triggers.
constexpr uint32_t kFromSourceFlag = 8;

// The words stay fully released until the variable is parsed, so a port that it does not name
// holds nothing.
struct PadHold {
  int count = -1;  // -1: PSX_HOLD_PADS not read yet
  unsigned words[2] = {kReleased, kReleased};
};
PadHold s_hold;

// The signed difference keeps the order right when the 32-bit tick count wraps: 0xFFFFFFF0 is
// before 0x10 because the difference is -32. It holds while the two are less than 2^31 ms apart.
bool before(uint32_t now, uint32_t stamp) { return static_cast<int32_t>(now - stamp) < 0; }

// Looks at every connected gamepad, not only the player's own, so a button held on any of them
// keeps the guard up.
bool any_gamepad_button_held() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController *gc = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    if (!gc) gc = SDL_GameControllerOpen(i);  // opened on demand, left open
    if (!gc) continue;
    for (int b = 0; b < kGuardButtons && b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      if (SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(b))) return true;
  }
  return false;
}

// Rounds to the nearest step instead of cutting off: 16384 gives 128, 65 gives 1 and 64 gives 0.
// Negative values count as not pressed.
uint8_t trigger_byte(int v) {
  if (v <= 0) return 0;
  if (v >= 32767) return 255;
  return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

// ---- The callbacks of this program --------------------------------------------

int guard_active(void *) { return savestate_input_guard_check(); }

// The guard is passed on as suppression, so the type is still worked out while buttons and sticks
// come back neutral.
int capture_local(void *, int player, PsxNetPad *out, int guard) {
  return out ? capture_pad_slot_view(player, out, guard != 0, false) : 0;
}

// Reads the host a second time with the raw sticks kept and the guard ignored, which is why the
// resolver asks only when no guard is up. On 0 the outputs are left untouched.
int host_pad(void *, int player, uint16_t *buttons, uint8_t axes[4]) {
  if (player != 0) return 0;
  PsxNetPad tmp{};
  const int r = capture_pad_slot_view(0, &tmp, false, true);
  if (r) {
    *buttons = tmp.buttons;
    for (int i = 0; i < 4; ++i) axes[i] = tmp.axes[i];
  }
  return r;
}

// The trigger bits tell a trigger that is at rest from one the gamepad does not have; the value is
// 0 in both cases.
void host_extras(void *, int player, uint32_t *flags, uint32_t *lt, uint32_t *rt) {
  *flags = *lt = *rt = 0;
  const PlayerInput &p = g_players[0];
  if (player != 0 || p.source != kPsxInputSourceGamepad || !p.gamepad) return;
  *flags = 1;
  if (SDL_GameControllerHasAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) {
    *flags |= 2;
    *lt = trigger_byte(SDL_GameControllerGetAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  }
  if (SDL_GameControllerHasAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) {
    *flags |= 4;
    *rt = trigger_byte(SDL_GameControllerGetAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  }
}

int source_sample(void *, int player, PSXModControllerState *state, int *released) {
  return mod_controller_source_sample(player, state, released);
}

// Hands the port back to the host once a source is gone. Connection and capability are worked out
// again from the player's own settings, because the source had set them for its virtual pad.
void source_release(void *, int player, PsxNetPad *out) {
  const PlayerInput &p = g_players[player];
  const int mode = effective_player_mode_for_sio(&p, player);
  const PsxModControllerPolicy &policy = g_mod_controller_policy;
  // With a policy installed its initial mode is used here and the callback is not asked; the next
  // ordinary sample asks it.
  const int effective = policy.callback ? policy.initial_mode : mode;
  sio_set_pad_connected(player, p.source != kPsxInputSourceNone || (player == 0 && dev_any_input_enabled()));
  sio_set_pad_config_capable(player, policy.callback ? policy.config_capable : (mode != 2 || p.is_wheel));
  *out = {kReleased, {0x80, 0x80, 0x80, 0x80}, static_cast<uint8_t>(effective == 1 ? 1 : 0), 1};
}

void source_resolve(void *, int player, const PSXModControllerState *state, int guard, PsxNetPad *pad) {
  pad_ext_source_resolve(player, state, guard, pad);
}

void mouse_reset(void *) { psx_local_mouse_reset(); }

// The mouse works on the right stick in place, through references to the two bytes passed in.
void mouse_fold(void *, int present, int type, uint16_t buttons, uint8_t *rx, uint8_t *ry) {
  psx_local_mouse_pad(present != 0, type != 0, buttons, *rx, *ry);
}

int pad_transform(void *, int player, const PSXModPadFrame *frame, const PSXModPadOutput *proposed,
                  PSXModPadOutput *out) {
  return mod_pad_transform_run(player, frame, proposed, out);
}

// The four axis bytes mean different things by type. Type 3 carries the twist and three analog
// buttons, and types 1 and 2 carry two sticks.
void use_output(const PSXModPadOutput &out, PsxNetPad *pad) {
  pad->buttons = static_cast<uint16_t>(out.buttons);
  pad->type = static_cast<uint8_t>(out.type);
  if (out.type == 3) {
    pad->axes[0] = uint8_t(out.lx);  // twist
    pad->axes[1] = uint8_t(out.negcon_l);
    pad->axes[2] = uint8_t(out.negcon_i);
    pad->axes[3] = uint8_t(out.negcon_ii);
  } else if (out.type == 1 || out.type == 2) {
    pad->axes[0] = uint8_t(out.lx);
    pad->axes[1] = uint8_t(out.ly);
    pad->axes[2] = uint8_t(out.rx);
    pad->axes[3] = uint8_t(out.ry);
  } else {
    // Type 0 has no axes, so values the transform left there are centred and not passed on.
    for (uint8_t &a : pad->axes) a = 0x80;
  }
}

}  // namespace

// Runs one sample in a fixed order: the mod's source or the local capture, then the transform,
// then the mouse. It returns 0 when there is nothing to send. The callbacks in host keep it free
// of direct device access.
int pad_ext_resolve(const PadExtHost *host, int player, PsxNetPad *pad) {
  void *user = host->user;
  // Asked once and reused, so every stage of this sample works under the same answer.
  const int guard = host->guard_active ? host->guard_active(user) : 0;
  bool from_source = false;
  PSXModControllerState state{};
  int released = 0;
  if (host->source_sample && host->source_sample(user, player, &state, &released)) {
    // A release ends the sample early: neither transform nor mouse may put a press back into the
    // one frame that shows everything let go.
    if (released) {
      host->source_release(user, player, pad);
      if (player == 0) host->mouse_reset(user);
      return 1;
    }
    PsxNetPad local{};
    // The local pad is read even with a source installed, so the player's own controls keep
    // working beside the mod's.
    const int have_local = host->capture_local(user, player, &local, guard);
    // A press on either side counts.
    pad->buttons = static_cast<uint16_t>(have_local ? local.buttons & state.buttons : state.buttons);
    // Must follow the merge above, because the resolver passes the merged buttons to the policy.
    // It fills in the axes, type and presence.
    host->source_resolve(user, player, &state, guard, pad);
    from_source = true;
  } else if (!host->capture_local(user, player, pad, guard)) {
    if (player == 0) host->mouse_reset(user);
    return 0;
  }

  if (host->pad_transform) {
    // The transform gets two views: frame is the input it may look at, and proposed is the output
    // that stands if it declines.
    PSXModPadFrame frame = {sizeof(PSXModPadFrame), static_cast<uint32_t>(player), pad->buttons,
                            {pad->axes[0], pad->axes[1], pad->axes[2], pad->axes[3]}, pad->type, 0, 0, 0};
    const PSXModPadOutput proposed = {sizeof(PSXModPadOutput), pad->buttons, pad->type, pad->axes[0], pad->axes[1],
                                      pad->axes[2], pad->axes[3], 0, 0, 0};
    uint16_t raw_buttons = 0;
    uint8_t raw_axes[4] = {};
    // A digital pad still shows the transform the host's raw sticks.
    if (pad->type == 0 && !guard && !from_source && host->host_pad &&
        host->host_pad(user, player, &raw_buttons, raw_axes)) {
      // Only the frame gets the raw values. The proposal stays digital, so a transform that
      // declines does not leak stick movement into a digital pad.
      frame.buttons = raw_buttons;
      for (int i = 0; i < 4; ++i) frame.axes[i] = raw_axes[i];
    }
    if (host->host_extras)
      host->host_extras(user, player, &frame.host_flags, &frame.left_trigger, &frame.right_trigger);
    if (from_source) frame.host_flags |= kFromSourceFlag;
    PSXModPadOutput out{};
    if (guard) {
      // The triggers are read from the device without regard to the guard, so they are cleared
      // here before the mod sees them.
      frame.left_trigger = frame.right_trigger = 0;
      // Nothing more is needed when the transform declines, since the capture was already made
      // neutral under the guard.
      if (!host->pad_transform(user, player, &frame, &proposed, &out)) {
        if (player == 0) host->mouse_reset(user);
        return 1;
      }
      // Only the transform's type survives the guard.
      out = {sizeof(PSXModPadOutput), kReleased, out.type, 0x80, 0x80, 0x80, 0x80, 0, 0, 0};
      // The type still passes through, so the game does not see the controller change its kind
      // when the guard begins or ends.
      use_output(out, pad);
    } else if (host->pad_transform(user, player, &frame, &proposed, &out)) {
      use_output(out, pad);
    }
  }

  if (player == 0) {
    // The mouse comes last, so it adds to the transform's right stick and is not overwritten by
    // it. Type 3 is left out because its last two axis bytes are analog buttons, not a stick.
    if (!guard && pad->type != 3)
      host->mouse_fold(user, pad->present, pad->type, pad->buttons, &pad->axes[2], &pad->axes[3]);
    else
      host->mouse_reset(user);
  }
  return 1;
}

extern "C" {

// Tells whether anything is still held that could leak into the game: the fixed keys, player 1's
// keyboard binds or a gamepad button. When nothing is, it also ends the guard by clearing both
// stamps, so this is not a plain query.
int savestate_input_guard_active(void) {
  const uint8_t *keys = SDL_GetKeyboardState(nullptr);
  bool held = false;
  for (int sc : kGuardKeys) held = held || keys[sc] != 0;
  held = held || (psx_keybinds_pad_word(keys, 1) & 0xFFFF) != 0xFFFF;
  if (held || any_gamepad_button_held()) return 1;
  g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
  return 0;
}

// With a minimum of 1000 and a maximum of 5000, tick 500 is guarded whatever is held, tick 2000
// only while something is held, and tick 5000 not at all. The maximum keeps a stuck button from
// blocking input for good.
int savestate_input_guard_check(void) {
  if (g_savestate_input_guard_max_until == 0) return 0;
  const uint32_t now = SDL_GetTicks();
  if (before(now, g_savestate_input_guard_max_until)) {
    if (before(now, g_savestate_input_guard_min_until)) return 1;
    return savestate_input_guard_active();
  }
  g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
  return 0;
}

void sample_pad_into_sio(void) {
  uint16_t forced = kReleased;
  // A forced word replaces the whole road: no source, local capture or transform runs, and the
  // mouse is reset so no capture lives on beside it.
  if (qv::input::host::selfcheck_mash_override(&forced)) {
    psx_local_mouse_reset();
    apply_input_override_to_sio(forced);
    return;
  }
  const bool consumer = qv::input::host::start_consumer_enabled();
  // Taken before the sample is resolved, so the note made afterwards names the frame the input was
  // sampled in.
  const uint32_t frame = consumer ? qv::input::host::start_consumer_offline_frame() : 0;
  const PadExtHost host = {nullptr,        guard_active,   capture_local, source_sample, source_release, source_resolve,
                           mouse_reset,    mouse_fold,     host_extras,   pad_transform, host_pad};
  PsxNetPad pad = {kReleased, {0x80, 0x80, 0x80, 0x80}, 0, 0};
  // With nothing to report, the port keeps what it had; nothing is written and no note is made.
  if (!pad_ext_resolve(&host, 0, &pad)) return;
  psx_pad_apply_to_sio(0, &pad);
  qv::input::host::selfcheck_note_pad(0, pad.buttons, pad.axes, pad.type);
  if (consumer) qv::input::host::start_consumer_note(0, frame, pad.buttons);
  if (qv::input::host::start_bisect_enabled()) {
    const PlayerInput &p = g_players[0];
    // START is read at three points, the host device, the resolved sample and the port itself, so
    // the log shows at which step a press was lost.
    int host_start = 0;
    if (p.source == kPsxInputSourceGamepad && p.gamepad)
      host_start = SDL_GameControllerGetButton(p.gamepad, SDL_CONTROLLER_BUTTON_START) ? 1 : 0;
    else if (p.source == kPsxInputSourceKeyboard)
      host_start = (psx_keybinds_pad_word(SDL_GetKeyboardState(nullptr), 1) & kStartBit) == 0;
    const int pad_start = (pad.buttons & kStartBit) == 0;
    const int port_start = (sio_get_pad_buttons_slot(0) & kStartBit) == 0;
    qv::input::host::start_bisect_log("offline", static_cast<int>(frame), host_start, pad_start, pad_start, port_start, 1,
                                 0, 0);
  }
}

// Brings the port in line with player 1's device after a change. The mouse is reset first and in
// every case, even when one of the early returns below is taken.
void refresh_player_devices(void) {
  psx_local_mouse_reset();
  const bool netplay = qv::input::host::netplay_active();
  if (!revalidate_player1_gamepad()) return;
  // During netplay the gamepad is still checked again, but the port's connection, capability and
  // type are left alone.
  if (netplay) return;

  const PlayerInput &p = g_players[0];
  const int mode = effective_player_mode_for_sio(&p, 0);
  const PsxModControllerPolicy &policy = g_mod_controller_policy;
  const int effective = policy.callback ? policy.initial_mode : mode;
  sio_set_pad_connected(0, p.source != kPsxInputSourceNone);
  // The capability of the mode first: a pad that loses it leaves
  // configuration mode and stops its motors, even when the type below gives
  // it back.
  const int capable = policy.callback ? (policy.config_capable ? 1 : 0) : (mode != 2 || p.is_wheel ? 1 : 0);
  sio_set_pad_config_capable(0, capable);
  // A transform's initial type wins over the host's choice. Without one (-1) a wheel gives 2, an
  // analog mode 1 and a digital mode 0.
  int type = mod_pad_transform_initial_type(0);
  if (type < 0) type = p.is_wheel ? 2 : effective == 1 ? 1 : 0;
  // Types 1 and 2 need the capability even when the mode alone would deny it, as when a transform
  // starts an otherwise digital pad as type 1.
  if ((type == 1 || type == 2) && !capable) sio_set_pad_config_capable(0, 1);
  sio_set_pad_type(0, type, 0x80, 0x80, 0x80, 0x80);
}

// Writes a forced button word straight to port 1 and derives type and sticks from it, without
// reading the state of any device.
void apply_input_override_to_sio(uint16_t buttons) {
  sio_set_pad_state_slot(0, buttons);
  const PlayerInput &p = g_players[0];
  // With no device chosen, developer input still counts as an analog pad; otherwise the player's
  // own mode applies.
  int mode = p.source == kPsxInputSourceNone && dev_any_input_enabled() ? 1 : p.pad_mode;
  if (g_mod_controller_policy.callback) {
    PSXModControllerPolicyQuery q{};
    q.struct_size = sizeof q;
    q.player = 1;
    q.slot = 0;
    q.mode = q.requested_mode = mode == 2 ? 2 : 1;
    // Active low, so any cleared d-pad bit counts: 0xFFEF leaves 0xE0 of 0xF0, which means that up
    // is held.
    q.dpad_active = (buttons & kDpadBits) != kDpadBits;
    q.buttons = buttons;
    for (uint32_t &v : q.sticks) v = 0x80;
    const int answer = g_mod_controller_policy.callback(&q);
    // An invalid answer is reported, and the mode chosen above stays in force.
    if (answer == 1 || answer == 2) mode = answer;
    else
      std::fprintf(stderr, "quorvalen: mod controller policy returned invalid mode %u (player %u)\n",
                   static_cast<unsigned>(answer), 1u);
  }
  uint8_t x = 0x80, y = 0x80, type = 0;
  if (mode == 1) {
    // Analog: the d-pad drives the left stick.
    x = !(buttons & kRightBit) ? 0xFF : !(buttons & kLeftBit) ? 0x00 : 0x80;
    // Down wins when both directions are held, just as right wins over left on the line above; the
    // stick cannot show both.
    y = !(buttons & kDownBit) ? 0xFF : !(buttons & kUpBit) ? 0x00 : 0x80;
    type = 1;
  }
  sio_set_pad_sticks(0, x, y, 0x80, 0x80);
  // Set after the sticks, so a wheel keeps the values its mode gave them and only the reported
  // type changes.
  if (p.is_wheel) type = 2;
  sio_request_pad_type(0, type);
  const uint8_t axes[4] = {x, y, 0x80, 0x80};
  qv::input::host::selfcheck_note_pad(0, buttons, axes, type);
}

// Collects each condition that bars the mouse and leaves the verdict to pad_ext_live, so a single
// non-zero field is enough to refuse it.
bool local_mouse_live(int player) {
  PadExtLiveState state{};
  state.player = static_cast<uint32_t>(player);
  state.headless = qv::input::host::headless();
  state.netplay_active = qv::input::host::netplay_active();
  state.netplay_resimulating = qv::input::host::netplay_resimulating();
  state.selfcheck_input_locked = qv::input::host::selfcheck_input_locked();
  state.selfcheck_resim_active = qv::input::host::selfcheck_resim_active();
  state.render_pass_active = qv::input::host::render_pass_active();
  state.savestate_menu_open = qv::input::host::savestate_menu_open();
  state.rewind_open = qv::input::host::rewind_open();
  // The check can also end a guard that has expired or has nothing held any more, so asking about
  // the mouse may change the guard's state.
  state.savestate_input_guard = savestate_input_guard_check() != 0;
  state.host_ui_capture = qv::input::host::host_ui_capture_active();
  return pad_ext_live(&state) != 0;
}

void env_pad_hold_apply(void) {
  // Set to 0 before the variable is read, so an unset or unreadable value is not looked up again
  // on later calls.
  if (s_hold.count < 0) {
    s_hold.count = 0;
    if (const char *v = psx_env_value("PSX_HOLD_PADS")) {
      // Takes one or two hexadecimal words: "fff7,ffff" gives a count of 2, with START held on the
      // first port and nothing on the second. An empty text makes sscanf return a negative value,
      // which counts as 0.
      const int n = std::sscanf(v, "%x,%x", &s_hold.words[0], &s_hold.words[1]);
      s_hold.count = n > 0 ? n : 0;
      if (s_hold.count >= 1) {
        std::printf("quorvalen: PSX_HOLD_PADS %d port(s)\n", s_hold.count);
        std::fflush(stdout);
      }
    }
  }
  // Written again on each call, because the ordinary sample also writes this port and would
  // otherwise replace the held word. Only the low 16 bits are used.
  if (s_hold.count >= 1) sio_set_pad_state_slot(0, static_cast<uint16_t>(s_hold.words[0]));
  // Port 2 is addressed too; it carries no pad in this program, so the
  // serial port ignores it.
  if (s_hold.count >= 2) {
    sio_set_pad_connected(1, 1);
    sio_set_pad_state_slot(1, static_cast<uint16_t>(s_hold.words[1]));
  }
}

}  // extern "C"
