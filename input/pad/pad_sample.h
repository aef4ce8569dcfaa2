// input/pad/pad_sample.h — the per-vblank pad sample: player 1's host input,
// resolved through the savestate input guard, a mod's controller source,
// the local capture (keyboard binds, gamepad map, developer input), a mod's
// pad transform and the local mouse into one PsxNetPad for port 1; plus the
// pad's other writers (what is plugged in, the self-check's forced word,
// PSX_HOLD_PADS) and whether gameplay may use the local mouse now. Main
// thread only.
//
// input/pad/ holds the pad road: this sample, the local capture, a mod's
// controller source and pad transform. It reads player 1's devices
// (input/gamepad/, input/mouse/) and the keyboard binds, tells the serial
// port what is plugged in and hands it a finished pad word
// (input/sio/sio_pad.h).
#pragma once

#include <cstdint>

#include "input/gamepad/host_player.h"
#include "input/mod_input_api.h"
#include "input/sio/sio_pad.h"

extern "C" {
// One complete sample for port 1.
void sample_pad_into_sio(void);
// Revalidates player 1's gamepad (revalidate_player1_gamepad,
// input/gamepad/host_devices.h) and updates the serial port's pad presence,
// config capability and type (not during netplay, whose layer owns the pad).
void refresh_player_devices(void);
// Applies PSX_HOLD_PADS ("%x,%x": active-low button words) after every sample.
void env_pad_hold_apply(void);
// An externally supplied button word for port 1 (the self-check's mash, the
// headless path), with the pad type its mode and the mod policy decide.
void apply_input_override_to_sio(uint16_t buttons);

// The savestate input guard: SDL tick stamps (ms), 0 when idle. The frontend
// arms them to now + 90 and now + 700 after a savestate load and when it
// leaves its pause, rewind, savestate-menu and in-game-menu loops: the pad
// then reads released for at least 90 ms and at most 700 ms, and in between
// until nothing that could reach the pad is held.
extern uint32_t g_savestate_input_guard_min_until;
extern uint32_t g_savestate_input_guard_max_until;
// 1 while a key or gamepad button that could reach the pad is held; when
// nothing is, clears both stamps and answers 0.
int savestate_input_guard_active(void);
// 1 while the guard holds now: inside its minimum, or before its maximum
// while something is held; past it, the stamps are cleared.
int savestate_input_guard_check(void);

// Whether gameplay may use the local mouse now (input/mouse/local_mouse.h):
// only for player 0 (every caller passes 0), and not headless, in netplay,
// in a self-check, during the render pass, with the savestate menu or rewind
// open, under the savestate input guard, or while the host's interface
// captures input.
bool local_mouse_live(int player);
}

// The callbacks of the external pad layer, in the order pad_ext_resolve asks
// them. guard_active, source_sample, host_extras, pad_transform and host_pad
// may be null (that step is skipped). The pad sample builds the program's
// set on each sample (sample_pad_into_sio, input/pad/pad_sample.cpp); tests
// pass theirs.
struct PadExtHost {
  void *user;
  int (*guard_active)(void *user);
  int (*capture_local)(void *user, int player, PsxNetPad *out, int guard);
  int (*source_sample)(void *user, int player, PSXModControllerState *state, int *released);
  void (*source_release)(void *user, int player, PsxNetPad *out);
  void (*source_resolve)(void *user, int player, const PSXModControllerState *state, int guard, PsxNetPad *pad);
  void (*mouse_reset)(void *user);
  void (*mouse_fold)(void *user, int present, int type, uint16_t buttons, uint8_t *rx, uint8_t *ry);
  void (*host_extras)(void *user, int player, uint32_t *flags, uint32_t *left_trigger, uint32_t *right_trigger);
  int (*pad_transform)(void *user, int player, const PSXModPadFrame *frame, const PSXModPadOutput *proposed,
                       PSXModPadOutput *out);
  int (*host_pad)(void *user, int player, uint16_t *buttons, uint8_t axes[4]);
};

// 1 when pad holds a sample to apply, 0 when nothing is to be applied this frame.
int pad_ext_resolve(const PadExtHost *host, int player, PsxNetPad *pad);

// The mod controller source's resolution of a delivered state (its pad
// already holds the source's buttons ANDed with the local capture's).
void pad_ext_source_resolve(int player, const PSXModControllerState *state, int guard, PsxNetPad *pad);
