// Primitives that only some renderers take, drawn by the Vulkan renderer
// and by the software rasteriser from the same calls: perspective-correct
// texturing, sub-pixel vertices and filtered sprites, each row with the
// allowance it needs and why.
#include <gtest/gtest.h>

#include "tests/render/scene_rows.h"
#include "tests/render/vulkan/vk_display_fixture.h"

namespace vk_prim_test {
using Backend = const GpuRenderBackend &;
using scenes::upload;

// Page column 10 is x 640 in steps of 64, where texture() puts its texels; the 2 in bits 7 and 8
// selects 15-bit colour.
constexpr uint16_t kPage15 = 10 | 2u << 7;

void texture(Backend b) {
  // Blocks of 4 x 4 texels, each with its own red and green step. The 1 added keeps every texel
  // non-zero.
  upload(b, 640, 0, 64, 64, [](int x, int y) { return uint16_t(1 + (x / 4) + (y / 4) * 32 + ((x / 8) & 1) * 0x4000); });
}

using VkPrims = VkDisplay;

TEST_F(VkPrims, MatchTheSoftwareRasteriser) {
  struct Row {
    const char *name;
    void (*draw)(Backend);
    VramAllowance allow;
    const char *why;
  };
  const Row kRows[] = {
      {"perspective-correct quad",
       [](Backend b) {
         texture(b);
         // One depth value per vertex, set before the triangle it belongs to. The two corners
         // shared with the second triangle, (200, 10) and (10, 200), have 1.0 and 0.25 in both
         // calls, so the texture runs on across the diagonal.
         b.set_perspective_triangle(1, 1.0f, 1.0f, 0.25f);
         b.draw_textured_triangle(10, 10, 0, 0, 200, 10, 63, 0, 10, 200, 0, 63, 0, 0, kPage15);
         b.set_perspective_triangle(1, 1.0f, 0.25f, 0.25f);
         b.draw_textured_triangle(200, 10, 63, 0, 10, 200, 0, 63, 200, 200, 63, 63, 0, 0, kPage15);
       },
       {0, 700}, "texture coordinates at the sample point against integer edge positions, steepened by depth"},
      {"sub-pixel vertices",
       [](Backend b) {
         // Positions in 16.16 fixed point: 10 << 16 | 0x8000 is 10.5 and 20 << 16 | 0x4000 is
         // 20.25. The draw call still passes the whole-number vertices.
         b.set_precise_triangle(1, 10 << 16 | 0x8000, 10 << 16, 100 << 16, 20 << 16 | 0x4000, 30 << 16, 90 << 16);
         b.draw_flat_triangle(10, 10, 100, 20, 30, 90, 0x7C1F);
         b.draw_flat_triangle(110, 10, 200, 20, 130, 90, 0x03FF);
       },
       {0, 110},
       "the rasteriser draws native VRAM from the integer vertices, the renderer from the sub-pixel ones: the first "
       "triangle's edge pixels (the second's three are pixel corners on a shallow edge)"},
      {"filtered scaled sprite",
       [](Backend b) {
         texture(b);
         b.set_texture_filter(1);
         b.draw_textured_rect_scaled(10, 10, 256, 256, 0, 0, 64, 64, 0, 0, kPage15);
         b.set_texture_filter(0);
       },
       {1, 0}, "bilinear weights in float against 8-bit fixed point within one step"},
  };
  for (const Row &r : kRows) {
    const std::vector<uint16_t> sw = software(r.draw);
    const std::vector<uint16_t> vk = vulkan(r.draw);
    const VramComparison c = compare_vram(vk, sw, r.allow.channel_tolerance);
    EXPECT_LE(c.differing, r.allow.pixels_allowed) << r.name << ":" << c.first;
    // Two empty pictures would also agree, so the renderer must have drawn something.
    EXPECT_NE(vk, std::vector<uint16_t>(vk.size(), 0)) << r.name;
  }
}

}  // namespace
