/* render/framegen/fg/fg_classify.h — the treatment of every recorded draw of a
 * real frame before the reprojection warps it: the vertex stream the
 * reprojection renders into its class buffer (warp with depth, warp as far
 * background, keep, copy the real frame, take the previous frame).
 *
 * Plain computation on the render thread, once per real frame and role. */
#ifndef QV_RENDER_FRAMEGEN_FG_FG_CLASSIFY_H
#define QV_RENDER_FRAMEGEN_FG_FG_CLASSIFY_H

#include <stdint.h>

#include "render/framegen/fg/fg_camera.h"
#include "render/framegen/fg/fg_frame_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class-buffer classes. */
enum { kRpCopy = 0, kRpWarp = 1, kRpKeep = 2, kRpPrevious = 3, kRpFar = 4 };

/* Five floats per vertex: x, y in class texels (twice guest pixels),
 * inverse view-space depth, class, view. Triangles are three vertices. */
typedef struct RpStream {
  float *v;
  uint32_t n, cap; /* vertices; 65,536 at first use, doubled */
} RpStream;

typedef struct RpVertexMapEntry {
  uint32_t key;
  uint8_t cls;
  int8_t view;
} RpVertexMapEntry;

/* What the classification reads of the camera fit. */
typedef struct RpScene {
  const FgCamFit *fit;
  const FgVertexClass *cls; /* the newer frame's classes */
  float V[kFgMaxViews][4];  /* projection estimate per view: cx, cy, H, estimated */
  float max_area;           /* largest view drawing area */
} RpScene;

/* Fills the projection estimate and the largest view area. */
void rp_scene_init(RpScene *sc, const FgCamFit *fit, const FgVertexClass *cls, const FgPrimList *newer);
/* Median view z over precise depth; 1.0 with 15 or fewer samples. The
 * scratch grows to three floats per primitive. */
float rp_pz_scale(const FgPrimList *prims, float **scratch, uint32_t *scratch_cap);
/* A follower triangle that moves on its own (not with the camera). */
int rp_is_car(const FgPrimList *prims, uint32_t index, const FgCamFit *fit, const FgVertexClass *cls);
int rp_push_quad(RpStream *s, float x0, float y0, float x1, float y1);
/* The newer frame's stream: every draw, then the HUD pass over both
 * frames. hud flags one per newer primitive (or null). 0 when the stream
 * cannot grow. */
int rp_build_newer(RpStream *s, const RpScene *sc, const FgFrameList *newer, const FgFrameList *older,
                   const uint8_t *hud, float xo, float pz_scale);
/* The newer frame's traced vertices as (key, class, view), sorted by key. */
int rp_vertex_map(const FgFrameList *newer, const FgVertexClass *cls, RpVertexMapEntry **vm, uint32_t *cap,
                  uint32_t *n);
/* The older frame's stream. 0 when the stream cannot grow. */
int rp_build_older(RpStream *s, const RpScene *sc, const FgFrameList *older, const RpVertexMapEntry *vm, uint32_t nvm,
                   float xo, float pz_scale);
void rp_stream_free(RpStream *s);

#ifdef __cplusplus
}
#endif
#endif
