// frontend/menu/menu_host.cpp — the in-game menu host.
//
// Least form: no menu provider is built or registered, so nothing attaches
// and the game runs without an in-game menu.
#include "frontend/menu/menu_host.h"

extern "C" void velder_overlay_setup(const char *, const char *) {}
