// gpu/gpu_texel_rules.cpp — which texels a textured primitive samples: the
// one rule every renderer (software, OpenGL, Vulkan) and the HD-texture
// observer apply, so filtered sampling stays inside the texels the console
// would read.
#include <algorithm>
#include <cstdint>

#include "gpu/gpu_backend.h"

namespace {
// The gradient along the one screen axis a coordinate follows; 0 when it
// follows both or neither.
int64_t axis_gradient(int64_t gx, int64_t gy) {
  if (gy == 0) return gx;
  if (gx == 0) return gy;
  return 0;
}

// The console never samples the last texel of a span: the limit on the side
// the gradient runs toward moves in by one.
void trim_toward(int &lo, int &hi, int64_t toward) {
  if (lo >= hi) return;
  if (toward > 0) hi--;
  else if (toward < 0) lo++;
}
}  // namespace

extern "C" void gpu_texel_span_limits(int a, int b, int *lo, int *hi) {
  *lo = std::min(a, b);
  *hi = std::max(a, b);
  trim_toward(*lo, *hi, b - a);
  gpu_texel_limit_to_page(lo, hi);
}

extern "C" void gpu_texel_triangle_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3],
                                          int perspective, int out[4], int *du, int *dv) {
  int umin = std::min({us[0], us[1], us[2]}), umax = std::max({us[0], us[1], us[2]});
  int vmin = std::min({vs[0], vs[1], vs[2]}), vmax = std::max({vs[0], vs[1], vs[2]});
  int64_t ou = 0, ov = 0;
  const int64_t area = int64_t(xs[1] - xs[0]) * (ys[2] - ys[0]) - int64_t(xs[2] - xs[0]) * (ys[1] - ys[0]);
  if (!perspective && area != 0) {
    // The coordinate's screen gradient, scaled by twice the area.
    auto grad = [&](const int *c, int64_t &gx, int64_t &gy) {
      gx = int64_t(c[0]) * (ys[1] - ys[2]) + int64_t(c[1]) * (ys[2] - ys[0]) + int64_t(c[2]) * (ys[0] - ys[1]);
      gy = int64_t(c[0]) * (xs[2] - xs[1]) + int64_t(c[1]) * (xs[0] - xs[2]) + int64_t(c[2]) * (xs[1] - xs[0]);
    };
    int64_t dux, duy, dvx, dvy;
    grad(us, dux, duy);
    grad(vs, dvx, dvy);
    const int s = area > 0 ? 1 : -1;
    ou = s * axis_gradient(dux, duy);
    ov = s * axis_gradient(dvx, dvy);
    trim_toward(umin, umax, ou);
    trim_toward(vmin, vmax, ov);
  }
  gpu_texel_limit_to_page(&umin, &umax);
  gpu_texel_limit_to_page(&vmin, &vmax);
  out[0] = umin;
  out[1] = vmin;
  out[2] = umax;
  out[3] = vmax;
  if (du) *du = ou < 0;
  if (dv) *dv = ov < 0;
}
