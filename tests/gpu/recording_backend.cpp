// tests/gpu/recording_backend.cpp — see recording_backend.h.
#include "tests/gpu/recording_backend.h"

#include <set>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"

// Grows with each recorded call and is never emptied here, so a test that counts calls has to
// clear it first.
std::vector<RecordedCall> g_calls;
// Read only when the table is asked for. Clearing it does not take the table away from a caller
// that already holds the pointer, which stays valid because the table is static.
bool g_recorder_available = false;

namespace {
// Widens each argument to 64 bits, so negative coordinates keep their sign and a 32-bit word such
// as 0xE1000000 stays positive. The wrappers call it before the rasteriser, which keeps the list
// in call order.
template <class... A>
void rec(const char *slot, A... a) {
  g_calls.push_back({slot, {(int64_t)a...}});
}

// The VRAM pointer is left out of the record, which has no arguments for this slot.
void r_init(uint16_t *v) { rec("init"); sw_renderer_init(v); }
void r_set_scale(int s) { rec("set_scale", s); sw_renderer_set_scale(s); }
// Plain queries are not recorded, so asking for the scale or the filter does not disturb a test's
// list of calls.
int r_scale() { return sw_renderer_scale(); }
void r_set_texture_filter(int m) { rec("set_texture_filter", m); sw_set_texture_filter(m); }
int r_texture_filter() { return sw_texture_filter(); }
void r_set_semi(int e, int m) { rec("set_semi_transparency", e, m); sw_set_semi_transparency(e, m); }
void r_set_mask(int s, int c) { rec("set_mask_bits", s, c); sw_set_mask_bits(s, c); }
void r_set_tw(uint32_t w) { rec("set_texture_window", w); sw_set_texture_window(w); }
void r_set_mod(int r, int g, int b, int raw) { rec("set_color_modulation", r, g, b, raw); sw_set_color_modulation(r, g, b, raw); }
void r_set_precise(int v, int a, int b, int c, int d, int e, int f) {
  rec("set_precise_triangle", v, a, b, c, d, e, f);
  sw_set_precise_triangle(v, a, b, c, d, e, f);
}
void r_set_persp(int v, float a, float b, float c) {
  // The record holds integers, so the floats are kept in thousandths, truncated: 0.5 is recorded
  // as 500, where a bare cast would give 0. The rasteriser still receives the exact floats.
  rec("set_perspective_triangle", v, (int64_t)(a * 1000), (int64_t)(b * 1000), (int64_t)(c * 1000));
  sw_set_perspective_triangle(v, a, b, c);
}
void r_fill(int x, int y, int w, int h, uint16_t c) { rec("fill_rect", x, y, w, h, c); sw_fill_rect(x, y, w, h, c); }
void r_copy(int a, int b, int c, int d, int w, int h) { rec("copy_rect", a, b, c, d, w, h); sw_copy_rect(a, b, c, d, w, h); }
void r_flat_tri(int a, int b, int c, int d, int e, int f, uint16_t col) {
  rec("draw_flat_triangle", a, b, c, d, e, f, col);
  sw_draw_flat_triangle(a, b, c, d, e, f, col);
}
// Each colour follows its own vertex, so the recorded colours sit at indices 2, 5 and 8.
void r_gouraud_tri(int a, int b, uint16_t c0, int c, int d, uint16_t c1, int e, int f, uint16_t c2) {
  rec("draw_gouraud_triangle", a, b, c0, c, d, c1, e, f, c2);
  sw_draw_gouraud_triangle(a, b, c0, c, d, c1, e, f, c2);
}
void r_tex_tri(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2, int v2,
               uint16_t cx, uint16_t cy, uint16_t tp) {
  rec("draw_textured_triangle", x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp);
  sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp);
}
// Coordinates, texture position and colour repeat every five arguments; the two CLUT values, the
// page and the raw flag come last, at indices 15 to 18.
void r_shaded_tex_tri(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1, uint32_t c1,
                      int x2, int y2, int u2, int v2, uint32_t c2, uint16_t cx, uint16_t cy, uint16_t tp, int raw) {
  rec("draw_shaded_textured_triangle", x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw);
  sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw);
}
void r_flat_rect(int x, int y, int w, int h, uint16_t c) { rec("draw_flat_rect", x, y, w, h, c); sw_draw_flat_rect(x, y, w, h, c); }
void r_tex_rect(int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy, uint16_t tp) {
  rec("draw_textured_rect", x, y, w, h, u, v, cx, cy, tp);
  sw_draw_textured_rect(x, y, w, h, u, v, cx, cy, tp);
}
void r_tex_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t cx, uint16_t cy,
                       uint16_t tp) {
  rec("draw_textured_rect_scaled", x, y, w, h, u0, v0, u1, v1, cx, cy, tp);
  sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, tp);
}
void r_line(int a, int b, int c, int d, uint16_t col) { rec("draw_line", a, b, c, d, col); sw_draw_line(a, b, c, d, col); }
void r_shaded_line(int a, int b, uint16_t c0, int c, int d, uint16_t c1) {
  rec("draw_shaded_line", a, b, c0, c, d, c1);
  sw_draw_shaded_line(a, b, c0, c, d, c1);
}
void r_vram_write(int x, int y, uint16_t p) { rec("vram_write", x, y, p); sw_vram_write(x, y, p); }
// Unlike the scale and filter queries, a pixel read is recorded.
uint16_t r_vram_read(int x, int y) { rec("vram_read", x, y); return sw_vram_read(x, y); }
// Only the rectangle is recorded, in both transfer directions. A test that cares about the pixels
// has to look at VRAM or at its own buffer.
void r_transfer_in(int x, int y, int w, int h, const uint16_t *s) { rec("vram_transfer_in", x, y, w, h); sw_vram_transfer_in(x, y, w, h, s); }
void r_transfer_out(int x, int y, int w, int h, uint16_t *d) { rec("vram_transfer_out", x, y, w, h); sw_vram_transfer_out(x, y, w, h, d); }
void r_set_area(int a, int b, int c, int d) { rec("set_draw_area", a, b, c, d); sw_set_draw_area(a, b, c, d); }
// Recorded and not passed on: the rasteriser is told nothing of the offset, so the draw
// coordinates are used just as they arrive.
void r_set_offset(int x, int y) { rec("set_draw_offset", x, y); }
void r_upload_open(int o) { rec("vram_upload_open", o); }

// Filled by position, so the entries must follow the field order of GpuRenderBackend. Swapping two
// of the same type, such as r_set_semi and r_set_mask, would still compile and record under the
// wrong slot. Scan-out and the draw area query point straight at the rasteriser and leave no
// record; a null entry is a slot this table does not offer.
const GpuRenderBackend kRecorder = {
    "recorder", r_init, r_set_scale, r_scale, r_set_texture_filter, r_texture_filter, r_set_semi, r_set_mask,
    r_set_tw, r_set_mod, r_set_precise, r_set_persp, nullptr, r_fill, r_copy, r_flat_tri, r_gouraud_tri,
    r_tex_tri, r_shaded_tex_tri, r_flat_rect, r_tex_rect, r_tex_rect_scaled, r_line, r_shaded_line,
    sw_render_display, sw_render_display_hires, r_vram_write, r_vram_read, r_transfer_in, r_transfer_out,
    r_set_area, sw_get_draw_area, r_set_offset, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, r_upload_open, nullptr};
}  // namespace

const GpuRenderBackend *recorder_backend_get(void) { return g_recorder_available ? &kRecorder : nullptr; }

// Returns copies, so the result stays as it was when further calls are recorded. It is empty if
// the slot was never called.
std::vector<RecordedCall> calls_of(const std::string &slot) {
  std::vector<RecordedCall> out;
  for (const auto &c : g_calls)
    if (c.slot == slot) out.push_back(c);
  return out;
}

std::vector<std::string> draw_slots() {
  // The names must match the strings given to rec() letter for letter; one that differs is
  // silently missing from the result. State changes, pixel access and transfers are left out on
  // purpose, so that draw order can be compared alone.
  static const std::set<std::string> kDraw = {
      "fill_rect", "copy_rect", "draw_flat_triangle", "draw_gouraud_triangle", "draw_textured_triangle",
      "draw_shaded_textured_triangle", "draw_flat_rect", "draw_textured_rect", "draw_textured_rect_scaled",
      "draw_line", "draw_shaded_line"};
  std::vector<std::string> out;
  for (const auto &c : g_calls)
    if (kDraw.count(c.slot)) out.push_back(c.slot);
  return out;
}
