// input/gamepad/host_rumble.cpp — the guest's vibration motors and the JogCon's
// motor back to player 1's host device, once per vblank; the player's
// force-feedback switch; a mod's rumble request.
#include "input/gamepad/host_rumble.h"

#include <algorithm>

#include "diag/log.h"
#include "diag/switches.h"
#include "input/gamepad/host_rumble.h"
#include "input/gamepad/host_sdl_calls.h"
#include "input/gamepad/jogcon_haptic.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/mod_input_api.h"

extern "C" {
static uint32_t g_rumble_vblank = 0; /* rumble steps so far */
PsxModRumble g_mod_rumble = {0, 0, 0, 0};
int g_jogcon_ffb = 0;
int g_jogcon_ffb_invert = 0;
}

namespace {

constexpr int kSlot = 1;                 // player 1 in messages
constexpr uint32_t kModRumbleSteps = 7;  // a mod's request lapses once the counter is 8 past its stamp
constexpr Uint32 kRumbleMs = 100;
constexpr unsigned kFfbMs = 120;
constexpr int kPadTypeJogcon = 2;
constexpr int kFullStrength = 32767;
constexpr uint8_t kSmallMotorFull = 0xFF;
constexpr Uint16 kHighFrequencyFull = 0xFFFF;

bool rumble_trace() { return psx_switch("PSX_RUMBLE_TRACE") != 0; }

PsxJogconHapticBackend backend_of(PlayerInput &p) {
  PsxJogconHapticBackend backend{};
  psx_jogcon_haptic_backend(&backend, &p.haptic);
  return backend;
}

void ffb_stop(PlayerInput &p) {
  const PsxJogconHapticBackend backend = backend_of(p);
  if (backend.stop) backend.stop(backend.context);
}

void force_feedback_step(PlayerInput &p, bool trace) {
  const bool active = g_jogcon_ffb && sio_get_pad_analog(0) == kPadTypeJogcon;
  uint8_t command = 0, strength = 0;
  if (active) {
    sio_get_pad_jogcon_motor(0, &command, &strength);
    if (!p.haptic_tried && p.gamepad) {
      p.haptic_tried = 1;
      if (psx_jogcon_haptic_open(&p.haptic, SDL_GameControllerGetJoystick(p.gamepad)))
        psx_log_out("quorvalen runtime: EXPERIMENTAL JogCon force feedback on slot %d (constant %s, spring %s)\n",
                    kSlot, p.haptic.constant_id >= 0 ? "yes" : "no", p.haptic.spring_id >= 0 ? "yes" : "no");
    }
  }
  // The low nibble of the command picks the effect; the strength's low
  // nibble scales it to the full force.
  const int magnitude = (strength & 15) * kFullStrength / 15;
  const int c = command & 15;
  PsxJogconFfb ffb{0, 0};
  if (active && c != 0 && magnitude != 0) {
    if (c == 1 || c == 2) {
      int level = c == 1 ? magnitude : -magnitude;
      if (g_jogcon_ffb_invert) level = -level;
      ffb.constant = static_cast<int16_t>(level);
    } else {
      ffb.spring = static_cast<uint16_t>(magnitude);
    }
    const PsxJogconHapticBackend backend = backend_of(p);
    if (backend.play) backend.play(backend.context, &ffb, kFfbMs);
    p.ffb_playing = 1;
  } else if (p.ffb_playing) {
    ffb_stop(p);
    p.ffb_playing = 0;
  }
  const uint32_t word = static_cast<uint16_t>(ffb.constant) | static_cast<uint32_t>(ffb.spring) << 16;
  if (trace && word != p.ffb_last)
    psx_log_out("quorvalen ffb: slot=%d jogcon cmd=%u strength=%u constant=%d spring=%u host=%s\n", kSlot,
                unsigned{command}, unsigned{strength}, int{ffb.constant}, unsigned{ffb.spring},
                p.haptic.device ? "wheel" : "none");
  p.ffb_last = word;
}

void send(PlayerInput &p, Uint16 low, Uint16 high, Uint32 duration_ms) {
  if (host_sdl_calls().rumble(p.gamepad, low, high, duration_ms) == 0 || p.rumble_error_logged) return;
  psx_log("quorvalen runtime: controller for slot %d rejected rumble: %s\n", kSlot, SDL_GetError());
  p.rumble_error_logged = 1;
}

// The large motor drives the low-frequency motor; the small one, which the
// console only switches, the high-frequency motor at full strength.
void send_motors(PlayerInput &p, uint8_t small, uint8_t large) {
  if (small != 0) send(p, static_cast<Uint16>(large * 257), kHighFrequencyFull, kRumbleMs);
  else if (large != 0) send(p, static_cast<Uint16>(large * 257), 0, kRumbleMs);
}

void rumble_step(PlayerInput &p, bool trace) {
  uint8_t small = 0, large = 0;
  sio_get_pad_rumble(0, &small, &large);
  if (g_mod_rumble.valid && g_rumble_vblank - g_mod_rumble.stamp <= kModRumbleSteps) {
    if (g_mod_rumble.small_on && small == 0) small = kSmallMotorFull;
    large = std::max(large, g_mod_rumble.large);
  }
  const bool changed = !p.rumble_valid || small != p.rumble_small_sent || large != p.rumble_large_sent;
  if (p.gamepad) {
    if (!p.rumble_valid) {
      send_motors(p, small, large);  // both off: nothing to stop yet
    } else if (changed) {
      if (small == 0 && large == 0) send(p, 0, 0, 0);
      else send_motors(p, small, large);
    } else {
      send_motors(p, small, large);  // renewed before its 100 ms run out
    }
    if (trace && changed) psx_log_out("quorvalen rumble: slot=%d small=%u large=%u\n", kSlot, small, large);
  } else if (trace && changed) {
    psx_log_out("quorvalen rumble: slot=%d small=%u large=%u host=none\n", kSlot, small, large);
  }
  p.rumble_small_sent = small;
  p.rumble_large_sent = large;
  p.rumble_valid = 1;
}

}  // namespace

extern "C" {

void update_controller_rumble(void) {
  const bool trace = rumble_trace();
  ++g_rumble_vblank;
  PlayerInput &p = g_players[0];
  force_feedback_step(p, trace);
  rumble_step(p, trace);
}

void psx_jogcon_ffb_set_player_enabled(int enabled) {
  const int on = enabled != 0 ? 1 : 0;
  if (on == (g_jogcon_ffb != 0 ? 1 : 0)) return;
  PlayerInput &p = g_players[0];
  if (!on) {
    if (p.ffb_playing) ffb_stop(p);
    p.ffb_last = 0;
    p.ffb_playing = 0;
  }
  g_jogcon_ffb = on;
  psx_log_out("quorvalen: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n", on ? "on" : "off");
}

int psx_jogcon_ffb_player_enabled(void) { return g_jogcon_ffb; }

int psx_mod_set_host_rumble(int player, int small_on, unsigned large) {
  if (player != 0) return 0;
  // A netplay peer's or a resimulated frame's request must not shake this
  // player's hands: taken, and dropped.
  if (qv::input::host::netplay_active() && (qv::input::host::netplay_resimulating() || qv::input::host::netplay_local_port() != 0))
    return 1;
  g_mod_rumble = PsxModRumble{static_cast<uint8_t>(small_on != 0), static_cast<uint8_t>(std::min(large, 255u)), 1,
                              g_rumble_vblank};
  return 1;
}

}  // extern "C"
