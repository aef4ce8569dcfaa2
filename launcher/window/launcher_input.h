// launcher/window/launcher_input.h — the launcher's gamepads: one poll per
// frame lists the connected gamepads and opens and closes them as they come
// and go (at most eight open), a rest test and a button mask for binding
// capture, and a shutdown. The open-gamepad table is process-wide and used on
// the UI thread only.
#pragma once

#include <cstdint>

extern "C" {

// One listed gamepad.
struct LauncherGamepadInfo {
  int32_t instance_id;
  char name[64];  // "Gamepad" when SDL has none
  char guid[40];  // SDL's GUID text
  int32_t gyro_valid;
  float gyro_z;  // the third component of the gyro reading, SDL's units
};
static_assert(sizeof(LauncherGamepadInfo) == 116);

constexpr int kLauncherOpenGamepads = 8;
constexpr int kLauncherRestAxisLimit = 7999;  // an axis beyond this magnitude counts as moved

// Fills up to max_rows (capped at 8) rows; returns how many. gyro: the host
// offers gyro aiming (enables the sensors; 0 disables them).
int launcher_input_poll(LauncherGamepadInfo *rows, int max_rows, int gyro);
// 1 when the gamepad has no button pressed and every axis within the dead
// zone, and when no open slot holds that id.
int launcher_input_gamepad_at_rest(int instance_id);
// Bit i for each pressed SDL gamepad button i; 0 for an id without a slot.
uint32_t launcher_input_gamepad_button_mask(int instance_id);
void launcher_input_shutdown(void);

}  // extern "C"
