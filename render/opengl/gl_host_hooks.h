/* render/opengl/gl_host_hooks.h — what the OpenGL renderer asks of the host
 * above it. The host registers the table once, when it starts the renderer
 * (gl_host_glue_install in frontend/video/window/gl_host_glue.cpp, from
 * start_gl_renderer in frontend/video/window/window.cpp); a null table or slot means
 * the host offers nothing there and the renderer skips the call (an image
 * slot then shows nothing, a question is answered 0).
 *
 * Images are 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in memory), rows
 * top-down, owned by the host and valid until its next change. The image
 * and present queries may be asked on the thread that presents. */
#ifndef QV_RENDER_OPENGL_GL_HOST_HOOKS_H
#define QV_RENDER_OPENGL_GL_HOST_HOOKS_H

#include <stdint.h>

#include "gte/gte.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*GlHudDrawFn)(int width, int height, void *user);

typedef struct GlHostHooks {
  /* Registers, or with nulls clears, the in-game HUD draw callback that the
   * swap calls with the window size. The renderer clears it at shutdown:
   * the callback draws with the context that goes away. */
  void (*set_hud_draw_cb)(GlHudDrawFn fn, void *user);
  /* On-screen layers, drawn over every present before the swap: the message
   * text, the volume bar, the in-game menu's overlay image (1 with an
   * image, else 0), then the HUD and overlay draw hooks with the window
   * size in pixels. */
  int (*osd_image)(const uint32_t **pixels, int *width, int *height);
  int (*osd_volume_image)(const uint32_t **pixels, int *width, int *height);
  int (*menu_overlay_image)(const uint32_t **pixels, int *width, int *height);
  void (*hud_draw)(int width, int height);
  void (*overlay_draw)(int width, int height);
  /* The layers need the window redrawn (a present is then never skipped);
   * after a present with them, whether any still needs a redraw. */
  int (*osd_needs_present)(void);
  int (*osd_present_done)(void);
  /* Present shots: 1 with the requested base path (cleared) when one is
   * pending; the result of the shot taken. */
  int (*present_shot_take)(char *path, int capacity);
  void (*present_shot_done)(int ok);
  /* Presentation is paced by vsync rather than the wall-clock pacer: a
   * present is then never skipped. */
  int (*vsync_owns_cadence)(void);
  /* The widescreen gate's per-frame snapshot (the GPU's
   * psx_ws_dbg_gate_frame_snapshot), taken at the start of every present off
   * the render thread. The host hands it over because the GPU's widescreen
   * module needs the machine, which a renderer alone does not have. */
  int32_t (*ws_gate_frame_snapshot)(void);
  /* The geometry coprocessor's projection for post effects: publication on
   * or off, and its last consistent copy (1) or none (0). Handed over for
   * the same reason: the GTE module needs the machine. */
  void (*postfx_projection_enable)(int on);
  int (*postfx_projection_read)(GTEPostfxProjection *out);
  /* The widescreen engine's answers for the native-wide surfaces, asked on
   * the emulation thread (the render thread reads the values recorded with
   * the commands): the backdrop class of the primitive being drawn (0 none,
   * 1 backdrop, 2 textured edge), whether it is tagged, the flat-backdrop
   * mode, the netplay local viewport's width (0 inactive), whether the
   * background needs a full composite, and the textured-edge stretch in
   * percent (0: the backdrop stretch's own). */
  int (*ws_prim_backdrop)(void);
  int (*ws_prim_tagged)(void);
  int (*ws_flat_backdrop)(void);
  int (*ws_local_viewport_width)(void);
  int (*ws_background_full_composite)(void);
  int (*ws_textured_edge_pct)(void);
  /* The guest clock a published stereo pair is judged fresh by: the guest
   * cycle count and the cycles of one vblank period; 0 when there is none.
   * Asked on the emulation thread (a present the render thread draws
   * carries the values read when it was recorded). */
  int (*guest_clock)(uint64_t *now_cycle, uint64_t *frame_cycles);
  /* The host frame counter, for the present ring's entries; asked on the
   * emulation thread like the guest clock (0 when there is none). */
  uint32_t (*host_frame)(void);
} GlHostHooks;

/* The table is copied; null forgets it. */
void gl_renderer_set_host_hooks(const GlHostHooks *hooks);
/* The copy every subfolder asks (gl_host_hooks.cpp); slots may be null. */
extern GlHostHooks g_gl_host_hooks;

#ifdef __cplusplus
}
#endif
#endif
