/* render/opengl/gl_hiw.h — the high-resolution window's tiles as the
 * coherence code sees them: up to four column ranges of VRAM held at the
 * displayed scale (gl_renderer.out_scale), each all 512 rows high, while the
 * full-VRAM surface stays at 1x (gl_renderer.hiw). Uploads, copies, stencil
 * rebuilds and read-backs reach every tile they touch. */
#ifndef QV_RENDER_OPENGL_GL_HIW_H
#define QV_RENDER_OPENGL_GL_HIW_H

#include "render/opengl/gl_api.h"

struct GlHiwTile {
  int x0, x1; /* VRAM columns [x0, x1), multiples of 64 */
  GLuint texture, framebuffer, renderbuffer;
};

enum { kGlHiwTilesMax = 4 };
extern GlHiwTile s_hiw_t[kGlHiwTilesMax];
extern int s_hiw_n; /* tiles in use, in creation order */
extern int s_hiw_grows; /* tiles created */

/* The tile covering the columns [x0, x1), or null. */
GlHiwTile *hiw_ensure(int x0, int x1);
/* What a capture of w x h texels (interpolation, held frame) is cut down
 * to while the window is on: never more texels than the game window
 * shows of the picture fitted 4:3 (force_4_3) or at the display aspect. */
void hiw_capture_size(int w, int h, int force_4_3, int *out_w, int *out_h);

/* Sets up a blit into a tile with the window's blit program: target the
 * tile's framebuffer (viewport the whole tile, scissor test on, blending
 * off), source texture on unit 0 read at fragment / src_div + src_off,
 * native positions translated so column tile.x0 is the tile's left edge.
 * The caller fills the blit vertex buffer and draws. */
void hiw_blit_begin(const GlHiwTile *tile, GLuint source, int src_div, int src_off_x, int src_off_y,
                    int mask_set);

#endif
