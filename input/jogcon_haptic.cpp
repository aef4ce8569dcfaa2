// input/jogcon_haptic.cpp — JogCon force feedback on a steering wheel
// through SDL's haptic interface.
//
// Least form: no haptic device is opened (player 1 never has a gamepad yet),
// so force feedback does nothing.
#include "input/host_input.h"

namespace {
void play_nothing(void *, const PsxJogconFfb *, unsigned) {}
void stop_nothing(void *) {}
}  // namespace

extern "C" {

int psx_jogcon_haptic_open(PsxJogconHaptic *state, SDL_Joystick *) {
  if (state) *state = PsxJogconHaptic{nullptr, -1, -1};
  return 0;
}

void psx_jogcon_haptic_close(PsxJogconHaptic *state) {
  if (state) *state = PsxJogconHaptic{nullptr, -1, -1};
}

PsxJogconHapticBackend *psx_jogcon_haptic_backend(PsxJogconHapticBackend *out, PsxJogconHaptic *state) {
  if (out) *out = PsxJogconHapticBackend{state, play_nothing, stop_nothing};
  return out;
}
}
