// input/host_input.h — host input as the frontend's host frame drives it:
// the binding stores, player 1's devices, the per-vblank pad sample, the pad
// shortcuts, the local mouse, the mod controller source and JogCon force
// feedback.
//
// The host side of input is not built yet: no binding is read, no gamepad is
// opened, the pad is sampled as released, and the mouse and force feedback
// are never installed (host_input.cpp, local_mouse.cpp, jogcon_haptic.cpp,
// mod_controller_source.cpp).
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

#include "input/button_map.h"

extern "C" {

// ---- Binding stores ------------------------------------------------------------
// load_input_config: input/button_map.h.

// ---- Player 1's devices ----------------------------------------------------------
// Revalidates player 1's gamepad, opens one when needed and tells the serial
// port what is plugged in.
void refresh_player_devices(void);
// Whether the gamepad chord code of pad shortcut 0 (rewind), 1 (savestate
// menu), 2 (fast forward) or 3 (fast-forward toggle) is held on player 1's
// gamepad.
bool hotkey_shortcut_down(int shortcut, int code);

// ---- Per-vblank pad sample --------------------------------------------------------
void sample_pad_into_sio(void);
// Applies PSX_HOLD_PADS ("%x,%x": active-low button words); after every sample.
void env_pad_hold_apply(void);
// An externally supplied button word for port 1 (the self-check's forced input).
void apply_input_override_to_sio(uint16_t buttons);

// ---- Mod controller source -----------------------------------------------------------
void mod_controller_source_begin_frame(void);  // before the frame's first sample

// ---- Local mouse ------------------------------------------------------------------------
void psx_local_mouse_begin(SDL_Window *window, bool live);  // once per frame and before a second sample
void psx_local_mouse_reset(void);                           // before menus open
bool psx_local_mouse_installed(void);
bool local_mouse_live(int player);  // every caller passes 0

// ---- JogCon force feedback -------------------------------------------------------------
// A player's haptic device: an effect id below 0 is missing.
typedef struct PsxJogconHaptic {
  SDL_Haptic *device;
  int constant_id;
  int spring_id;
} PsxJogconHaptic;
typedef struct PsxJogconFfb {
  int16_t constant;  // signed force
  uint16_t spring;   // coefficient 0..32767
} PsxJogconFfb;
typedef struct PsxJogconHapticBackend {
  void *context;
  void (*play)(void *context, const PsxJogconFfb *ffb, unsigned duration_ms);
  void (*stop)(void *context);
} PsxJogconHapticBackend;
// Opens the haptic device of a joystick; 0 when it has neither effect.
int psx_jogcon_haptic_open(PsxJogconHaptic *state, SDL_Joystick *joystick);
void psx_jogcon_haptic_close(PsxJogconHaptic *state);
// Fills out with the play and stop operations on state's device.
PsxJogconHapticBackend *psx_jogcon_haptic_backend(PsxJogconHapticBackend *out, PsxJogconHaptic *state);
}

// Feeds mouse and focus events to the local mouse; true when it consumed one.
bool psx_local_mouse_event(const SDL_Event &event);

// Player 1's open gamepad, or nullptr.
SDL_GameController *player1_gamepad();
