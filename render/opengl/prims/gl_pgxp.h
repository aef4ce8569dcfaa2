/* render/opengl/prims/gl_pgxp.h — precision depth and seam expansion: the depth
 * buffer that lets nearer opaque 3D triangles win over farther ones drawn
 * later, perspective-correct vertex colours, and seams that grow each precise
 * triangle by a fraction of a pixel so hairline cracks between neighbours
 * close.
 *
 * gl_pgxp (settings and the pending clear) and gl_pgxp_counters belong to
 * gl_pgxp_depth.cpp; the context owner writes them (the emulation thread, or
 * the render thread while it runs); start-up does not reset them, the
 * counters only grow. */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_PGXP_H
#define QV_RENDER_OPENGL_PRIMS_GL_PGXP_H

#include <stdint.h>

#include "render/opengl/prims/gl_vertex.h"

enum GlDepthClearReason {
  kDepthClearSetting = 0,
  kDepthClearArea = 1,
  kDepthClearFill = 2,
  kDepthClearJump = 3,   /* the scene jumped farther away */
  kDepthClearFrame = 4,  /* a new presented frame */
  kDepthClearReasons = 5,
};

/* Depth modes of a batch draw. */
enum GlDepthMode { kDepthNone = 0, kDepthTested = 1, kDepthClear = 2 };

struct GlPgxpState {
  int depth;            /* depth buffering of precise 3D triangles */
  int cpersp;           /* perspective-correct vertex colours */
  int seam;             /* 0 off, 1 fine, 2 half a native pixel */
  int render_wanted;    /* the GPU passes precise depths */
  float depth_threshold; /* SZ jump of the average that clears the depth */
  float depth_near;     /* nearest SZ that is depth-tested (PSX_PGXP_DEPTH_NEAR) */
  int depth_near_read;
  float depth_tol;      /* relative near bias of the colour pass (PSX_PGXP_DEPTH_TOL) */
  int depth_tol_read;
  float fine_px;        /* fine seam width in output pixels (PSX_PGXP_SEAM_PX) */
  int fine_px_read;
  int need_clear, need_reason;
  float last_avg;       /* average SZ of the last depth-tested triangle */
  int used;             /* a triangle has been depth-tested (never reset) */
};
extern GlPgxpState gl_pgxp;

struct GlPgxpCounters {
  uint64_t clear_reason[kDepthClearReasons];
  uint64_t depth_tris, depth_clears, seam_tris;
};
extern GlPgxpCounters gl_pgxp_counters;

/* The render-wanted flag again, after a setting or the bloom mask flag
 * changed. */
void pgxp_update_render_wanted(void);

/* Environment values, read once (tests reset the cache). */
float pgxp_depth_near(void);
float pgxp_depth_tol(void);
float pgxp_fine_px(void);
void pgxp_env_reset(void);

/* Requests a depth clear for the reason when depth was used since start
 * (fills, the drawing area, each presented frame). */
void depth_request_clear(int reason);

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
int gl_pgxp_seam_level(void);
float pgxp_current_seam_width(void);
int seam_expand_geo(GpuGeoVertex v[3], float sz[3], int cp);
int seam_expand_tex(GpuTexVertex v[3], float sz[3], int cp, const float *q);

/* A drawing-area change asks for a depth clear when depth was used since
 * the last one. */
void gl_depth_note_area_change(void);
/* The depth mode of a triangle (0 none), the bookkeeping before a
 * depth-tested triangle (it may draw a depth clear), the depth state of a
 * batch draw of count vertices with the batch's program bound and its
 * restore (which writes the batch's own depth), a fill's depth-clear
 * request, perspective-correct colour. */
int pgxp_tri_depth_mode(int semi);
void depth_before_tri(void);
void depth_apply_ex(int mode, int textured);
void depth_restore_ex(int mode, int textured, int count);
void depth_note_fill(void);
int gl_pgxp_color_perspective(void);

#endif
