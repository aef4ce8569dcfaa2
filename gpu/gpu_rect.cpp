// gpu/gpu_rect.cpp — rectangles (GP0 60-7F), the console's sprites and
// boxes, and textured quads that are exact screen- and texture-aligned
// rectangles (2C-2F), drawn as one rectangle instead of two triangles.
#include "gpu/gpu_prim_internal.h"

#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_memory.h"

#include <algorithm>
#include <cstdlib>

using qv::gpu::s_gpu;
using qv::gpu::ws::WsScreenTag;

namespace {
constexpr int kMaxStripTiles = 128;

inline bool source_known() { return s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN; }

// A word-aligned source address in guest RAM.
bool source_in_ram() {
  const uint32_t phys = s_gpu.gp0_cmd_source_addr & 0x1FFFFFFF;
  return source_known() && (s_gpu.gp0_cmd_source_addr & 3) == 0 && phys < 0x00800000;
}

// The draw mode's texture page (textured rectangles carry none).
uint16_t draw_mode_texpage() {
  return (uint16_t)(s_gpu.texpage_x | s_gpu.texpage_y << 4 | s_gpu.semi_transparency << 5 | s_gpu.texpage_colors << 7);
}

struct RectCmd {
  uint8_t op;
  uint32_t w0;
  int semi, raw;
  int x, y;
  int u, v;
  uint16_t clut_attr, clut_x, clut_y;
};

RectCmd decode(uint8_t op) {
  RectCmd r{};
  r.op = op;
  r.w0 = s_gpu.gp0_cmd_buf[0];
  r.semi = (int)((r.w0 >> 25) & 1);
  r.raw = (int)((r.w0 >> 24) & 1);
  parse_vertex(s_gpu.gp0_cmd_buf[1], &r.x, &r.y);
  if (op & 0x04) {
    const uint32_t uv = s_gpu.gp0_cmd_buf[2];
    r.u = (int)(uv & 0xFF);
    r.v = (int)((uv >> 8) & 0xFF);
    r.clut_attr = (uint16_t)(uv >> 16);
    r.clut_x = (uint16_t)((r.clut_attr & 0x3F) * 16);
    r.clut_y = (uint16_t)((r.clut_attr >> 6) & 0x1FF);
  }
  return r;
}

// A textured 16 x 16 sprite of a host background packet (the 2D background
// streaming arena): no sprite transform or HUD shift, always 16 x 16. The
// slot's word at 16 names a texture bank in its upper half (drawn only by
// the OpenGL renderer, palettes from live VRAM) and bit 31 of its tag word
// mirrors the sprite.
void host_sprite(RectCmd &r, uint32_t slot) {
  const uint16_t bank = (uint16_t)(psx_read_word(slot + 16) >> 16);
  const bool mirrored = (psx_read_word(slot + 28) & 0x80000000u) != 0;
  r.x += s_gpu.draw_offset_x;
  r.y += s_gpu.draw_offset_y;
  if (draw_area_out_rect(r.x, r.y, 16, 16, draw_area_host_x_bounds())) return;
  if (bank != 0 && (gr_backend() != GPU_BACKEND_OPENGL || !g_gpu_services.gl_select_texture_bank_live_clut(bank)))
    return;
  setup_textured_draw(r.w0 & 0xFFFFFF, r.semi, r.raw);
  const uint16_t texpage = draw_mode_texpage();
  if (mirrored)
    gr_draw_textured_rect_scaled(r.x, r.y, 16, 16, r.u + 15, r.v, r.u - 1, r.v + 16, r.clut_x, r.clut_y, texpage);
  else
    gr_draw_textured_rect(r.x, r.y, 16, 16, r.u, r.v, r.clut_x, r.clut_y, texpage);
  if (bank != 0) g_gpu_services.gl_select_texture_bank_live_clut(0);
}

void fixed_rect(uint8_t op) {
  RectCmd r = decode(op);
  if (op >= 0x7C && source_known()) {
    if (const int slot = ws_bg2d_host_packet(s_gpu.gp0_cmd_source_addr)) return host_sprite(r, (uint32_t)slot);
  }
  const int size_code = (op >> 3) & 3;
  const int nominal = size_code == 1 ? 1 : (size_code == 2 ? 8 : 16);
  const bool textured = op & 0x04;
  int w = nominal, h = nominal;
  int th = nominal;
  const int tw = ws_sprt_fixed_transform(&r.x, &r.y, nominal, &th);
  if (tw != 0) {
    w = tw;
    h = th;
  }
  r.x += ws_nw_hud_shift(r.x, nominal);
  r.x += s_gpu.draw_offset_x;
  r.y += s_gpu.draw_offset_y;
  const auto b = draw_area_host_x_bounds();
  const uint16_t texpage = draw_mode_texpage();
  switch (size_code) {
    case 1:
      if (!textured) {
        if (r.x < b.left || r.x > b.right || r.y < b.top || r.y > b.bottom) return;
        gr_set_semi_transparency(r.semi, s_gpu.semi_transparency);
        gr_draw_flat_rect(r.x, r.y, 1, 1, gpu_color15(r.w0));
      } else {
        gr_set_color_modulation((int)(r.w0 & 0xFF), (int)((r.w0 >> 8) & 0xFF), (int)((r.w0 >> 16) & 0xFF), r.raw);
        gr_set_semi_transparency(r.semi, s_gpu.semi_transparency);
        gr_draw_textured_rect(r.x, r.y, 1, 1, r.u, r.v, r.clut_x, r.clut_y, texpage);
      }
      return;
    case 2:
    case 3:
      // Flat 16 x 16 boxes reach the backend uncut; it clips them.
      if ((size_code == 2 || textured) && draw_area_out_rect(r.x, r.y, w, h, b)) return;
      if (!textured) {
        gr_set_semi_transparency(r.semi, s_gpu.semi_transparency);
        gr_draw_flat_rect(r.x, r.y, w, h, gpu_color15(r.w0));
        return;
      }
      setup_textured_draw(r.w0 & 0xFFFFFF, r.semi, r.raw);
      if (w == nominal && h == nominal)
        gr_draw_textured_rect(r.x, r.y, w, h, r.u, r.v, r.clut_x, r.clut_y, texpage);
      else
        gr_draw_textured_rect_scaled(r.x, r.y, w, h, r.u, r.v, r.u + nominal, r.v + nominal, r.clut_x,
                                     r.clut_y, texpage);
      return;
    default:
      return;
  }
}

// A variable-size rectangle's place on screen: in 16:9 mode scaled about
// its anchor when anchor_of finds one, else placed by the automatic UI
// rules; then the native-wide HUD shift and the drawing offset.
template <class AnchorOf>
void place_variable_rect(RectCmd &r, int &w, int &h, AnchorOf anchor_of) {
  if (ws_mode == 1 && ws_xnum != ws_xden && w > 0 && !gpu_ws_present_native_43()) {
    int anchor = 0;
    if (anchor_of(anchor)) {
      r.x = ws_ratio_scale(r.x, anchor);
      w = std::max(1, (w * ws_xnum + ws_xden / 2) / ws_xden);
    } else {
      ws_auto_ui_transform_rect(&r.x, &r.y, &w, &h);
    }
  }
  r.x += ws_nw_hud_shift(r.x, w);
  r.x += s_gpu.draw_offset_x;
  r.y += s_gpu.draw_offset_y;
}

void variable_flat_rect() {
  RectCmd r = decode(0x60);
  const uint32_t size = s_gpu.gp0_cmd_buf[2];
  int w = std::min((int)(size & 0xFFFF), 1023), h = std::min((int)(size >> 16), 511);
  const uint16_t colour = gpu_color15(r.w0);
  if (ws_local_viewport_divider(r.x, r.y, r.x + w, r.y + h, colour, r.semi)) {
    gr_wide_disable_target();
    gr_set_semi_transparency(0, s_gpu.semi_transparency);
    gr_draw_flat_rect(r.x + s_gpu.draw_offset_x, r.y + s_gpu.draw_offset_y, w, h, colour);
    ws_nw_sync_target();
    return;
  }
  if (ws_native_wide_active() && r.x <= ws_disp_x() && r.x + w >= ws_disp_x() + ws_disp_w() && r.y <= 0 &&
      r.y + h >= gpu_display_height_or_240()) {
    const int o = ws_nw_offset();
    r.x -= o;
    w += 2 * o;
  }
  place_variable_rect(r, w, h, [](int &anchor) {
    WsScreenTag tag{};
    if (!ws_screen_tag(&tag)) return false;
    anchor = tag.anchor;
    return true;
  });
  if (draw_area_out_rect(r.x, r.y, w, h, draw_area_host_x_bounds())) return;
  gr_set_semi_transparency(r.semi, s_gpu.semi_transparency);
  gr_draw_flat_rect(r.x, r.y, w, h, colour);
}

// The surface whose margins a reveal clear empties: the picture the drawing
// area draws into. While a split screen is configured only the local half
// is one, so the other player's half is never cleared.
bool reveal_clear_target(int *x) {
  if (ws_local_viewport_draw_target(x)) return true;
  if (ws_local_viewport_configured()) return false;
  if (ws_display_viewport_draw_target(x)) return true;
  *x = s_gpu.draw_area_left;
  return gpu_is_framebuffer_base(s_gpu.draw_area_left);
}

// Clears the wide margins of the rows a tagged textured rectangle covers.
void reveal_clear(const RectCmd &r, int height) {
  int x = 0;
  if (!reveal_clear_target(&x)) return;
  const int first = std::max(r.y + s_gpu.draw_offset_y, s_gpu.draw_area_top);
  const int end = std::min(r.y + s_gpu.draw_offset_y + height, s_gpu.draw_area_bottom + 1);
  if (end > first) gr_wide_clear_margins(x, first, end - first, 0, 3);
}

// A tagged strip repeated across the widened picture; 1 when drawn. A strip
// it refuses is drawn as the command gave it, so the repeat's x and u stay
// in a copy.
bool tiled_strip(const RectCmd &cmd, int w, int h, const WsScreenTag &tag, uint16_t texpage) {
  RectCmd r = cmd;
  if (tag.repeat_width > 0) {
    w = tag.repeat_width;
    r.x -= r.u;
    r.u = 0;
  }
  const int p = tag.tile_pitch, a = tag.anchor;
  const int lb = a + (int)((int64_t)(ws_disp_x() - a) * ws_xden / ws_xnum);
  const int rb = a + (int)((int64_t)(ws_disp_x() + ws_disp_w() - a) * ws_xden / ws_xnum);
  const int k0 = (lb - r.x) / p - 1, k1 = (rb - r.x) / p;
  if (k1 + 1 - k0 > kMaxStripTiles) return false;
  setup_textured_draw(r.w0 & 0xFFFFFF, r.semi, r.raw);
  const auto b = draw_area_host_x_bounds();
  const int y = r.y + s_gpu.draw_offset_y;
  for (int k = k0; k <= k1 + 1; k++) {
    const int xk = r.x + k * p;
    if (!(xk + w > lb && xk < rb)) continue;
    const int d = xk - a;
    const int left = a + ws_ratio_size(d) + s_gpu.draw_offset_x;
    const int width = ws_ratio_size(d + w) - ws_ratio_size(d);
    if (width < 1) continue;
    if (left + width <= b.left || left > b.right || y + h <= b.top || y > b.bottom) continue;
    gr_draw_textured_rect_scaled(left, y, width, h, r.u, r.v, r.u + w, r.v + h, r.clut_x, r.clut_y, texpage);
  }
  return true;
}

// A tagged rectangle that copies the picture onto itself continues into
// the wide margins from the same framebuffer.
void feedback_rect(const RectCmd &r, int x, int y, int w, int h) {
  const int o = ws_nw_offset(), W = ws_disp_w();
  if (!gpu_area_is_picture_framebuffer() || o <= 0 || s_gpu.draw_area_right + 1 - s_gpu.draw_area_left != W) return;
  if (!source_in_ram() || !ws_feedback_rect_tagged() || s_gpu.texpage_colors != 2) return;
  const int tx = s_gpu.texpage_x * 64 + r.u;
  int base = -1;
  for (int i = 0; i < s_gpu.ws_fb_n; i++)
    if (tx >= s_gpu.ws_fb_base[i] && tx < s_gpu.ws_fb_base[i] + W) {
      base = s_gpu.ws_fb_base[i];
      break;
    }
  if (base < 0) return;
  const int left = s_gpu.draw_area_left, sy = r.v + 256 * s_gpu.texpage_y;
  const int blend = r.semi ? s_gpu.semi_transparency : -1;
  const int cr = (int)(r.w0 & 0xFF), cg = (int)((r.w0 >> 8) & 0xFF), cb = (int)((r.w0 >> 16) & 0xFF);
  if (x <= left && left < x + w)
    gr_wide_feedback_rect(base, tx + (left - o - x), sy, left - o, y, o, h, cr, cg, cb, r.raw, blend);
  if (x < left + W && left + W <= x + w)
    gr_wide_feedback_rect(base, tx + (left + W - x), sy, left + W, y, o, h, cr, cg, cb, r.raw, blend);
}
}  // namespace

void gp0_exec_textured_rect(void) {
  RectCmd r = decode(0x64);
  const uint32_t size = s_gpu.gp0_cmd_buf[3];
  const int dw = (int)(size & 0x3FF), dh = (int)((size >> 16) & 0x1FF);
  int w = dw, h = dh;
  const uint16_t texpage = draw_mode_texpage();
  const bool wide2 = ws_mode == 2 && !gpu_ws_present_native_43();

  if (wide2 && h > 0 && source_in_ram() && ws_reveal_clear_tagged()) reveal_clear(r, h);

  WsScreenTag tag{};
  if (w != 0 && h != 0 && ws_screen_tag(&tag) && tag.tile_pitch > 0 && tiled_strip(r, w, h, tag, texpage))
    return;

  place_variable_rect(r, w, h,
                      [](int &anchor) { return !ws_native_scene() && source_known() && ws_tagged_anchor(&anchor); });
  if (w <= 0 || h <= 0) return;
  if (draw_area_out_rect(r.x, r.y, w, h, draw_area_host_x_bounds())) return;
  gr_set_color_modulation((int)(r.w0 & 0xFF), (int)((r.w0 >> 8) & 0xFF), (int)((r.w0 >> 16) & 0xFF), r.raw);
  gr_set_semi_transparency(r.semi, s_gpu.semi_transparency);
  if (w == dw && h == dh)
    gr_draw_textured_rect(r.x, r.y, w, h, r.u, r.v, r.clut_x, r.clut_y, texpage);
  else
    gr_draw_textured_rect_scaled(r.x, r.y, w, h, r.u, r.v, r.u + dw, r.v + dh, r.clut_x, r.clut_y, texpage);
  ws_repeat_textured_rect_reveal(r.x, r.y, w, h, r.u, r.v, r.clut_attr, texpage);
  if (wide2) feedback_rect(r, r.x, r.y, w, h);
}

int gp0_exec_textured_quad(const int *x, const int *y, const int *u, const int *v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage) {
  if (!(y[0] == y[1] && y[2] == y[3] && x[0] == x[2] && x[1] == x[3])) return 0;
  if (!(u[0] == u[2] && u[1] == u[3] && v[0] == v[1] && v[2] == v[3])) return 0;
  if ((gte_geometry_correction_enabled() || s_texture_correction_enabled) && source_known()) {
    int precise = 0;
    for (int k = 0; k < 4; k++) {
      const int index = 1 + 2 * k;
      int32_t rx, ry;
      parse_vertex(s_gpu.gp0_cmd_buf[index], &rx, &ry);
      const uint32_t source = s_gpu.gp0_cmd_source_addr + 4u * (uint32_t)index;
      if (pgxp_probe_precise_vertex(source, s_gpu.gp0_cmd_buf[index], rx, ry) == 2)
        precise++;
    }
    if (precise == 4) {
      pgxp_note_rect_bypass(1);  // a 3D face: drawn as triangles
      return 0;
    }
    if (precise > 0) pgxp_note_rect_bypass(0);
  }
  const int w = std::abs(x[1] - x[0]), h = std::abs(y[2] - y[0]);
  if (w == 0 || h == 0) return 0;
  const int left = std::min(x[0], x[1]), top = std::min(y[0], y[2]);
  const int ul = x[1] > x[0] ? u[0] : u[1], ur = x[1] > x[0] ? u[1] : u[0];
  const int vt = y[2] > y[0] ? v[0] : v[2], vb = y[2] > y[0] ? v[2] : v[0];
  if (ur - ul == w && vb - vt == h)
    gr_draw_textured_rect(left, top, w, h, ul, vt, clut_x, clut_y, texpage);
  else
    gr_draw_textured_rect_scaled(left, top, w, h, ul, vt, ur, vb, clut_x, clut_y, texpage);
  return 1;
}

void gpu_draw_rect_command(uint8_t op) {
  if ((op & 0x18) != 0) fixed_rect(op);
  else if (op & 0x04) gp0_exec_textured_rect();
  else variable_flat_rect();
}
