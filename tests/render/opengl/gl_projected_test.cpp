// Projected triangles without a display: clipping in homogeneous space
// (behind the eye, crossing w = 1, the box edges) and the support query
// without a pipeline.
#include <gtest/gtest.h>

#include <cmath>

#include "render/opengl/prims/gl_projected.h"

namespace {

// A vertex at screen position (sx, sy) and depth w, with u = sx, v = sy.
GlProjectedVertex at(double sx, double sy, double w, double u = 0, double v = 0) {
  return GlProjectedVertex{sx * w, sy * w, w, u, v, 1.0, 0.5, 0.25};
}

double area(const GlProjectedVertex *p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const GlProjectedVertex &c = p[i], &d = p[(i + 1) % n];
    a += (c.x / c.w) * (d.y / d.w) - (d.x / d.w) * (c.y / c.w);
  }
  return std::fabs(a) / 2;
}

TEST(ProjectedClip, PolygonsAreCutAtTheEyePlaneAndTheBox) {
  struct Case {
    const char *what;
    GlProjectedVertex tri[3];
    int count;     // vertices after clipping
    double area;   // screen area after clipping, -1 when not checked
  };
  const Case kCases[] = {
      {"inside: untouched", {at(10, 10, 2), at(50, 10, 3), at(10, 50, 4)}, 3, 800},
      {"entirely behind the eye (every w below 1)", {at(10, 10, 0.5), at(50, 10, 0.9), at(10, 50, -2)}, 0, -1},
      {"one corner behind w = 1: a quad in front", {at(10, 10, 2), at(50, 10, 2), {10, 50, 0.5, 0, 0, 0, 0, 0}}, 4, -1},
      {"two corners behind w = 1: a triangle in front", {at(10, 10, 2), {50, 10, 0.5, 0, 0, 0, 0, 0}, {10, 50, 0.5, 0, 0, 0, 0, 0}}, 3, -1},
      {"across the left edge: a quad", {at(-40, 10, 1), at(40, 10, 1), at(40, 90, 1)}, 4, 3200 - 800},
      {"entirely left of the box", {at(-40, 10, 1), at(-20, 10, 1), at(-20, 90, 1)}, 0, -1},
      {"a value that is not finite", {at(10, 10, 2), at(50, 10, 2), {NAN, 50, 2, 0, 0, 0, 0, 0}}, 0, -1},
      {"a corner cut off by both the right and bottom edges", {at(50, 30, 1), at(150, 30, 1), at(50, 160, 1)}, 5, -1},
  };
  for (const Case &c : kCases) {
    GlProjectedVertex out[kProjectedMaxVerts];
    const int n = projected_clip(c.tri, 0, 100, 0, 100, out);
    EXPECT_EQ(n, c.count) << c.what;
    for (int i = 0; i < n; ++i) {
      EXPECT_GE(out[i].w, 1.0 - 1e-9) << c.what;
      EXPECT_GE(out[i].x / out[i].w, -1e-9) << c.what;
      EXPECT_LE(out[i].x / out[i].w, 100 + 1e-9) << c.what;
      EXPECT_LE(out[i].y / out[i].w, 100 + 1e-9) << c.what;
    }
    if (c.area >= 0) {
      EXPECT_NEAR(area(out, n), c.area, 1e-6) << c.what;
    }
  }
}

// Every value of a vertex is interpolated linearly in clip space: the new
// corner on w = 1 carries w 1 and the matching fraction of u, v and colour.
TEST(ProjectedClip, NewCornersInterpolateEveryValue) {
  const GlProjectedVertex tri[3] = {{20, 20, 2, 0, 0, 0, 0, 0},
                                    {80, 20, 2, 64, 0, 1, 1, 1},
                                    {10, 10, 0, 0, 64, 0, 0, 0}};  // w 0: behind
  GlProjectedVertex out[kProjectedMaxVerts];
  const int n = projected_clip(tri, -1000, 1000, -1000, 1000, out);
  ASSERT_EQ(n, 4);
  int on_plane = 0;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(out[i].w - 1.0) > 1e-9) continue;
    ++on_plane;
    // Halfway from w 2 to w 0 in clip space.
    EXPECT_NEAR(out[i].v, 32.0, 1e-9);
  }
  EXPECT_EQ(on_plane, 2);
}

TEST(ProjectedClip, WithoutAPipelineProjectedTrianglesAreNotSupported) {
  EXPECT_EQ(gl_renderer_projective_supported(), 0);
}

}  // namespace
