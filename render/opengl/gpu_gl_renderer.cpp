// render/opengl/gpu_gl_renderer.cpp — what the GPU core asks of the OpenGL
// renderer beside its backend table.
//
// Least form: projected triangles, precision depth and retained texture
// banks are not drawn by the renderer yet, so each answers "not supported".
#include "render/opengl/gpu_gl_renderer.h"

extern "C" void gl_renderer_draw_projected_triangle(const GlProjectedVertex *, int, int, int, int,
                                                    int, int) {}
extern "C" int gl_renderer_projective_supported(void) { return 0; }
extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
extern "C" void gl_renderer_note_wide_triangle_recovery(int) {}
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank == 0 ? 1 : 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) { return bank == 0 ? 1 : 0; }
