// frontend/video/display/window_objects.cpp — see window_objects.h.
#include "frontend/video/display/window_objects.h"

extern "C" {
// Defines the shared window, renderer and texture pointers, null until bring-up.
SDL_Window *sdl_window = nullptr;
SDL_Renderer *sdl_renderer = nullptr;
SDL_Texture *sdl_texture = nullptr;
}
