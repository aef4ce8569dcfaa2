/* render/framegen/fg/fg_camera.h — the compact geometric record of every
 * triangle a real frame drew, the camera motion fitted between two such
 * frames, and the per-vertex classes the placement and the reprojection
 * consume; then the placement of a frame's vertices at a fraction of that
 * motion, its view affines, and the matching of untraced 2D pieces.
 *
 * Plain single-threaded computation on the render thread. Screen positions
 * are guest pixels relative to the frame's display origin; view-space
 * values are the GTE's units before projection. */
#ifndef QV_RENDER_FRAMEGEN_FG_FG_CAMERA_H
#define QV_RENDER_FRAMEGEN_FG_FG_CAMERA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kFgMaxViews = 4 };

/* One recorded triangle: 31 consecutive 32-bit words. */
typedef struct FgPrim {
  uint32_t draw;      /* index of its record in the frame's draw stream */
  uint32_t key;       /* state-and-area key: fg_hash(state hash, relative area) */
  uint32_t view_key;  /* fg_hash(FNV basis, relative area): one per drawing area */
  float area[4];      /* drawing area x1, y1, x2, y2 relative to the display origin */
  uint32_t src[3];    /* GTE source key per vertex, 0 = untraced */
  float sx[3], sy[3]; /* screen position per vertex */
  float v[9];         /* view-space x, y, z of vertex 0, 1, 2 */
  float h[3];         /* projection-plane distance per vertex */
  float pz[3];        /* precise depth per vertex, 0 = none (values below 1 are stored as 0) */
} FgPrim;

typedef struct FgPrimList {
  FgPrim *p;
  uint32_t count, capacity; /* records */
} FgPrimList;

typedef struct FgCamParams {
  int32_t iterations;      /* three-point samples per view */
  float inlier_tol;        /* screen-space pixels */
  float min_inlier_ratio;
  uint32_t min_pairs;      /* also the minimum inliers and the size of a view whose failure fails the fit */
  float max_turn;          /* radians */
  float max_move;          /* share of the view's median depth */
  float follower_tol;      /* depth-relative */
  uint32_t keep_partial;
  uint32_t small_view;     /* placement leaves vertices of small views in place */
} FgCamParams;

typedef struct FgSourcePoint {
  uint32_t key;
  float x, y, z, h;
} FgSourcePoint;

typedef struct FgCamView {
  uint32_t key, points, pairs, inliers, ok;
  float x1, y1, x2, y2;
  double q[4]; /* w, x, y, z; unit, w >= 0 */
  double t[3];
  const char *msg;
} FgCamView;

/* A view maps a point P of the first frame to R(q)·P + t in the second. */
typedef struct FgCamFit {
  uint32_t ok, small_view;
  const char *msg;
  uint32_t views, prims;
  uint32_t n_static, n_follower, n_inferred, n_unplaced;
  uint32_t clamps, disagree; /* written by placement */
  FgCamView view[kFgMaxViews];
} FgCamFit;

enum { kFgUnplaced = 0, kFgStatic = 1, kFgFollower = 2, kFgInferred = 3 };

/* One per vertex of the second frame, index 3·primitive + vertex. */
typedef struct FgVertexClass {
  uint8_t cls;
  int8_t view;     /* -1 = none */
  uint8_t matched;
  float x, y, z;   /* first-frame view-space position (followers) */
} FgVertexClass;

typedef struct FgViewMargins {
  float left, top, right, bottom; /* uncovered strip widths, guest pixels */
} FgViewMargins;

void fg_prims_reset(FgPrimList *l);
void fg_prims_free(FgPrimList *l);
int fg_prims_add(FgPrimList *l, const FgPrim *p); /* 1, or 0 when growing failed (list unchanged) */
/* 32-bit FNV-1a over the four bytes of each word, low byte first. */
uint32_t fg_hash(uint32_t seed, const uint32_t *words, int n);
void q_to_m(const double q[4], double m[9]);

void fg_cam_defaults(FgCamParams *p);
/* Fits the motion from first to second; fills fit and classes (three per
 * primitive of second). 1 = usable. */
int fg_cam_fit(const FgPrimList *first, const FgPrimList *second, const FgCamParams *params, FgCamFit *fit,
               FgVertexClass *classes);

/* Places second-frame vertices at fraction s of the motion into px, py
 * (three per primitive); margins (four views) when given. */
void fg_cam_place(const FgPrimList *list, FgCamFit *fit, const FgVertexClass *classes, double s, float *px,
                  float *py, FgViewMargins *margins);
/* M·P + T moves a second-frame point back to fraction s; 0 when the view is
 * not there (M and T unwritten). */
int fg_view_affine(const FgCamFit *fit, int view, double s, float M[9], float T[3]);
/* M·P + T moves a first-frame point forward to fraction s. */
int fg_view_affine_older(const FgCamFit *fit, int view, double s, float M[9], float T[3]);
/* Moves matched untraced primitives of newer toward their older places by t. */
void fg_hud_lerp(const FgPrimList *newer, const FgPrimList *older, double t, float *px, float *py,
                 float tolerance);
/* flags[i] := 1 for small untraced primitives of list that moved against other. */
void fg_hud_match(const FgPrimList *list, const FgPrimList *other, float tolerance, uint8_t *flags);

#ifdef __cplusplus
}
#endif
#endif
