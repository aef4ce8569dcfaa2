// A generated frame on the OpenGL renderer: two recorded frames of a
// synthetic mesh under a known camera move, generated half-way, against a
// render of the mesh at the half-way pose; with either method (depth
// reprojection falls back to display-list replay when it cannot draw).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/render/opengl/gl_fg_scene.h"
#include "tests/render/opengl/gl_scene_fixture.h"

namespace {

using namespace fgs;

class FgGenerate : public GlScene {};

TEST_F(FgGenerate, HalfWayMatchesARenderAtTheHalfWayPose) {
  const fgt::Vec move{36, -12, 0};
  const Mesh older = mesh({0, 0, 0}), newer = mesh(move), half = mesh({move.x / 2, move.y / 2, move.z / 2});
  struct Case {
    const char *what;
    int reproject, drop_capture;
    uint64_t reprojected;  // passes of the reprojection that drew the frame
  };
  const Case kCases[] = {{"display-list replay", 0, 0, 0},
                         {"depth reprojection", 1, 0, 1},
                         {"reprojection without the newer picture falls back to replay", 1, 1, 0}};
  for (const Case &c : kCases) {
    const int reproject = c.reproject;
    start_1x();
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    draw_mesh(half);
    const std::vector<uint8_t> reference = read(gl_renderer.obj.hr_fbo);
    draw_mesh(newer);
    const std::vector<uint8_t> real = read(gl_renderer.obj.hr_fbo);
    // The real present plans one frame and holds the real picture back.
    plan_pair(older, newer, reproject);
    ASSERT_EQ(glfg.fit.ok, 1u) << reproject << ": " << (glfg.fit.msg ? glfg.fit.msg : "");
    ASSERT_EQ(glfg.n, 1) << reproject;
    if (c.drop_capture) rp_free();
    const uint64_t generated = glfg.generated.load(), reprojected = glfg.rp_frames;
    EXPECT_NE(generate_half(), 0u);
    EXPECT_EQ(glfg.generated.load(), generated + 1) << c.what;
    EXPECT_EQ(glfg.rp_frames - reprojected, c.reprojected) << c.what;
    const std::vector<uint8_t> picture = read(fg_generation_framebuffer());
    EXPECT_GT(agreement(picture, reference), 0.97) << c.what;
    EXPECT_LT(agreement(real, reference), 0.8) << "the real frame is visibly elsewhere";
    // All slots shown: the sequence ends (the held real frame was shown by
    // the planner's own first tick or is shown now).
    gl_fg_tick(nullptr, glfg.due_ns);
    EXPECT_EQ(glfg.pending, 0);
    EXPECT_GE(glfg.real_presents.load(), 1u);
    glfg.on = 0;
    fg_surfaces_free();
    rp_free();
    fg_release_capture();
    gl_renderer_shutdown();
  }
}

}  // namespace
