/* render/vulkan/vk_textured_rules.h — the rules of textured primitives as
 * plain functions: the texture page word, and the texel-coordinate limits
 * (and coordinate adjustment) of a triangle and of a rectangle. */
#ifndef QV_RENDER_VULKAN_VK_TEXTURED_RULES_H
#define QV_RENDER_VULKAN_VK_TEXTURED_RULES_H

namespace qv::vk {

struct VkTexPage {
  int x, y;   /* VRAM pixels */
  int depth;  /* 0 4-bit, 1 8-bit, 2 15-bit (3 counts as 2) */
};
VkTexPage vk_tex_page(int texpage);

/* Limits umin, vmin, umax, vmax of what a primitive samples, and the amount
 * added to every vertex's U and V. */
struct VkTexAdjust {
  int limits[4];
  int du, dv;
};
/* A triangle's limits from its integer vertices: the side its texture runs
 * away from loses one texel, unless the triangle is perspective-textured or
 * degenerate; then the block rule (a range inside one 256-texel block keeps
 * its offsets, else the whole block). */
VkTexAdjust vk_tex_triangle_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3],
                                   int perspective);
/* A rectangle from (u0, v0) to (u1, v1), end exclusive, either way round:
 * the limits, and the coordinates its vertices carry (a mirrored axis moves
 * up by one). */
struct VkTexRect {
  int limits[4];
  int u0, v0, u1, v1;
};
VkTexRect vk_tex_rect_limits(int u0, int v0, int u1, int v1);

}  // namespace qv::vk

#endif
