// render/opengl/present_thread.cpp — the OpenGL present thread.
//
// Least form: it runs only behind the render thread, which never starts
// without an OpenGL context, so its configuration is not kept.
#include "render/opengl/render_thread.h"

extern "C" void gl_renderer_set_present_thread(int, int) {}
