/* input/binds/controller_keybinds.h — the generic two-player keybinds file of
 * the launcher's console profiles that have no keyboard store of their own
 * (keybinds.ini with sixteen controller buttons: a, b, x, y, l, r, start,
 * select, up, down, left, right, l2, r2, l3, r3). The PSX profile never
 * reaches it; the PSX launcher store recognises this layout and replaces
 * it. Players are 1 and 2: 2 selects the second record, any other number the
 * first. Codes are SDL scan codes, 0 unbound. Changes stay in memory until
 * velderui_keybinds_save. Launcher main thread only. */
#ifndef QV_INPUT_BINDS_CONTROLLER_KEYBINDS_H
#define QV_INPUT_BINDS_CONTROLLER_KEYBINDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELDERUI_KEYBIND_BUTTONS 16

typedef struct VelderKeybindPlayer {
  int32_t code[VELDERUI_KEYBIND_BUTTONS]; /* in button order */
} VelderKeybindPlayer;

/* The file is "keybinds.ini" in path's folder (null or a bare name: the
 * current folder); it is read over the current records, or written with them
 * when missing. Prints "[Keybinds] Loaded <path>" or "[Keybinds] Wrote <path>". */
void velderui_keybinds_init(const char *path);
VelderKeybindPlayer *velderui_keybinds_get(void); /* the two records */
int velderui_keybinds_button_count(void);           /* 16 */
const char *velderui_keybinds_button_name(int row); /* "?" above 15 */
int velderui_keybinds_get_button(int player, int row);
void velderui_keybinds_set_button(int player, int row, int code);
void velderui_keybinds_reset_player(int player);
void velderui_keybinds_save(void);
/* Held buttons, active high: bit 0 r, 1 l, 2 x, 3 a, 4 right, 5 left, 6 down,
 * 7 up, 8 start, 9 select, 10 y, 11 b (a SNES pad's serial report shifted
 * down by four); l2, r2, l3 and r3 are not reported. */
int velderui_keybinds_read_player(const uint8_t *keys, int player);

#ifdef __cplusplus
}
#endif
#endif
