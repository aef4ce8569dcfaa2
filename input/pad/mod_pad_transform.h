// input/pad/mod_pad_transform.h — the host's side of a mod's pad transform
// (installed with psx_mod_set_pad_transform, input/mod_input_api.h): the
// frontend resets it between sessions, the pad sample and the netplay frame
// run it on each finished sample, and what the port is told is plugged in
// asks its initial pad type. Main thread only.
#pragma once

#include "input/mod_input_api.h"

extern "C" {
void mod_pad_transform_reset(void);
int mod_pad_transform_initial_type(int player);  // -1 when none
int mod_pad_transform_run(int player, const PSXModPadFrame *frame, const PSXModPadOutput *proposed,
                          PSXModPadOutput *out);
}
