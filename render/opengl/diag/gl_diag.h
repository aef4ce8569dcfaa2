/* render/opengl/diag/gl_diag.h — the queries of gl_diag.cpp that no caller
 * outside render/opengl/ uses; its others (and the debug reads of
 * gl_debug_reads.cpp) are in gpu_gl_renderer.h. C linkage like them. */
#ifndef QV_RENDER_OPENGL_DIAG_GL_DIAG_H
#define QV_RENDER_OPENGL_DIAG_GL_DIAG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Textured share of the primitives built since start (0 when none). */
void gl_renderer_perf_prim_split(double *share_out);
/* SDL's performance counter and its frequency. */
uint64_t gl_renderer_perf_ticks(void);
uint64_t gl_renderer_perf_frequency(void);

#ifdef __cplusplus
}
#endif
#endif
