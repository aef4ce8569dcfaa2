/* render/opengl/draw_state/gl_depth_state.h — precision depth as every draw
 * sees it: the settings and pending clear (gl_pgxp), the counters, the
 * environment values, and the GL depth state of a batch draw and its
 * restore. The triangle builders (prims/gl_pgxp.h) decide per triangle; the
 * batch flush, the native-wide pass and the window queue apply the state.
 *
 * gl_pgxp and gl_pgxp_counters belong to gl_depth_state.cpp; the context
 * owner writes them (the emulation thread, or the render thread while it
 * runs); start-up does not reset them, the counters only grow. */
#ifndef QV_RENDER_OPENGL_DRAW_STATE_GL_DEPTH_STATE_H
#define QV_RENDER_OPENGL_DRAW_STATE_GL_DEPTH_STATE_H

#include <stdint.h>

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

/* Environment values, read once (tests reset the cache). */
float pgxp_depth_near(void);
float pgxp_depth_tol(void);
float pgxp_fine_px(void);
void pgxp_env_reset(void);
/* Requests a depth clear for the reason when depth was used since start
 * (fills, the drawing area, each presented frame). */
void depth_request_clear(int reason);
/* A drawing-area change asks for a depth clear when depth was used since
 * the last one. */
void gl_depth_note_area_change(void);
/* The depth state of a batch draw of count vertices with the batch's program
 * bound, and its restore (which writes the batch's own depth). */
void depth_apply_ex(int mode, int textured);
void depth_restore_ex(int mode, int textured, int count);
/* A fill's depth-clear request. */
void depth_note_fill(void);
/* Perspective-correct colour and the seam level, as set. */
int gl_pgxp_color_perspective(void);
int gl_pgxp_seam_level(void);

#endif
