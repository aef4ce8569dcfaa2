// input/mod_input_hooks.h — the debug server's injection of host input: SDL
// events the frame loop then handles like real ones (the mod API's small
// input hooks beside them are in input/mod_input_api.h). 1 when every event
// was queued, 0 for an unknown name or an event SDL did not queue. Main thread only.
#pragma once

extern "C" {
int psx_debug_push_host_key(const char *key_name, int down);
int psx_debug_push_host_button(const char *button_name, int down);
// A motion to (x, y), then a wheel step, or a left click without one.
int psx_debug_push_host_mouse(float x, float y, int wheel);
}
