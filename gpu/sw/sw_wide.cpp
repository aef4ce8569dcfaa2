// gpu/sw/sw_wide.cpp — the software rasteriser's widescreen surfaces.
//
// In native-wide drawing the picture is composed on a surface wider than
// the guest's 4:3 display: the guest's picture in the middle and a margin of
// g_wide_off pixels on each side. One surface per display buffer the guest
// draws into (known by its VRAM x origin, the base), at most four; the
// current one receives every drawing primitive a third time (after VRAM and
// the internal-resolution buffer), and presentation scans it out instead of
// the 4:3 VRAM area. Surfaces keep what was drawn into their margins until
// cleared. Main thread (or the one renderer thread owning the bound VRAM).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/sw/sw_internal.h"

namespace qv::sw {
uint16_t *g_wide_cur = nullptr;
int g_wide_w = 0, g_wide_off = 0, g_wide_cur_base = 0;
}  // namespace qv::sw

using namespace qv::sw;

// Backdrop stretch settings shared with the OpenGL renderer (the debug
// server changes them).
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;

namespace {

constexpr int kSlots = 4;

struct Surfaces {
  uint16_t *surf[kSlots] = {};
  int base[kSlots] = {-1, -1, -1, -1};
  int view_enabled = 0, view_shift = 0, pad_left = 0, pad_right = 0;
};
Surfaces w;
// The widescreen engine's backdrop class of the primitive being drawn,
// installed by the GPU core (the rasteriser also serves other renderers).
int (*s_backdrop_class)(void) = nullptr;

int surface_width() { return g_scale * g_wide_w; }
int surface_height() { return g_scale * kVramH; }

void free_all() {
  for (int i = 0; i < kSlots; i++) {
    std::free(w.surf[i]);
    w.surf[i] = nullptr;
    w.base[i] = -1;
  }
  g_wide_cur = nullptr;
}

// The surface of base; with allocate, a new zero-filled one in the first
// free slot (none when all four are taken or the allocation fails).
uint16_t *surface_for(int base, bool allocate) {
  if (g_wide_w <= 0) return nullptr;
  for (int i = 0; i < kSlots; i++)
    if (w.surf[i] && w.base[i] == base) return w.surf[i];
  if (!allocate) return nullptr;
  for (int i = 0; i < kSlots; i++) {
    if (w.base[i] != -1) continue;
    auto *p = static_cast<uint16_t *>(std::calloc((size_t)surface_width() * surface_height(), sizeof(uint16_t)));
    if (!p) return nullptr;
    w.surf[i] = p;
    w.base[i] = base;
    return p;
  }
  return nullptr;
}

// Fills columns [x0, x1) of surface rows s*y .. s*(y+h)-1 (clamped).
void fill_rows(uint16_t *p, int y, int h, int x0, int x1, uint16_t colour) {
  const int s = g_scale, W = surface_width();
  const int r0 = std::max(s * y, 0), r1 = std::min(s * (y + h), surface_height());
  for (int r = r0; r < r1; r++) fill_pixels(p + (size_t)r * W + x0, x1 - x0, colour);
}

// Surface rows as host pixels, rows outside repeated from the nearest edge.
int scan_out(const uint16_t *p, uint32_t *out, int pitch_bytes, int first_row, int rows) {
  const int W = surface_width(), H = surface_height();
  for (int j = 0; j < rows; j++) {
    const uint16_t *line = p + (size_t)std::clamp(first_row + j, 0, H - 1) * W;
    uint32_t *o = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + (size_t)j * pitch_bytes);
    for (int i = 0; i < W; i++) o[i] = host_pixel(line[i]);
  }
  return W * rows;
}

}  // namespace

namespace qv::sw {

SwRasterTarget wide_target() {
  const int s = g_scale;
  return SwRasterTarget{g_wide_cur,
                        (uint32_t)surface_width(),
                        surface_height(),
                        (uint32_t)s,
                        s * w.pad_left,
                        s * g_clip_y1,
                        s * (g_wide_w - w.pad_right) - 1,
                        s * (g_clip_y2 + 1) - 1};
}

int wide_shift() { return w.view_shift + g_wide_off - g_wide_cur_base; }

bool wide_backdrop_stretch(float *c, float *f) {
  const int full = g_wide_w - 2 * g_wide_off;
  if (!g_ws_bd_stretch_on || g_wide_w <= 0 || full <= 0 || !s_backdrop_class || !s_backdrop_class()) return false;
  *c = (float)(g_wide_cur_base + full / 2);
  *f = g_ws_bd_stretch_pct > 0 ? (float)g_ws_bd_stretch_pct / 100.0f : (float)g_wide_w / (float)full;
  return true;
}

int wide_stretch_x(int x, float c, float f) { return (int)std::lround(((float)x - c) * f + c); }

}  // namespace qv::sw

extern "C" {

void sw_wide_set_backdrop_query(int (*backdrop_class)(void)) { s_backdrop_class = backdrop_class; }

void sw_wide_configure(int width, int margin) {
  if (width <= 0) {
    free_all();
    g_wide_w = g_wide_off = 0;
    return;
  }
  if (width == g_wide_w) {
    g_wide_off = margin;
    return;
  }
  free_all();
  g_wide_w = width;
  g_wide_off = margin;
}

void sw_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
  w.view_enabled = enabled ? 1 : 0;
  w.view_shift = enabled ? shift : 0;
  w.pad_left = enabled ? pad_left : 0;
  w.pad_right = enabled ? pad_right : 0;
}

void sw_wide_set_target(int base) {
  g_wide_cur = surface_for(base, true);
  g_wide_cur_base = base;
}

void sw_wide_disable_target(void) { g_wide_cur = nullptr; }

const uint16_t *sw_wide_current_surface(void) { return g_wide_cur; }

int sw_wide_width(void) { return g_wide_w; }

void sw_wide_clear(int base, int y, int h, uint16_t colour) {
  if (uint16_t *p = surface_for(base, true)) fill_rows(p, y, h, 0, surface_width(), colour);
}

void sw_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides) {
  const int e = g_scale * g_wide_off, W = surface_width();
  if (e <= 0 || 2 * e >= W) return;
  uint16_t *p = surface_for(base, true);
  if (!p) return;
  if (sides & 1) fill_rows(p, y, h, 0, e, colour);
  if (sides & 2) fill_rows(p, y, h, W - e, W, colour);
}

int sw_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h) {
  const uint16_t *p = surface_for(base, false);
  if (!p || !out || g_wide_w <= 0 || h * g_scale <= 0) return 0;
  return scan_out(p, out, pitch_bytes, g_scale * y, g_scale * h);
}

int sw_wide_dump_full(uint32_t *out, int capacity, int *width, int *height, int base) {
  const uint16_t *p = surface_for(base, false);
  const int W = surface_width(), H = surface_height();
  if (!p || !out || capacity < W * H) return 0;
  scan_out(p, out, W * 4, 0, H);
  if (width) *width = W;
  if (height) *height = H;
  return W * H;
}

void sw_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int rw, int rh, int r, int g,
                           int b, int raw, int semi_mode) {
  const uint16_t *src = surface_for(src_base, false);
  if (g_wide_w <= 0 || !src || !g_wide_cur || src == g_wide_cur || rw <= 0 || rh <= 0) return;
  const int saved_enabled = g_semi_trans_enabled, saved_mode = g_semi_trans_mode;
  g_semi_trans_enabled = semi_mode >= 0;
  if (semi_mode >= 0) g_semi_trans_mode = semi_mode & 3;
  const int s = g_scale, W = surface_width(), H = surface_height();
  const int src_col0 = s * (src_x + g_wide_off + w.view_shift - src_base), dst_col0 = s * (dst_x + wide_shift());
  const int clip_x1 = s * w.pad_left, clip_x2 = s * (g_wide_w - w.pad_right);
  const int clip_y1 = s * g_clip_y1, clip_y2 = s * (g_clip_y2 + 1);
  const int mr = r >> 3, mg = g >> 3, mb = b >> 3;
  for (int row = 0; row < s * rh; row++) {
    const int sr = s * src_y + row, dr = s * dst_y + row;
    if (sr < 0 || sr >= H || dr < 0 || dr >= H || dr < clip_y1 || dr >= clip_y2) continue;
    for (int i = 0; i < s * rw; i++) {
      const int sc = src_col0 + i, dc = dst_col0 + i;
      if (sc < 0 || sc >= W || dc < 0 || dc >= W || dc < clip_x1 || dc >= clip_x2) continue;
      const uint16_t t = src[(size_t)sr * W + sc];
      if (t == 0) continue;
      uint16_t *p = g_wide_cur + (size_t)dr * W + dc;
      if (g_mask_check_bit && (*p & 0x8000)) continue;
      uint16_t c = raw ? (uint16_t)(t & 0x7FFF)
                       : (uint16_t)(modulate(mr, t & 31) | modulate(mg, (t >> 5) & 31) << 5 |
                                    modulate(mb, (t >> 10) & 31) << 10);
      if (g_semi_trans_enabled) c = blend(*p, c, g_semi_trans_mode);
      *p = (uint16_t)(c | 0x8000);
    }
  }
  g_semi_trans_enabled = saved_enabled;
  g_semi_trans_mode = saved_mode;
}

// One 16 x 16 textured tile straight onto the current surface, with its own
// modulation and blending, its rows clipped to the 240 lines below the
// display's y origin.
void sw_wide_emit_tile(int x, int y, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int r, int g,
                       int b, int semi_mode, int display_y) {
  if (!g_wide_cur) return;
  const TexPage tp = tex_page(texpage, clut_x, clut_y);
  const int s = g_scale, W = surface_width(), H = surface_height(), D = wide_shift();
  const int row_lo = std::max(s * display_y, 0), row_hi = std::min(s * (display_y + 240), H);
  const int mr = r >> 3, mg = g >> 3, mb = b >> 3;
  const int saved_enabled = g_semi_trans_enabled, saved_mode = g_semi_trans_mode;
  g_semi_trans_enabled = semi_mode >= 0;
  if (semi_mode >= 0) g_semi_trans_mode = semi_mode & 3;
  for (int j = 0; j < 16 * s; j++) {
    const int row = s * y + j;
    if (row < row_lo || row >= row_hi) continue;
    for (int i = 0; i < 16 * s; i++) {
      const int col = s * (x + D) + i;
      if (col < 0 || col >= W) continue;
      plot_texel(g_wide_cur + (size_t)row * W + col, fetch_any(tp, (u + i / s) & 255, (v + j / s) & 255), 0, mr, mg,
                 mb);
    }
  }
  g_semi_trans_enabled = saved_enabled;
  g_semi_trans_mode = saved_mode;
}

}  // extern "C"

// A new internal resolution: surfaces are made again on demand at the new
// scale.
void sw_wide_release(void) { free_all(); }
