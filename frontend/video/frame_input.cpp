// frontend/video/frame_input.cpp — frame input and rumble.
#include "frontend/video/frame_input.h"

#include <cstdio>
#include <cstdlib>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "frontend/frontend_state.h"
#include "input/host_input.h"
#include "input/input_session.h"
#include "runtime/include/psx_bios.h"
#include "state/psx_selfcheck.h"
#include "diag/log.h"

extern "C" {
// Counts the rumble steps that get past the headless check. The stamp in g_mod_rumble is measured
// against it, so it must be taken from this counter.
uint32_t g_rumble_vblank = 0;
PsxModRumble g_mod_rumble = {0, 0, 0, 0};
}

namespace {
constexpr uint32_t kModRumbleFrames = 7;
// Each rumble call outlasts a frame and is renewed by the next step. If the steps stop, the motors
// run out on their own.
constexpr int kRumbleMs = 100;
constexpr int kFfbMs = 120;

struct FrameInputState {
  int port2_override_driven = 0;
  int rumble_trace = -1;  // -1 until read
  uint8_t last_small = 0, last_large = 0;
  bool last_valid = false;
  bool rumble_error_reported = false;
  bool motors_were_on = false;
  uint32_t last_effect = 0;
  bool effect_playing = false;
  bool haptic_open_tried = false;
  bool haptic_open = false;
  PsxJogconHaptic haptic{nullptr, -1, -1};  // player 1's force-feedback device
};
FrameInputState s;

void haptic_play(uint32_t effect) {
  PsxJogconHapticBackend backend{};
  if (!psx_jogcon_haptic_backend(&backend, &s.haptic) || !backend.play) return;
  // The low half of the word is the signed constant force and the high half the spring; the
  // int16_t cast brings back the sign.
  const PsxJogconFfb ffb{int16_t(effect & 0xFFFF), uint16_t(effect >> 16)};
  backend.play(backend.context, &ffb, kFfbMs);
}

void haptic_stop() {
  PsxJogconHapticBackend backend{};
  if (psx_jogcon_haptic_backend(&backend, &s.haptic) && backend.stop) backend.stop(backend.context);
}

void release_port2_override() {
  if (s.port2_override_driven) sio_set_pad_state_slot(1, 0xFFFF);
  s.port2_override_driven = 0;
}

void jogcon_step(bool trace) {
  uint32_t effect = 0;
  uint8_t cmd = 0, strength = 0;
  const bool jogcon = g_frontend.jogcon_ffb && sio_get_pad_analog(0) == 2;
  if (jogcon) {
    sio_get_pad_jogcon_motor(0, &cmd, &strength);
    // Opening waits for a gamepad and is then tried once, so a device without force feedback is
    // not probed again every frame.
    if (!s.haptic_open_tried && player1_gamepad()) {
      s.haptic_open_tried = true;
      s.haptic_open = psx_jogcon_haptic_open(&s.haptic, SDL_GameControllerGetJoystick(player1_gamepad())) != 0;
      if (s.haptic_open) {
        psx_log_out("quorvalen runtime: EXPERIMENTAL JogCon force feedback on slot %d (constant %s, spring %s)\n", 1,
                    s.haptic.constant_id >= 0 ? "yes" : "no", s.haptic.spring_id >= 0 ? "yes" : "no");
      }
    }
    effect = jogcon_effect_word(cmd, strength, g_frontend.jogcon_ffb_invert != 0);
  }
  // The effect is sent again on each step because it lasts only 120 ms. Without a JogCon it stays
  // 0, so a running effect is stopped once.
  if (effect) {
    haptic_play(effect);
    s.effect_playing = true;
  } else if (s.effect_playing) {
    haptic_stop();
    s.effect_playing = false;
  }
  if (jogcon && trace && effect != s.last_effect) {
    psx_log_out("quorvalen ffb: slot=%d jogcon cmd=%u strength=%u constant=%d spring=%u host=%s\n", 1, cmd, strength,
                int(int16_t(effect & 0xFFFF)), effect >> 16, s.haptic_open ? "wheel" : "none");
  }
  s.last_effect = effect;
}
}  // namespace

uint32_t jogcon_effect_word(uint8_t command, uint8_t strength, bool invert) {
  // Only the low four bits count: 15 gives 32767 and 8 gives 17475, rounded down.
  const int level = (strength & 0x0F) * 32767 / 15;
  const int c = command & 0x0F;
  if (c == 0 || level == 0) return 0;
  if (c == 1 || c == 2) {
    int constant = c == 1 ? level : -level;
    if (invert) constant = -constant;
    // The uint16_t cast keeps the sign out of the upper half. At full strength command 1 gives
    // 0x00007FFF and command 2, at -32767, gives 0x00008001.
    return uint32_t(uint16_t(int16_t(constant)));
  }
  // Commands 3 to 15 become a spring, which has no direction, so invert does not matter. Full
  // strength gives 0x7FFF0000.
  return uint32_t(level) << 16;
}

void frame_input_step(bool headless) {
  if (g_frontend.offline_pad_count > 2 && fntrace_is_game_started() && !sio_get_multitap()) {
    sio_set_multitap(1);
    if (sio_pad_on_multitap(0) && !sio_get_multitap_analog()) {
      sio_set_pad_config_capable(0, 0);
      sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    }
  }
  mod_controller_source_begin_frame();
  // When the self-check replays input, sampling and the overrides are skipped so that they do not
  // overwrite it.
  if (!psx_selfcheck_replay_input()) {
    if (headless) {
      // Pad words are active low, so 0xFFFF means nothing pressed. Without a forced word both
      // ports are released, and host devices are not sampled.
      uint16_t forced = 0xFFFF;
      if (psx_selfcheck_mash_override(&forced)) {
        apply_input_override_to_sio(forced);
      } else {
        sio_set_pad_state_slot(0, 0xFFFF);
        sio_set_pad_state_slot(1, 0xFFFF);
      }
    } else {
      sample_pad_into_sio();
    }
    release_port2_override();
    env_pad_hold_apply();
  }
  psx_selfcheck_finish_frame(g_frontend.offline_pad_count > 2 && !sio_get_multitap() ? 1 : 0);
}

// Repeats the sampling steps in the same order, but starts no new mod frame and does not finish
// the self-check's frame a second time.
void frame_input_resample() {
  sample_pad_into_sio();
  release_port2_override();
  env_pad_hold_apply();
}

void frame_rumble_step(bool headless) {
  if (headless) {
    if (!psx_env_value("PSX_RUMBLE_TRACE")) return;
  }
  if (s.rumble_trace < 0) s.rumble_trace = psx_switch("PSX_RUMBLE_TRACE");
  const bool trace = s.rumble_trace != 0;
  ++g_rumble_vblank;
  jogcon_step(trace);

  uint8_t small = 0, large = 0;
  sio_get_pad_rumble(0, &small, &large);
  // The age is an unsigned difference, so it survives a counter wrap. A stamp of 100 still counts
  // at 107 and has expired at 108.
  if (g_mod_rumble.present && g_rumble_vblank - g_mod_rumble.stamp <= kModRumbleFrames) {
    // A mod can only add to the game's rumble: it switches the small motor on or raises the large
    // one, and a stronger game value stands.
    if (g_mod_rumble.small_on && small == 0) small = 0xFF;
    if (g_mod_rumble.large > large) large = g_mod_rumble.large;
  }
  const bool changed = !s.last_valid || small != s.last_small || large != s.last_large;
  if (SDL_GameController *pad = player1_gamepad()) {
    const bool on = small != 0 || large != 0;
    // The step after rumble ends still makes one call, with zeros, to stop the motors. After that
    // SDL is left alone until they are needed.
    if (on || s.motors_were_on) {
      // Multiplying by 257 stretches a byte over the full 16 bits: 255 becomes 65535 and 128
      // becomes 32896. The small motor is only on or off.
      const Uint16 low = Uint16(large * 257), high = small ? 0xFFFF : 0;
      if (SDL_GameControllerRumble(pad, on ? low : 0, on ? high : 0, kRumbleMs) != 0 && !s.rumble_error_reported) {
        s.rumble_error_reported = true;
        psx_log("quorvalen runtime: controller for slot %d rejected rumble: %s\n", 1, SDL_GetError());
      }
    }
    s.motors_were_on = on;
    if (trace && changed) psx_log_out("quorvalen rumble: slot=%d small=%u large=%u\n", 1, small, large);
  } else if (trace && changed) {
    psx_log_out("quorvalen rumble: slot=%d small=%u large=%u host=none\n", 1, small, large);
  }
  s.last_small = small;
  s.last_large = large;
  s.last_valid = true;
}
