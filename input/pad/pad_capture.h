// input/pad/pad_capture.h — the local half of the pad road: one PsxNetPad from
// the player's own host input (keyboard binds, the open gamepad through its
// map, every connected gamepad with developer input), with the analog or
// digital decision a mod's presentation policy may take. Main thread only.
#pragma once

#include <cstdint>

#include "input/gamepad/host_player.h"
#include "input/mod_input_api.h"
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
// The presentation policy of player 1: installed with a callback
// (psx_mod_set_controller_presentation_policy, input/mod_input_api.h); its
// initial mode (1 or 2) and config-capable flag replace the host's own. A
// title plugin installs it; none of this program's plugins does, and the
// reset one has no callback, mode 1 and no config.
typedef struct PsxModControllerPolicy {
  PSXModControllerPolicyFn callback;  // null: none
  int initial_mode;                   // reset value 1
  int config_capable;                 // reset value 0
} PsxModControllerPolicy;
extern PsxModControllerPolicy g_mod_controller_policy;
void psx_mod_controller_policy_reset(void);

// PSX_DEV_INPUT ("1", "true", "yes" or "on"): port 1 takes every gamepad.
int dev_any_input_enabled(void);
// Every connected gamepad's sticks that are off centre overwrite sticks.
void dev_any_controller_sticks(uint8_t sticks[4]);
}
