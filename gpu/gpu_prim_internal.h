// gpu/gpu_prim_internal.h — the primitive decoder's shared steps: culling
// against the (possibly widened) drawing area, size rejection, blending and
// modulation, ratio scaling and the precision set-up of triangles. Not for
// use outside gpu/.
#ifndef QV_GPU_PRIM_INTERNAL_H
#define QV_GPU_PRIM_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace qv::gpu {
// Horizontal limits (widened in native-wide drawing) and the vertical ones.
struct CullBounds {
  int left, right, top, bottom;
};
}  // namespace qv::gpu
qv::gpu::CullBounds draw_area_host_x_bounds(void);
// Inclusive of the right and bottom edges.
bool draw_area_out_bbox(const int *x, const int *y, int n, const qv::gpu::CullBounds &b);
bool draw_area_out_rect(int x, int y, int w, int h, const qv::gpu::CullBounds &b);
// 1 when the triangle of vertices a, 1 and b is too large to draw (and no
// wide recovery applies).
int gpu_triangle_rejected(const int *xs, const int *ys, int a, int b);
// The drawing area is one of the picture's framebuffers.
bool gpu_area_is_picture_framebuffer(void);
bool gpu_is_framebuffer_base(int x);
// Modulation, then blending.
void setup_textured_draw(uint32_t colour, int semi, int raw);
// x scaled about anchor by ws_xnum / ws_xden, rounded half away from zero.
int ws_ratio_scale(int x, int anchor);
int ws_ratio_size(int d);  // d x ratio rounded half away from zero
// The displayed height, 240 when the display reports none.
int gpu_display_height_or_240(void);
// The registers of a snapshot section, validated and applied, without what a
// load resets or pushes to the backend (a render-pass restore does its own):
// 1 applied, 0 refused.
int gpu_snap_parse(const uint8_t *in, size_t len);

// Precision and perspective set-up of the next triangle (word indices into
// gp0_cmd_buf of its three vertex words, and its final screen vertices).
void prepare_precise_triangle(int i0, int i1, int i2, const int *xs, const int *ys);
void prepare_texture_triangle(int i0, int i1, int i2);
extern int s_texture_correction_enabled;
extern int s_native_wide_projection_correction;

// Rectangles (60-7F) and textured quads drawn as sprites (2C-2F).
void gpu_draw_rect_command(uint8_t opcode);
void gp0_exec_textured_rect(void);
// 1 when the quad was drawn as one rectangle (else the triangle path runs).
int gp0_exec_textured_quad(const int *x, const int *y, const int *u, const int *v,
                           uint16_t clut_x, uint16_t clut_y, uint16_t texpage);

#endif
