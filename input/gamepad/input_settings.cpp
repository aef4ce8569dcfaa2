// input/gamepad/input_settings.cpp — host input values the frontend sets from the
// player's configuration and resets with its own state.
#include "input/gamepad/input_settings.h"

#include "input/gamepad/button_map.h"

extern "C" {
int controller_deadzone = 3277;  // about 10 % of a stick's full scale
int controller_anti_deadzone = 0;
int g_mod_controller_mode_override = -1;  // none
}
