/* render/framegen/vr/vr_bridge.h — the VR output bridge: what a VR runtime
 * session would be given (stereo pairs, the head pose, the native picture
 * on a virtual screen, mod image surfaces) and report (controller and hand
 * input), with the records and checks of that interface.
 *
 * vr/ holds the bridge, surface placement and pose math; it includes only gte/.
 *
 * The program is built without a VR runtime: the bridge keeps its whole
 * interface but reports "not_compiled", enabling fails, and every frame
 * operation answers 0. Emulation thread (the renderer's calls take the
 * render thread themselves). */
#ifndef QV_RENDER_FRAMEGEN_VR_VR_BRIDGE_H
#define QV_RENDER_FRAMEGEN_VR_VR_BRIDGE_H

#include <stdint.h>

#include "gte/gte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bridge's status block, copied out whole; the names are the keys the
 * diagnostics print. Without a runtime it is all zero but stage. */
typedef struct OpenXrStats {
  uint32_t compiled, enabled, initialized, running, state, tracking, frame_open;
  int32_t result, last_failure_result;
  char last_failure[64];
  uint64_t view_flags;
  char stage[32];
  uint64_t waits, submitted, empty, failures, predicted_time, session_generation, submitted_session_generation;
  float ipd_m, origin_up_dot;
  uint32_t origin_inversion_streak, origin_ambiguous;
  double units_per_meter;
  uint64_t gl_version, min_gl_version, max_gl_version;
  int64_t swapchain_format; /* a GL internal format */
  char runtime[128];
  float eye_position[2][3];    /* metres */
  float eye_orientation[2][4]; /* x, y, z, w */
  float eye_fov[2][4];         /* left, right, up, down (radians) */
  GTERenderPose eye_render_pose[2];
  uint64_t submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
  uint32_t submitted_layer;
  uint64_t quad_submitted;
  double quad_distance_m, quad_width_m, quad_height_m;
  uint32_t submitted_source;
  uint64_t native_submitted, submitted_native_frame, losses;
  uint32_t submitted_surfaces;
  uint64_t surface_uploads, surface_failures;
} OpenXrStats;
typedef OpenXrStats PsxOpenxrStats;

/* A mod image shown in the scene. */
typedef struct OpenXrSurface {
  uint32_t size;           /* 64 */
  uint32_t slot;           /* 0 or 1 */
  uint32_t width, height;  /* 1..1024 pixels each */
  uint32_t flags;          /* bit 0: face the viewer */
  float position[3];       /* metres, |v| <= 100 */
  float orientation[4];    /* x, y, z, w; squared norm within 0.01 of 1 */
  float width_m, height_m; /* 0.001..2 */
  const uint8_t *pixels;   /* width x height RGBA */
} OpenXrSurface;
enum { OPENXR_FACE_VIEWER = 1 };

typedef struct OpenXrInput {
  uint32_t size; /* 96 */
  uint32_t focused;
  uint32_t active[2];
  uint32_t synthetic;
  float stick[2][2]; /* x, y per hand */
  uint32_t pad;
  uint64_t sequence;
  float trigger[2], squeeze[2];
  uint32_t trigger_active[2], squeeze_active[2];
  uint32_t buttons[2], buttons_active[2];
} OpenXrInput;

typedef struct OpenXrHandPose {
  uint32_t active, flags;
  float position[3];
  float orientation[4];
} OpenXrHandPose;

typedef struct OpenXrHands {
  uint32_t size; /* 240 */
  uint32_t focused, synthetic, origin_valid;
  uint64_t sequence;
  uint64_t predicted_time;
  int32_t age_ms; /* -1: no data */
  uint32_t pad;
  double origin_position[3];
  double origin_orientation[4];
  OpenXrHandPose poses[4]; /* two per hand */
} OpenXrHands;

/* Copies an eye (or the native picture) into the runtime's swapchain
 * texture of width x height: 1 when the copy ran. */
typedef int (*OpenXrCopyFn)(int eye, uint32_t texture, int width, int height);

int psx_openxr_enable(int on);  /* 1 for on == 0; enabling fails */
void psx_openxr_shutdown(void); /* renderer shutdown */
uint64_t psx_openxr_recenter(void);
int psx_openxr_input(OpenXrInput *input);
void psx_openxr_input_snapshot(OpenXrInput *out);
int psx_openxr_hands(OpenXrHands *hands);
void psx_openxr_stats(OpenXrStats *out);
/* Whether a session runs (compiled, enabled, initialized and running); the
 * arguments are not read. */
int psx_openxr_session_active(int unused, int view);
int psx_openxr_interp_gate(int a, int b, int c, int d);
int psx_openxr_surface_valid(const OpenXrSurface *surface);
int psx_openxr_surface(const OpenXrSurface *surface);
int psx_openxr_surface_get(uint32_t slot, OpenXrSurface *out);
int psx_openxr_view(int eye, GTERenderPose *out);
int psx_openxr_begin(int width, int height, double units_per_meter);
int psx_openxr_quad(double distance_m, double width_m, double height_m);
int psx_openxr_end(int submit, OpenXrCopyFn copy);
void psx_openxr_pair_metadata(uint64_t pair_id, uint64_t guest_cycle);
void psx_openxr_native_metadata(uint64_t frame);

/* One vertex of a mod surface drawn into an eye: clip position and the
 * texture coordinate. */
typedef struct OpenXrSurfaceVertex {
  float x, y, z, w, u, v;
} OpenXrSurfaceVertex;
/* The two triangles of surface s as eye (position, orientation x, y, z, w,
 * field of view left, right, up, down) sees it; a surface facing the
 * viewer turns toward the midpoint of both eyes (eye_positions[0..1]).
 * 1 with six vertices, 0 when the surface is skipped (a degenerate field
 * of view, a viewer on top of it, or a corner less than 2 cm in front of
 * the eye). */
int openxr_surface_vertices(const OpenXrSurface *s, const float eye_positions[2][3], int eye,
                            const float eye_orientation[4], const float fov[4], OpenXrSurfaceVertex out[6]);

/* Desktop mirror (PSX_VR_DESKTOP_MIRROR, read once): 0 off, 1 left eye,
 * 2 both side by side, 3 right eye. */
int xr_mirror_mode(void);
/* Whether the presenter mirrors: off, or the session's running field. */
int xr_mirror_active(void);

#ifdef __cplusplus
}
#endif
#endif

