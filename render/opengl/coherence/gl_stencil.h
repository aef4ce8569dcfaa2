/* render/opengl/coherence/gl_stencil.h — stencil bit 0 (the mask bit) of one
 * target rebuilt from its colour alpha, and the surface's scissor; used by
 * the window tiles, the native-wide surfaces, the batch flush and the mask
 * operations (context owner only). */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_STENCIL_H
#define QV_RENDER_OPENGL_COHERENCE_GL_STENCIL_H

#include "render/opengl/gl_api.h"

/* The whole of a w x h target. */
void rebuild_target_stencil(GLuint fbo, int w, int h);
/* The rectangle (x, y, w, h) of a tw x th target, clipped to it. */
void rebuild_target_stencil_tiled(GLuint fbo, int tw, int th, int x, int y, int w, int h);
/* The surface's scissor from the drawing area (intersected with a render
 * pass rectangle). */
void hr_begin(void);

#endif
