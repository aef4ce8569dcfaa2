/* state/rewind/psx_rewind.h — rewind: the recent past of the running game kept as
 * machine snapshots taken every few frames (more often while a movie
 * plays), each with a 128 x 96 thumbnail, which the player browses and
 * loads from. This folder holds the snapshot ring, the capture cadence and
 * poll, the browser and its picture; it takes and loads snapshots through
 * the core's table (state/state_core.h) and reaches the frontend through
 * its hooks (state/state_host.h).
 *
 * The console core polls it at safe points like savestate_poll: a due
 * capture is taken there, and a snapshot chosen in the browser is loaded
 * there (restarting dispatch at its pc; everything newer is forgotten). The
 * host frame advances the capture cadence once per vblank; while the
 * browser is open the frontend's pause loop feeds it the held buttons and
 * the presenters slide its picture in over the game. Refused during netplay
 * and while the game blocks it. Emulation thread only. */
#ifndef QV_STATE_PSX_REWIND_H
#define QV_STATE_PSX_REWIND_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Settings and configuration (start-up) ---- */
/* The player's preferences. PSX_REWIND, PSX_REWIND_INTERVAL,
 * PSX_REWIND_FMV_INTERVAL and PSX_REWIND_DEPTH override them when the
 * settings are first resolved (by configure, toggle, enabled, note_frame or
 * poll). Intervals snap to 1, 4, 8, 12 or 15 frames and depths to 50, 100,
 * 150 or 200 snapshots (ties to the smaller); a depth change takes effect
 * at the next configure. */
void psx_rewind_set_enabled(int on);
void psx_rewind_set_depth(int depth);
void psx_rewind_set_interval(int interval);
/* Allocates the ring and thumbnails for the BIOS checksum and entry pc every
 * snapshot carries; an allocation failure turns rewind off. */
void psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc);
int psx_rewind_enabled(void); /* on, configured, with a ring */
/* Blocks (title screens, mods) or unblocks; blocking closes the browser. */
void psx_rewind_set_title_blocked(int blocked);
/* Forgets every snapshot (a disc change); returns how many were shown. */
int psx_rewind_discard_history(void);
void psx_rewind_shutdown(void);
void psx_rewind_reset_for_test(void); /* everything back to start-up */

/* ---- The console core and the host frame ---- */
void psx_rewind_poll(CPUState *cpu, uint32_t pc);
void psx_rewind_note_frame(void); /* once per guest vblank: the capture cadence */

/* ---- The browser ---- */
int psx_rewind_toggle(void); /* opens or closes it with a message; 1 when it changed */
int psx_rewind_is_open(void);
int psx_rewind_title_blocked(void);
int psx_rewind_snap_count(void);
/* The held inputs (non-zero held) at now_ms: edges step, accept or close;
 * a held direction repeats after 280 ms, then every 70 ms. */
void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint32_t now_ms);
int psx_rewind_accept(void); /* loads the selected snapshot; 1 when it acted */
int psx_rewind_cancel(void); /* closes; 1 when it acted */
void psx_rewind_move(int delta);
void psx_rewind_present_tick(uint32_t now_ms); /* advances the 180 ms slide */
float psx_rewind_slide(void);                   /* 0..1, how far the strip has slid in */
int psx_rewind_needs_present(void);             /* the strip is shown or animating */
/* 1 with the strip's 640 x 176 image (0xAARRGGBB) while it is shown, else
 * 0 with the outputs cleared; each output may be null. */
int psx_rewind_overlay_image(const uint32_t **pixels, int *w, int *h);

#ifdef __cplusplus
}
#endif
#endif
