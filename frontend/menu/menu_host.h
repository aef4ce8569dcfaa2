// frontend/menu/menu_host.h — the in-game menu host: the table of host
// operations a menu provider is given when it attaches.
#pragma once

extern "C" {
// Attaches the registered (or built-in) menu provider to the window and the
// OpenGL context, once, after the context exists.
void velder_overlay_setup(const char *program_path, const char *game_name);
}
