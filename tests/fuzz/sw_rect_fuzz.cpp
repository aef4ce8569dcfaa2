// Fuzz target: textured rectangles of the software rasteriser on a
// native-wide surface, under the address sanitizer. Input picks the internal
// scale (1..4), the surface's width and margin, the rectangle, its texture
// and whether it is a backdrop stretched over the margins, so a row can be
// far wider than one VRAM row times the scale. The oracle is a reference
// drawn pixel by pixel from the public texel fetch: raw texels over a
// cleared surface, every pixel of the covered rows checked, inside the
// rectangle and outside it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/sw/sw_raster.h"

namespace sw_rect_fuzz {

constexpr int kVramW = 1024, kVramH = 512;

struct Input {
  const uint8_t *p;
  size_t n;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = v << 8 | (n ? *p : 0);
      if (n) ++p, --n;
    }
    return v;
  }
};

struct State {
  std::vector<uint16_t> vram = std::vector<uint16_t>(kVramW * kVramH);
  int scale = 0;  // the scale set last (a new one reallocates every surface)
  bool backdrop = false;
};
State s;

int backdrop_query() { return s.backdrop ? 1 : 0; }

// Texel coordinate j of size target pixels over span texels from base, or
// base + j / k unscaled (as the rasteriser's rows step).
int axis_at(bool scaled, int base, int span, int size, int k, int j) {
  return scaled ? base + (int)((int64_t)j * span / size) : base + j / k;
}

}  // namespace sw_rect_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace sw_rect_fuzz;
  Input in{data, size};
  const int scale = 1 + (int)(in.take(1) % 4);
  const int width = 320 + (int)(in.take(2) % 1300);  // surface width in native pixels
  const int margin = (int)(in.take(2) % (width / 2));
  const int base = (int)(in.take(2) % kVramW);
  const int x = base - 64 + (int)(in.take(2) % (width + 128)), y = (int)(in.take(2) % 500);
  const int w = 1 + (int)(in.take(2) % 1600), h = 1 + (int)(in.take(1) % 8);
  const int u = (int)in.take(1), v = (int)in.take(1);
  const int u1 = (int)in.take(1), v1 = (int)in.take(1);
  const uint32_t flags = in.take(1);
  const bool scaled = flags & 1, filtered = flags & 8;
  s.backdrop = flags & 2;
  g_ws_bd_stretch_pct = flags & 4 ? (int)(in.take(1) % 300) : 0;
  const uint16_t texpage = (uint16_t)(in.take(2) & 0x1FF);
  const uint16_t clut_x = (uint16_t)(in.take(1) % 64 * 16), clut_y = (uint16_t)(in.take(2) % kVramH);
  uint32_t seed = in.take(4) | 1;
  for (uint16_t &px : s.vram) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    px = (uint16_t)seed;
  }

  sw_renderer_init(s.vram.data());
  if (scale != s.scale) {
    sw_renderer_set_scale(scale);
    s.scale = scale;
  }
  sw_wide_configure(width, margin);  // surfaces are kept while the width stays
  const int k = sw_renderer_scale();
  sw_wide_set_backdrop_query(backdrop_query);
  sw_wide_set_view(0, 0, 0, 0);
  sw_set_draw_area(0, 0, kVramW - 1, kVramH - 1);
  sw_set_draw_offset(0, 0);
  sw_set_semi_transparency(0, 0);
  sw_set_mask_bits(0, 0);
  sw_set_texture_window(0);
  sw_set_texture_filter(filtered ? 1 : 0);
  sw_set_color_modulation(128, 128, 128, 1);
  sw_wide_set_target(base);
  const uint16_t *surface = sw_wide_current_surface();
  if (!surface) return 0;
  // The rows the rectangle may touch, and one more on each side.
  const int clear_y = y > 0 ? y - 1 : 0;
  sw_wide_clear(base, clear_y, h + 2, 0);
  if (scaled) {
    sw_draw_textured_rect_scaled(x, y, w, h, u, v, u1, v1, clut_x, clut_y, texpage);
  } else {
    sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
  }
  if (filtered) return 0;  // the bilinear path has no row buffers and no exact reference here

  // The reference: where the rectangle lands on the surface and which texel
  // each pixel shows (the widescreen mapping of a backdrop included).
  const int full = width - 2 * margin;
  int sx0 = x, sx1 = x + w;
  if (s.backdrop && full > 0 && g_ws_bd_stretch_on) {
    const float c = (float)(base + full / 2);
    const float f = g_ws_bd_stretch_pct > 0 ? (float)g_ws_bd_stretch_pct / 100.0f : (float)width / (float)full;
    sx0 = (int)std::lround(((float)x - c) * f + c);
    sx1 = (int)std::lround(((float)(x + w) - c) * f + c);
  }
  const int tw = k * (sx1 - sx0), th = k * h;
  const bool stretched = sx1 - sx0 != w;
  const int X = k * (sx0 + margin - base), Y = k * y;
  const int surface_w = k * width, surface_h = k * kVramH;
  const int row0 = k * clear_y, row1 = std::min(surface_h, k * (clear_y + h + 2));
  for (int row = row0; row < row1; ++row) {
    const uint16_t *line = surface + (size_t)row * surface_w;
    for (int col = 0; col < surface_w; ++col) {
      uint16_t want = 0;
      if (tw >= 1 && th >= 1 && row >= Y && row < Y + th && col >= X && col < X + tw) {
        const int tu = axis_at(scaled || stretched, u, (scaled ? u1 : u + w) - u, tw, k, col - X) & 255;
        const int tv = axis_at(scaled, v, v1 - v, th, k, row - Y) & 255;
        want = texel_fetch(tu, tv, texpage, clut_x, clut_y);
      }
      if (line[col] != want) __builtin_trap();
    }
  }
  return 0;
}
