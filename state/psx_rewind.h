/* state/psx_rewind.h — rewind, as the console core sees it (a safe-point
 * poll like savestate_poll) and as the host frame and the presenters see it
 * (the browser and its strip). Rewind is not built yet: it never captures,
 * and the browser never opens. */
#ifndef QV_STATE_PSX_REWIND_H
#define QV_STATE_PSX_REWIND_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

void psx_rewind_poll(CPUState *cpu, uint32_t pc);

/* ---- The browser, as the host frame and the presenters use it
 * (psx_rewind_browser.cpp) ---- */
void psx_rewind_note_frame(void);        /* once per guest vblank: capture cadence */
int psx_rewind_toggle(void);             /* opens or closes the browser; 1 when it changed */
int psx_rewind_is_open(void);
int psx_rewind_title_blocked(void);      /* the game blocks rewind (title screens) */
void psx_rewind_present_tick(uint32_t now_ms); /* advances the strip's slide */
float psx_rewind_slide(void);            /* 0..1, how far the strip has slid in */
int psx_rewind_needs_present(void);      /* the strip is shown or animating */
/* The browser's held inputs (non-zero held) at now_ms: edges and repeats
 * move, accept or cancel. */
void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint32_t now_ms);
/* 1 with the strip's image (0xAARRGGBB) while it is shown, else 0 with the
 * outputs cleared; each output may be null. */
int psx_rewind_overlay_image(const uint32_t **pixels, int *w, int *h);

#ifdef __cplusplus
}
#endif
#endif
