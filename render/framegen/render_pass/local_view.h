/* render/framegen/render_pass/local_view.h — local views: during netplay, a
 * render pass that redraws the current guest frame for the local player only (a
 * mod's drawing, for example from this player's own camera). The guest state is
 * rolled back like every pass, but the drawing stays in the renderer's VRAM
 * image, so the peer and the shared state are untouched.
 *
 * Local views need netplay, which this program never runs: they always
 * answer unavailable. The mod runtime asks psx_mod_local_view_scope
 * whether code runs inside one. Emulation thread. */
#ifndef QV_RENDER_FRAMEGEN_RENDER_PASS_LOCAL_VIEW_H
#define QV_RENDER_FRAMEGEN_RENDER_PASS_LOCAL_VIEW_H

#include "render/framegen/render_pass/render_pass.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when the local view was drawn and kept. */
int psx_mod_render_local_view(CPUState *cpu, const RenderPassRequest *request, RenderPassGuestFn draw, void *user);
int psx_mod_render_local_view_status(void);
/* 1 while a local-view pass runs its guest function, else 0. */
int psx_mod_local_view_scope(void);
/* The render-pass transaction enters (1) and leaves (0) the scope. */
void render_local_view_set_scope(int on);

#ifdef __cplusplus
}
#endif
#endif
