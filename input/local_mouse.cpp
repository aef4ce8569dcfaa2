// input/local_mouse.cpp — the local mouse policy: a mod-installed mouse
// device driven by the host's pointer.
//
// Least form: no mod can install a mouse policy yet, so the mouse is never
// installed, never live and never consumes an event.
#include "input/host_input.h"

extern "C" {
void psx_local_mouse_begin(SDL_Window *, bool) {}
void psx_local_mouse_reset(void) {}
bool psx_local_mouse_installed(void) { return false; }
bool local_mouse_live(int) { return false; }
}

bool psx_local_mouse_event(const SDL_Event &) { return false; }

void psx_local_mouse_pad(bool, bool, uint16_t, uint8_t &, uint8_t &) {}
