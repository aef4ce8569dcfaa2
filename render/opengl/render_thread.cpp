// render/opengl/render_thread.cpp — the OpenGL render thread.
//
// Least form: the thread and its command ring are not built, so it never
// starts, every counter stays 0 and the renderer's shutdown has no thread
// to stop.
#include "render/opengl/render_thread.h"

#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"

extern "C" {
void rt_get_stats(RenderThreadStats *stats) {
  if (stats) *stats = RenderThreadStats{};
}
int gl_renderer_render_thread_active(void) { return 0; }
int gl_renderer_render_thread_start(int) { return 0; }
void gl_renderer_render_thread_stop(void) {}
void gl_renderer_render_thread_frame_boundary(void) {}
}

void gl_render_thread_shutdown(void) {}

// The context never leaves the emulation thread: no bracket to take.
int gl_rt_running(void) { return 0; }
int gl_rt_on_render_thread(void) { return 0; }
void gl_rt_bracket(const char *) {}
int gl_rt_held(void) { return 0; }
int gl_rt_recording(void) { return 0; }
int gl_rt_record_present(int, const int *, int) { return 0; }
