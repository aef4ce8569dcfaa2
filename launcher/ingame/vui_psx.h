// launcher/ingame/vui_psx.h — the built-in in-game menu provider, the "Game
// menu" of this program: the standard runtime menu items (fullscreen, linear
// filter, FMV filter, resume, pause in menu, return to launcher, quit) with
// texture filtering, the render thread and, for a set of two or more discs,
// the disc change; drawn with Dear ImGui in a private context over the game.
//
// One mutex (vui_psx::lock) serialises the presenting thread (draw) and the
// main thread (events, open state, attach, detach); the model's callbacks
// run inside model calls, so with it held, and call only host operations.
#pragma once

#include <mutex>

#include "launcher/ingame/psx_menu.h"

namespace vui_psx {
std::mutex &lock();
VelderRuntimeUi *model();
// Code 0 toggles the menu; others go to the model as a press. Lock held.
void input(int code);
// Non-zero when the menu took the event. Takes the lock.
int sdl_event(const SDL_Event *event);
// Draws the open menu at width x height on the presenting thread.
void draw(int width, int height);
// Frees the private ImGui context and its OpenGL objects (context current).
void release_gl();
}  // namespace vui_psx
