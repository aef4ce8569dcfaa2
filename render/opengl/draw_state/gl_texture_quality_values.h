/* render/opengl/draw_state/gl_texture_quality_values.h — the values of the
 * three texture-quality options as the draws read them: texture LOD with an
 * anisotropy limit, accurate blending and dithering. The setters
 * (prims/gl_texture_quality.cpp) draw what was batched under the old value
 * before they store a new one. Context owner only. */
#ifndef QV_RENDER_OPENGL_DRAW_STATE_GL_TEXTURE_QUALITY_VALUES_H
#define QV_RENDER_OPENGL_DRAW_STATE_GL_TEXTURE_QUALITY_VALUES_H
extern int s_tex_lod;        /* 0 or 1: the builders set bit 4 of the filter word */
extern int s_tex_aniso;      /* 1..16 LOD taps along the major axis */
extern int s_accurate_blend; /* 0 or 1 (default 1) */
extern int s_dither_mode;    /* 0 off, 1 native grid (default), 2 internal-resolution grid */
#endif
