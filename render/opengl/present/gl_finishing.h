/* render/opengl/present/gl_finishing.h — the live picture settings the host
 * hands the OpenGL renderer (its table's set_live_video), kept with the
 * display finishing settings of present/gl_finishing.cpp. The other
 * finishing setters are the renderer's face (gpu_gl_renderer.h).
 *
 * Main thread, like every host setter. */
#ifndef QV_RENDER_OPENGL_PRESENT_GL_FINISHING_H
#define QV_RENDER_OPENGL_PRESENT_GL_FINISHING_H

#include "gpu/gpu_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Takes the record's FMV filter and scanlines as gl_renderer_set_fmv_filter
 * and gl_renderer_set_scanlines do, and keeps its smoothing for the host's
 * presents; frame generation is fg/'s (gl_renderer_set_frame_generation).
 * Null: nothing. */
void gl_renderer_set_live_video(const GpuLiveVideo *video);
/* The smoothing of the live record last taken (0 before any). */
int gl_renderer_live_smooth(void);

#ifdef __cplusplus
}
#endif

#endif
