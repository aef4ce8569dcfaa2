/* input/binds/psx_binds.h — keybinds.ini on the launcher's side: its own copy
 * of the keyboard and mouse binds of player slots 1 to 5, shown on the
 * controls page and written through to the file at every change.
 *
 * Player indices are 0 to 4; rows follow the launcher's order: up, down,
 * left, right, triangle, circle, cross, square, l1, l2, r1, r2, l3, r3,
 * start, select, ls_up, ls_down, ls_left, ls_right, rs_up, rs_down,
 * rs_left, rs_right. The file is the game's keybinds.ini (same format, lines
 * matched by input name, so the two row orders never mix). Every operation
 * loads the copy on first use; a missing file is created with the defaults;
 * a file of the other consoles' two-player layout is replaced by a PSX file.
 * Indices outside the ranges make a call do nothing (gets answer 0).
 * Launcher main thread only. */
#ifndef QV_INPUT_BINDS_PSX_BINDS_H
#define QV_INPUT_BINDS_PSX_BINDS_H

#ifdef __cplusplus
extern "C" {
#endif

#define VUI_PSX_BIND_ROWS 24
#define VUI_PSX_BIND_PLAYERS 5

/* Loads the copy from path (reloads every time). */
void vui_psx_binds_init(const char *path);
int vui_psx_binds_get(const char *path, int player, int row);
/* Slot 1 reads the alternate control, any other slot the primary. */
int vui_psx_binds_get_slot(const char *path, int player, int row, int slot);
/* The primary becomes code; a non-zero code equal to the row's alternate
 * clears the alternate. Rewrites the file. */
void vui_psx_binds_set(const char *path, int player, int row, int code);
/* Slot 1 writes the alternate, any other slot the primary; a non-zero code
 * equal to the row's other control clears that control. Rewrites the file. */
void vui_psx_binds_set_slot(const char *path, int player, int row, int slot, int code);
void vui_psx_binds_save(const char *path);
/* Primaries back to the defaults, alternates unbound; rewrites the file. */
void vui_psx_binds_reset(const char *path, int player);

#ifdef __cplusplus
}
#include <string>
/* The file's text for the current copy, as the launcher writes it. */
std::string vui_psx_binds_file_text();
#endif
#endif
