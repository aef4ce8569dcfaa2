// render/opengl/coherence/gl_depth24_rules.cpp — the 24-bit display phase's
// pure rules.
#include "render/opengl/coherence/gl_depth24_rules.h"

#include <algorithm>

namespace {
// Works out the VRAM area a 24-bit picture covers and judges from size, overlap and coverage
// whether a transfer is a frame of it, with no stored state.
constexpr int kSmallTransferEdge = 256;
}  // namespace

GlD24Band gl_d24_band(int disp_x, int disp_y, int disp_w, int disp_h) {
  GlD24Band b;
  b.x0 = disp_x & 1023;
  b.y0 = disp_y & 511;
  // A line of 320 pixels takes (320 * 3 + 1) >> 1 = 480 words.
  b.bw = std::max(8u, (uint32_t(disp_w) * 3u + 1u) >> 1);
  b.bh = disp_h > 0 ? uint32_t(disp_h) : 1u;
  return b;
}

int gl_d24_is_video_frame(const GlD24Band &band, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  if (w <= kSmallTransferEdge && h <= kSmallTransferEdge) return 0;
  const int64_t cx0 = x & 1023, cx1 = cx0 + w - 1, ry0 = y & 511, ry1 = ry0 + h - 1;
  const int64_t bx0 = band.x0, by0 = band.y0;
  if (cx1 < bx0 || cx0 >= bx0 + int64_t(band.bw) || ry1 < by0 || ry0 >= by0 + int64_t(band.bh)) return 0;
  const int64_t bh = band.bh, bw = band.bw;
  // For a 480 x 240 band this accepts 232 to 256 rows of at least 360 words.
  if (h >= bh - 8 && h <= bh + 16 && int64_t(w) >= ((3 * bw) >> 2)) return 1;
  return int64_t(w) * int64_t(h) >= ((bw * bh) >> 1) ? 1 : 0;
}
