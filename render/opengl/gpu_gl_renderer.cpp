#include "render/opengl/gpu_gl_renderer.h"

extern "C" const struct GpuRenderBackend *gl_backend_get(void) { return nullptr; }
extern "C" void gl_renderer_draw_projected_triangle(const GlProjectedVertex *, int, int, int, int,
                                                    int, int) {}
extern "C" int gl_renderer_projective_supported(void) { return 0; }
extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
extern "C" void gl_renderer_note_wide_triangle_recovery(int) {}
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank == 0 ? 1 : 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) { return bank == 0 ? 1 : 0; }
