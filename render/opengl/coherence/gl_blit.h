/* render/opengl/coherence/gl_blit.h — drawing VRAM rectangles with the blit
 * programs and the mask-bit stencil passes shared by uploads and copies.
 *
 * Each blit is drawn twice, once for the source texels without the mask bit
 * and once for those with it, so that stencil bit 0 of every written pixel
 * follows the mask bit the pixel ends up with. */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_BLIT_H
#define QV_RENDER_OPENGL_COHERENCE_GL_BLIT_H

#include "render/opengl/gl_api.h"

/* A blit program with its uniform locations. */
struct GlBlitProgram {
  GLuint prog;
  GLint src, pass, maskset, src_div, src_off;
};
GlBlitProgram gl_blit_main(void);    /* full-VRAM surfaces */
GlBlitProgram gl_blit_window(void);  /* high-resolution window tiles */

/* Program, source on unit 0 and the source mapping; the blit vertex array
 * bound. The target, viewport and scissor are the caller's. */
void gl_blit_use(const GlBlitProgram &p, GLuint source, int src_div, int src_off_x, int src_off_y,
                 int mask_set);
/* Two triangles over native (x1, y1) to (x2, y2), exclusive ends, into the
 * blit vertex buffer. */
void gl_blit_quad(int x1, int y1, int x2, int y2);
/* Upload passes: every pixel's stencil bit 0 becomes its texel's mask bit. */
void gl_blit_upload_passes(const GlBlitProgram &p);
/* Copy passes honouring mask check (destination pixels with bit 0 set are
 * kept) and mask set (every written pixel gets the bit). */
void gl_blit_copy_passes(const GlBlitProgram &p, int mask_check, int mask_set);
/* Blending off, blend equation add, stencil and scissor tests off, vertex
 * array, program and framebuffer unbound. */
void gl_blit_reset(void);

#endif
