// frontend/video/pause_loops.cpp — the host pause loops.
//
// Least form: savestates are not built, so the slot menu does not open; the
// host pause stack stays empty and the rewind browser closed (their owners'
// least forms), so no loop ever has to run.
#include "frontend/video/pause_loops.h"

void host_pause_loop() {}
void rewind_host_pause_loop() {}
void savestate_menu_host_pause_loop() {}
bool savestate_menu_is_open() { return false; }
void savestate_menu_toggle_from_key(int32_t, int) {}
