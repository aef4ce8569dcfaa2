/* state/savestate/psx_savestate_menu.h — the savestate slot menu's picture: the host's
 * slot-menu loop tells it what is open and highlighted, and the presenters
 * lay its image over the game. */
#ifndef QV_STATE_PSX_SAVESTATE_MENU_H
#define QV_STATE_PSX_SAVESTATE_MENU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The menu opened (1) or closed (0) with the slot highlighted (0 to 11). */
void psx_savestate_menu_set_state(int open, int slot);
/* A slot was written: the menu reads its slot list again. */
void psx_savestate_menu_note_slots_changed(void);
/* 1 while the menu is open: frames are presented even when the game shows
 * nothing new. */
int psx_savestate_menu_needs_present(void);
/* 1 with the menu's image (0xAARRGGBB) while it is shown, else 0 with the
 * outputs cleared; each output may be null. */
int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *w, int *h);

#ifdef __cplusplus
}
#endif
#endif
