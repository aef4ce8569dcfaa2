// gpu/sw/sw_rect_line.cpp — flat and textured rectangles (plain and scaled)
// and flat and Gouraud lines, on native VRAM and the internal-resolution
// buffer.
#include <algorithm>
#include <cstdlib>

#include "gpu/bresenham.h"
#include "gpu/sw/sw_internal.h"
#include "runtime/include/qv_assert.h"

using namespace qv::sw;
using qv::gpu::bresenham;

namespace {

// The clipped extent of rectangle (x, y, w, h) on a target: rows [y0, y1)
// and columns [x0, x1). Empty when nothing is covered.
struct Extent {
  int x0, x1, y0, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Extent rect_extent(const SwRasterTarget &t, int x, int y, int w, int h) {
  Extent e;
  e.y0 = std::max({y, t.clip_y1, 0});
  e.y1 = std::min({y + h - 1, t.clip_y2, t.height - 1}) + 1;
  e.x0 = std::max({x, t.clip_x1, 0});
  e.x1 = std::min({x + w - 1, t.clip_x2, (int)t.width - 1}) + 1;
  return e;
}

void flat_rect_on(const SwRasterTarget &t, int x, int y, int w, int h, uint16_t colour) {
  if (w <= 0 || h <= 0) return;
  const Extent e = rect_extent(t, x, y, w, h);
  if (e.empty()) return;
  const bool plain = !g_semi_trans_enabled && !g_mask_check_bit;
  const uint16_t solid = g_mask_set_bit ? (uint16_t)(colour | 0x8000) : colour;
  for (int row = e.y0; row < e.y1; row++) {
    uint16_t *line = t.pixels + (size_t)row * t.width;
    if (plain) {
      fill_pixels(line + e.x0, e.x1 - e.x0, solid);
    } else {
      plot_color_run(line + e.x0, e.x1 - e.x0, colour);
    }
    mark_row(t, row);
  }
}

// Texel coordinate of column j (or row i) of a target rectangle: either
// u + j / k (plain) or u0 + trunc(j * (u1 - u0) / W) (scaled).
struct Axis {
  int base, span, size;  // scaled: span = u1 - u0 over size target pixels
  int k;                 // plain: target scale
  bool scaled;
  inline int at(int j) const {
    return scaled ? base + (int)((int64_t)j * span / size) : base + j / k;
  }
  inline float at_f(int j) const {
    return scaled ? (float)base + (float)span * (float)j / (float)size
                  : (float)base + (float)j / (float)k;
  }
};

// The widest run of columns the row buffers below hold. A target row can be
// wider (a native-wide surface at scale 4 is 4 x its width, 4,480 pixels for
// a 640-wide display widened to 21:9), so textured_rect_on hands rows over
// in runs of at most this many columns.
constexpr int kRunColumns = 4 * kVramW;

// A row that can write a texel or CLUT entry it reads later is drawn here,
// pixel by pixel: each texel is read after the pixels before it were
// written. True when the row was such a row (and is drawn).
template <int Depth>
bool feedback_row(const SwRasterTarget &t, int row, uint16_t *line, const TexPage &tp, const Extent &e, const int *cols,
                  int tv) {
  if (__builtin_expect(!row_feeds_back(t, tp, row, e.x0, e.x1), 1)) return false;
  const int n = e.x1 - e.x0;
  for (int c = 0; c < n; c++) plot_texel(line + c, fetch<Depth>(tp, cols[c], tv), g_raw_texture, g_mod_r, g_mod_g, g_mod_b);
  mark_row(t, row);
  return true;
}

// A CLUT rectangle with one modulation and neither blending nor the mask
// check writes one colour (or nothing) per index: looked up in a table of
// its CLUT made once, when the rectangle is large enough to repay the table
// and does not draw over its own CLUT. cols holds each column's u; false
// when the table is not worth it or not possible.
template <int Depth>
bool clut_rows(const SwRasterTarget &t, int y, const Extent &e, const Axis &av, const TexPage &tp, const int *cols) {
  constexpr int kEntries = Depth == 1 ? 256 : 16;
  const int n = e.x1 - e.x0;
  if ((int64_t)n * (e.y1 - e.y0) < 2 * kEntries) return false;
  if (t.pixels == tp.vram && tp.clut_y >= e.y0 && tp.clut_y < e.y1 && columns_overlap(tp.clut_x, kEntries, e.x0, e.x1))
    return false;
  uint32_t colours[kEntries];
  clut_colours<Depth>(tp, g_raw_texture, colours);
  // Each column's index as the VRAM column of its word and its shift there.
  static int word[kRunColumns];
  static uint8_t shift[kRunColumns];
  for (int c = 0; c < n; c++) {
    const int u = (cols[c] & tp.and_u) | tp.or_u;
    word[c] = (tp.xbase + (Depth ? u >> 1 : u >> 2)) & 1023;
    shift[c] = (uint8_t)(Depth ? (u & 1) * 8 : (u & 3) * 4);
  }
  for (int row = e.y0; row < e.y1; row++) {
    uint16_t *line = t.pixels + (size_t)row * t.width + e.x0;
    const int tv = av.at(row - y) & 255;
    if (feedback_row<Depth>(t, row, line, tp, e, cols, tv)) continue;
    const uint16_t *texels = tp.vram + ((((tv & tp.and_v) | tp.or_v) + tp.ybase) & 511) * kVramW;
    for (int c = 0; c < n; c++) {
      const uint32_t colour = colours[(texels[word[c]] >> shift[c]) & (kEntries - 1)];
      if (colour != kClearIndex) line[c] = (uint16_t)colour;
    }
    mark_row(t, row);
  }
  return true;
}

template <int Depth>
void textured_rows(const SwRasterTarget &t, int x, int y, const Extent &e, const Axis &au,
                   const Axis &av, const TexPage &tp) {
  // Texel columns once per run of at most kRunColumns columns.
  static int cols[kRunColumns];
  static uint16_t tex[kRunColumns];
  const int n = e.x1 - e.x0;
  QV_ASSERT_HOT(n > 0 && n <= kRunColumns);  // textured_rect_on hands over runs the buffers hold
  for (int c = 0; c < n; c++) cols[c] = au.at(e.x0 + c - x) & 255;
  const int raw = g_raw_texture;
  s_sw.mod_table.prepare(g_mod_r, g_mod_g, g_mod_b);
  const bool plain = !g_mask_check_bit && !g_semi_trans_enabled;
  if constexpr (Depth < 2) {
    if (plain && clut_rows<Depth>(t, y, e, av, tp, cols)) return;
  }
  for (int row = e.y0; row < e.y1; row++) {
    uint16_t *line = t.pixels + (size_t)row * t.width + e.x0;
    const int tv = av.at(row - y) & 255;
    if (feedback_row<Depth>(t, row, line, tp, e, cols, tv)) continue;
    for (int c = 0; c < n; c++) tex[c] = fetch<Depth>(tp, cols[c], tv);
    if (plain) {
      plot_texels_plain(line, tex, n, raw);
    } else {
      for (int c = 0; c < n; c++) plot_texel(line + c, tex[c], raw, g_mod_r, g_mod_g, g_mod_b);
    }
    mark_row(t, row);
  }
}

void textured_rect_on(const SwRasterTarget &t, int x, int y, int w, int h, const Axis &au,
                      const Axis &av, const TexPage &tp) {
  if (w <= 0 || h <= 0) return;
  const Extent e = rect_extent(t, x, y, w, h);
  if (e.empty()) return;
  if (g_texture_filter) {
    const float o = filter_offset((int)t.scale);
    for (int row = e.y0; row < e.y1; row++) {
      uint16_t *line = t.pixels + (size_t)row * t.width;
      const float tv = av.at_f(row - y) + o;
      for (int c = e.x0; c < e.x1; c++) {
        const uint16_t texel = fetch_bilinear(tp, au.at_f(c - x) + o, tv);
        plot_texel(line + c, texel, g_raw_texture, g_mod_r, g_mod_g, g_mod_b);
      }
      mark_row(t, row);
    }
    return;
  }
  // Runs of columns, left to right. Only native VRAM can feed back into
  // the texture it draws from, and its rows (1,024) fit in one run, so the
  // order of runs changes no pixel.
  for (int x0 = e.x0; x0 < e.x1; x0 += kRunColumns) {
    const Extent run{x0, std::min(e.x1, x0 + kRunColumns), e.y0, e.y1};
    switch (tp.depth) {
      case 0: textured_rows<0>(t, x, y, run, au, av, tp); break;
      case 1: textured_rows<1>(t, x, y, run, au, av, tp); break;
      default: textured_rows<2>(t, x, y, run, au, av, tp); break;
    }
  }
}

// Plots one line point (a k x k block on scaled targets).
inline void line_point(const SwRasterTarget &t, int x, int y, uint16_t colour) {
  const int k = (int)t.scale;
  for (int by = 0; by < k; by++) {
    const int py = y * k + by;
    if (py < t.clip_y1 || py > t.clip_y2 || py < 0 || py >= t.height) continue;
    uint16_t *line = t.pixels + (size_t)py * t.width;
    for (int bx = 0; bx < k; bx++) {
      const int px = x * k + bx;
      if (px < t.clip_x1 || px > t.clip_x2 || px < 0 || px >= (int)t.width) continue;
      plot_color(line + px, colour);
      mark_row(t, py);
    }
  }
}

template <class Each>
void each_target(Each &&each) {
  each(native_target());
  if (g_hr) each(hires_target());
}

// The widescreen surface's horizontal extent [x0, x1) of a rectangle at x
// of width w: stretched when it is a backdrop.
struct WideSpan {
  int x0, x1;
};
WideSpan wide_span(int x, int w, bool stretchable) {
  float c = 0, f = 1;
  if (stretchable && wide_backdrop_stretch(&c, &f)) return {wide_stretch_x(x, c, f), wide_stretch_x(x + w, c, f)};
  return {x, x + w};
}

}  // namespace

void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  each_target([&](const SwRasterTarget &t) {
    const int k = (int)t.scale;
    flat_rect_on(t, k * x, k * y, k * w, k * h, colour);
  });
  if (!g_wide_cur || w <= 0 || h <= 0) return;
  const SwRasterTarget t = wide_target();
  const int s = (int)t.scale, full = g_wide_w - 2 * g_wide_off;
  // A rectangle over the whole 4:3 view covers the whole surface.
  if (x <= g_wide_cur_base && full > 0 && x + w - g_wide_cur_base >= full) {
    flat_rect_on(t, 0, s * y, (int)t.width, s * h, colour);
    return;
  }
  const WideSpan e = wide_span(x, w, true);
  flat_rect_on(t, s * (e.x0 + wide_shift()), s * y, s * (e.x1 - e.x0), s * h, colour);
}

namespace {
// A textured rectangle on the widescreen surface: the texture range
// [u0, u1) x [v0, v1) over the rectangle, stretched when it is a backdrop.
void wide_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, bool scaled, const TexPage &tp) {
  if (!g_wide_cur) return;
  const SwRasterTarget t = wide_target();
  const int s = (int)t.scale;
  const WideSpan e = wide_span(x, w, true);
  const int sw = s * (e.x1 - e.x0), sh = s * h;
  if (sw < 1 || sh < 1) return;
  const bool stretched = e.x1 - e.x0 != w;
  const Axis au = scaled || stretched ? Axis{u0, u1 - u0, sw, s, true} : Axis{u0, 0, 0, s, false};
  const Axis av = scaled ? Axis{v0, v1 - v0, sh, s, true} : Axis{v0, 0, 0, s, false};
  textured_rect_on(t, s * (e.x0 + wide_shift()), s * y, sw, sh, au, av, tp);
}
}  // namespace

void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage) {
  if (w <= 0 || h <= 0) return;
  if (g_texture_filter) uv_limits_rect(u, u + w, v, v + h);
  const TexPage tp = tex_page(texpage, clut_x, clut_y);
  each_target([&](const SwRasterTarget &t) {
    const int k = (int)t.scale;
    const Axis au{u, 0, 0, k, false}, av{v, 0, 0, k, false};
    textured_rect_on(t, k * x, k * y, k * w, k * h, au, av, tp);
  });
  wide_textured_rect(x, y, w, h, u, v, u + w, v + h, false, tp);
}

void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  if (w <= 0 || h <= 0) return;
  if (g_texture_filter) uv_limits_rect(u0, u1, v0, v1);
  const TexPage tp = tex_page(texpage, clut_x, clut_y);
  each_target([&](const SwRasterTarget &t) {
    const int k = (int)t.scale;
    const Axis au{u0, u1 - u0, k * w, k, true}, av{v0, v1 - v0, k * h, k, true};
    textured_rect_on(t, k * x, k * y, k * w, k * h, au, av, tp);
  });
  wide_textured_rect(x, y, w, h, u0, v0, u1, v1, true, tp);
}

void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  each_target([&](const SwRasterTarget &t) {
    bresenham(x0, y0, x1, y1, [&](int, int x, int y) { line_point(t, x, y, colour); });
  });
  if (!g_wide_cur) return;
  const SwRasterTarget t = wide_target();
  const int d = wide_shift();
  bresenham(x0 + d, y0, x1 + d, y1, [&](int, int x, int y) { line_point(t, x, y, colour); });
}

void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  const int n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  const int r0 = c0 & 31, g0 = (c0 >> 5) & 31, b0 = (c0 >> 10) & 31;
  const int dr = (c1 & 31) - r0, dg = ((c1 >> 5) & 31) - g0, db = ((c1 >> 10) & 31) - b0;
  auto colour_at = [&](int k) {
    return (uint16_t)((r0 + k * dr / n) | (g0 + k * dg / n) << 5 | (b0 + k * db / n) << 10);
  };
  each_target([&](const SwRasterTarget &t) {
    bresenham(x0, y0, x1, y1, [&](int k, int x, int y) { line_point(t, x, y, colour_at(k)); });
  });
  if (!g_wide_cur) return;
  const SwRasterTarget t = wide_target();
  const int d = wide_shift();
  bresenham(x0 + d, y0, x1 + d, y1, [&](int k, int x, int y) { line_point(t, x, y, colour_at(k)); });
}
