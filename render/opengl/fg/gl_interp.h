/* render/opengl/fg/gl_interp.h — frame interpolation's presentation as
 * present/ drives it (gl_interp.cpp): whether it takes a present, the
 * captured source it is handed, its reset and release, and the clock it
 * paces itself by; what render passes read of it, and what it asks of them. */
#ifndef QV_RENDER_OPENGL_FG_GL_INTERP_H
#define QV_RENDER_OPENGL_FG_GL_INTERP_H

#include <stdint.h>

#include "render/framegen/fg/frame_interpolation.h"
#include "render/opengl/gl_api.h"

/* Frame interpolation is switched on (the render thread is then not
 * eligible). */
int gl_interp_enabled(void);
/* Interpolation takes this present: enabled, not gated by VR output, not
 * suspended. */
int interp_takes_present(void);
/* Hands a captured source to the interpolator (which presents on its own
 * schedule) and notes its interval. */
void interp_capture(GLuint framebuffer, int src_x, int src_y, int src_w, int src_h, int smooth, int force_4_3,
                    int vram_x, int vram_y, int changed, int wide);
/* The CPU-image and blank presents are never interpolated: schedule, flip
 * tracker, origins and phases forgotten. */
void interp_reset_state(void);
/* Shutdown: the capture framebuffer released (context current) or
 * forgotten, the state reset. */
void interp_release_objects(int context_current);
/* The clock interpolation paces itself by: a counter, its ticks per second
 * and a sleep; the host's (kHostClock in gl_interp.cpp) unless
 * interp_set_clock puts another in. Null restores the host's (tests step a
 * clock of their own). */
struct GlInterpClock {
  uint64_t (*now)(void);
  uint64_t (*frequency)(void);
  void (*sleep_ns)(uint64_t ns);
};
void interp_set_clock(const GlInterpClock *clock);

/* ---- What passes read of frame interpolation (gl_interp.cpp) ---- */
struct GlInterpView {
  int enabled, suspended, source; /* source 1: guest frame flips */
  double source_hz;
  int valid;                      /* captures held, 0..2 */
  int hold, blend_mode;
  int w, h;                       /* present (capture) size in output pixels */
  int source_path;                /* 0 VRAM surface, 1 native-wide surface, -1 none */
  int crop_known;                 /* the last capture's VRAM rectangle below */
  int crop_x, crop_y, crop_w, crop_h;
  uint64_t vblanks;               /* captures and repeats seen: the presenter's guest frame clock */
};
GlInterpView gl_interp_view(void);
/* The schedule the presenter runs (never null). */
FrameInterpolationSchedule *gl_interp_schedule(void);
/* The presenter's clock: its counter and ticks per second. */
uint64_t interp_counter(void);
uint64_t interp_frequency(void);
/* Presents two images blended by weight (0: lower alone) and swaps. */
void interp_present_textures(GLuint lower, GLuint upper, float weight, int blend_mode);

/* ---- What interpolation asks of render passes (above it) ----
 * Filled at every start-up by pass_fill_tables (render_pass/gl_gen_images.cpp,
 * from gl_reset_shared_state in gl_parts.cpp). Called per present, capture or
 * presenter wait, never per primitive; an empty slot does nothing (and
 * gen_present answers 0). */
struct GlInterpPassAsks {
  void (*generations_reset)(void);                   /* pass_generations_reset */
  void (*note_present)(uint64_t present_ticks);      /* pass_plan_note_present */
  void (*note_wait)(uint64_t idle_ticks);            /* pass_plan_note_wait */
  void (*note_interval)(void);                       /* pass_plan_note_interval */
  int (*gen_present)(uint64_t now);                  /* pass_gen_present */
  void (*gen_on_frame)(int crop_x, int crop_y, int source_path, int w, int h, double interval_ticks);
};
extern GlInterpPassAsks gl_interp_pass_asks;

#endif
