/* input/input_session.h — pads, memory cards, players and hotkeys as the
 * frontend's start-up, boot and shutdown use them.
 *
 * The serial port's pads and the memory-card images are not built yet. The
 * boot services answer neutrally: the pad set-up of slot 0 is remembered and
 * read back, the card folder and slot paths are remembered (no image is
 * created or written, so a flush has nothing to do), and the players hold no
 * host device. */
#ifndef QV_INPUT_INPUT_SESSION_H
#define QV_INPUT_INPUT_SESSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Serial port pads ---------------------------------------------------------- */
void sio_init(void);
/* Slot 0 only; other slots are ignored. */
void sio_set_pad_connected(int slot, int connected);
void sio_set_pad_analog(int slot, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_set_pad_config_capable(int slot, int capable);
void sio_netplay_canonicalize_session_pads(int on);
/* Read-back of slot 0's set-up: connected, analog, config capable. */
void sio_get_pad_setup(int *connected, int *analog, int *config_capable);
/* No multitap in this product: the query answers 0 and the setters only keep
 * what the launcher shows. */
int sio_get_multitap(void);
void sio_set_multitap(int on);
void sio_set_multitap_port(int port2);
void sio_set_multitap_analog(int flag);
int sio_get_multitap_analog(void);
int sio_pad_on_multitap(int port);
void sio_set_legacy_cfg(int flag);
void psx_jogcon_ffb_set_player_enabled(int flag);
/* The pad protocol's host side (sio_pad.cpp). The button word is active low
 * (0xFFFF: all released); slots other than 0 are ignored. */
void sio_set_pad_state_slot(int slot, uint16_t buttons);
int sio_get_pad_analog(int slot);            /* the pad's mode 0 to 3 (2 JogCon) */
/* The guest's small and large motor values; returns the small one. Either
 * output may be null. */
uint8_t sio_get_pad_rumble(int slot, uint8_t *small_motor, uint8_t *large_motor);
/* The JogCon's motor command and strength; returns the command. */
uint8_t sio_get_pad_jogcon_motor(int slot, uint8_t *command, uint8_t *strength);

/* ---- Players ----------------------------------------------------------------------- */
enum { kPsxInputSourceNone = 0, kPsxInputSourceKeyboard = 1, kPsxInputSourceGamepad = 2 };
#define PSX_MAX_PLAYERS 5
typedef struct PlayerInput {
  int source;        /* kPsxInputSource* */
  char device[40];   /* wanted device name; empty: any */
  int pad_mode;      /* 1 analog, 2 digital, 3 NeGcon... */
  int deadzone;      /* of 32767 */
  int device_slot;   /* host device chosen in the launcher, -1 none */
  void *gamepad;     /* open host gamepad, or null */
  int32_t joystick_id;
  uint8_t rumble_small, rumble_large, rumble_valid, rumble_reject_reported;
} PlayerInput;
extern PlayerInput g_players[PSX_MAX_PLAYERS];
/* Stops force feedback and closes the player's host device. */
void close_player(PlayerInput *player);
/* The pad mode the serial port is given for a player on a port. */
int effective_player_mode_for_sio(const PlayerInput *player, int port);
/* PSX_DEV_INPUT: port 1 stays connected without a host device. */
int dev_any_input_enabled(void);

/* Mod-owned input sources and the session's player assignments. */
extern uint32_t g_direct_shortcut_allowed; /* bit per pad hotkey 0..3 */
void mod_controller_source_reset(void);
void mod_pad_transform_reset(void);
void psx_keybinds_clear_session_players(void);
void psx_local_mouse_clear(void);

/* ---- Host hotkeys --------------------------------------------------------------------- */
/* Reads the [KeyMap] hotkeys of config.ini (null: the defaults). */
void host_keymap_load(const char *config_ini);
/* Actions 0 to 10 (0 Fullscreen, 1 Turbo, 2 VolumeUp, 3 VolumeDown,
 * 4 DisplayPerf, 5 Rewind, 6 SaveStateMenu, 7 Scanlines, 8 TurboToggle,
 * 9 CaptureMark, 10 OpenLauncher); other actions never match
 * (binds/host_keymap.cpp). */
/* 1 while a binding of the action is held with exactly its modifiers;
 * keyboard_state is SDL's key-state array indexed by scan code. */
int host_keymap_down(unsigned action, const uint8_t *keyboard_state, unsigned mods);
/* 1 when a key-down event is one of the action's bindings. */
int host_keymap_match_event(unsigned action, int32_t keycode, int32_t scancode, unsigned mods);

/* ---- Memory cards ---------------------------------------------------------------------- */
typedef struct PsxMemcardSlots {
  const char *slot1_path; /* null: card1.mcd in the folder */
  int slot1_enabled;
  const char *slot2_path; /* null: card2.mcd in the folder */
  int slot2_enabled;
} PsxMemcardSlots;
void memcard_init_slots(const char *folder, const PsxMemcardSlots *slots);
/* The image path of slot 1 or 2 as set up (empty when disabled). */
const char *memcard_slot_path(int slot);
/* Writes the pending sectors of both cards to disk. */
void memcard_flush_all(void);
typedef struct PsxMemcardExtensionCodec PsxMemcardExtensionCodec;
void memcard_set_extension_codec(const PsxMemcardExtensionCodec *codec, void *user);
int memcard_extension_codec_active(void);

#ifdef __cplusplus
}
#endif
#endif
