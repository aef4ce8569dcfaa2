// input/gamepad/jogcon_haptic.cpp — JogCon force feedback on a steering wheel
// through SDL's haptic interface: one constant-force effect (the motor
// turning the dial one way or the other) and one spring (the motor holding
// it), each renewed for a short length every vblank while the game drives it.
#include "input/gamepad/jogcon_haptic.h"

#include <cstring>

#include "input/gamepad/host_sdl_calls.h"

namespace {

constexpr unsigned kFeatureConstant = SDL_HAPTIC_CONSTANT;  // 0x01
constexpr unsigned kFeatureSpring = SDL_HAPTIC_SPRING;      // 0x80
static_assert(kFeatureConstant == 0x01 && kFeatureSpring == 0x80, "the haptic feature bits");
constexpr Uint32 kInitialLengthMs = 120;
constexpr Uint16 kFullSaturation = 0xFFFF;

// The cleared structure leaves delay, attack and fade at zero, so the level applies at full
// length. The direction stays fixed on the first axis; the sign of level alone turns the force
// round.
SDL_HapticEffect constant_effect(Uint32 length_ms, int16_t level) {
  SDL_HapticEffect e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_HAPTIC_CONSTANT;
  e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
  e.constant.direction.dir[0] = 1;
  e.constant.length = length_ms;
  e.constant.level = level;
  return e;
}

// Only the first axis is filled in. Equal coefficients on both sides pull evenly towards the
// centre, which the memset leaves at 0. The cast keeps its value because the coefficient stays
// within 0..32767.
SDL_HapticEffect spring_effect(Uint32 length_ms, uint16_t coefficient) {
  SDL_HapticEffect e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_HAPTIC_SPRING;
  e.condition.direction.type = SDL_HAPTIC_CARTESIAN;
  e.condition.length = length_ms;
  e.condition.right_sat[0] = e.condition.left_sat[0] = kFullSaturation;
  e.condition.right_coeff[0] = e.condition.left_coeff[0] = static_cast<Sint16>(coefficient);
  return e;
}

// Handles both effects on each call, so a change of command also ends the previous one. Command 1
// at strength 8 arrives as constant 8 * 32767 / 15 = 17475 and spring 0: the force runs and the
// spring is stopped.
void play(void *context, const PsxJogconFfb *ffb, unsigned duration_ms) {
  auto *state = static_cast<PsxJogconHaptic *>(context);
  if (!state || !state->device || !ffb) return;
  const HostSdlCalls &sdl = host_sdl_calls();
  if (state->constant_id >= 0) {
    if (ffb->constant == 0) {
      sdl.haptic_stop_effect(state->device, state->constant_id);
    } else {
      SDL_HapticEffect e = constant_effect(duration_ms, ffb->constant);
      // The new values go into the existing effect before it is run once for duration_ms; later
      // calls reuse the same id.
      sdl.haptic_update_effect(state->device, state->constant_id, &e);
      sdl.haptic_run_effect(state->device, state->constant_id, 1);
    }
  }
  if (state->spring_id >= 0) {
    if (ffb->spring == 0) {
      sdl.haptic_stop_effect(state->device, state->spring_id);
    } else {
      SDL_HapticEffect e = spring_effect(duration_ms, ffb->spring);
      sdl.haptic_update_effect(state->device, state->spring_id, &e);
      sdl.haptic_run_effect(state->device, state->spring_id, 1);
    }
  }
}

// Halts playback but keeps the device open and its effect ids valid, so play can start them again.
void stop(void *context) {
  auto *state = static_cast<PsxJogconHaptic *>(context);
  if (state && state->device) host_sdl_calls().haptic_stop_all(state->device);
}

}  // namespace

extern "C" {

// Overwrites state without closing what it held, so an open device must be closed first.
int psx_jogcon_haptic_open(PsxJogconHaptic *state, SDL_Joystick *joystick) {
  if (!state) return 0;
  *state = PsxJogconHaptic{nullptr, -1, -1};
  const HostSdlCalls &sdl = host_sdl_calls();
  if (!joystick || !sdl.haptic_ready()) return 0;
  SDL_Haptic *device = sdl.haptic_open_from_joystick(joystick);
  if (!device) return 0;
  const unsigned features = sdl.haptic_query(device);
  int constant_id = -1, spring_id = -1;
  if (features & kFeatureConstant) {
    // Level 0 only reserves the effect; play supplies the real force.
    SDL_HapticEffect e = constant_effect(kInitialLengthMs, 0);
    constant_id = sdl.haptic_new_effect(device, &e);
  }
  if (features & kFeatureSpring) {
    SDL_HapticEffect e = spring_effect(kInitialLengthMs, 0);
    spring_id = sdl.haptic_new_effect(device, &e);
  }
  // Nothing playable was created, and state does not hold the device yet, so it has to be closed
  // here.
  if (constant_id < 0 && spring_id < 0) {
    sdl.haptic_close(device);
    return 0;
  }
  *state = PsxJogconHaptic{device, constant_id < 0 ? -1 : constant_id, spring_id < 0 ? -1 : spring_id};
  return 1;
}

// Clearing state afterwards makes a second close harmless and turns later play and stop calls into
// no-ops.
void psx_jogcon_haptic_close(PsxJogconHaptic *state) {
  if (!state) return;
  if (state->device) {
    host_sdl_calls().haptic_stop_all(state->device);
    host_sdl_calls().haptic_close(state->device);
  }
  *state = PsxJogconHaptic{nullptr, -1, -1};
}

// The backend borrows state, which must outlive it. Both operations are set even for a closed
// state, since they check the device themselves.
PsxJogconHapticBackend *psx_jogcon_haptic_backend(PsxJogconHapticBackend *out, PsxJogconHaptic *state) {
  if (out) *out = PsxJogconHapticBackend{state, play, stop};
  return out;
}

}  // extern "C"
