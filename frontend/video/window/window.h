// frontend/video/window/window.h — the game window and the renderer contexts of
// a windowed run.
//
// window/ holds the bring-up of the game window and the host's answers the
// renderers are given with their context; it calls SDL, renderer_host/,
// display/ (the window's services and rules), present/, pacing/,
// resolution/ and settings/.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "config/user_settings.h"
#include "frontend/session_globals.h"  // g_session.gl_active, g_session.vk_active, g_session.ws_engaged, netplay locks

// What the host bring-up (host_io_bring_up) needs of the boot.
struct HostIoContext {
  std::string program_path;   // argv[0]
  std::string window_title;
  int pad_deadzone = QuorvalenV4::kStickDeadzoneDefault;  // configured stick deadzone; below 0 the default
  int p1_deadzone_override = -1;
  bool netplay = false;       // the session record asks for netplay
};

// The windowed bring-up: hints, SDL video and gamepads, input configuration
// and devices, audio, the window (size rule, icon, fullscreen), the cadence
// probe, the chosen renderer's context (falling back to software), and the
// software presentation resources. Returns 0, or 1 after printing the
// failure (the boot then ends with exit code 1). Does not register the
// present callback; the caller does that for every form of the run.
int host_window_bring_up(const char *window_title, const char *program_path, int pad_deadzone,
                         int p1_deadzone_override, bool netplay = false);

// The windowed form of the host bring-up (host_io_bring_up): host_window_bring_up
// with the boot's context. False after printing the failure.
extern "C" bool host_io_bring_up_windowed(const HostIoContext *ctx);

// The deadzones of the bring-up: the configured pad deadzone (below 0: the
// default 3277) is the shared one; player 1 takes its override when one is
// given (0 to 32767), else the shared one, and the shared one then follows
// player 1.
void host_set_deadzones(int pad_deadzone, int p1_deadzone_override);

// What follows the OpenGL context's creation: a live context under netplay
// presents the dual raster; a failed one leaves the software renderer to
// draw, at 1x under netplay.
void gl_context_outcome(bool up, bool netplay);

