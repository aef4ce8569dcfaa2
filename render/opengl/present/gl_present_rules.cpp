// render/opengl/present/gl_present_rules.cpp — presentation's pure rules.
#include "render/opengl/present/gl_present_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kShortImageLines = 191;  // below 192 lines an image keeps a 240-line screen's proportion
constexpr int kScreenLines = 240;
constexpr double kAreaResolveRatio = 1.25;
constexpr int kBurstMax = 240;
}  // namespace

GlRect gl_present_dest(int win_w, int win_h, int num, int den, int force_4_3) {
  if (force_4_3) {
    num = 4;
    den = 3;
  }
  // An aspect without two positive terms falls back to 4:3, so neither division below can meet a
  // zero.
  if (num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  // The full-width fit is tried first, with a 64-bit product so it cannot overflow. A 1920x1080
  // window at 4:3 gives a height of 1440, too tall, so the width becomes 1440 with 240-pixel bars
  // at each side.
  const int h = int(int64_t(den) * win_w / num);
  if (h <= win_h) return GlRect{0, (win_h - h) >> 1, win_w, h};
  const int w = int(int64_t(num) * win_h / den);
  return GlRect{(win_w - w) / 2, 0, w, win_h};
}

GlRect gl_present_short_image(GlRect dst, int height) {
  if (height < 1 || height > kShortImageLines) return dst;
  const int64_t scaled = int64_t(height) * dst.h;
  // A 120-line image in a 960-pixel destination becomes 480 high and moves up by 240. Products
  // below 240 would divide to 0, hence the floor of one pixel.
  const int h = scaled < kScreenLines ? 1 : std::max(1, int(scaled / kScreenLines));
  dst.y += (dst.h - h) / 2;
  dst.h = h;
  return dst;
}

GlRect gl_present_crop(GlRect dst, int width, int crop_width, float *right_u) {
  *right_u = 1.0f;
  if (width < 1 || crop_width < 1 || crop_width >= width) return dst;
  // Showing 256 of 320 columns in a 960-pixel destination leaves 768 pixels and a right coordinate
  // of 0.8.
  dst.w = std::max(1, int(int64_t(crop_width) * dst.w / width));
  *right_u = float(crop_width) / float(width);
  return dst;
}

int gl_present_area_resolve(int scale, int src_w, int src_h, int dst_w, int dst_h) {
  if (scale <= 1 || dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0) return 0;
  // At scale 4 a 320-unit source holds 1280 texels; drawn 960 wide the ratio is 1.33 and area
  // resolve is chosen, drawn 1280 wide it is 1.0 and the height decides.
  if (double(src_w) * scale / dst_w > kAreaResolveRatio) return 1;
  return double(src_h) * scale / dst_h > kAreaResolveRatio ? 1 : 0;
}

void gl_present_uv_rect(float tex_w, float tex_h, int src_x, int src_y, int src_w, int src_h, int scale,
                        int flip, float out[4]) {
  // The inset is in source units: at scale 4 half a texel is 0.125. It keeps linear filtering from
  // blending in neighbours of the rectangle.
  const float r = scale > 1 ? 0.5f / float(scale) : 0.5f;
  const float u0 = (float(src_x) + r) / tex_w, u1 = (float(src_x + src_w) - r) / tex_w;
  const float vtop = (float(src_y) + r) / tex_h, vbot = (float(src_y + src_h) - r) / tex_h;
  out[0] = u0;
  out[1] = flip ? vtop : vbot;
  out[2] = u1;
  out[3] = flip ? vbot : vtop;
}

GlRect gl_hold_fit_copy(int held_w, int held_h, int win_w, int win_h) {
  // Cross products compare the two proportions without rounding. For a 640x480 copy in 1920x1080
  // they are 691200 and 921600, so the copy is the narrower one and gets width 691200 / 480 =
  // 1440.
  const int64_t lhs = int64_t(held_w) * win_h, rhs = int64_t(held_h) * win_w;
  if (lhs == rhs || held_w <= 0 || held_h <= 0) return GlRect{0, 0, win_w, win_h};
  if (lhs < rhs) {
    const int w = std::max(1, int(lhs / held_h));
    return GlRect{(win_w - w) / 2, 0, w, win_h};
  }
  const int h = std::max(1, int(rhs / held_w));
  return GlRect{0, (win_h - h) / 2, win_w, h};
}

GlRect gl_hold_fit_native(int win_w, int win_h, int force_4_3, int num, int den) {
  if (force_4_3 || num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  int w = win_w, h = int(int64_t(win_w) * den / num);
  if (h > win_h) {
    h = win_h;
    w = int(int64_t(win_h) * num / den);
  }
  return GlRect{(win_w - w) / 2, (win_h - h) / 2, w, h};
}

int gl_present_shot_burst_count(const char *value) {
  if (!value || !*value) return 0;
  char *end = nullptr;
  const long n = std::strtol(value, &end, 10);
  // Digits followed by other text still count, so "12abc" gives 12.
  if (end == value || n <= 0) return 0;
  return n > kBurstMax ? kBurstMax : int(n);
}

int gl_present_shot_burst_fit(int count, int w, int h, size_t budget) {
  // Sizes below 1 count as 1, so the divisor is at least 3. A 1920x1080 frame takes 6220800 bytes,
  // and a budget of 1 GiB holds 172 of them.
  const size_t frame = size_t(w > 0 ? w : 1) * size_t(h > 0 ? h : 1) * 3;
  const size_t fits = budget / frame;
  if (fits >= size_t(count)) return count;
  return fits > 0 ? int(fits) : 1;
}
