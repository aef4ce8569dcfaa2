// render/vulkan/vk_textured_rules.cpp — texture page decoding and texel-
// coordinate limits.
#include "render/vulkan/vk_textured_rules.h"

#include <algorithm>
#include <cstdint>

namespace qvk {

namespace {
void block_rule(int &lo, int &hi) {
  if ((lo >> 8) == (hi >> 8)) {
    lo &= 255;
    hi &= 255;
  } else {
    lo = 0;
    hi = 255;
  }
}

// The gradient along the one screen axis it follows; 0 when it follows both
// or neither.
int64_t axis_gradient(int64_t gx, int64_t gy) {
  if (gy == 0) return gx;
  if (gx == 0) return gy;
  return 0;
}
}  // namespace

VkTexPage vk_tex_page(int texpage) {
  const int depth = (texpage >> 7) & 3;
  return {(texpage & 15) * 64, (texpage & 16) ? 256 : 0, depth == 3 ? 2 : depth};
}

VkTexAdjust vk_tex_triangle_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3],
                                   int perspective) {
  VkTexAdjust a{{std::min({us[0], us[1], us[2]}), std::min({vs[0], vs[1], vs[2]}), std::max({us[0], us[1], us[2]}),
                 std::max({vs[0], vs[1], vs[2]})},
                0,
                0};
  const int64_t area = int64_t(xs[1] - xs[0]) * (ys[2] - ys[0]) - int64_t(xs[2] - xs[0]) * (ys[1] - ys[0]);
  if (!perspective && area != 0) {
    auto grad = [&](const int *c, int64_t &gx, int64_t &gy) {
      gx = int64_t(c[0]) * (ys[1] - ys[2]) + int64_t(c[1]) * (ys[2] - ys[0]) + int64_t(c[2]) * (ys[0] - ys[1]);
      gy = int64_t(c[0]) * (xs[2] - xs[1]) + int64_t(c[1]) * (xs[0] - xs[2]) + int64_t(c[2]) * (xs[1] - xs[0]);
    };
    int64_t dux, duy, dvx, dvy;
    grad(us, dux, duy);
    grad(vs, dvx, dvy);
    const int s = area > 0 ? 1 : -1;
    const int64_t ou = s * axis_gradient(dux, duy), ov = s * axis_gradient(dvx, dvy);
    auto adjust = [](int &lo, int &hi, int64_t o, int &shift) {
      if (lo < hi) {
        if (o > 0) hi--;
        else if (o < 0) lo++;
      }
      if (o < 0) shift = 1;
    };
    adjust(a.limits[0], a.limits[2], ou, a.du);
    adjust(a.limits[1], a.limits[3], ov, a.dv);
  }
  block_rule(a.limits[0], a.limits[2]);
  block_rule(a.limits[1], a.limits[3]);
  return a;
}

VkTexRect vk_tex_rect_limits(int u0, int v0, int u1, int v1) {
  VkTexRect r{{}, u0, v0, u1, v1};
  auto axis = [](int c0, int c1, int &lo, int &hi) {
    lo = std::min(c0, c1);
    hi = std::max(c0, c1);
    if (c1 - c0 > 0 && lo < hi) hi--;
    else if (c1 - c0 < 0 && lo < hi) lo++;
    block_rule(lo, hi);
  };
  axis(u0, u1, r.limits[0], r.limits[2]);
  axis(v0, v1, r.limits[1], r.limits[3]);
  if (u1 < u0) {
    r.u0++;
    r.u1++;
  }
  if (v1 < v0) {
    r.v0++;
    r.v1++;
  }
  return r;
}

}  // namespace qvk
