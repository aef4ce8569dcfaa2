/* render/opengl/stereo/gl_stereo.h — the stereo pair store on the OpenGL
 * renderer: whether stereo and local-view passes can run, the eye transactions,
 * each eye's finished image captured into a colour texture of the staging slot,
 * publication by flipping the staging slot to current (double buffering), the
 * read-back of a staged pair, the presenter's view of the current pair, and the
 * pair dumps.
 *
 * stereo/ holds this store, the stereo present and the VR bridge's operations;
 * the producer is render/framegen/render_pass/ and the bridge render/framegen/vr/.
 *
 * Every entry takes the render thread first (the renderer's acquire
 * bracket), so its work runs with the GL context current. */
#ifndef QV_RENDER_OPENGL_STEREO_GL_STEREO_H
#define QV_RENDER_OPENGL_STEREO_GL_STEREO_H

#include <stdint.h>

#include "gte/gte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GL_STEREO_CAPTURE_RECORDS = 100, GL_STEREO_DUMP_DIR = 400 };

typedef struct StereoPairSlot {
  uint32_t eye_texture[2];     /* RGBA8, left then right */
  uint32_t eye_framebuffer[2];
  int32_t eye_width[2], eye_height[2];
  int32_t src_x, src_y, src_w, src_h; /* the pass's VRAM rectangle */
  uint32_t eye_mask;                  /* bit 0 left captured, bit 1 right */
  uint64_t pair_id, guest_cycle;      /* set at publication */
  GTERenderView eye_view[2];
} StereoPairSlot;

typedef struct StereoDiag {
  uint64_t pair_id, guest_cycle; /* of the current slot */
  uint64_t presents;
  uint64_t stale_frames; /* presents that showed the normal picture for a stale pair */
  int32_t valid;
  int32_t staging_mask;
  int32_t mode;
  int32_t eye_width, eye_height; /* of the current slot */
  int32_t reserved;              /* always 0 */
} StereoDiag;

typedef struct StereoCaptureRecord {
  uint64_t pair_id, guest_cycle;
  int32_t width, height;
  GTERenderView eye_view[2];
} StereoCaptureRecord;

/* 0 when stereo passes can run, else 1 (cannot) or 2 (refused). */
int gl_renderer_stereo_unavailable(void);
/* 0 when local-view passes can run (they need dual raster), else 1 or 2. */
int gl_renderer_local_view_unavailable(void);
int gl_renderer_stereo_begin(int x, int y, int width, int height, int reuse);
/* Closes an eye's transaction, capturing its image when capture is set; 1
 * on success. The guest's VRAM is never changed by an eye. */
int gl_renderer_stereo_end(int eye, int capture);
/* A local view over the VRAM rectangle, on a render pass's transaction;
 * ending it with keep set leaves its colour on the surface. */
int gl_renderer_local_view_begin(int x, int y, int width, int height);
int gl_renderer_local_view_end(int keep);
void gl_renderer_stereo_stage_reset(void);
/* 1 when the staging slot (both eyes, equal sizes) became the current pair. */
int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const GTERenderView views[2]);
/* The staged pair as width x 2 height RGBA bytes, left eye rows first. */
int gl_renderer_stereo_stage_readback_pair(int width, int height, void *dst);
void gl_renderer_stereo_diag(StereoDiag *out);
void gl_renderer_stereo_reset(void);
int gl_renderer_stereo_set_presentation(int mode);
/* With a folder and count > 0 the next min(count, 100) published pairs are
 * written as PNG files there; otherwise dumping stops. */
void gl_renderer_stereo_dump_arm(const char *folder, int count);
int gl_renderer_stereo_capture_records(StereoCaptureRecord *dst, int max);
/* Shutdown, context current: the eye textures and framebuffers, the
 * read-back target and the VR helpers' objects are deleted and forgotten
 * (the published pair is no longer valid, no native screen is left). */
void gl_stereo_release_objects(void);
/* The published pair is no longer shown (presentation forgot what it
 * showed); the presentation mode and the staged eyes stay. */
void gl_stereo_drop_pair(void);
/* Start-up (gl_reset_shared_state): fills presentation's stereo asks
 * (gl_present_asks in present/gl_present.h) and render passes'
 * (gl_pass_asks in render_pass/gl_rp.h). */
void gl_stereo_fill_tables(void);
/* The pair store handed to the stereo producer (render/framegen). */
void gl_renderer_register_stereo_store(void);

/* Whether the presenter shows the current pair instead of the picture of
 * display_w x display_h: presentation mode 1, a fresh pair of that size at
 * the renderer's scale, no pass running and stereo available. now_cycle is
 * the guest cycle count, frame_cycles the vblank period. */
int gl_stereo_present_wanted(int display_w, int display_h, uint64_t now_cycle, uint64_t frame_cycles);
/* Draws it (black around, the eyes side by side, or the VR mirror's
 * choice) and ends the present as every presenter does (on-screen layers,
 * present shots, swap): 1 when it was presented. */
int gl_stereo_present(int display_w, int display_h, uint64_t now_cycle, uint64_t frame_cycles);
/* The presenter's call for a display of display_w x display_h: the same,
 * with the guest clock recorded with the present the render thread draws,
 * else the host's now; 0 (the normal picture) without a clock. */
int gl_stereo_present_displayed(int display_w, int display_h);
/* The side-by-side rectangle: the largest centred one of twice the display
 * aspect (aspect_num : aspect_den) in the window. */
void gl_stereo_pair_rect(int win_w, int win_h, int aspect_num, int aspect_den, int *x, int *y, int *w, int *h);
/* The presenter's view: the current pair, or null when none is valid; the
 * presentation mode; one more pair presented. */
const StereoPairSlot *gl_stereo_current_pair(void);
int gl_stereo_presentation_mode(void);
void gl_stereo_note_present(void);

/* ---- The renderer's pass transaction, as the eyes and local views use it:
 * the OpenGL transaction (backups, rollback of the surfaces; kTransaction in
 * gl_stereo.cpp) unless a test registers its own. ---- */
typedef struct GlStereoPassOps {
  /* kind 1 stereo eye, 2 local view: 1 when the transaction opened. */
  int (*open)(int kind, int x, int y, int width, int height, int reuse);
  /* Ends the open transaction, keeping its drawing or discarding it. */
  void (*restore)(int keep);
  /* Copies the pass rectangle at the renderer's scale into framebuffer fbo
   * (a texture of width x height); 1 when GL reported no error. */
  int (*capture_into)(uint32_t fbo, int width, int height);
} GlStereoPassOps;
void gl_stereo_register_pass_ops(const GlStereoPassOps *ops); /* copied; null: the transaction */

#ifdef __cplusplus
}
#endif
#endif
