// render/opengl/gl_backend_least.cpp — the primitives and fills of
// GL_BACKEND, and the primitive batches they would collect.
//
// Least form: primitives and fills are not drawn on the graphics card yet.
// The software rasteriser draws them on the CPU copy of VRAM, made current
// first, and the drawn area reaches the surfaces as an upload. The "batch"
// is the bounding rectangle of what was drawn since the last flush: every
// consumer of the surfaces flushes batches first, which queues it for
// upload. While the batch holds something the CPU copy is current
// everywhere (each draw read back what the surfaces changed, and every
// write on the surfaces flushes the batch first), so uploading its whole
// bounding rectangle is exact.
#include <algorithm>

#include "gpu/sw_raster.h"
#include "render/opengl/gl_backend_slots.h"
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_vram_ops.h"

namespace {
GlDirtyRect s_drawn;

void before_draw() {
  if (glr.raster_ok) depth24_upload_policy();
  ensure_cpu();
}

// The inclusive bounding box of a primitive, cut to the rasteriser's own
// drawing area (it draws nothing outside it, and keeps it within VRAM).
void drawn(int x1, int y1, int x2, int y2) {
  int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
  sw_get_draw_area(&ax1, &ay1, &ax2, &ay2);
  x1 = std::max(x1, ax1);
  y1 = std::max(y1, ay1);
  x2 = std::min(x2, ax2);
  y2 = std::min(y2, ay2);
  if (x2 >= x1 && y2 >= y1) dirty_add(s_drawn, x1, y1, x2, y2);
}

void drawn_triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
  drawn(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}));
}
void drawn_rect(int x, int y, int w, int h) {
  if (w > 0 && h > 0) drawn(x, y, x + w - 1, y + h - 1);
}
void drawn_line(int x0, int y0, int x1, int y1) { drawn(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)); }
}  // namespace

void gl_flush_batches(void) {
  if (!s_drawn.valid) return;
  const GlDirtyRect r = s_drawn;
  dirty_empty(s_drawn);  // before queueing: a full queue flushes, which flushes batches
  up_add(r.x1, r.y1, r.x2, r.y2);
}

// Fills ignore the drawing area and wrap at the VRAM edges.
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  if (glr.raster_ok) depth24_upload_policy();
  {
    SwAuthorityScope scope;
    sw_fill_rect(x, y, w, h, colour);
  }
  up_add_transfer(uint32_t(x), uint32_t(y), w, h);
}

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
  drawn_triangle(x0, y0, x1, y1, x2, y2);
}
void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  drawn_triangle(x0, y0, x1, y1, x2, y2);
}
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
  drawn_triangle(x0, y0, x1, y1, x2, y2);
}
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                       int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                       uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                   texpage, raw);
  drawn_triangle(x0, y0, x1, y1, x2, y2);
}
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_flat_rect(x, y, w, h, colour);
  drawn_rect(x, y, w, h);
}
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
  drawn_rect(x, y, w, h);
}
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
  drawn_rect(x, y, w, h);
}
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_line(x0, y0, x1, y1, colour);
  drawn_line(x0, y0, x1, y1);
}
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  before_draw();
  SwAuthorityScope scope;
  sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
  drawn_line(x0, y0, x1, y1);
}
