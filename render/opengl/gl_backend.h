/* render/opengl/gl_backend.h — GL_BACKEND, the immediate form of the OpenGL
 * renderer's backend table (gl_backend.cpp); its drawing and VRAM slots are
 * defined by the modules that draw them (prims/gl_prim.h,
 * vram/gl_vram_ops.h, wide/gl_wide.h). */
#ifndef QV_RENDER_OPENGL_GL_BACKEND_H
#define QV_RENDER_OPENGL_GL_BACKEND_H

#include "gpu/gpu_backend.h"

extern "C" const GpuRenderBackend GL_BACKEND;

#endif
