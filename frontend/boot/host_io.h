// frontend/boot/host_io.h — the host side of a run: the three forms of its
// bring-up (headless, headless with a hidden OpenGL context, windowed), the
// registration of the per-vblank present callback, and its teardown at exit.
//
// The headless and hidden-OpenGL forms live here; the windowed form is the
// window's (frontend/video/window/window.h).
#pragma once

#include "frontend/video/window/window.h"  // HostIoContext

// Brings the host side up in the form g_frontend.headless, g_frontend.headless_opengl and
// g_frontend.hidden_window select, then registers the present callback with the GPU.
// False after printing the failure: the boot ends with exit code 1.
bool host_io_bring_up(const HostIoContext &ctx);

// The in-game menu detached, renderer shutdown, the SDL objects destroyed,
// SDL_Quit: the host teardown of a normal exit, after shutdown_runtime
// (frontend/exit/run_exit.h).
void host_io_teardown();
// The two halves the lobby teardown runs at its own places: the SDL objects
// destroyed (set to none), and SDL_Quit when SDL was started.
void host_io_teardown_windows();
void host_io_quit_sdl();
