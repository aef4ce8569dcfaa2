// frontend/video/display/window_icon.h — small services of the game window:
// the icon, windowed / borderless / exclusive fullscreen with the windowed
// geometry kept, the OpenGL context attributes and the display's height in
// physical pixels.
//
// display/ holds what the game window asks of SDL and of the display, below
// the bring-up (window/) and everything that presents; of frontend/video/ it
// includes only stb_image_static.h.
#pragma once

#include <cstddef>
#include <string>

#include <SDL2/SDL.h>

struct PsxWindowFullscreen {
  int mode = 0;  // 0 windowed, 1 borderless fullscreen, 2 exclusive fullscreen
  int saved_x = 0, saved_y = 0;
  int saved_w = 0, saved_h = 0;
  bool was_maximized = false;
  bool was_bordered = true;
  bool was_resizable = true;
  bool cursor_was_visible = true;
};
extern PsxWindowFullscreen s_window_fullscreen;

// The icon file "quorvalen.png": in "assets" beside the executable, beside
// it, then in "assets" of the parent folder; the first regular file wins.
// Searched once per process (an empty answer is kept too).
std::string psx_window_icon_path(const char *argv0);
// Candidates of the search below base, in order.
std::string psx_window_icon_in(const std::string &base);
void psx_window_icon_forget();  // tests
// Loads the icon and sets it; a null window or any failure does nothing.
void psx_apply_window_icon(SDL_Window *window, const char *argv0);

// Decodes a PNG, JPEG or TGA image in memory to RGBA bytes (free with
// psx_image_free); null on failure.
unsigned char *psx_image_decode_rgba(const unsigned char *bytes, size_t n, int *w, int *h);
void psx_image_free(unsigned char *pixels);

// Switches the window to mode (0..2). 0 on success or when the mode is
// current; -1 for a bad mode, a null window or a failed step (state.mode
// then unchanged).
int psx_window_fullscreen_set(SDL_Window *window, PsxWindowFullscreen &state, int mode);

// The window system calls a switch makes, SDL's by default
// (psx_sdl_window_system in window_icon.cpp); a test puts a window model of
// its own in their place.
struct PsxWindowSystem {
  Uint32 (*flags)(SDL_Window *);
  void (*restore)(SDL_Window *);
  void (*maximize)(SDL_Window *);
  void (*sync)();  // lets the window system settle on the last request
  void (*get_position)(SDL_Window *, int *, int *);
  void (*get_size)(SDL_Window *, int *, int *);
  void (*set_position)(SDL_Window *, int, int);
  void (*set_size)(SDL_Window *, int, int);
  void (*set_bordered)(SDL_Window *, SDL_bool);
  void (*set_resizable)(SDL_Window *, SDL_bool);
  int (*display_index)(SDL_Window *);
  int (*display_bounds)(int, SDL_Rect *);
  int (*desktop_mode)(int, SDL_DisplayMode *);
  SDL_DisplayMode *(*closest_mode)(int, const SDL_DisplayMode *, SDL_DisplayMode *);
  int (*set_fullscreen)(SDL_Window *, Uint32);
  int (*set_display_mode)(SDL_Window *, const SDL_DisplayMode *);  // null: the desktop's
  int (*show_cursor)(int);  // SDL_ENABLE, SDL_DISABLE or SDL_QUERY
};
const PsxWindowSystem &psx_sdl_window_system();
int psx_window_fullscreen_set_with(const PsxWindowSystem &ws, SDL_Window *window, PsxWindowFullscreen &state,
                                   int mode);

// Core profile 3.3, double buffering, 8 stencil bits.
void configure_core_gl_context_attributes();

// Physical pixel height of the window's display (the primary display
// without a window), 0 when unknown.
extern "C" int psx_sdl_display_pixel_height(SDL_Window *window);

// The refresh rate of the window's display and the highest rate among its
// fullscreen modes of the current size (0 when unknown); the display index
// through display.
void psx_window_display_refresh(SDL_Window *window, int *display, double *rate, double *max_rate);
