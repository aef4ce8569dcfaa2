// render/opengl/gpu_gl_renderer.cpp — what the GPU core asks of the OpenGL
// renderer beside its backend table.
//
// Least form: the native-wide triangle recovery note belongs to the
// native-wide surfaces, which are not built yet.
#include "render/opengl/gpu_gl_renderer.h"

extern "C" void gl_renderer_note_wide_triangle_recovery(int) {}
