/* render/opengl/prims/gl_texture_quality.h — three video options that change how
 * primitives are shaded without changing what the console asked for:
 * texture LOD with an anisotropy limit, accurate blending (the surface
 * keeps 5-bit colours in the exact k x 8 / 255 basis) and dithering (off,
 * the console's native grid, or the internal-resolution grid). Their values
 * are in draw_state/gl_texture_quality_values.h; here their uniforms. */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_TEXTURE_QUALITY_H
#define QV_RENDER_OPENGL_PRIMS_GL_TEXTURE_QUALITY_H

/* Start-up, between the uniform lookups: the texture-LOD, accurate-blending
 * and dithering uniforms of the primitive programs. */
void gl_texture_quality_startup(void);

#endif
