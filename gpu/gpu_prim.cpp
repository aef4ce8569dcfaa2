// gpu/gpu_prim.cpp — polygons (GP0 20-3F) and lines (40-57): vertices,
// size rejection, the widescreen engine's placement, the drawing offset,
// culling against the drawing area, blending, the precision set-up and the
// draw calls. Rectangles are in gpu_rect.cpp.
#include "gpu/gpu_prim_internal.h"

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag_record.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "gte/gte.h"

#include <algorithm>
#include <cstdlib>

using qv::gpu::s_gpu;

using qv::gpu::CullBounds;

namespace {

inline bool source_known() { return s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN; }

// A rejected triangle is still drawn by the OpenGL renderer in native-wide
// drawing when the precision store confirms every vertex: the game clamped
// their x to the 11-bit range, the store knows where they really lie.
bool wide_recovery(const int *xs, const int *ys, int a, int b) {
  if (!s_native_wide_projection_correction || ws_mode != 2 || ws_native_scene() ||
      gpu_ws_present_native_43() || ws_nw_offset() <= 0 || gr_backend() != GPU_BACKEND_OPENGL ||
      !source_known())
    return false;
  const uint32_t op = s_gpu.gp0_cmd_buf[0];
  const int stride = 1 + ((op >> 26) & 1) + ((op >> 28) & 1);
  const int verts[3] = {a, 1, b};
  for (int k : verts) {
    const int index = k * stride + 1;
    int32_t px = 0, py = 0;
    uint16_t z = 0;
    if (!gte_precision_load_word(s_gpu.gp0_cmd_source_addr + 4u * (uint32_t)index, s_gpu.gp0_cmd_buf[index], &px,
                                 &py, &z) ||
        z == 0)
      return false;
    const int iy = py >> 16, ix = px >> 16;
    if (iy != ys[k] || ys[k] == -1024 || ys[k] == 1023) return false;
    if (px < -0x0FFFFFFF || px > 0x0FFFFFFE) return false;
    const bool clamped_left = xs[k] == -1024, clamped_right = xs[k] == 1023;
    if (ix != xs[k] && !(clamped_left && ix < -1023) && !(clamped_right && ix > 1022)) return false;
  }
  return true;
}

inline uint16_t c15(uint32_t c) { return gpu_color15(c); }

// The flat quad is an axis-aligned rectangle in vertex order.
inline bool rect_in_vertex_order(const int *x, const int *y) {
  return x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3];
}

bool covers_display(const int *x, const int *y) {
  return rect_in_vertex_order(x, y) && x[1] > x[0] && y[2] > y[0] && x[0] <= 0 && x[1] >= ws_disp_w() &&
         y[0] <= 0 && y[2] >= gpu_display_height_or_240();
}

void draw_divider_rect(int x, int y, int w, int h, uint16_t colour) {
  gr_wide_disable_target();
  gr_set_semi_transparency(0, s_gpu.semi_transparency);
  gr_draw_flat_rect(x + s_gpu.draw_offset_x, y + s_gpu.draw_offset_y, w, h, colour);
  ws_nw_sync_target();
}

// A tagged screen mask (letterbox or side bar) is continued into the
// margins of the wider picture. Coordinates are the raw vertices.
void extend_screen_mask(const int *x, const int *y, uint16_t colour, int semi) {
  const int o = gpu_area_is_picture_framebuffer() ? ws_nw_offset() : 0;
  const int w = ws_disp_w(), h = gpu_display_height_or_240(), n = w + o;
  if (w <= 0 || h <= 0 || o <= 0) return;
  int margins[2][4];
  int count = 0;
  auto add = [&](int mx, int my, int mw, int mh) {
    margins[count][0] = mx;
    margins[count][1] = my;
    margins[count][2] = mw;
    margins[count][3] = mh;
    count++;
  };
  if (rect_in_vertex_order(x, y) && x[0] <= 0 && x[1] >= w && y[0] < y[2]) {
    const bool top = y[0] <= 0 && y[2] < h, bottom = y[0] >= 1 && y[2] >= h;
    if (top || bottom) {
      if (x[0] > -o) add(-o, y[0], x[0] + o, y[2] - y[0]);
      if (x[1] < n) add(x[1], y[0], n - x[1], y[2] - y[0]);
    }
  } else if (y[0] == 0 && y[1] == 0 && y[2] == h && y[3] == h) {
    if (x[0] == x[2] && x[0] <= 0) {
      if (x[0] < x[1] && x[0] < x[3] && x[0] > -o) add(-o, 0, x[0] + o, h);
    } else if (x[1] == x[3] && x[1] >= w && x[0] < x[1] && x[2] < x[1]) {
      if (x[1] < n) add(x[1], 0, n - x[1], h);
    }
  }
  if (count == 0) return;
  gr_set_semi_transparency(semi, s_gpu.semi_transparency);
  for (int i = 0; i < count; i++)
    gr_draw_flat_rect(margins[i][0] + s_gpu.draw_offset_x, margins[i][1] + s_gpu.draw_offset_y, margins[i][2],
                      margins[i][3], colour);
}

struct Polygon {
  uint8_t op;
  bool textured, quad, gouraud;
  int semi, raw, n;
  int idx[4];  // word index of each vertex
  int x[4], y[4], u[4], v[4];
  uint32_t colour[4];  // 24-bit
  uint16_t clut_x, clut_y, texpage;
};

void draw_triangle(const Polygon &p, int a, int b, int c) {
  const int xs[3] = {p.x[a], p.x[b], p.x[c]}, ys[3] = {p.y[a], p.y[b], p.y[c]};
  prepare_precise_triangle(p.idx[a], p.idx[b], p.idx[c], xs, ys);
  if (p.textured) prepare_texture_triangle(p.idx[a], p.idx[b], p.idx[c]);
  if (!p.textured && !p.gouraud) {
    gr_draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], c15(p.colour[0]));
  } else if (!p.textured) {
    gr_draw_gouraud_triangle(xs[0], ys[0], c15(p.colour[a]), xs[1], ys[1], c15(p.colour[b]), xs[2], ys[2],
                             c15(p.colour[c]));
  } else if (!p.gouraud) {
    gr_draw_textured_triangle(xs[0], ys[0], p.u[a], p.v[a], xs[1], ys[1], p.u[b], p.v[b], xs[2], ys[2],
                              p.u[c], p.v[c], p.clut_x, p.clut_y, p.texpage);
  } else {
    gr_draw_shaded_textured_triangle(xs[0], ys[0], p.u[a], p.v[a], p.colour[a], xs[1], ys[1], p.u[b],
                                     p.v[b], p.colour[b], xs[2], ys[2], p.u[c], p.v[c], p.colour[c],
                                     p.clut_x, p.clut_y, p.texpage, p.raw);
  }
}

// Bounds of a mod's precision trailer: vertex coordinates in pixels and
// perspective weights. With the drawing offset added (11-bit signed), a
// coordinate in 16.16 fixed point stays far inside 32 bits.
constexpr float kBankCoordLimit = 2048.0f;
constexpr float kBankWeightMax = 1.0f;

// A mod texture bank's own sub-pixel vertices and perspective weights. The
// values come from guest memory a mod wrote; a trailer with a value that is
// not a number or lies outside its bounds is ignored whole (converting it
// to an integer would be undefined), and the triangle keeps the precision
// the GPU set up from its own vertices.
void bank_precision() {
  float w[3], c[6];
  if (!g_gpu_services.packet_precision(s_gpu.gp0_cmd_source_addr, w, c)) return;
  for (float weight : w)
    if (!(weight > 0.0f && weight <= kBankWeightMax)) return;
  for (float coord : c)
    if (!(coord >= -kBankCoordLimit && coord <= kBankCoordLimit)) return;
  int32_t q[6];
  for (int k = 0; k < 3; k++) {
    q[2 * k] = (int32_t)((c[2 * k] + (float)s_gpu.draw_offset_x) * 65536.0f);
    q[2 * k + 1] = (int32_t)((c[2 * k + 1] + (float)s_gpu.draw_offset_y) * 65536.0f);
  }
  gr_set_precise_triangle(1, q[0], q[1], q[2], q[3], q[4], q[5]);
  gr_set_perspective_triangle(1, w[0], w[1], w[2]);
}

// Reads the command's vertices, colours and texture coordinates; a textured
// polygon also sets GPUSTAT's texture page, even when it is not drawn.
void parse_polygon(Polygon &p) {
  const uint32_t w0 = s_gpu.gp0_cmd_buf[0];
  p.n = p.quad ? 4 : 3;
  const int stride = 1 + (p.textured ? 1 : 0) + (p.gouraud ? 1 : 0);
  for (int k = 0; k < p.n; k++) {
    p.idx[k] = 1 + k * stride;
    parse_vertex(s_gpu.gp0_cmd_buf[p.idx[k]], &p.x[k], &p.y[k]);
    p.colour[k] = (p.gouraud ? s_gpu.gp0_cmd_buf[k * stride] : w0) & 0xFFFFFF;
    if (p.textured) {
      const uint32_t uv = s_gpu.gp0_cmd_buf[p.idx[k] + 1];
      p.u[k] = (int)(uv & 0xFF);
      p.v[k] = (int)((uv >> 8) & 0xFF);
    }
  }
  if (!p.textured) return;
  const uint32_t clut = s_gpu.gp0_cmd_buf[p.idx[0] + 1] >> 16, page = s_gpu.gp0_cmd_buf[p.idx[1] + 1] >> 16;
  p.clut_x = (uint16_t)((clut & 0x3F) * 16);
  p.clut_y = (uint16_t)((clut >> 6) & 0x1FF);
  p.texpage = (uint16_t)(page & 0x1FF);
  s_gpu.texpage_x = (int32_t)(page & 15);
  s_gpu.texpage_y = (int32_t)((page >> 4) & 1);
  s_gpu.semi_transparency = (int32_t)((page >> 5) & 3);
  s_gpu.texpage_colors = (int32_t)((page >> 7) & 3);
}

// Placement of a flat quad by the widescreen engine: a split-screen divider
// is drawn here (true); otherwise *full_screen says whether the placed quad
// covers the display.
bool place_flat_quad(Polygon &p, uint32_t w0, bool *full_screen) {
  if (rect_in_vertex_order(p.x, p.y) &&
      ws_local_viewport_divider(p.x[0], p.y[0], p.x[1], p.y[2], c15(w0), p.semi)) {
    draw_divider_rect(p.x[0], p.y[0], p.x[1] - p.x[0], p.y[2] - p.y[0], c15(w0));
    return true;
  }
  const int raw_x[4] = {p.x[0], p.x[1], p.x[2], p.x[3]}, raw_y[4] = {p.y[0], p.y[1], p.y[2], p.y[3]};
  const bool radial = ws_nw_radial_mask_transform(p.x, p.y) != 0;
  bool masked = false;
  if (ws_mode == 2 && !gpu_ws_present_native_43() && source_known() && ws_screen_mask_tagged()) {
    masked = true;
    extend_screen_mask(raw_x, raw_y, c15(w0), p.semi);
  }
  if (radial || masked) {
    ws_screen_transform_quad(p.x);
  } else if (!covers_display(p.x, p.y)) {
    ws_auto_ui_transform_quad(p.x, p.y);
    ws_screen_transform_quad(p.x);
    ws_nw_backdrop_stretch_quad(p.x, p.y);
    ws_nw_hud_shift_vertices(4, p.x);
  }
  *full_screen = covers_display(p.x, p.y);
  return false;
}

// Placement by the widescreen engine (neutral in mode 0), by polygon kind.
// True when the polygon was drawn here.
bool place_polygon(uint8_t op, Polygon &p, uint32_t w0, bool *full_screen) {
  if (!p.quad) {
    ws_auto_ui_transform_part(p.x, p.y);
    ws_nw_hud_shift_vertices(3, p.x);
  } else if (op <= 0x2B) {  // flat quad
    return place_flat_quad(p, w0, full_screen);
  } else if (op >= 0x38 && op <= 0x3B) {  // gouraud quad
    if (!ws_nw_radial_mask_transform(p.x, p.y)) {
      ws_screen_transform_quad(p.x);
      ws_auto_ui_transform_quad(p.x, p.y);
      ws_nw_backdrop_stretch_quad(p.x, p.y);
      ws_nw_hud_shift_vertices(4, p.x);
    }
  } else if (op <= 0x2F) {  // textured quad
    if (ws_mode == 1 && ws_xnum != ws_xden && source_known() && !gpu_ws_present_native_43()) {
      int anchor = 0;
      if (!ws_explicit_hud_anchor(&anchor) && ws_tagged_anchor(&anchor))
        for (int k = 0; k < 4; k++) p.x[k] = ws_ratio_scale(p.x[k], anchor);
    }
    ws_auto_ui_transform_quad(p.x, p.y);
    ws_nw_backdrop_stretch_quad(p.x, p.y);
    ws_nw_hud_shift_vertices(4, p.x);
  } else {  // gouraud textured quad
    ws_screen_transform_quad(p.x);
    ws_auto_ui_transform_quad(p.x, p.y);
    ws_nw_hud_shift_vertices(4, p.x);
  }
  return false;
}

// A flat quad that covers the display, drawn as one rectangle (widened past
// both edges in native-wide scenes).
void draw_full_screen_quad(const Polygon &p, uint32_t w0) {
  int x0 = p.x[0], x1 = p.x[1];
  if (ws_native_wide_active() && x0 <= ws_disp_x() && x1 >= ws_disp_x() + ws_disp_w()) {
    const int o = ws_nw_offset();
    x0 -= o;
    x1 += o;
  }
  gr_set_semi_transparency(p.semi, s_gpu.semi_transparency);
  gr_draw_flat_rect(x0 + s_gpu.draw_offset_x, p.y[0] + s_gpu.draw_offset_y, x1 - x0, p.y[2] - p.y[0], c15(w0));
}

// Draws a placed polygon at its drawing offset: as one rectangle, through
// a texture bank, as a textured quad the backend draws whole, or as one or
// two triangles.
void draw_placed_polygon(uint8_t op, Polygon &p, uint32_t w0, bool draw_a, bool draw_b) {
  for (int k = 0; k < p.n; k++) {
    p.x[k] += s_gpu.draw_offset_x;
    p.y[k] += s_gpu.draw_offset_y;
  }
  if (draw_area_out_bbox(p.x, p.y, p.n, draw_area_host_x_bounds())) return;

  if (op <= 0x2B && op >= 0x28 && p.semi && ws_axis_aligned_quad(p.x, p.y)) {
    // One rectangle, so the two halves do not blend twice along the diagonal.
    const int x0 = std::min({p.x[0], p.x[1], p.x[2], p.x[3]}), x1 = std::max({p.x[0], p.x[1], p.x[2], p.x[3]});
    const int y0 = std::min({p.y[0], p.y[1], p.y[2], p.y[3]}), y1 = std::max({p.y[0], p.y[1], p.y[2], p.y[3]});
    gr_set_semi_transparency(p.semi, s_gpu.semi_transparency);
    gr_draw_flat_rect(x0, y0, x1 - x0, y1 - y0, c15(w0));
    return;
  }
  if (op >= 0x38 && op <= 0x3B && sq_cap_armed) gpu_diag_shaded_quad(p.x, p.y, p.colour);

  uint16_t bank = 0;
  if (op >= 0x34 && op <= 0x37) {
    bank = g_gpu_services.packet_bank(s_gpu.gp0_cmd_source_addr, s_gpu.gp0_cmd_buf, 9);
    if (bank != 0 && (gr_backend() != GPU_BACKEND_OPENGL || !g_gpu_services.gl_select_texture_bank(bank))) return;
  }

  if (p.textured && !p.gouraud) setup_textured_draw(w0 & 0xFFFFFF, p.semi, p.raw);
  else gr_set_semi_transparency(p.semi, s_gpu.semi_transparency);

  if (op >= 0x2C && op <= 0x2F &&
      gp0_exec_textured_quad(p.x, p.y, p.u, p.v, p.clut_x, p.clut_y, p.texpage))
    return;

  if (bank != 0) {
    const int xs[3] = {p.x[0], p.x[1], p.x[2]}, ys[3] = {p.y[0], p.y[1], p.y[2]};
    prepare_precise_triangle(p.idx[0], p.idx[1], p.idx[2], xs, ys);
    prepare_texture_triangle(p.idx[0], p.idx[1], p.idx[2]);
    bank_precision();
    gr_draw_shaded_textured_triangle(xs[0], ys[0], p.u[0], p.v[0], p.colour[0], xs[1], ys[1], p.u[1],
                                     p.v[1], p.colour[1], xs[2], ys[2], p.u[2], p.v[2], p.colour[2],
                                     p.clut_x, p.clut_y, p.texpage, p.raw);
    g_gpu_services.gl_select_texture_bank(0);
    return;
  }
  if (draw_a) draw_triangle(p, 0, 1, 2);
  if (draw_b) draw_triangle(p, 2, 1, 3);
}

void draw_polygon(uint8_t op) {
  Polygon p{};
  p.op = op;
  p.textured = op & 0x04;
  p.quad = op & 0x08;
  p.gouraud = op & 0x10;
  const uint32_t w0 = s_gpu.gp0_cmd_buf[0];
  p.semi = (int)((w0 >> 25) & 1);
  p.raw = (int)((w0 >> 24) & 1);
  if (p.textured && native_wide_projective_draw()) return;
  parse_polygon(p);

  bool draw_a = true, draw_b = false;
  if (!p.quad) {
    if (gpu_triangle_rejected(p.x, p.y, 0, 2)) return;
  } else {
    draw_a = !gpu_triangle_rejected(p.x, p.y, 0, 2);
    draw_b = !gpu_triangle_rejected(p.x, p.y, 2, 3);
    if (!draw_a && !draw_b) return;
  }

  bool full_screen = false;
  if (place_polygon(op, p, w0, &full_screen)) return;
  if (full_screen) return draw_full_screen_quad(p, w0);
  draw_placed_polygon(op, p, w0, draw_a, draw_b);
}

void draw_line_command(uint8_t op) {
  const bool gouraud = op & 0x10;
  const uint32_t w0 = s_gpu.gp0_cmd_buf[0];
  const int semi = (int)((w0 >> 25) & 1);
  int x[2], y[2];
  parse_vertex(s_gpu.gp0_cmd_buf[1], &x[0], &y[0]);
  parse_vertex(s_gpu.gp0_cmd_buf[gouraud ? 3 : 2], &x[1], &y[1]);
  const uint16_t c0 = c15(w0), c1 = gouraud ? c15(s_gpu.gp0_cmd_buf[2]) : c0;
  if (std::abs(x[1] - x[0]) > 1023 || std::abs(y[1] - y[0]) > 511) return;
  if (!gouraud && x[0] == x[1]) {
    const int ymin = std::min(y[0], y[1]), ymax = std::max(y[0], y[1]);
    if (ws_local_viewport_divider(x[0], ymin, x[0] + 1, ymax + 1, c0, semi)) {
      gr_wide_disable_target();
      gr_set_semi_transparency(0, s_gpu.semi_transparency);
      gr_draw_line(x[0] + s_gpu.draw_offset_x, y[0] + s_gpu.draw_offset_y, x[1] + s_gpu.draw_offset_x,
                   y[1] + s_gpu.draw_offset_y, c0);
      ws_nw_sync_target();
      return;
    }
  }
  ws_nw_hud_shift_vertices(2, x);
  for (int k = 0; k < 2; k++) {
    x[k] += s_gpu.draw_offset_x;
    y[k] += s_gpu.draw_offset_y;
  }
  const auto b = draw_area_host_x_bounds();
  if (std::max(x[0], x[1]) < b.left || std::min(x[0], x[1]) > b.right || std::max(y[0], y[1]) < b.top ||
      std::min(y[0], y[1]) > b.bottom)
    return;
  gr_set_semi_transparency(semi, s_gpu.semi_transparency);
  if (gouraud) gr_draw_shaded_line(x[0], y[0], c0, x[1], y[1], c1);
  else gr_draw_line(x[0], y[0], x[1], y[1], c0);
}
}  // namespace

int gpu_triangle_rejected(const int *xs, const int *ys, int a, int b) {
  const int i[3] = {a, 1, b};
  const int x0 = std::min({xs[i[0]], xs[i[1]], xs[i[2]]}), x1 = std::max({xs[i[0]], xs[i[1]], xs[i[2]]});
  const int y0 = std::min({ys[i[0]], ys[i[1]], ys[i[2]]}), y1 = std::max({ys[i[0]], ys[i[1]], ys[i[2]]});
  if (x1 - x0 <= 1023 && y1 - y0 <= 511) return 0;
  return wide_recovery(xs, ys, a, b) ? 0 : 1;
}

bool gpu_is_framebuffer_base(int x) {
  for (int i = 0; i < s_gpu.ws_fb_n; i++)
    if (s_gpu.ws_fb_base[i] == x) return true;
  return false;
}

// A viewport's draw target is any drawing area that overlaps the picture it
// shows, whatever its left edge.
bool gpu_area_is_picture_framebuffer(void) {
  return gpu_is_framebuffer_base(s_gpu.draw_area_left) || ws_local_viewport_draw_target(nullptr) ||
         ws_display_viewport_draw_target(nullptr);
}

CullBounds draw_area_host_x_bounds(void) {
  CullBounds b{s_gpu.draw_area_left, s_gpu.draw_area_right, s_gpu.draw_area_top, s_gpu.draw_area_bottom};
  if (ws_native_wide_active() && gpu_area_is_picture_framebuffer()) {
    const int o = ws_nw_offset();
    if (o > 0) {
      const int vx = ws_view_packet_x();
      b.left = std::min(b.left, b.left - o - std::max(vx, 0));
      b.right = std::max(b.right, s_gpu.draw_area_left + ws_disp_w() + o - 1 - std::min(vx, 0));
    }
  }
  return b;
}

bool draw_area_out_bbox(const int *x, const int *y, int n, const CullBounds &b) {
  int x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
  for (int k = 1; k < n; k++) {
    x0 = std::min(x0, x[k]);
    x1 = std::max(x1, x[k]);
    y0 = std::min(y0, y[k]);
    y1 = std::max(y1, y[k]);
  }
  return x0 > b.right || x1 < b.left || y1 < b.top || y0 > b.bottom;
}

bool draw_area_out_rect(int x, int y, int w, int h, const CullBounds &b) {
  return w <= 0 || h <= 0 || x + w <= b.left || x > b.right || y + h <= b.top || y > b.bottom;
}

void setup_textured_draw(uint32_t colour, int semi, int raw) {
  gr_set_color_modulation((int)(colour & 0xFF), (int)((colour >> 8) & 0xFF), (int)((colour >> 16) & 0xFF), raw);
  gr_set_semi_transparency(semi, s_gpu.semi_transparency);
}

int ws_ratio_size(int d) {
  const int r = d < 0 ? -(ws_xden / 2) : ws_xden / 2;
  return (int)(((int64_t)d * ws_xnum + r) / ws_xden);
}

int ws_ratio_scale(int x, int anchor) { return anchor + ws_ratio_size(x - anchor); }

int gpu_display_height_or_240(void) {
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  return info.height ? info.height : 240;
}

void gpu_draw_command(uint8_t op) {
  if (op < 0x40) draw_polygon(op);
  else if (op < 0x60) draw_line_command(op);
  else gpu_draw_rect_command(op);
}
