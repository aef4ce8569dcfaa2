// frontend/menu/pause_service.h — the host side of the in-game menu on the
// main thread: the per-frame service of the menu's requests and the loop of
// the fallback game menu.
#pragma once

extern "C" {
// Applies the in-game menu's pending requests (video, settings, mods,
// rebinds, quit, relaunch); nothing unless a menu provider is attached.
void host_pause_service(void);
// Runs the fallback game menu nested in the frame until it closes.
void runtime_menu_host_loop(void);
}
