// gpu/sw/sw_scanout.cpp — VRAM rectangles as 0xFFRRGGBB host pixels, at native
// and internal resolution.
//
// Output rows start pitch bytes apart, and a display capture may ask for a
// pitch that is not a multiple of 4: pixels are stored through memcpy, which
// the compiler turns into one plain store, aligned or not.
#include <cstddef>
#include <cstring>

#include "gpu/sw/sw_internal.h"

using namespace qv::sw;

namespace {
inline void store_pixel(uint8_t *row, int i, uint32_t p) { std::memcpy(row + 4 * (size_t)i, &p, sizeof p); }
}  // namespace

int sw_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  if (!out || !g_vram || w <= 0 || h <= 0) return 0;
  for (int j = 0; j < h; j++) {
    const uint16_t *line = g_vram + (size_t)((y + j) & (kVramH - 1)) * kVramW;
    uint8_t *o = reinterpret_cast<uint8_t *>(out) + (size_t)j * pitch_bytes;
    for (int i = 0; i < w; i++) store_pixel(o, i, host_pixel(line[(x + i) & (kVramW - 1)]));
  }
  return w * h;
}

int sw_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  if (!g_hr || g_scale <= 1) return sw_render_display(out, pitch_bytes, x, y, w, h);
  const int s = g_scale;
  const int sw = s * w, sh = s * h;
  if (!out || sw <= 0 || sh <= 0) return 0;
  for (int j = 0; j < sh; j++) {
    const uint16_t *line = g_hr + (size_t)(((s * y + j) % g_hr_h + g_hr_h) % g_hr_h) * g_hr_w;
    uint8_t *o = reinterpret_cast<uint8_t *>(out) + (size_t)j * pitch_bytes;
    for (int i = 0; i < sw; i++) store_pixel(o, i, host_pixel(line[((s * x + i) % g_hr_w + g_hr_w) % g_hr_w]));
  }
  return sw * sh;
}

int psx_texture_filter_from_ui(int choice) { return choice >= 0 && choice <= 3 ? choice : 0; }
