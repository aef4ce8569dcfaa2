/* render/opengl/render_thread.h — the OpenGL render thread and its command
 * ring, and the present thread behind it, as the frontend drives them. */
#ifndef QV_RENDER_OPENGL_RENDER_THREAD_H
#define QV_RENDER_OPENGL_RENDER_THREAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Counters of the render thread (a diagnostic snapshot; times in ns). */
typedef struct RenderThreadStats {
  uint64_t records_committed;
  uint64_t bytes_committed;
  uint64_t frames_produced;
  uint64_t frames_consumed;
  uint64_t acquisitions;
  uint64_t releases;
  uint64_t oversize_refusals;
  uint64_t frame_limit_waits;
  uint64_t ring_full_waits;
  uint64_t frame_limit_wait_ns;
  uint64_t ring_full_wait_ns;
  uint64_t acquire_wait_ns; /* summed over all acquisitions */
  uint64_t busy_ns;         /* executor and tick callbacks */
  uint64_t idle_ns;
  uint64_t ring_high_water; /* bytes */
  int32_t frames_limit;
  int32_t running;
  int32_t held;
} RenderThreadStats;
void rt_get_stats(RenderThreadStats *stats);

int gl_renderer_render_thread_active(void);
/* 1 when the thread runs (also when it already ran), 0 when not started. */
int gl_renderer_render_thread_start(int frames_in_flight);
void gl_renderer_render_thread_stop(void);
/* Ends the host frame for the render thread; nothing while it is off. */
void gl_renderer_render_thread_frame_boundary(void);

/* Configures the present thread before the render thread starts (slots
 * clamped to 2..4). */
void gl_renderer_set_present_thread(int want, int slots);

#ifdef __cplusplus
}
#endif
#endif
