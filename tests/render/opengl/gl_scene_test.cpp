// Primitives, fills and copies drawn by the OpenGL renderer at 1x end in the
// same VRAM as the software rasteriser's: one row per scene, each with the
// allowance it needs and why.
//
// Inherent differences between the two rasterisers:
// - Coverage: the software rasteriser tests the pixel's top-left corner;
//   the surface samples pixel centres against vertices moved by the
//   sub-pixel shift (half a pixel less 1/64), i.e. 1/64 of a pixel down and
//   right of the corner. Edges flatter than 45 degrees that cross a pixel
//   corner exactly then fall one pixel apart. Scenes keep such edges away
//   from the comparison except where a row says so.
// - Shading: the software rasteriser interpolates 5-bit channels and
//   truncates; the program interpolates the 8-bit colour and rounds into
//   the surface, and modulation multiplies 8-bit colours (texel x colour x
//   2 / 255) where the rasteriser multiplies 5-bit ones. Gouraud and
//   non-neutral modulation are within one step per channel.
// - Texture coordinates of sloped triangles: the rasteriser interpolates
//   between its integer edge positions, the program at the sample point.
// - Lines at 1x are GL lines, whose last point the driver leaves out
//   (diamond-exit rule) and whose stepping may differ from Bresenham's by a
//   pixel where a step falls exactly half-way.
#include <gmock/gmock.h>

#include <functional>
#include <vector>

#include "render/opengl/prims/gl_texture_quality.h"
#include "tests/render/scene_rows.h"
#include "tests/render/opengl/gl_scene_fixture.h"

namespace {
using scenes::Scene;

class GlScenes : public GlScene, public ::testing::WithParamInterface<Scene> {};

TEST_P(GlScenes, MatchTheSoftwareRasteriser) {
  const Scene &s = GetParam();
  const std::vector<uint16_t> sw = software(s.draw);
  const std::vector<uint16_t> gl = opengl(s.draw);
  const VramComparison c = compare_vram(gl, sw, s.gl.channel_tolerance);
  EXPECT_LE(c.differing, s.gl.pixels_allowed) << s.name << ":" << c.first;
  // A row with an allowance still draws something to compare.
  EXPECT_NE(gl, std::vector<uint16_t>(gl.size(), 0)) << s.name;
}

std::string scene_name(const ::testing::TestParamInfo<Scene> &info) {
  std::string n;
  for (const char *p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, GlScenes, ::testing::ValuesIn(scenes::kScenes, scenes::kScenes + scenes::kSceneCount), scene_name);

}  // namespace
