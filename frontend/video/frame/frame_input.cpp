// frontend/video/frame/frame_input.cpp — frame input and rumble.
#include "frontend/video/frame/frame_input.h"

#include "frontend/frontend_state.h"
#include "input/gamepad/host_player.h"
#include "input/gamepad/host_rumble.h"
#include "input/gamepad/jogcon_haptic.h"
#include "input/input_session.h"
#include "input/pad/mod_controller_source.h"
#include "input/pad/pad_sample.h"
#include "runtime/include/psx_bios.h"
#include "state/selfcheck/psx_selfcheck.h"

namespace {
// Feeds host input into the emulated serial port once per frame and drives player 1's rumble. A
// replayed frame bypasses live sampling; otherwise the pads are sampled or forced, then the port-2
// release and the held-pad override follow, in that order, so the override has the last word. The
// optional resample repeats this tail.
struct FrameInputState {
  int port2_override_driven = 0;
};
FrameInputState s;

void release_port2_override() {
  if (s.port2_override_driven) sio_set_pad_state_slot(1, 0xFFFF);
  s.port2_override_driven = 0;
}
}  // namespace

void frame_input_step(bool headless) {
  // The multitap is switched on once the game has started and more than two pads are configured;
  // the check on its current state keeps this from repeating each frame.
  if (g_frontend.offline_pad_count > 2 && fntrace_is_game_started() && !sio_get_multitap()) {
    sio_set_multitap(1);
    if (sio_pad_on_multitap(0) && !sio_get_multitap_analog()) {
      sio_set_pad_config_capable(0, 0);
      sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    }
  }
  mod_controller_source_begin_frame();
  if (!psx_selfcheck_replay_input()) {
    if (headless) {
      // Pad bits are active low, so 0xFFFF means no button is pressed.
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
  // Runs for replayed frames too. The argument is 1 when more than two pads are configured but the
  // multitap is still off.
  psx_selfcheck_finish_frame(g_frontend.offline_pad_count > 2 && !sio_get_multitap() ? 1 : 0);
}

void frame_input_resample() {
  sample_pad_into_sio();
  release_port2_override();
  env_pad_hold_apply();
}

void frame_rumble_step(bool headless) {
  if (headless) return;
  update_controller_rumble();
}

void frame_rumble_stop() {
  PlayerInput &p = g_players[0];
  if (p.ffb_playing) {
    PsxJogconHapticBackend backend{};
    psx_jogcon_haptic_backend(&backend, &p.haptic);
    // The stop entry is optional in a backend, so it is tested first; the playing flag is cleared
    // either way.
    if (backend.stop) backend.stop(backend.context);
    p.ffb_playing = 0;
    p.ffb_last = 0;
  }
  // Zero strengths are sent only if a motor was last told to run.
  if (p.gamepad && p.rumble_valid && (p.rumble_small_sent || p.rumble_large_sent))
    SDL_GameControllerRumble(p.gamepad, 0, 0, 0);
  p.rumble_small_sent = p.rumble_large_sent = 0;
  // With the sent values marked invalid, they no longer count as what the motors are doing.
  p.rumble_valid = 0;
}
