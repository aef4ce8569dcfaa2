/* render/opengl/prims/gl_texture_quality.h — three video options that change how
 * primitives are shaded without changing what the console asked for:
 * texture LOD with an anisotropy limit, accurate blending (the surface
 * keeps 5-bit colours in the exact k x 8 / 255 basis) and dithering (off,
 * the console's native grid, or the internal-resolution grid). */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_TEXTURE_QUALITY_H
#define QV_RENDER_OPENGL_PRIMS_GL_TEXTURE_QUALITY_H

extern int s_tex_lod;        /* 0 or 1: the builders set bit 4 of the filter word */
extern int s_tex_aniso;      /* 1..16 LOD taps along the major axis */
extern int s_accurate_blend; /* 0 or 1 (default 1) */
extern int s_dither_mode;    /* 0 off, 1 native grid (default), 2 internal-resolution grid */

/* Start-up, between the uniform lookups: the texture-LOD, accurate-blending
 * and dithering uniforms of the primitive programs. */
void gl_texture_quality_startup(void);

#endif
