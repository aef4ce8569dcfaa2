// render/opengl/gl_renderer_least.cpp — the OpenGL renderer's settings as
// the frontend calls them.
//
// Least form: the modules these settings steer (post effects, native-wide
// surfaces, interpolation) are not built yet. Settings
// are kept where the renderer answers them back; the others change nothing,
// and every call answers as the renderer does without those modules.
#include "render/opengl/gpu_gl_renderer.h"

extern "C" {

int gl_renderer_set_post_aa(int) { return 1; }
void gl_renderer_set_bloom(float) {}
void gl_renderer_set_post_shader(const char *) {}
int gl_renderer_set_wide_fast(int on) { return on ? 1 : 0; }
int gl_renderer_fit_wide_aspect(int, uint32_t *, int *) { return 0; }

void gl_renderer_set_interpolation(int, double, double, double, int) {}
void gl_renderer_set_interpolation_source(int) {}
void gl_renderer_set_interpolation_blend(int) {}
void gl_renderer_set_interpolation_suspended(int) {}
int gl_renderer_interpolation_owns_cadence(int, int) { return 0; }

}
