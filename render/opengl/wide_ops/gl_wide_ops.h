/* render/opengl/wide_ops/gl_wide_ops.h — what the widescreen engine does to
 * the native-wide surfaces (configure, select and disable a target, the
 * view, clears, feedback, scan-outs and dumps), through the immediate
 * backend's slots or as the render thread replays them; each draws what is
 * batched first. Also the release of the surfaces and the centre copy of the
 * fast path. Owner: the context owner. */
#ifndef QV_RENDER_OPENGL_WIDE_OPS_GL_WIDE_OPS_H
#define QV_RENDER_OPENGL_WIDE_OPS_GL_WIDE_OPS_H

#include <stdint.h>

#include "render/opengl/gl_api.h"

/* ---- the immediate backend's native-wide slots (gl_wide_targets.cpp,
 * gl_wide_ops.cpp) ---- */
void glb_wide_configure(int width, int offset);
void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void glb_wide_set_target(int base);
void glb_wide_disable_target(void);
void glb_wide_clear(int base, int y, int h, uint16_t colour);
void glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int glb_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h);
int glb_wide_dump_full(uint32_t *out, int max_pixels, int *out_w, int *out_h, int base);
void glb_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int mod_r,
                            int mod_g, int mod_b, int raw, int blend);

/* Native-wide surface operations as the immediate table would run them; the
 * render thread replays recorded ones through them. */
void gl_wide_op_configure(int width, int offset);
void gl_wide_op_set_view(int enabled, int shift, int pad_left, int pad_right);
void gl_wide_op_set_target(int key);
void gl_wide_op_disable_target(void);
void gl_wide_op_clear(int key, int y, int h, uint16_t colour);
void gl_wide_op_clear_margins(int key, int y, int h, uint16_t colour, int sides);
void gl_wide_op_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                              int b, int raw, int semi_mode);
/* Every surface deleted (the window queue drawn first). */
void wide_free_all(void);
/* Shutdown, context current: the surfaces and the feedback program
 * deleted; after the context: their names forgotten. */
void gl_wide_release(void);
void gl_wide_forget(void);
/* Fast path: the centre of the wide picture copied from the VRAM surface
 * (or the high-resolution window's tile) before it is shown or read. */
void wide_blit_center(GLuint fbo, int base);
/* The same over rows [y, y + rows) only, the stencil marked over them alone
 * (a render pass's picture, which must not bring rows outside its
 * rectangle into the surface). */
void wide_blit_center_rows(GLuint fbo, int base, int y, int rows);

#endif
