/* render/opengl/fg/gl_interp.h — frame interpolation's presentation as
 * present/ drives it (gl_interp.cpp): whether it takes a present, the
 * captured source it is handed, its reset and release, and the clock it
 * paces itself by. */
#ifndef QV_RENDER_OPENGL_FG_GL_INTERP_H
#define QV_RENDER_OPENGL_FG_GL_INTERP_H

#include <stdint.h>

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

#endif
