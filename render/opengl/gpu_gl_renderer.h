/* render/opengl/gpu_gl_renderer.h — the OpenGL renderer, as the GPU and its
 * dispatcher see it.
 *
 * The OpenGL renderer is not built yet: gl_backend_get returns NULL, so the
 * dispatcher reports OpenGL unavailable and falls back to software, and
 * every query answers "not supported". */
#ifndef QV_RENDER_OPENGL_GPU_GL_RENDERER_H
#define QV_RENDER_OPENGL_GPU_GL_RENDERER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GpuRenderBackend; /* the renderer backend table (GPU) */

/* The recording table while the render thread runs, else the immediate
 * one; NULL while OpenGL is not part of the program. */
const struct GpuRenderBackend *gl_backend_get(void);

/* One vertex of a projected triangle: x and y already multiplied by w. */
typedef struct GlProjectedVertex {
  double x, y, w, u, v, r, g, b; /* colours 0..1 */
} GlProjectedVertex;

/* blend is the semi-transparency mode or -1. */
void gl_renderer_draw_projected_triangle(const GlProjectedVertex tri[3], int texpage, int clut_x,
                                         int clut_y, int raw, int blend, int correction);
int gl_renderer_projective_supported(void);
int gl_renderer_pgxp_render_wanted(void);
void gl_renderer_note_wide_triangle_recovery(int flag);

/* Texture banks: bank 0 deselects (1); otherwise 1 when the bank is current. */
int gl_renderer_texture_banks_supported(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);

#ifdef __cplusplus
}
#endif
#endif
