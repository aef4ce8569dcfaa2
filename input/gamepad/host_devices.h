// input/gamepad/host_devices.h — player 1's host devices: which gamepad is open
// (chosen by GUID, the last instance preferred), steering-wheel detection,
// the pad mode a multitap port allows, and the gamepad chords of the
// frontend's pad shortcuts. Main thread only.
//
// input/gamepad/ holds player 1's SDL gamepad with its button maps
// (input.ini), stick conversion, rumble and JogCon force feedback, which
// reach the device through the table of SDL calls (host_sdl_calls.h); it
// reads the serial port's multitap (input/sio/sio_pad.h).
#pragma once

#include "input/gamepad/host_player.h"

struct _SDL_GameController;

extern "C" {
// Revalidates player 1's gamepad and opens one when needed; false when the
// player's source is a gamepad and the one chosen did not open. What the
// serial port is then told is plugged in is the pad road's
// (refresh_player_devices, input/pad/pad_sample.h).
bool revalidate_player1_gamepad(void);
// Stops the motors and closes the player's gamepad (last_instance_id stays).
void close_player(PlayerInput *player);
// 2 when the port is on a multitap without multitap analog, else the mode.
int effective_player_mode_for_sio(const PlayerInput *player, int port);
// Whether the chord code of pad shortcut 0 (rewind), 1 (savestate menu), 2
// (fast forward) or 3 (fast-forward toggle) is held on player 1's gamepad:
// 1..99 back and button code-1; 100..999 back and an axis direction
// (axis code/2 - 50, odd codes positive); 1000 + a button mask, where a
// single button also needs back unless a mod made the shortcut direct.
bool hotkey_shortcut_down(int shortcut, int code);
// A gamepad name naming a steering wheel ("G29", "Thrustmaster" ...), any case.
bool psx_controller_name_is_wheel(const char *name);
// Player 1's gamepad axis 0..5, 0 without one.
int p1_host_axis_value(void *unused, int axis);
}

// Player 1's open gamepad, or nullptr.
_SDL_GameController *player1_gamepad();
