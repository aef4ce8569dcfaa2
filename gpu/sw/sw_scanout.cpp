// gpu/sw/sw_scanout.cpp — VRAM rectangles as 0xFFRRGGBB host pixels, at native
// and internal resolution.
#include <cstddef>

#include "gpu/sw/sw_internal.h"

using namespace qv::sw;

int sw_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  if (!out || !g_vram || w <= 0 || h <= 0) return 0;
  for (int j = 0; j < h; j++) {
    const uint16_t *line = g_vram + (size_t)((y + j) & (kVramH - 1)) * kVramW;
    uint32_t *o = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + (size_t)j * pitch_bytes);
    for (int i = 0; i < w; i++) o[i] = host_pixel(line[(x + i) & (kVramW - 1)]);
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
    uint32_t *o = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + (size_t)j * pitch_bytes);
    for (int i = 0; i < sw; i++) o[i] = host_pixel(line[((s * x + i) % g_hr_w + g_hr_w) % g_hr_w]);
  }
  return sw * sh;
}

int psx_texture_filter_from_ui(int choice) { return choice >= 0 && choice <= 3 ? choice : 0; }
