// render/opengl/render_thread.cpp — the OpenGL render thread.
//
// Least form: without an OpenGL context the thread is never eligible, so it
// never starts and every counter stays 0.
#include "render/opengl/render_thread.h"

extern "C" {
void rt_get_stats(RenderThreadStats *stats) {
  if (stats) *stats = RenderThreadStats{};
}
int gl_renderer_render_thread_active(void) { return 0; }
int gl_renderer_render_thread_start(int) { return 0; }
void gl_renderer_render_thread_stop(void) {}
void gl_renderer_render_thread_frame_boundary(void) {}
}
