// input/mouse/local_mouse.h — the local mouse bound to SDL, as the frontend's
// host frame and the pad sample drive it: the game window's events feed it,
// relative mouse mode is its capture, and each pad sample may fold its motion
// into player 1's right stick. A mod installs the policy behind it
// (psx_mod_set_local_mouse_policy, input/mod_input_api.h); without one every
// call here does nothing. Main thread only.
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

extern "C" {
// Ends any capture and forgets the installed policy, its options, the window
// and the host state: a new session starts with no mod's mouse.
void psx_local_mouse_clear(void);

// Once per frame and before a second sample; live: whether gameplay may use
// the mouse now (local_mouse_live, input/pad/pad_sample.h).
void psx_local_mouse_begin(SDL_Window *window, bool live);
void psx_local_mouse_reset(void);  // before menus open
bool psx_local_mouse_installed(void);
}

// Feeds mouse and focus events to the local mouse; true when it consumed one.
bool psx_local_mouse_event(const SDL_Event &event);
// The pad sample's mouse fold: may write mouse motion into the right stick.
void psx_local_mouse_pad(bool present, bool analog, uint16_t buttons, uint8_t &rx, uint8_t &ry);
