// input/mouse/local_mouse.h — the session's end of the local mouse
// (input/mouse/local_mouse.cpp).
#pragma once

extern "C" {
// Ends any capture and forgets the installed policy, its options, the window
// and the host state: a new session starts with no mod's mouse.
void psx_local_mouse_clear(void);
}
