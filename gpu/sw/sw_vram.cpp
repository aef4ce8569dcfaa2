// gpu/sw/sw_vram.cpp — VRAM fills, copies, single-pixel access and block
// transfers. These change native VRAM and the internal-resolution buffer;
// they ignore the draw area, and only copies honour the mask bits.
#include <algorithm>
#include <cstring>

#include "gpu/sw/sw_internal.h"

using namespace qv::sw;

namespace {
// Writes pixel into the k x k block of the internal-resolution buffer that
// covers VRAM pixel (x, y).
inline void hr_block(int x, int y, uint16_t pixel) {
  const int k = g_scale;
  for (int by = 0; by < k; by++) {
    // The modulo keeps rows and columns inside the buffer. With k = 2, pixel (3, 5) covers columns
    // 6 and 7 of rows 10 and 11.
    uint16_t *line = g_hr + (size_t)((y * k + by) % g_hr_h) * g_hr_w;
    for (int bx = 0; bx < k; bx++) line[(x * k + bx) % g_hr_w] = pixel;
  }
}
}  // namespace

// Fills without testing or setting mask bits. An empty size or absent VRAM is a no-op, and the
// masks below turn a negative origin into a wrapped one, so x = -1 starts at column 1023.
void sw_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  if (w <= 0 || h <= 0 || !g_vram) return;
  x &= kVramW - 1;
  y &= kVramH - 1;
  // With x = 1000 and w = 100, wn is 24; the loop below then writes the other 76 pixels from
  // column 0 of the same row.
  const int wn = std::min(w, kVramW - x);  // columns before the wrap
  for (int j = 0; j < h; j++) {
    uint16_t *line = g_vram + (size_t)((y + j) & (kVramH - 1)) * kVramW;
    fill_pixels(line + x, wn, colour);
    // A width beyond 1024 writes the row again from column 0.
    for (int i = wn; i < w; i += kVramW) fill_pixels(line, std::min(w - i, kVramW), colour);
  }
  gpu_vram_dirty_mark_rect(x, y, w, h);
  if (g_hr) {
    const int k = g_scale;
    for (int j = 0; j < k * h; j++) {
      uint16_t *line = g_hr + (size_t)((k * y + j) % g_hr_h) * g_hr_w;
      for (int i = 0; i < k * w; i++) line[(k * x + i) % g_hr_w] = colour;
    }
  }
}

// Copies row by row from top to bottom, with coordinates wrapping at both VRAM edges. Each source
// row goes through a buffer, so a sideways overlap within that row cannot feed written pixels back
// into the read.
void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  if (w <= 0 || h <= 0 || !g_vram) return;
  // row holds kVramW pixels and hr_rows holds k rows of k*w pixels for k up to 4, so w has to be
  // capped before either is filled.
  w = std::min(w, kVramW);
  uint16_t row[kVramW];
  const int k = g_scale;
  // A block of k rows of k*w internal-resolution pixels, read before the
  // destination is written so overlapping copies read the old pixels.
  static uint16_t hr_rows[4 * 4 * kVramW];
  // This is ORed into what is written; a source pixel that already has bit 15 keeps it either way.
  const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
  for (int n = 0; n < h; n++) {
    const uint16_t *src_line = g_vram + (size_t)((src_y + n) & (kVramH - 1)) * kVramW;
    for (int i = 0; i < w; i++) row[i] = src_line[(src_x + i) & (kVramW - 1)];
    if (g_hr) {
      for (int by = 0; by < k; by++) {
        // The native row is wrapped before scaling, so the internal-resolution source block
        // belongs to the same VRAM row as src_line.
        const uint16_t *hl = g_hr + (size_t)((((src_y + n) & (kVramH - 1)) * k + by) % g_hr_h) * g_hr_w;
        for (int i = 0; i < k * w; i++)
          hr_rows[(size_t)by * k * w + i] = hl[(((src_x) & (kVramW - 1)) * k + i) % g_hr_w];
      }
    }
    const int dy = (dst_y + n) & (kVramH - 1);
    uint16_t *dst_line = g_vram + (size_t)dy * kVramW;
    for (int i = 0; i < w; i++) {
      const int dx = (dst_x + i) & (kVramW - 1);
      // The test looks at the native destination pixel alone. Skipping here also leaves its k x k
      // block untouched, which keeps protection identical in both buffers.
      if (g_mask_check_bit && (dst_line[dx] & 0x8000)) continue;
      dst_line[dx] = row[i] | set;
      if (g_hr) {
        for (int by = 0; by < k; by++) {
          uint16_t *hl = g_hr + (size_t)((dy * k + by) % g_hr_h) * g_hr_w;
          for (int bx = 0; bx < k; bx++)
            hl[(dx * k + bx) % g_hr_w] = hr_rows[(size_t)by * k * w + i * k + bx] | set;
        }
      }
    }
    // The row is marked even when the mask test skipped all of its pixels.
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl((unsigned)dy);
  }
}

void sw_vram_write(int x, int y, uint16_t pixel) {
  if (!g_vram) return;
  x &= kVramW - 1;
  y &= kVramH - 1;
  g_vram[(size_t)y * kVramW + x] = pixel;
  if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl((unsigned)y);
  if (g_hr) hr_block(x, y, pixel);
}

uint16_t sw_vram_read(int x, int y) {
  if (!g_vram) return 0;
  return g_vram[(size_t)(y & (kVramH - 1)) * kVramW + (x & (kVramW - 1))];
}

// src is tightly packed, w pixels per row with no padding. The mask bits are neither tested nor
// applied, so pixels arrive exactly as given.
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
  if (!src || !g_vram || w <= 0 || h <= 0) return;
  if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
    std::memcpy(g_vram, src, sizeof(uint16_t) * kVramW * kVramH);
    gpu_vram_dirty_mark_all();
    if (g_hr && g_scale > 1)
      for (int yy = 0; yy < kVramH; yy++)
        for (int xx = 0; xx < kVramW; xx++) hr_block(xx, yy, g_vram[(size_t)yy * kVramW + xx]);
    return;
  }
  x &= kVramW - 1;
  y &= kVramH - 1;
  // Whole-row memcpy is possible only when nothing wraps and no internal-resolution buffer needs
  // updating. x = 1000 with w = 24 just fits, while w = 25 takes the per-pixel path.
  if (!g_hr && x + w <= kVramW && y + h <= kVramH) {
    for (int j = 0; j < h; j++)
      std::memcpy(g_vram + (size_t)(y + j) * kVramW + x, src + (size_t)j * w, sizeof(uint16_t) * w);
    gpu_vram_dirty_mark_rect(x, y, w, h);
    return;
  }
  // Both coordinates wrap here, and each pixel is mirrored into its block when the larger buffer
  // exists.
  for (int j = 0; j < h; j++) {
    const int yy = (y + j) & (kVramH - 1);
    for (int i = 0; i < w; i++) {
      const int xx = (x + i) & (kVramW - 1);
      const uint16_t p = src[(size_t)j * w + i];
      g_vram[(size_t)yy * kVramW + xx] = p;
      if (g_hr) hr_block(xx, yy, p);
    }
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl((unsigned)yy);
  }
}

// Reads native VRAM only, so detail held in the internal-resolution buffer never reaches dst. dst
// needs room for w * h pixels and is left unwritten on the early return.
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
  if (!dst || !g_vram || w <= 0 || h <= 0) return;
  if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
    std::memcpy(dst, g_vram, sizeof(uint16_t) * kVramW * kVramH);
    return;
  }
  x &= kVramW - 1;
  y &= kVramH - 1;
  if (x + w <= kVramW && y + h <= kVramH) {
    for (int j = 0; j < h; j++)
      std::memcpy(dst + (size_t)j * w, g_vram + (size_t)(y + j) * kVramW + x, sizeof(uint16_t) * w);
    return;
  }
  for (int j = 0; j < h; j++) {
    const uint16_t *line = g_vram + (size_t)((y + j) & (kVramH - 1)) * kVramW;
    for (int i = 0; i < w; i++) dst[(size_t)j * w + i] = line[(x + i) & (kVramW - 1)];
  }
}
