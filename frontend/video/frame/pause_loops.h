// frontend/video/frame/pause_loops.h — the host pause loops: nested loops of
// the host frame in which the guest stands still (in-game menu and host pause
// stack, rewind browser, savestate slot menu).
//
// Each keeps the window alive while it runs: it polls events, serves its own
// input, presents the last picture with the overlays on top, feeds the
// watchdogs and sleeps 8 ms a pass (1 ms headless). Closing the window in
// any of them ends the process through the orderly shutdown with exit code
// 0. When one ends, guest input stays blocked for at least 90 ms and, while
// a confirm key or pad button is still held, up to 700 ms, so the press that
// closed it does not reach the game. Main thread only.
#pragma once

#include <cstdint>

// Returns when the host pause stack is empty. The audio device is paused
// meanwhile; on return the presentation session is reset, dynamic resolution
// settles and the next audio pump drops the SPU output of before the pause.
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
// Requests a save (non-zero) or load of the highlighted slot.
int savestate_menu_submit(int save);
// Hands the rewind browser the held navigation inputs at now_ms.
void rewind_poll_nav(uint32_t now_ms);
// Keeps guest input blocked until now + 90 ms, and up to now + 700 ms while
// a confirm key or pad button stays held.
void arm_input_guard();
