/* input/binds/console_binds.h — the binding stores of the launcher's console
 * profiles this product never activates (SNES, N64, NES, Genesis, Game Boy),
 * each in the file its console's runner reads:
 *   - the SNES and N64 gamepad maps: further descriptions of the gamepad
 *     mapping store (pad_binds.h) in input.ini;
 *   - N64 "input.cfg": a keyboard device and a gamepad device, 18 inputs of
 *     two slots each, lines "<kb|pad>.<INPUT>.<slot>=<kind>:<code>";
 *   - NES "keybinds.ini": four players' keys, the Zapper options and twelve
 *     camera keys, each entry written on its own;
 *   - Genesis "settings.ini": key and pad entries per player in "[input.pN]";
 *   - Game Boy "runtime_prefs.ini": "keyboard.<action>.<slot>" entries, one
 *     key code in one slot at most.
 * Codes are SDL scan codes (0 unbound), gamepad button and axis numbers.
 * Every file is replaced through a temporary sibling, a missing file is the
 * only one created, and an existing file that cannot be read is never
 * rewritten. Launcher main thread only. */
#ifndef QV_INPUT_BINDS_CONSOLE_BINDS_H
#define QV_INPUT_BINDS_CONSOLE_BINDS_H

#include "input/binds/pad_binds.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- SNES gamepad map (12 rows: up, down, left, right, select, start, a, b, x, y, l, r) ---- */
extern const PadBindSpec kSnesPadSpec;
void vui_snes_pad_binds_init(const char *path);
void vui_snes_pad_binds_label(const char *path, const char *guid, int row, char *out, int out_size);
int vui_snes_pad_binds_set(const char *path, const char *guid, int row, int kind, int code, int direction);
int vui_snes_pad_binds_reset(const char *path, const char *guid);
int vui_snes_pad_binds_remember(const char *path, const char *guid, const char *device_name, int deadzone);
int vui_snes_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone);
int vui_snes_pad_binds_rename(const char *path, const char *guid, const char *name);
int vui_snes_pad_binds_delete(const char *path, const char *guid);
int vui_snes_pad_binds_known_count(const char *path);
int vui_snes_pad_binds_known_at(const char *path, int index, char *out_guid, int guid_size, char *out_name,
                                int name_size);
void vui_snes_pad_binds_name(const char *path, const char *guid, char *out, int out_size);
int vui_snes_pad_binds_name_is_custom(const char *path, const char *guid);
int vui_snes_pad_binds_deadzone(const char *path, const char *guid);
/* The store row of the launcher's SNES button (up, down, left, right, a, b,
 * x, y, l, r, start, select); -1 above 11. */
int vui_snes_pad_binds_index_from_ui(int ui_index);
/* The SDL name of an older source name ("dpadup", "lb", "r2" ...), else null. */
const char *vui_snes_pad_binds_legacy_token(const char *text);

/* ---- N64 gamepad map (18 rows: a, b, z, start, the d-pad, l, r, the C buttons, the stick) ---- */
extern const PadBindSpec kN64PadSpec;
/* input.ini beside base_path. */
void vui_n64_pad_binds_path(const char *base_path, char *out, int out_size);
void vui_n64_pad_binds_init(const char *path);
void vui_n64_pad_binds_source(const char *path, const char *guid, int row, char *out, int out_size);
int vui_n64_pad_binds_set(const char *path, const char *guid, int row, int kind, int code, int direction);
int vui_n64_pad_binds_reset(const char *path, const char *guid);
int vui_n64_pad_binds_remember(const char *path, const char *guid, const char *device_name, int deadzone);
int vui_n64_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                   int deadzone);
int vui_n64_pad_binds_rename(const char *path, const char *guid, const char *name);
int vui_n64_pad_binds_delete(const char *path, const char *guid);
int vui_n64_pad_binds_known_count(const char *path);
int vui_n64_pad_binds_known_at(const char *path, int index, char *out_guid, int guid_size, char *out_name,
                               int name_size);
void vui_n64_pad_binds_name(const char *path, const char *guid, char *out, int out_size);
int vui_n64_pad_binds_name_is_custom(const char *path, const char *guid);
int vui_n64_pad_binds_deadzone(const char *path, const char *guid);

/* ---- N64 input.cfg (null or empty path: "input.cfg") ------------------------------------
 * Devices 0 "kb", 1 "pad"; inputs 0..17 (A, B, Z, START, DPAD_UP, DPAD_DOWN,
 * DPAD_LEFT, DPAD_RIGHT, L, R, C_UP, C_DOWN, C_LEFT, C_RIGHT, STICK_UP,
 * STICK_DOWN, STICK_LEFT, STICK_RIGHT); slots 0 and 1. Kinds: 0 none (code
 * -1), 1 key, 2 gamepad button, 3 axis+, 4 axis-, 5 joystick button,
 * 6 joystick axis+, 7 joystick axis-. */
void vui_n64_binds_init(const char *path);
void vui_n64_binds_get(const char *path, int device, int input, int slot, int *out_kind, int *out_code);
void vui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int code);
void vui_n64_binds_reset_device(const char *path, int device);
/* Display text of a binding ("Q", "D-Pad Up", "L-Stick Left", "Btn 3"). */
void vui_n64_binds_label(int kind, int code, char *out, int out_size);

/* ---- NES keybinds.ini (players 0..3, keys 0..7: up, down, left, right, a, b, start, select) ---- */
void vui_nes_binds_init(const char *path);
int vui_nes_binds_get(const char *path, int player, int key);
void vui_nes_binds_set(const char *path, int player, int key, int code);
void vui_nes_binds_reset(const char *path, int player);
void vui_nes_zapper_get(const char *path, int *out_mouse, int *out_crosshair);
void vui_nes_zapper_set(const char *path, int mouse, int crosshair);
/* Camera actions 0..11: look up, down, left, right, roll left, right, zoom
 * in, out, sprite smaller, larger, reset, toggle. */
int vui_nes_camera_bind_get(const char *path, int index);
void vui_nes_camera_bind_set(const char *path, int index, int code);
void vui_nes_camera_bind_reset(const char *path);

/* ---- Genesis settings.ini (players 0..3, buttons 0..11: Up, Down, Left, Right, A, B, C, Start, X, Y, Z, Mode) ----
 * Pad bindings are {kind 0 none, 1 button, 2 axis; code; sign -1/+1 for axes, else 0}. */
void vui_genesis_binds_init(const char *path);
int vui_genesis_binds_get_key(const char *path, int player, int button);
int vui_genesis_binds_get_pad(const char *path, int player, int button, int *out_kind, int *out_code, int *out_sign);
void vui_genesis_binds_set_key(const char *path, int player, int button, int scancode);
void vui_genesis_binds_set_pad(const char *path, int player, int button, int kind, int code, int direction);
void vui_genesis_binds_reset(const char *path, int player);

/* ---- Game Boy runtime_prefs.ini (actions 0..7: up, down, left, right, a, b, start, select; slots 0, 1) ----
 * A null path reads and writes nothing. */
void vui_gb_binds_init(const char *path);
int vui_gb_binds_get(const char *path, int action);
int vui_gb_binds_get_slot(const char *path, int action, int slot);
void vui_gb_binds_set(const char *path, int action, int code);
void vui_gb_binds_set_slot(const char *path, int action, int slot, int code);
void vui_gb_binds_reset(const char *path);

#ifdef __cplusplus
}
#endif
#endif
