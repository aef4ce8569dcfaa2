// render/opengl/gl_backend_least.cpp — the drawing and VRAM operations of
// GL_BACKEND.
//
// Least form: primitives, fills, copies and VRAM transfers are not drawn on
// the graphics card yet. The CPU copy of VRAM is the authority: every
// operation goes to the software rasteriser at 1x, and presentation shows
// that copy. The modules that batch primitives into the internal-resolution
// surface and keep it coherent with the CPU copy replace these.
#include "gpu/sw_raster.h"
#include "render/opengl/gl_backend_slots.h"

void glb_set_mask_bits(int set_bit, int check_bit) { sw_set_mask_bits(set_bit, check_bit); }
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) { sw_fill_rect(x, y, w, h, colour); }
void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  sw_copy_rect(src_x, src_y, dst_x, dst_y, w, h);
}
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
}
void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
  sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
}
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                       int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                       uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw) {
  sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                   texpage, raw);
}
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) { sw_draw_flat_rect(x, y, w, h, colour); }
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
  sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
}
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
  sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
}
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) { sw_draw_line(x0, y0, x1, y1, colour); }
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
}
int glb_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  return sw_render_display(out, pitch_bytes, x, y, w, h);
}
// Without a surface read-back the high-resolution scan-out is the native one.
int glb_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  return sw_render_display(out, pitch_bytes, x, y, w, h);
}
void glb_vram_write(int x, int y, uint16_t pixel) { sw_vram_write(x, y, pixel); }
uint16_t glb_vram_read(int x, int y) { return sw_vram_read(x, y); }
void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) { sw_vram_transfer_in(x, y, w, h, src); }
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) { sw_vram_transfer_out(x, y, w, h, dst); }
void glb_set_draw_area(int x1, int y1, int x2, int y2) { sw_set_draw_area(x1, y1, x2, y2); }
void glb_set_draw_offset(int x, int y) { sw_set_draw_offset(x, y); }
