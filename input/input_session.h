/* input/input_session.h — pads, memory cards, players and hotkeys as the
 * frontend's start-up, boot and shutdown use them.
 *
 * The serial port, its pads and the memory cards have their own headers,
 * included here for the boot. The players hold no host device yet. */
#ifndef QV_INPUT_INPUT_SESSION_H
#define QV_INPUT_INPUT_SESSION_H

#include <stdint.h>

#include "input/binds/host_keymap.h"
#include "input/binds/psx_keybinds.h"
#include "input/gamepad/host_player.h"
#include "input/memcard/memcard.h"
#include "input/sio/sio.h"
#include "input/sio/sio_pad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Serial port pads ----------------------------------------------------------
 * sio_init (input/sio/sio.h) and the pad's setters and getters, the multitap
 * and the legacy configuration switch (input/sio/sio_pad.h); the JogCon
 * force-feedback switch (input/gamepad/host_rumble.h). */

/* ---- Players ----------------------------------------------------------------------- */
/* PlayerInput and g_players: input/gamepad/host_player.h; closing a player's
 * device and its pad mode on a port: input/gamepad/host_devices.h;
 * PSX_DEV_INPUT: input/pad/pad_capture.h. */

/* Mod-owned input sources and the session's player assignments (the resets
 * of the mod's controller source and pad transform:
 * input/pad/mod_controller_source.h and input/pad/mod_pad_transform.h). */
extern uint32_t g_direct_shortcut_allowed; /* bit per pad hotkey 0..3 */
/* The local mouse's end of a session: input/mouse/local_mouse.h. */

/* A mod's rumble request (psx_mod_set_host_rumble); it applies until the
 * rumble step's counter is 8 past its stamp. */
typedef struct PsxModRumble {
  uint8_t small_on;
  uint8_t large;
  uint8_t valid;
  uint32_t stamp; /* g_rumble_vblank when it was made */
} PsxModRumble;
extern PsxModRumble g_mod_rumble;

/* ---- Host hotkeys and keyboard binds: input/binds/host_keymap.h and
 * input/binds/psx_keybinds.h ------------------------------------------------ */

/* ---- Memory cards: input/memcard/memcard.h ---------------------------------------------- */

#ifdef __cplusplus
}
#endif
#endif
