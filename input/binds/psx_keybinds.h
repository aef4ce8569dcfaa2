/* input/binds/psx_keybinds.h — keyboard and mouse binds of the emulated pad
 * (keybinds.ini beside the executable), the game's side.
 *
 * Players are numbered 1 to 5; rows are the 24 pad inputs in this order: up,
 * down, left, right, cross, circle, square, triangle, l1, r1, l2, r2, l3, r3,
 * start, select, ls_up, ls_down, ls_left, ls_right, rs_up, rs_down, rs_left,
 * rs_right. A bind code names one control: 0 unbound, 1 to 511 a keyboard
 * scan code (held when byte [code] of SDL's key-state array is non-zero),
 * 513 to 517 the mouse buttons Mouse1 to Mouse5 (left, middle, right, two
 * side buttons); 512 and codes above 517 are never held.
 *
 * Every player has a primary and an alternate set: an input is pressed while
 * either of its controls is held. A session set (netplay or a mod's player
 * assignment) replaces both while it is active. A control the local mouse
 * policy consumed is suppressed: it presses nothing until it is seen
 * released. Main thread only. */
#ifndef QV_INPUT_BINDS_PSX_KEYBINDS_H
#define QV_INPUT_BINDS_PSX_KEYBINDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_KEYBIND_ROWS 24
#define PSX_KEYBIND_PLAYERS 5

typedef struct KeybindSet {
  int32_t code[PSX_KEYBIND_ROWS]; /* in row order */
} KeybindSet;

/* Derives the file path from base (load_input_config passes the real
 * executable's folder, ending in '/'; a program path also works: the file
 * lands beside it), then reads the file over the current sets; a missing file
 * is created from them. Prints "[Keybinds] Loaded <path>". */
void psx_keybinds_init(const char *base_path);
/* The path the last init derived ("" before any). */
const char *psx_keybinds_path(void);

/* Held state, read from SDL's key-state array (at least 512 bytes) and the
 * mouse buttons. The pad word is active low with the upper 16 bits set; a
 * player outside 1..5 or a null key state gives -1. */
int psx_keybinds_pad_word(const uint8_t *keys, int player);
/* Writes 0 or 255 into the stick bytes (left X, left Y, right X, right Y) of
 * held stick inputs and leaves the others as the caller preset them. */
void psx_keybinds_sticks(const uint8_t *keys, int player, uint8_t out[4]);
/* Non-zero while up, down, left or right is held. */
int psx_keybinds_dpad_active(const uint8_t *keys, int player);

/* Copies 512 key states into dst without the keys player 1 has suppressed;
 * a null source zero-fills dst. */
void psx_keybinds_host_keys(const uint8_t *src, uint8_t *dst);
void psx_keybinds_suppress_control(int player, int code); /* code 1..517 */
void psx_keybinds_release_control(int player, int code);
int psx_keybinds_control_suppressed(int player, int code);

int psx_keybinds_set_session_player(int player, const KeybindSet *set);
void psx_keybinds_clear_session_players(void);

int psx_keybinds_button_count(void);             /* 24 */
const char *psx_keybinds_button_name(int row);   /* "?" above 23 */
const char *psx_keybinds_button_label(int row);
int psx_keybinds_get_button(int player, int row);
/* A player outside 1..5 reads player 1's alternates. */
int psx_keybinds_get_button_alt(int player, int row);
/* Rebinding takes the code away from the player's other controls first; the
 * file is written only by psx_keybinds_save. */
void psx_keybinds_set_button(int player, int row, int code);
void psx_keybinds_set_button_alt(int player, int row, int code);
void psx_keybinds_reset_player(int player);
void psx_keybinds_save(void);
KeybindSet *psx_keybinds_get(void); /* the five primary sets */

#ifdef __cplusplus
}
#include <string>
/* The file's text for the current sets: the header and five player sections. */
std::string psx_keybinds_file_text();
#endif
#endif
