// render/opengl/render_thread/gl_rt_bracket.cpp — the render thread as the
// other subfolders ask about it (gl_rt_bracket.h).
#include "render/opengl/render_thread/gl_rt_bracket.h"

#include "render/opengl/render_thread/render_thread.h"

// Forwards questions about the render thread to its module or through the table in gl_rt_shared.
GlRtShared gl_rt_shared = {};

int gl_rt_on_render_thread(void) { return rt_on_render_thread(); }
int gl_rt_held(void) { return rt_held(); }
void gl_rt_bracket(const char *reason) {
  if (gl_rt_shared.running) gl_rt_shared.ops.bracket(reason);
}
void gl_rt_bracket_keep_public(const char *reason) {
  if (gl_rt_shared.running) gl_rt_shared.ops.bracket_keep_public(reason);
}
// Unlike the brackets, this and gl_rt_record_present don't test running: the table starts zeroed,
// so a call before it is filled would go through a null pointer.
int gl_rt_recording(void) { return gl_rt_shared.ops.recording(); }
int gl_rt_record_present(int op, const int *args, int count) { return gl_rt_shared.ops.record_present(op, args, count); }
