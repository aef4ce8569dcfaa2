/* render/opengl/batches/gl_wide_pass.h — the native-wide pass of a batch
 * flush (gl_wide_pass.cpp): a batch drawn on the VRAM surface is drawn once
 * more into the current native-wide surface, or queued to be drawn there;
 * and the current surface's stencil caught up before a flush. Context owner
 * only. */
#ifndef QV_RENDER_OPENGL_BATCHES_GL_WIDE_PASS_H
#define QV_RENDER_OPENGL_BATCHES_GL_WIDE_PASS_H

#include "render/opengl/gl_api.h"

/* Draws (or queues) the batch already in the bound buffer into the current
 * wide target; draw() repeats the batch's draw with its passes. Returns 1
 * when a wide draw was made or queued. */
struct GlWidePass {
  int textured, n, mode, gate, depth, semi, mask;
  const void *verts;       /* the batch's vertices, x and y first in each */
  GLuint tex_vram, tex_palette, tex_hd; /* textured: its sampling sources */
};
int wide_batch_pass(const GlWidePass &p, void (*draw)(void *), void *ctx);

/* Every batch flush first: rebuild the current surface's drawn area when a
 * masked draw needs it. */
void wide_stencil_ready(void);
/* The same for the other subfolders: the stencil bookkeeping catches up
 * before a flush. */
void gl_wide_stencil_catch_up(void);

#endif
