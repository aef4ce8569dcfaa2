// render/opengl/gl_renderer_least.cpp — the OpenGL renderer's settings as
// the frontend calls them.
//
// Least form: the module these settings steer (native-wide surfaces) is not
// built yet. Settings
// are kept where the renderer answers them back; the others change nothing,
// and every call answers as the renderer does without those modules.
#include "render/opengl/gpu_gl_renderer.h"

extern "C" {

int gl_renderer_set_wide_fast(int on) { return on ? 1 : 0; }
int gl_renderer_fit_wide_aspect(int, uint32_t *, int *) { return 0; }

}
