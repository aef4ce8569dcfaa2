// input/host_input.h — host input as the frontend's host frame drives it:
// the binding stores, player 1's devices, the pad shortcuts, the local mouse,
// the mod controller source, and player 1's rumble and JogCon force feedback.
// The per-vblank pad sample has its own header (input/pad/pad_sample.h) and
// is not included here: the gamepad files include this header, and pad/
// comes after gamepad/.
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

#include "input/gamepad/button_map.h"
#include "input/gamepad/host_devices.h"
#include "input/mod_input_api.h"

extern "C" {

// ---- Local mouse ------------------------------------------------------------------------
void psx_local_mouse_begin(SDL_Window *window, bool live);  // once per frame and before a second sample
void psx_local_mouse_reset(void);                           // before menus open
bool psx_local_mouse_installed(void);
bool local_mouse_live(int player);  // every caller passes 0

// ---- Rumble and JogCon force feedback ---------------------------------------------------
// Once per vblank in a windowed run, after the pad sample: the serial port's
// motor values (with a mod's request) go to player 1's gamepad through SDL's
// rumble, and, with force feedback on and the pad presented as a JogCon, its
// motor command to the gamepad's haptic device as a constant force or a
// spring. Each send lasts 100 ms (rumble) or 120 ms (effects) and is renewed
// every vblank, so both stop by themselves once the game stops sending.
void update_controller_rumble(void);
// The force-feedback switch (g_jogcon_ffb, input/gamepad/host_rumble.h).
int psx_jogcon_ffb_player_enabled(void);

typedef struct PsxJogconFfb {
  int16_t constant;  // signed force
  uint16_t spring;   // coefficient 0..32767
} PsxJogconFfb;
// A player's force-feedback device, as the JogCon's motor commands reach it:
// psx_jogcon_haptic_backend (input/gamepad/jogcon_haptic.cpp) fills one over
// an opened haptic state each time rumble is sent; tests fill their own.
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

// Feeds mouse and focus events to the local mouse; true when it consumed one.
bool psx_local_mouse_event(const SDL_Event &event);
// The pad sample's mouse fold: may write mouse motion into the right stick.
void psx_local_mouse_pad(bool present, bool analog, uint16_t buttons, uint8_t &rx, uint8_t &ry);
