/* render/opengl/draw_state/gl_draw_passes.h — the GL state of primitive draws: the
 * console's four blend modes, the mask-bit stencil (stencil bit 0 is the
 * pixel's VRAM mask bit), the textured draw passes split by the texels'
 * semi-transparency bit, and the bloom source classification passes that
 * mark stencil bit 1 (context owner only). */
#ifndef QV_RENDER_OPENGL_DRAW_STATE_GL_DRAW_PASSES_H
#define QV_RENDER_OPENGL_DRAW_STATE_GL_DRAW_PASSES_H

#include "render/opengl/gl_api.h"

/* Bloom source classification on: a post-effect stage reads the bloom
 * mask. */
extern int s_bcls_on;

/* Blending on with the equation, factors and constant of blend mode
 * (mode AND 3); alpha always takes the incoming value. */
void apply_psx_blend(int mode);
/* Stencil state of an untextured draw or a textured first pass: m the
 * set-mask state, c mask checking. */
void mask_stencil_state(int m, int c);
/* Units 0, 1 and 2 for the textured program (hd_tex 0: the upload texture
 * stands in); unit 0 active afterwards. */
void bind_textured_resources(GLuint vram_tex, GLuint palette_tex, GLuint hd_tex);
/* Draws the n vertices of the bound textured buffer with every pass key
 * needs; track 1 when the target's stencil bit 0 is the authoritative mask
 * copy; b3d the batch's bloom class (1, 0, or -1 for both). */
void tex_draw_passes_ex(int n, int key, int mask_set, int mask_check, int track, int b3d);
/* Classification passes of an untextured draw (classification on, depth
 * mode not 2, no generated frame): draw() repeats the colour draw. Ends
 * with the colour pass's blend and stencil state restored. */
void geo_bcls_passes(int semi, int mask_set, int mask_check, int b3d, int depth_mode, void (*draw)(void *),
                     void *ctx);
/* Back to the colour pass after classification. */
void bcls_end_geo(int semi, int mask_set, int mask_check);
/* Every primitive draw ends here: blending off, equations add, stencil and
 * scissor off, nothing bound. */
void prim_state_reset(void);

#endif
