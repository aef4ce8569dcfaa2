/* render/opengl/gl_fg.h — what the render thread's executor does for frame
 * generation: the capture of executed records, the planning of each present,
 * and the hooks around the render thread's life. Frame generation itself
 * (its planner, breaker, cost model and drawing) is a later module; it
 * switches glfg.on. */
#ifndef QV_RENDER_OPENGL_GL_FG_H
#define QV_RENDER_OPENGL_GL_FG_H

#include <stdint.h>

/* Frame generation's switches as the executor reads them (render thread). */
struct GlFgState {
  int on;     /* generation on: records are captured, presents planned */
  int force;  /* generation forced, the breaker bypassed */
};
extern GlFgState glfg;
/* Smoothed CPU and GPU cost of a real frame on the render thread (seconds),
 * from the frame measurement (gl_rt_cost.cpp). */
extern double s_fg_real_ema, s_fg_real_gpu_ema;

/* Before a record executes while glfg.on: captures it; 1 when the record is
 * consumed here (a frame-generation source) and must not execute. */
int fg_capture_step(int opcode, int flags, const void *payload, uint32_t payload_bytes);
/* A present record (31, 32) while glfg.on: planned, then shown, kept or
 * dropped. */
void fg_plan_present(int opcode, const void *record);
/* Render-thread start: capture state reset, a capture list opened. */
void fg_render_thread_start(void);
/* The frame boundary on the emulation thread: guest pacing noted. */
void fg_frame_boundary(void);
/* The context leaves the render thread: generated frames in progress are
 * abandoned and the sequence marked broken. */
void fg_context_leaving(void);
/* The render thread's tick: the next deadline (ns) or 0. */
uint64_t gl_fg_tick(void *user, uint64_t now_ns);

#endif
