// frontend/boot/host_io.h — the host side of a run: the three forms of its
// bring-up (headless, headless with a hidden OpenGL context, windowed), the
// registration of the per-vblank present callback, and its teardown at exit.
//
// The headless and hidden-OpenGL forms live here; the windowed form is the
// window's (frontend/video/window/window.h).
#pragma once

#include <cstdint>
#include <string>

#include "config/user_settings.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// What the bring-up needs of the boot.
struct HostIoContext {
  std::string program_path;   // argv[0]
  std::string window_title;
  int pad_deadzone = QuorvalenV4::kStickDeadzoneDefault;  // configured stick deadzone; below 0 the default
  int p1_deadzone_override = -1;
  bool netplay = false;       // the session record asks for netplay
};

// The host objects of the run (destroyed by host_io_teardown).
extern "C" {
extern SDL_Window *sdl_window;            // the game window
extern SDL_Renderer *sdl_renderer;        // SDL 2D renderer of the software present path
extern SDL_Texture *sdl_texture;          // its streaming texture
extern SDL_Window *s_headless_gl_window;  // the hidden OpenGL validation window
}

// Brings the host side up in the form g_frontend.headless, g_frontend.headless_opengl and
// g_frontend.hidden_window select, then registers the present callback with the GPU.
// False after printing the failure: the boot ends with exit code 1.
bool host_io_bring_up(const HostIoContext &ctx);

// Renderer shutdown, the SDL objects destroyed, SDL_Quit: the host teardown
// of a normal exit, after shutdown_runtime.
void host_io_teardown();
// The two halves the lobby teardown runs at its own places: the SDL objects
// destroyed (set to none), and SDL_Quit when SDL was started.
void host_io_teardown_windows();
void host_io_quit_sdl();

extern "C" {
// The runtime teardown shared by every orderly exit: local mouse, netplay,
// rewind, memory cards (flushed), run-time code, audio, player 1's devices
// and the debug server, in that order.
void shutdown_runtime(void);
}

// The player closed the window: the guest run ends and the program exits
// with 0 (the run loop unwinds the guest's frames and the boot returns). On
// a BIOS thread's fiber, which no escape may leave, the runtime is shut down
// and the process exits at once instead.
[[noreturn]] void end_run_for_window_close();
