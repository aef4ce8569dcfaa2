// launcher/window/launcher_platform.h — the launcher's own window: an SDL
// window with an OpenGL 3.3 core context that Dear ImGui draws into, its
// size and scale metrics, presenting, and images (RGBA buffers for the
// window icon, OpenGL textures with an optional colour key for artwork).
// Everything runs on the thread that owns the window (the UI thread).
//
// LNG_FORCE_USABLE_BOUNDS ("WxH") stands in for the display's usable bounds
// and LNG_FORCE_SCALE (1 < f <= 4) for its scale; with LNG_SCRIPT and
// LNG_TEST_HIDDEN both set the window is created hidden.
#pragma once

#include <cstdint>

struct SDL_Window;

extern "C" {

struct LauncherPlatform {
  SDL_Window *window;
  void *gl_context;  // SDL_GLContext
  int32_t logical_width, logical_height;  // launcher UI units (saved to launcher-window.ini)
  int32_t pixel_width, pixel_height;      // drawable size in pixels
  float ui_scale;
  float pixel_ratio;  // window units per logical unit; mouse events are divided by it
  uint8_t quit_requested;  // the window was closed (or a smoke run ended); set by the shell's loop
};

struct LauncherTexture {
  uint32_t id;  // OpenGL texture name, 0 for none
  int32_t width, height;
};

// Opens the window (null title: "Launcher") sized for width x height
// logical units; nonzero on success. SDL's video starts on the driver the
// process chooses once (frontend/video_driver.h); no display is a failure
// said in one line, "[launcher] SDL_Init failed: " and the driver choice's
// sentence, and a driver that shows nothing (the player's SDL_VIDEODRIVER
// "offscreen" or "dummy") one that ends "the launcher is skipped".
int launcher_platform_open(LauncherPlatform *platform, const char *title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform *platform);
void launcher_platform_set_icon(LauncherPlatform *platform, const char *path);
void launcher_platform_present(LauncherPlatform *platform);
// Destroys the context, then the window, then quits SDL when the quit switch is on.
void launcher_platform_close(LauncherPlatform *platform);
// Whether closing the window (or failing to open it) shuts SDL down; on at start.
void launcher_platform_set_quit_sdl(int quit);

// The window size of step one (before the window exists): the request
// shrunk to fit the usable bounds less 64 in each direction, kept at least
// 820 wide where the space allows and at 600 high on short displays.
void launcher_initial_window_size(int width, int height, int bounds_w, int bounds_h, int *out_w, int *out_h);
// The resize once the window exists: target = request x pixel ratio; room =
// bounds less borders and a margin of 2 x (ratio x 16). *maximise is set
// when the target exceeds the room (the size is then the room).
void launcher_fitted_window_size(int target_w, int target_h, int room_w, int room_h, int *out_w, int *out_h,
                                 int *maximise);

// A malloc'd width x height RGBA8 buffer of the image, or null;
// launcher_image_free frees it (null allowed).
unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height);
void launcher_image_free(unsigned char *pixels);
// Makes every pixel within tolerance (largest channel difference) of the
// first pixel's RGB transparent, the first one included.
void launcher_image_colorkey(unsigned char *rgba, int width, int height, int tolerance);
LauncherTexture launcher_texture_load(const char *path);
LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance);
void launcher_texture_free(LauncherTexture *texture);

}  // extern "C"
