// The render pose of a render pass in RTPS and RTPT: the camera offset, the
// rotation about it, the full transform in double precision, the pass's own
// projection (in integers, then in double precision) with its homogeneous
// record for the shadow.
#include <cmath>

#include "tests/gte/gte_test_util.h"

namespace gte_pose_test {

using namespace gte_ref;
using gte_test::g_standins;

namespace {

constexpr int32_t kOfx = 160 << 16, kOfy = 120 << 16;
constexpr uint32_t kH = 256;
constexpr int32_t kFocal = 256 << 16;  // the pass's focal length: H in 16.16

class PoseTest : public GteTest {
 protected:
  void SetUp() override {
    GteTest::SetUp();
    const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    set_matrix(0, identity);
    c(24) = static_cast<uint32_t>(kOfx);
    c(25) = static_cast<uint32_t>(kOfy);
    c(26) = kH;
  }
  void TearDown() override {
    const GTERenderPose none{};
    gte_render_pose_set(&none);
    GteTest::TearDown();
  }
  static GTERenderPose pose() {
    GTERenderPose p{};
    p.size = 176;
    for (int i = 0; i < 3; ++i) p.rot[i][i] = 4096;
    return p;
  }
  uint32_t rtps(int32_t x, int32_t y, int32_t z, uint32_t cmd = RTPS | SF) {
    set_v(0, x, y, z);
    run(cmd);
    return d(14);
  }
  // The console's projection of camera-space MAC1, MAC2 at depth SZ3.
  static uint32_t screen(int32_t mac1, int32_t mac2, uint32_t sz3) {
    const uint32_t n = unr(kH, sz3);
    return sxy(static_cast<int32_t>((kOfx + int64_t{mac1} * n) >> 16),
               static_cast<int32_t>((kOfy + int64_t{mac2} * n) >> 16));
  }
};

}  // namespace

TEST_F(PoseTest, PoseAndViewAreKeptAndReadBack) {
  GTERenderPose p = pose();
  p.view[0] = 5;
  p.fx = 77;
  p.m[2][1] = 0.5;
  gte_render_pose_set(&p);
  GTERenderPose back{};
  gte_render_pose_get(&back);
  EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
  GTERenderView v{};
  gte_render_view_get(&v);
  EXPECT_EQ(v.x, 5);
  const GTERenderView moved{1, 2, 3};
  gte_render_view_set(&moved);
  gte_render_view_get(&v);
  EXPECT_EQ(v.z, 3);
  gte_render_pose_get(&back);
  EXPECT_EQ(back.view[2], 3);
  gte_render_pose_set(nullptr);
  gte_render_pose_get(nullptr);
  gte_render_view_get(&v);
  EXPECT_EQ(v.y, 2);
}

TEST_F(PoseTest, TheViewOffsetMovesTheCamera) {
  GTERenderPose p = pose();
  p.view[0] = 5;
  p.view[1] = -3;
  p.view[2] = 100;
  gte_render_pose_set(&p);
  EXPECT_EQ(rtps(10, 20, 1000), screen(15, 17, 1100));
  EXPECT_EQ(mac(1), 15);
  EXPECT_EQ(d(19), 1100u);
  // The same through the view alone, with a pose that is no pose (size 0):
  // its rotation is not used.
  GTERenderPose none{};
  none.rot[0][1] = 4096;
  gte_render_pose_set(&none);
  const GTERenderView view{5, -3, 100};
  gte_render_view_set(&view);
  EXPECT_EQ(rtps(10, 20, 1000), screen(15, 17, 1100));
  // RTPT moves every vertex.
  set_v(0, 10, 20, 1000);
  set_v(1, -10, 0, 1000);
  set_v(2, 0, 0, 900);
  run(RTPT | SF);
  EXPECT_EQ(d(12), screen(15, 17, 1100));
  EXPECT_EQ(d(13), screen(-5, -3, 1100));
  EXPECT_EQ(d(14), screen(5, -3, 1000));
}

TEST_F(PoseTest, RotationTurnsTheSumsAboutTheView) {
  GTERenderPose p = pose();
  // A quarter turn about Z: X' = -Y, Y' = X.
  p.rot[0][0] = p.rot[1][1] = 0;
  p.rot[0][1] = -4096;
  p.rot[1][0] = 4096;
  p.view[2] = 100;
  gte_render_pose_set(&p);
  c(5) = 7;  // TR moves the model before the turn; the view is added after it
  EXPECT_EQ(rtps(10, 20, 1000), screen(-20, 17, 1100));
  EXPECT_EQ(mac(1), -20);
  EXPECT_EQ(mac(2), 17);
  EXPECT_EQ(flag(), 0u);
  // The turned sums are checked against 44 bits again.
  p.view[2] = 0x7FFFFFFF;
  gte_render_pose_set(&p);
  rtps(10, 20, 1000);
  EXPECT_TRUE(flag() & F_MAC_POS(3));
}

TEST_F(PoseTest, MatrixTransformAndProjectionInDoublePrecision) {
  GTERenderPose p = pose();
  p.projective = 1;
  p.use_matrix = 1;
  p.fx = p.fy = kFocal;
  p.ox = 3 << 16;
  p.m[0][1] = -1.0;
  p.m[1][0] = 1.0;
  p.m[2][2] = 1.0;
  p.t[2] = 100.0;
  gte_render_pose_set(&p);
  g_standins.render_projective = 1;
  pgxp_set_projection_tracking(1);
  gte_set_display_aspect(16, 9);  // the pass's projection ignores widescreen

  rtps(10, 20, 1000);
  // X' = -Y, Y' = X, Z' = Z + 100 x 4096 in camera units of 4096.
  const double x = -20 * 4096.0, y = 10 * 4096.0, z = 1100 * 4096.0;
  EXPECT_EQ(mac(1), -20);
  EXPECT_EQ(d(19), 1100u);
  const int64_t xs = kOfx + p.ox + std::llround(kFocal * x / z);
  const int64_t ys = kOfy + std::llround(kFocal * y / z);
  EXPECT_EQ(d(14), sxy(static_cast<int32_t>(xs >> 16), static_cast<int32_t>(ys >> 16)));
  // The shadow gets the pass's position and its homogeneous record.
  const PGXPValue &s = Quorvalen::PGXP::s_pgxp.regs.gte[14];
  EXPECT_EQ(s.x16, xs);
  EXPECT_EQ(s.y16, ys);
  ASSERT_TRUE(s.flags & PGXP_PROJ);
  EXPECT_FLOAT_EQ(s.proj[0], static_cast<float>((3.0 + 160.0) * 1100.0 + 256.0 * -20.0));
  EXPECT_FLOAT_EQ(s.proj[1], static_cast<float>(120.0 * 1100.0 + 256.0 * 10.0));
  EXPECT_FLOAT_EQ(s.proj[2], 1100.0f);
  EXPECT_FLOAT_EQ(s.proj[3], 1.0f);

  // A divisor scales the focal lengths by H over it.
  p.divisor = 512;
  gte_render_pose_set(&p);
  rtps(10, 20, 1000);
  const double k = 256.0 / 512.0;
  EXPECT_EQ(Quorvalen::PGXP::s_pgxp.regs.gte[14].x16, kOfx + p.ox + std::llround(kFocal * x / z * k));
  EXPECT_FLOAT_EQ(Quorvalen::PGXP::s_pgxp.regs.gte[14].proj[0],
                  static_cast<float>(163.0 * 1100.0 + k * 256.0 * -20.0));
}

TEST_F(PoseTest, PassProjectionInIntegers) {
  struct Case {
    const char *what;
    int32_t x, y, z;
    uint32_t divisor;
    uint32_t cmd;
  };
  const Case kCases[] = {
      {"sf", 10, 20, 1000, 0, RTPS | SF},
      {"near the camera", 10, -20, 3000, 0, RTPS | SF},
      {"with a divisor", 10, 20, 1000, 512, RTPS | SF},
      {"without sf", 1, 1, 1000, 0, RTPS},
  };
  gte_set_display_aspect(16, 9);
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    GTERenderPose p = pose();
    p.projective = 1;  // but the renderer's projective mode is off: no transform, no double path
    p.fx = kFocal;
    p.fy = kFocal / 2;
    p.ox = 2 << 16;
    p.oy = -(1 << 16);
    p.divisor = k.divisor;
    gte_render_pose_set(&p);
    rtps(k.x, k.y, k.z, k.cmd);
    const int32_t ir1 = ir(1), ir2 = ir(2);
    const uint32_t sz3 = d(19);
    int64_t a = int64_t{ir1} * p.fx / sz3, b = int64_t{ir2} * p.fy / sz3;
    if (k.divisor) {
      a = a * kH / k.divisor;
      b = b * kH / k.divisor;
    }
    const int64_t xs = kOfx + p.ox + a, ys = kOfy + p.oy + b;
    EXPECT_EQ(d(14), sxy(static_cast<int32_t>(lim(xs >> 16, -0x400, 0x3FF)),
                         static_cast<int32_t>(lim(ys >> 16, -0x400, 0x3FF))));
    EXPECT_EQ(Quorvalen::PGXP::s_pgxp.regs.gte[14].x16, xs);
  }
  // At depth 0 the console's quotient (saturated) gives the position.
  GTERenderPose p = pose();
  p.projective = 1;
  p.fx = p.fy = kFocal;
  gte_set_display_aspect(0, 0);
  gte_render_pose_set(&p);
  rtps(1, 1, 0);
  EXPECT_TRUE(flag() & F_DIV);
  EXPECT_EQ(d(14), sxy(static_cast<int32_t>((kOfx + 0x1FFFF) >> 16), static_cast<int32_t>((kOfy + 0x1FFFF) >> 16)));
}

}  // namespace gte_pose_test
