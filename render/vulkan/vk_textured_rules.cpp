// render/vulkan/vk_textured_rules.cpp — texture page decoding, and the
// texel-coordinate limits of gpu_backend.h in the shape the Vulkan vertices
// carry them.
#include "render/vulkan/vk_textured_rules.h"

#include "gpu/gpu_backend.h"

namespace qv::vk {

VkTexPage vk_tex_page(int texpage) {
  const int depth = (texpage >> 7) & 3;
  return {(texpage & 15) * 64, (texpage & 16) ? 256 : 0, depth == 3 ? 2 : depth};
}

VkTexAdjust vk_tex_triangle_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3],
                                   int perspective) {
  VkTexAdjust a{};
  gpu_texel_triangle_limits(xs, ys, us, vs, perspective, a.limits, &a.du, &a.dv);
  return a;
}

VkTexRect vk_tex_rect_limits(int u0, int v0, int u1, int v1) {
  VkTexRect r{{}, u0, v0, u1, v1};
  gpu_texel_span_limits(u0, u1, &r.limits[0], &r.limits[2]);
  gpu_texel_span_limits(v0, v1, &r.limits[1], &r.limits[3]);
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

}  // namespace qv::vk
