// frontend/video/pause_loops.h — the host pause loops: nested loops of the
// host frame in which the guest stands still (in-game menu and host pause
// stack, rewind browser, savestate slot menu).
#pragma once

#include <cstdint>

// Returns when the host pause stack is empty.
void host_pause_loop();
// Returns when the rewind browser has closed.
void rewind_host_pause_loop();
// Returns when the savestate slot menu has closed.
void savestate_menu_host_pause_loop();
// Whether the savestate slot menu is open.
bool savestate_menu_is_open();
// Opens (open non-zero, remembering the key that opened it; 0 for a pad
// hotkey) or closes the savestate slot menu.
void savestate_menu_toggle_from_key(int32_t keycode, int open);
