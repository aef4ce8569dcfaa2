/* render/opengl/prims/gl_pgxp.h — precision depth and seam expansion: the depth
 * buffer that lets nearer opaque 3D triangles win over farther ones drawn
 * later, perspective-correct vertex colours, and seams that grow each precise
 * triangle by a fraction of a pixel so hairline cracks between neighbours
 * close.
 *
 * The settings, the pending clear and the depth state of a batch draw are
 * draw_state/gl_depth_state.h's (the batch flush uses them); here the
 * triangle builders' side and the settings' public forms
 * (gl_pgxp_depth.cpp), and the seams (gl_seam.cpp). */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_PGXP_H
#define QV_RENDER_OPENGL_PRIMS_GL_PGXP_H

#include <stdint.h>

#include "render/opengl/draw_state/gl_vertex.h"

/* The render-wanted flag again, after a setting or the bloom mask flag
 * changed. */
void pgxp_update_render_wanted(void);



/* Seam width in native pixels for the level at the displayed scale; 0 at
 * 1x. */
float pgxp_seam_width(int level, int out_scale, float fine_px);
/* Grows the triangle (xs, ys in place) by w native pixels along each
 * corner's mitre; bary receives, per moved vertex, its three barycentric
 * weights in the unmoved triangle. 0 (nothing moved) for w <= 0, a
 * degenerate triangle or an edge shorter than 0.00001. */
int seam_expand(float xs[3], float ys[3], float w, float bary[9]);
/* Depths at the moved vertices, perspective-correct, clamped to 1..65535
 * (or 2^31 when an old depth is beyond 65535). */
void seam_sz(const float old_sz[3], const float bary[9], float new_sz[3]);
/* Three consecutive floats of each of three vertex records (stride floats
 * apart), from in to out, as barycentric combinations; with weights (one a
 * vertex) the perspective-correct form. in and out may not overlap. */
void seam_attr(const float *in, float *out, int stride, const float bary[9], const float *weights);

/* The builders' use, for a depth-tested triangle while seams are on: the
 * vertices grown by the current seam width, colours (perspective-correct
 * with cp) and, for textured ones, uv (perspective-correct with the weights
 * q, null for affine) and q interpolated at the moved corners, and sz
 * replaced by the depths there. 0 when nothing moved. */
float pgxp_current_seam_width(void);
int seam_expand_geo(GpuGeoVertex v[3], float sz[3], int cp);
int seam_expand_tex(GpuTexVertex v[3], float sz[3], int cp, const float *q);

/* The depth mode of a triangle (0 none) and the bookkeeping before a
 * depth-tested triangle (it may draw a depth clear). */
int pgxp_tri_depth_mode(int semi);
void depth_before_tri(void);

/* The perspective-colour and seam settings read back (gl_pgxp_depth.cpp);
 * the settings themselves are in gpu_gl_renderer.h. C linkage like them. */
extern "C" {
int gl_renderer_get_pgxp_color_perspective(void);
int gl_renderer_get_pgxp_seam(void);
}

#endif
