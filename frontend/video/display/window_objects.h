// frontend/video/display/window_objects.h — the host objects of the run: the
// game window and the SDL renderer and streaming texture of the software
// present path.
//
// The windowed bring-up makes them (window/window.h), the boot's teardown
// destroys them and sets them to none (host_io_teardown, boot/host_io.h);
// every other part of the frontend only reads them. Main thread. They sit in
// display/, below everything that presents or paces, because each of those
// asks SDL about the game window.
#pragma once

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

extern "C" {
extern SDL_Window *sdl_window;      // the game window; null when headless
extern SDL_Renderer *sdl_renderer;  // SDL 2D renderer of the software present path
extern SDL_Texture *sdl_texture;    // its streaming texture
}
