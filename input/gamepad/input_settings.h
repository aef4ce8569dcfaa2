// input/gamepad/input_settings.h — the controller mode a mod asks for
// (psx_mod_set_controller_mode_override, input/mod_input_api.h), kept with
// the input values the frontend sets and resets with its own state. Main
// thread only.
#pragma once

extern "C" {
// -1 none, else 1 analog or 2 digital (player 1 only); the frontend resets it.
extern int g_mod_controller_mode_override;
}
