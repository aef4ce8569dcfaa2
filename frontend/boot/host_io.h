// frontend/boot/host_io.h — the host side of a run: the three forms of its
// bring-up (headless, headless with a hidden OpenGL context, windowed), the
// registration of the per-vblank present callback, and its teardown at exit.
//
// The headless and hidden-OpenGL forms live here. The windowed form and the
// presentation services the boot calls belong to the window and presentation
// library (frontend/video).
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

extern "C" {

// ---- Provided by the window and presentation library ----------------------
// Audio bring-up (frontend/audio/psx_sdl_audio.h): with open_device 0 only the
// audio trace reset, the mid-frame pump and the SPU output gate (and one
// pump); with 1 the host device and the resampling ring first.
void psx_audio_bring_up(int open_device);
// Closes the host audio device, then frees the resampling ring.
void psx_audio_shut_down(void);
// The windowed form of the bring-up: SDL, input, audio, the game window and
// the chosen renderer's context, the software presentation buffers. False
// after printing the failure.
bool host_io_bring_up_windowed(const HostIoContext *ctx);
// Forgets what belongs to one guest session of the presentation.
void present_session_reset(void);
// Follows the guest's video standard (NTSC or PAL) in the pacing period.
void sync_guest_cadence_to_video_standard(void);
// Hands the effective swap interval to every live renderer.
void apply_present_cadence(void);
// An on-screen toast for ms milliseconds.
void host_osd_push(const char *text, int ms);
// The host output volume, 0..100.
int host_volume_get(void);
void host_volume_set(int volume);
// Physical pixel height of the window's display (the primary display without
// a window); 0 when unknown.
int psx_sdl_display_pixel_height(SDL_Window *window);
}

// The window icon file: "quorvalen.png" in "assets" beside the executable,
// beside it, or in "assets" of the parent folder; empty when none exists.
std::string psx_window_icon_path(const char *argv0);
