// input/gamepad/jogcon_haptic.h — JogCon force feedback on a steering wheel
// through SDL's haptic interface: opening a joystick's haptic device with a
// constant force and a spring, and the play and stop operations the rumble
// step sends the JogCon's motor commands to. Main thread only.
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

#include "input/gamepad/host_player.h"

extern "C" {
typedef struct PsxJogconFfb {
  int16_t constant;  // signed force
  uint16_t spring;   // coefficient 0..32767
} PsxJogconFfb;
// A player's force-feedback device, as the JogCon's motor commands reach it:
// psx_jogcon_haptic_backend fills one over an opened haptic state each time
// rumble is sent; tests fill their own.
typedef struct PsxJogconHapticBackend {
  void *context;
  void (*play)(void *context, const PsxJogconFfb *ffb, unsigned duration_ms);
  void (*stop)(void *context);
} PsxJogconHapticBackend;
// Opens the haptic device of a joystick with a constant and a spring effect;
// 0 when it has neither (state is then closed).
int psx_jogcon_haptic_open(PsxJogconHaptic *state, SDL_Joystick *joystick);
void psx_jogcon_haptic_close(PsxJogconHaptic *state);
// Fills out with the play and stop operations on state's device.
PsxJogconHapticBackend *psx_jogcon_haptic_backend(PsxJogconHapticBackend *out, PsxJogconHaptic *state);
}
