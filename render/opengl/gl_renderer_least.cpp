// render/opengl/gl_renderer_least.cpp — the OpenGL renderer's settings as
// the frontend calls them.
//
#include "render/opengl/gpu_gl_renderer.h"

extern "C" {


}
