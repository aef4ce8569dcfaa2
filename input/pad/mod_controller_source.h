// input/pad/mod_controller_source.h — the host's side of a mod's virtual
// controller (the source a plugin installs with psx_mod_set_controller_source,
// input/mod_input_api.h): the frontend drops its cache each frame and resets
// it between sessions, the pad sample asks it for player 1's state. Main
// thread only.
#pragma once

#include "input/mod_input_api.h"

extern "C" {
// The cache is dropped once per frame, so a second (low-latency) sample sees
// the same state as the first.
void mod_controller_source_begin_frame(void);
void mod_controller_source_reset(void);
int mod_controller_source_present(int player);
int mod_controller_source_connected(int player);
int mod_controller_source_sample(int player, PSXModControllerState *state, int *released);
}
