// frontend/video/window.h — the game window and the renderer contexts of a
// windowed run.
#pragma once

#include <SDL2/SDL.h>

#include "frontend/host_io.h"          // sdl_window and the bring-up interface
#include "frontend/session_globals.h"  // g_session.gl_active, g_session.vk_active, g_session.ws_engaged, netplay locks

extern "C" {
extern int g_video_hidpi_window;
}

// The windowed bring-up: hints, SDL video and gamepads, input configuration
// and devices, audio, the window (size rule, icon, fullscreen), the cadence
// probe, the chosen renderer's context (falling back to software), and the
// software presentation resources. Returns 0, or 1 after printing the
// failure (the boot then ends with exit code 1). Does not register the
// present callback; the caller does that for every form of the run.
int host_window_bring_up(const char *window_title, const char *program_path, int pad_deadzone,
                         int p1_deadzone_override);

// Whether a netplay mode fixes the present scale at 1.
bool netplay_scale_locked();

