/* render/opengl/prims/gl_projected.h — projected triangles: textured triangles
 * the widescreen engine redraws from homogeneous vertices, clipped in
 * homogeneous space and drawn as a fan through the textured path with precise
 * positions and perspective-correct texturing. */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_PROJECTED_H
#define QV_RENDER_OPENGL_PRIMS_GL_PROJECTED_H

#include "render/opengl/gpu_gl_renderer.h"

enum { kProjectedMaxVerts = 8 }; /* three corners and one per clipping plane */

/* Clips the triangle against w >= 1 and the box x_min..x_max by
 * y_min..y_max (in x / w, y / w), all eight values of a vertex interpolated
 * linearly; the polygon's vertex count (0 when nothing is left). */
int projected_clip(const GlProjectedVertex tri[3], double x_min, double x_max, double y_min, double y_max,
                   GlProjectedVertex out[kProjectedMaxVerts]);

#endif
