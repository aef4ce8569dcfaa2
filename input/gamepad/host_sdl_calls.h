// input/gamepad/host_sdl_calls.h — the SDL calls through which rumble and force
// feedback reach the host's devices, gathered in one table so a test can
// stand in for a device SDL cannot make (a haptic wheel) or count calls SDL
// would fold together (a rumble renewed with the same values). The table
// starts filled with SDL's own functions (kSdl in
// input/gamepad/host_sdl_calls.cpp); a test writes its own entries through
// host_sdl_calls(). Main thread only.
#pragma once

#include <SDL2/SDL.h>

struct HostSdlCalls {
  int (*rumble)(SDL_GameController *pad, Uint16 low_frequency, Uint16 high_frequency, Uint32 duration_ms);
  int (*haptic_ready)();  // 1 when the haptic subsystem is (or could be made) ready
  SDL_Haptic *(*haptic_open_from_joystick)(SDL_Joystick *joystick);
  unsigned (*haptic_query)(SDL_Haptic *haptic);
  int (*haptic_new_effect)(SDL_Haptic *haptic, SDL_HapticEffect *effect);
  int (*haptic_update_effect)(SDL_Haptic *haptic, int effect, SDL_HapticEffect *data);
  int (*haptic_run_effect)(SDL_Haptic *haptic, int effect, Uint32 iterations);
  int (*haptic_stop_effect)(SDL_Haptic *haptic, int effect);
  int (*haptic_stop_all)(SDL_Haptic *haptic);
  void (*haptic_close)(SDL_Haptic *haptic);
};

// The table in use; assigning a member replaces that call.
HostSdlCalls &host_sdl_calls();
// SDL's own functions.
const HostSdlCalls &host_sdl_calls_default();
