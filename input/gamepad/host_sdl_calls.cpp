// input/gamepad/host_sdl_calls.cpp — see host_sdl_calls.h.
#include "input/gamepad/host_sdl_calls.h"

namespace {

// The second test runs only when the haptic subsystem is not up yet, so repeated calls do not add
// to SDL's count of initialisations.
int haptic_ready() { return SDL_WasInit(SDL_INIT_HAPTIC) != 0 || SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 ? 1 : 0; }
unsigned haptic_query(SDL_Haptic *haptic) { return SDL_HapticQuery(haptic); }

const HostSdlCalls kSdl = {SDL_GameControllerRumble, haptic_ready,         SDL_HapticOpenFromJoystick,
                           haptic_query,             SDL_HapticNewEffect,  SDL_HapticUpdateEffect,
                           SDL_HapticRunEffect,      SDL_HapticStopEffect, SDL_HapticStopAll,
                           SDL_HapticClose};
// A writable copy: replacing entries here leaves kSdl intact, so the defaults can be assigned
// back.
HostSdlCalls s_calls = kSdl;

}  // namespace

HostSdlCalls &host_sdl_calls() { return s_calls; }
const HostSdlCalls &host_sdl_calls_default() { return kSdl; }
