// input/pad/pad_capture.h — the local half of the pad road: one PsxNetPad from
// the player's own host input (keyboard binds, the open gamepad through its
// map, every connected gamepad with developer input), with the analog or
// digital decision a mod's presentation policy may take. Main thread only.
#pragma once

#include <cstdint>

#include "input/gamepad/host_player.h"
#include "input/sio/sio_pad.h"

struct PadSources {
  bool device;       // the player has a device kind
  bool keyboard;     // keyboard binds are consulted
  bool any_gamepad;  // developer input mixes every connected gamepad (player 0)
};

// 0 when the slot has nothing to report (no device, no developer input),
// else 1 with out filled. suppress: only the pad type is wanted (neutral
// buttons and sticks); host_query: the raw sticks even for a digital pad.
int capture_pad_slot_view(int slot, PsxNetPad *out, bool suppress, bool host_query);
// The mode (1 analog, 2 digital) to present.
int controller_policy_resolve_mode(int slot, int player_number, int mode, const PadSources &sources,
                                   const PlayerInput &player, uint16_t buttons, const uint8_t sticks[4]);

extern "C" {
// PSX_DEV_INPUT ("1", "true", "yes" or "on"): port 1 takes every gamepad.
int dev_any_input_enabled(void);
// Every connected gamepad's sticks that are off centre overwrite sticks.
void dev_any_controller_sticks(uint8_t sticks[4]);
}
