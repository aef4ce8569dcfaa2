// render/opengl/gl_backend.cpp — GL_BACKEND, the immediate form of the
// OpenGL renderer's backend table, and the state operations that only
// record drawing state for the primitives that follow.
//
// Every state operation also hands its arguments to the software
// rasteriser, which keeps the CPU copy of VRAM beside the GPU surfaces and
// must always see the same state. None of them flushes a batch: the
// batching code compares the recorded state with its open batch when the
// next primitive arrives.
#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_scale.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"

namespace {
// 16.16 fixed point to native pixels.
constexpr float kFixed16 = 1.0f / 65536.0f;

void glb_init(uint16_t *vram) {
  gl_draw.vram = vram;
  sw_renderer_init(vram);
}

void glb_set_scale(int scale) {
  gl_renderer.req_scale = scale < 1 ? 1 : (scale > kGlScaleMax ? kGlScaleMax : scale);
  // The software rasteriser keeps only the native CPU copy beside the GPU
  // surfaces. The new request takes effect at the next start-up or live
  // scale change.
  sw_renderer_set_scale(1);
}

int glb_scale(void) { return gl_renderer.out_scale; }

void glb_set_texture_filter(int mode) {
  gl_draw.tex_filter = (mode >= 0 && mode <= 3) ? mode : 0;
  sw_set_texture_filter(mode != 0 ? 1 : 0);
}

int glb_texture_filter(void) { return gl_draw.tex_filter; }

void glb_set_semi_transparency(int enabled, int mode) {
  gl_draw.semi_en = enabled;
  gl_draw.semi_mode = mode & 3;
  sw_set_semi_transparency(enabled, mode);
}

void glb_set_texture_window(uint32_t window) {
  gl_draw.tw_mask_x = int(window & 0x1F);
  gl_draw.tw_mask_y = int((window >> 5) & 0x1F);
  gl_draw.tw_off_x = int((window >> 10) & 0x1F);
  gl_draw.tw_off_y = int((window >> 15) & 0x1F);
  sw_set_texture_window(window);
}

void glb_set_color_modulation(int r, int g, int b, int raw) {
  gl_draw.mod_r = r;
  gl_draw.mod_g = g;
  gl_draw.mod_b = b;
  gl_draw.mod_raw = raw;
  sw_set_color_modulation(r, g, b, raw);
}

void glb_set_precise_triangle(int enable, int x0, int y0, int x1, int y1, int x2, int y2) {
  gl_draw.pc_valid = enable != 0;
  if (enable) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
      gl_draw.pc_x[i] = float(xs[i]) * kFixed16;
      gl_draw.pc_y[i] = float(ys[i]) * kFixed16;
    }
  }
  sw_set_precise_triangle(enable, x0, y0, x1, y1, x2, y2);
}

void glb_set_perspective_triangle(int enable, float q0, float q1, float q2) {
  gl_draw.pq_valid = enable && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f;
  gl_draw.pq[0] = q0;
  gl_draw.pq[1] = q1;
  gl_draw.pq[2] = q2;
  sw_set_perspective_triangle(enable, q0, q1, q2);
}

// The rasteriser does not dither, so the bit is only recorded.
void glb_set_dither(int on) { gl_draw.dither_bit = on ? 1 : 0; }

// Depths feed the precision depth buffer only; the rasteriser has none.
void glb_set_depth_triangle(int enable, float z0, float z1, float z2) {
  gl_draw.pz_valid = enable && z0 > 0.0f && z1 > 0.0f && z2 > 0.0f;
  gl_draw.pz[0] = z0;
  gl_draw.pz[1] = z1;
  gl_draw.pz[2] = z2;
}

void glb_get_draw_area(int *x0, int *y0, int *x1, int *y1) { sw_get_draw_area(x0, y0, x1, y1); }
}  // namespace

extern "C" const GpuRenderBackend GL_BACKEND = {
    "opengl",
    glb_init,                       //  1
    glb_set_scale,                  //  2
    glb_scale,                      //  3
    glb_set_texture_filter,         //  4
    glb_texture_filter,             //  5
    glb_set_semi_transparency,      //  6
    glb_set_mask_bits,              //  7
    glb_set_texture_window,         //  8
    glb_set_color_modulation,       //  9
    glb_set_precise_triangle,       // 10
    glb_set_perspective_triangle,   // 11
    glb_set_dither,                 // 12
    glb_fill_rect,                  // 13
    glb_copy_rect,                  // 14
    glb_draw_flat_triangle,         // 15
    glb_draw_gouraud_triangle,      // 16
    glb_draw_textured_triangle,     // 17
    glb_draw_shaded_textured_triangle,  // 18
    glb_draw_flat_rect,             // 19
    glb_draw_textured_rect,         // 20
    glb_draw_textured_rect_scaled,  // 21
    glb_draw_line,                  // 22
    glb_draw_shaded_line,           // 23
    glb_render_display,             // 24
    glb_render_display_hires,       // 25
    glb_vram_write,                 // 26
    glb_vram_read,                  // 27
    glb_vram_transfer_in,           // 28
    glb_vram_transfer_out,          // 29
    glb_set_draw_area,              // 30
    glb_get_draw_area,              // 31
    glb_set_draw_offset,            // 32
    glb_wide_configure,             // 33
    glb_wide_set_view,              // 34
    glb_wide_set_target,            // 35
    glb_wide_disable_target,        // 36
    glb_wide_clear,                 // 37
    glb_wide_clear_margins,         // 38
    glb_render_wide_display,        // 39
    glb_wide_dump_full,             // 40
    glb_set_depth_triangle,         // 41
    nullptr,                        // 42 hd_texture_note: the dispatcher calls the service itself
    nullptr,                        // 43 vram_upload_open
    glb_wide_feedback_rect,         // 44
};
