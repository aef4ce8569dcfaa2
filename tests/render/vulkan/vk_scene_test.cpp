// Primitives, fills and copies drawn by the Vulkan renderer at 1x end in
// the same VRAM as the software rasteriser's: the OpenGL renderer's scene
// rows, each with the allowance the Vulkan renderer needs and why.
//
// Inherent differences between the two rasterisers:
// - Coverage: the software rasteriser tests the pixel's top-left corner;
//   the VRAM image samples pixel centres against vertices moved by the
//   sub-pixel bias (half a pixel less 1/64), i.e. 1/64 of a pixel down and
//   right of the corner. Edges flatter than 45 degrees that cross a pixel
//   corner exactly then fall one pixel apart.
// - Shading: the rasteriser interpolates 5-bit channels and truncates; the
//   VRAM image interpolates the 8-bit colour and rounds, within one step.
// - Lines are quads one pixel wide centred on the segment: the last point
//   is left out, and steps may differ from Bresenham's where one falls
//   exactly half-way.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/render/scene_rows.h"
#include "tests/render/vulkan/vk_display_fixture.h"

namespace {
using scenes::Scene;

class VkScenes : public VkDisplay, public ::testing::WithParamInterface<Scene> {};

TEST_P(VkScenes, MatchTheSoftwareRasteriser) {
  const Scene &s = GetParam();
  const std::vector<uint16_t> sw = software(s.draw);
  const std::vector<uint16_t> vk = vulkan(s.draw);
  const VramComparison c = compare_vram(vk, sw, s.vk.channel_tolerance);
  EXPECT_LE(c.differing, s.vk.pixels_allowed) << s.name << ":" << c.first;
  EXPECT_NE(vk, std::vector<uint16_t>(vk.size(), 0)) << s.name;
}

// The VRAM image at an internal scale above 1 packs back to the words the
// native drawing gives: the sub-pixel bias puts the sample of each packed
// pixel where the native one is.
TEST_P(VkScenes, PackAtScale3EqualsTheNativeDrawing) {
  const Scene &s = GetParam();
  const std::vector<uint16_t> native = vulkan(s.draw, 1);
  const std::vector<uint16_t> scaled = vulkan(s.draw, 3);
  const VramComparison c = compare_vram(scaled, native, 0);
  EXPECT_EQ(c.differing, 0) << s.name << ":" << c.first;
}

std::string scene_name(const ::testing::TestParamInfo<Scene> &info) {
  std::string n;
  for (const char *p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, VkScenes, ::testing::ValuesIn(scenes::kScenes, scenes::kScenes + scenes::kSceneCount),
                         scene_name);

}  // namespace
