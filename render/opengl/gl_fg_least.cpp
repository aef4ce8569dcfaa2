// render/opengl/gl_fg_least.cpp — the executor's frame-generation hooks.
//
// Least form: frame generation never switches on, so nothing is captured or
// planned, and there is no generated frame to abandon or tick to run.
#include "render/opengl/gl_fg.h"

GlFgState glfg = {};

int fg_capture_step(int, int, const void *, uint32_t) { return 0; }
void fg_plan_present(int, const void *) {}
void fg_render_thread_start(void) {}
void fg_frame_boundary(void) {}
void fg_context_leaving(void) {}
uint64_t gl_fg_tick(void *, uint64_t) { return 0; }
