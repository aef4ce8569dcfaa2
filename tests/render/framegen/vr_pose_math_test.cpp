// VR pose maths: quaternion rules, the view and projection of a pair of
// poses, the range checks, and the transform as the view's inverse.
#include <gtest/gtest.h>

#include <cmath>

#include "render/framegen/vr/vr_pose_math.h"

namespace {

// Quaternions are stored as x, y, z, w, so the 1 comes last.
const double kIdentity[4] = {0, 0, 0, 1};
const double kOrigin[3] = {0, 0, 0};
const double kFov45[4] = {-M_PI / 4, M_PI / 4, M_PI / 4, -M_PI / 4};

// Pose a is held at the origin without rotation, so the result depends on pose b alone. The
// default scale is 100 guest units to the metre.
int view(const double qb[4], const double pb[3], GTERenderPose *out, const double fov[4] = kFov45,
         double units = 100, int w = 640, int h = 480) {
  return vr_pose_to_view(kIdentity, kOrigin, qb, pb, fov, units, w, h, out);
}

TEST(VrPoseMath, QuaternionNormRule) {
  struct Case {
    double w;
    int ok;
  };
  // Lengths near 1 are accepted and normalised, others refused: 1.2 (square 1.44) passes, 1.3
  // (1.69) and 0.7 (0.49) do not.
  const Case kCases[] = {{1.2, 1}, {1.3, 0}, {0.7, 0}, {1.0, 1}};
  for (const Case &c : kCases) {
    const double q[4] = {0, 0, 0, c.w};
    double m[9] = {};
    EXPECT_EQ(qv::framegen::vr::matrix(q, m), c.ok) << c.w;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(m[0], 1.0) << "normalised first";
    }
  }
  const double nan_q[4] = {NAN, 0, 0, 1};
  double m[9];
  EXPECT_EQ(qv::framegen::vr::matrix(nan_q, m), 0);
}

TEST(VrPoseMath, ViewOfPoses) {
  GTERenderPose p{};
  ASSERT_EQ(view(kIdentity, kOrigin, &p), 1);
  EXPECT_EQ(p.size, 176u);
  // Rotation entries are fixed point with 4096 for 1.0.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p.rot[i][j], i == j ? 4096 : 0);
  // The OR of the three is 0 only when each of them is 0.
  EXPECT_EQ(p.view[0] | p.view[1] | p.view[2], 0);
  EXPECT_EQ(p.fx, 20971520) << "640 / (tan 45 + tan 45) = 320 in 16.16";
  EXPECT_EQ(p.fy, 240 * 65536);
  EXPECT_EQ(p.ox, 0);
  EXPECT_EQ(p.oy, 0);
  EXPECT_EQ(p.projective, 1);
  EXPECT_EQ(p.use_matrix, 1);

  // b turned 90 degrees about y (VR axes) and one metre to the right, then up.
  const double yaw[4] = {0, std::sqrt(0.5), 0, std::sqrt(0.5)};
  const double right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  ASSERT_EQ(view(yaw, right, &p), 1);
  // A turn about y leaves the y row and column alone and exchanges x and z, one of them with its
  // sign changed. The metre to the right appears below as 100, the default scale.
  const int32_t kRot[3][3] = {{0, 0, -4096}, {0, 4096, 0}, {4096, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p.rot[i][j], kRot[i][j]) << i << j;
  EXPECT_EQ(p.view[0], 100);
  ASSERT_EQ(view(kIdentity, up, &p), 1);
  EXPECT_EQ(p.view[1], -100) << "y points down for the guest";
}

TEST(VrPoseMath, Refusals) {
  struct Case {
    const char *what;
    double fov_right, units, distance;
    int w, h, ok;
  };
  // The rows sit close to the limits. The tangent is about 84.8 at 1.559 rad and 92.6 at 1.56 rad.
  // At 4096 units to the metre, 16 m is exactly 65536 units and passes, while 17 m is 69632 and is
  // refused.
  const Case kCases[] = {
      {"1.559 rad", 1.559, 100, 0, 640, 480, 1},     {"1.56 rad", 1.56, 100, 0, 640, 480, 0},
      {"height 513", 0.7, 100, 0, 640, 513, 0},      {"width 0", 0.7, 100, 0, 0, 480, 0},
      {"width 1024", 0.7, 100, 0, 1024, 512, 1},     {"17 m at 4096 units", 0.7, 4096, 17, 640, 480, 0},
      {"16 m at 4096 units", 0.7, 4096, 16, 640, 480, 1}, {"units 0.5", 0.7, 0.5, 0, 640, 480, 0},
      {"units 65537", 0.7, 65537, 0, 640, 480, 0},
  };
  for (const Case &c : kCases) {
    const double fov[4] = {-0.7, c.fov_right, 0.6, -0.6};
    const double pb[3] = {0, 0, c.distance};
    GTERenderPose p{};
    // A successful call writes 176 here, so a 7 that survives shows that a refused call returned
    // before it touched the output.
    p.size = 7;
    EXPECT_EQ(view(kIdentity, pb, &p, fov, c.units, c.w, c.h), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(p.size, 7u) << c.what << ": untouched";
    }
  }
  const double narrow[4] = {0.3, 0.32, 0.5, -0.5};  // tangents 0.02 apart
  GTERenderPose p{};
  EXPECT_EQ(view(kIdentity, kOrigin, &p, narrow), 0);
  EXPECT_EQ(vr_pose_to_view(kIdentity, kOrigin, kIdentity, kOrigin, kFov45, 100, 640, 480, nullptr), 0);
}

TEST(VrPoseMath, TransformUndoesTheView) {
  // Neither quaternion is exactly of unit length: the squares sum to 1.0024 for qa and 0.99 for
  // qb. A transpose undoes a matrix only if that matrix is a true rotation, so the checks below
  // need both to be normalised first.
  const double qa[4] = {0.1, 0.7, -0.2, 0.68}, pa[3] = {0.3, 1.6, -0.2};
  const double qb[4] = {-0.3, 0.1, 0.5, 0.8}, pb[3] = {-0.4, 1.2, 0.9};
  GTERenderPose v{};
  ASSERT_EQ(vr_pose_to_view(qa, pa, qb, pb, kFov45, 1000, 640, 480, &v), 1);
  double r[9], t[3];
  ASSERT_EQ(vr_pose_to_transform(qa, pa, qb, pb, 1000, r, t), 1);
  for (int i = 0; i < 3; ++i) {
    // One axis of v.t + v.m * t is summed here. It must vanish, because the view takes the
    // transform's offset back to the origin it came from.
    double back = v.t[i];
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(r[i * 3 + j], v.m[j][i], 1e-12) << "the rotations are transposes";
      back += v.m[i][j] * t[j];
    }
    EXPECT_NEAR(back, 0, 1e-9) << "a point of a, into b and back, stays";
  }
  // The offset is about 200,000 units long, and a vector has some component of at least its length
  // divided by the square root of 3, here about 115,000. The refusal thus holds however the poses
  // are turned.
  const double far[3] = {0, 0, 200};  // at least 115,000 units on some axis
  EXPECT_EQ(vr_pose_to_transform(qa, pa, qb, far, 1000, r, t), 0);
  EXPECT_EQ(vr_pose_to_transform(qa, pa, qb, pb, 1000, nullptr, t), 0);
}

}  // namespace
