// The camera fit between two recorded frames, the vertex classes it hands
// on, the placement at a fraction of the motion (no cracks, clamps,
// snapping, small views), the affines and the HUD matching.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fg_scene.h"
#include "render/framegen/fg/fg_camera.h"
#include "tests/support/refused_allocations.h"

namespace {

using fgt::List;
using fgt::Motion;
using fgt::Vec;

// Two frames of n triangles over a point cloud, the second moved by m; with
// outliers, 30 % of the vertices are displaced further in the second frame.
bool outlier(int k) { return k % 10 < 3; }
void two_frames(int n, const Motion &m, List &a, List &b, bool outliers = false, uint32_t view_key = 7) {
  const std::vector<Vec> pts = fgt::cloud(3 * n);
  for (int i = 0; i < n; ++i) {
    Vec va[3], vb[3];
    uint32_t keys[3];
    for (int j = 0; j < 3; ++j) {
      const int k = 3 * i + j;
      keys[j] = uint32_t(1000 + k);
      va[j] = pts[k];
      vb[j] = fgt::move(m, va[j]);
      if (outliers && outlier(k)) vb[j] = {vb[j].x + 60, vb[j].y - 45, vb[j].z + 35};
    }
    a.add(fgt::prim(keys, va, view_key));
    b.add(fgt::prim(keys, vb, view_key));
  }
}

double angle_of(const double q[4]) { return 2.0 * std::acos(std::min(1.0, std::fabs(q[0]))); }

TEST(FgCamFit, RecoversAKnownMotionWithThirtyPercentOutliers) {
  const Motion m = fgt::turn(0.12, {0.3, 1.0, 0.1}, {12, -7, 25});
  List a, b;
  two_frames(40, m, a, b, true);
  FgCamParams prm;
  fg_cam_defaults(&prm);
  FgCamFit fit;
  std::vector<FgVertexClass> cls(3 * b.l.count);
  ASSERT_EQ(fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data()), 1) << (fit.msg ? fit.msg : "");
  ASSERT_EQ(fit.views, 1u);
  const FgCamView &v = fit.view[0];
  EXPECT_EQ(v.ok, 1u);
  EXPECT_EQ(v.pairs, 120u);
  EXPECT_EQ(v.inliers, 84u);
  EXPECT_NEAR(angle_of(v.q), 0.12, 1e-5);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(v.q[k], m.q[k], 1e-5) << k;
  EXPECT_NEAR(v.t[0], 12, 1e-3);
  EXPECT_NEAR(v.t[1], -7, 1e-3);
  EXPECT_NEAR(v.t[2], 25, 1e-3);
  // Inliers move with the world; the displaced vertices keep a class too
  // (matched, so static, or followers when they stayed near their place).
  for (uint32_t i = 0; i < 3 * b.l.count; ++i) {
    if (outlier(int(i)))
      EXPECT_NE(cls[i].cls, kFgUnplaced) << i;
    else
      EXPECT_EQ(cls[i].cls, kFgStatic) << i;
  }
}

TEST(FgCamFit, ViewOutcomes) {
  struct Case {
    const char *what;
    int tris;
    Motion m;
    int untraced;  // vertices of the second frame without a source
    int result;
    uint32_t ok;
    const char *msg;
  };
  const Vec y{0, 1, 0};
  const Case kCases[] = {
      {"identical frames", 40, fgt::turn(0, y, {0, 0, 0}), 0, 1, 1, nullptr},
      {"23 pairs", 8, fgt::turn(0, y, {0, 0, 0}), 1, 1, 0, "few pairs"},
      {"24 pairs", 8, fgt::turn(0.01, y, {0, 0, 0}), 0, 1, 1, nullptr},
      {"turned 0.4 rad", 40, fgt::turn(0.4, y, {0, 0, 0}), 0, 0, 0, "camera turned too far"},
      {"moved past half the depth", 40, fgt::turn(0, y, {400, 0, 0}), 0, 0, 0, "camera moved too far"},
      {"a small view that fails", 20, fgt::turn(0.4, y, {0, 0, 0}), 0, 1, 0, "camera turned too far"},
  };
  for (const Case &c : kCases) {
    List a, b;
    two_frames(c.tris, c.m, a, b);
    for (int i = 0; i < c.untraced; ++i) b.l.p[i].src[0] = 0;
    FgCamParams prm;
    fg_cam_defaults(&prm);
    FgCamFit fit;
    std::vector<FgVertexClass> cls(3 * b.l.count);
    EXPECT_EQ(fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data()), c.result) << c.what;
    EXPECT_EQ(fit.view[0].ok, c.ok) << c.what;
    if (c.msg) {
      EXPECT_STREQ(fit.view[0].msg, c.msg) << c.what;
    }
    if (!c.ok) {
      for (const FgVertexClass &k : cls) EXPECT_EQ(k.cls, kFgUnplaced) << c.what;
    }
    if (std::string(c.what) == "identical frames") {
      EXPECT_EQ(fit.view[0].q[0], 1.0);
      EXPECT_EQ(fit.view[0].inliers, 120u);
      for (double t : fit.view[0].t) EXPECT_NEAR(t, 0, 1e-9);
    }
  }
}

TEST(FgCamFit, WholeFitRefusals) {
  // Five distinct drawing areas among traced triangles.
  List a, b;
  for (uint32_t v = 0; v < 5; ++v) two_frames(2, fgt::turn(0, {0, 1, 0}, {0, 0, 0}), a, b, false, 100 + v);
  FgCamParams prm;
  fg_cam_defaults(&prm);
  FgCamFit fit;
  std::vector<FgVertexClass> cls(3 * b.l.count);
  EXPECT_EQ(fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data()), 0);
  EXPECT_STREQ(fit.msg, "too many views");
  for (uint32_t i = 0; i < b.l.count; ++i) b.l.p[i].src[0] = b.l.p[i].src[1] = b.l.p[i].src[2] = 0;
  EXPECT_EQ(fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data()), 0);
  EXPECT_STREQ(fit.msg, "no projections");
}

TEST(FgCamFit, AKeyAtTwoSimilarPlacesMakesNoPair) {
  List a, b;
  const uint32_t k[3] = {5, 6, 7};
  const Vec p[3] = {{0, 0, 500}, {50, 0, 500}, {0, 50, 500}};
  const Vec left[3] = {{-10, 0, 500}, {50, 0, 500}, {0, 50, 500}};
  const Vec right[3] = {{10, 0, 500}, {50, 0, 500}, {0, 50, 500}};
  a.add(fgt::prim(k, left));
  a.add(fgt::prim(k, right));
  b.add(fgt::prim(k, p));
  FgCamParams prm;
  fg_cam_defaults(&prm);
  FgCamFit fit;
  std::vector<FgVertexClass> cls(3 * b.l.count);
  fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data());
  EXPECT_EQ(fit.view[0].pairs, 2u);  // keys 6 and 7; key 5 is ambiguous
}

// A scene of 40 world triangles under camera motion, plus three triangles
// that keep their view-space place (held by the camera) and one triangle
// with a single traced vertex.
struct ClassScene {
  List a, b;
  std::vector<FgVertexClass> cls;
  FgCamFit fit{};
  ClassScene() {
    two_frames(40, fgt::turn(0.05, {0, 1, 0}, {10, 0, 5}), a, b);
    const std::vector<Vec> held = fgt::cloud(9, 777);
    for (int i = 0; i < 3; ++i) {
      const uint32_t keys[3] = {uint32_t(5000 + 3 * i), uint32_t(5001 + 3 * i), uint32_t(5002 + 3 * i)};
      const Vec v[3] = {held[3 * i], held[3 * i + 1], held[3 * i + 2]};
      a.add(fgt::prim(keys, v));
      b.add(fgt::prim(keys, v));
    }
    const uint32_t keys[3] = {b.l.p[0].src[0], 0, 0};
    const Vec v[3] = {{b.l.p[0].v[0], b.l.p[0].v[1], b.l.p[0].v[2]}, {40, 40, 600}, {-40, 60, 600}};
    b.add(fgt::prim(keys, v));
    cls.resize(3 * b.l.count);
    FgCamParams prm;
    fg_cam_defaults(&prm);
    fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data());
  }
};

TEST(FgCamFit, ClassAssignments) {
  ClassScene s;
  ASSERT_EQ(s.fit.ok, 1u);
  struct Case {
    const char *what;
    uint32_t prim;
    uint8_t cls[3];
  };
  const Case kCases[] = {
      {"world triangle", 0, {kFgStatic, kFgStatic, kFgStatic}},
      {"held by the camera", 41, {kFgFollower, kFgFollower, kFgFollower}},
      {"one traced vertex", 43, {kFgStatic, kFgInferred, kFgInferred}},
  };
  for (const Case &c : kCases)
    for (int j = 0; j < 3; ++j) {
      const FgVertexClass &k = s.cls[3 * c.prim + j];
      EXPECT_EQ(k.cls, c.cls[j]) << c.what << " vertex " << j;
      EXPECT_EQ(k.view, 0) << c.what << " vertex " << j;
    }
  // A follower carries its first-frame position.
  EXPECT_FLOAT_EQ(s.cls[3 * 41].z, s.a.l.p[41].v[2]);
  EXPECT_EQ(s.fit.n_follower, 9u);
  EXPECT_EQ(s.fit.n_inferred, 2u);
  EXPECT_EQ(s.fit.n_static + s.fit.n_follower + s.fit.n_inferred + s.fit.n_unplaced, 3 * s.b.l.count);
}

TEST(FgCamPlace, FractionsOfTheMotion) {
  ClassScene s;
  const uint32_t nv = 3 * s.b.l.count;
  std::vector<float> px(nv), py(nv);
  // s = 0: static vertices at their first-frame projection, followers at their first-frame place.
  for (double frac : {0.0, -0.5}) {
    fg_cam_place(&s.b.l, &s.fit, s.cls.data(), frac, px.data(), py.data(), nullptr);
    for (uint32_t i = 0; i < 3 * 42; ++i) {
      const FgPrim &pa = s.a.l.p[i / 3];
      EXPECT_NEAR(px[i], pa.sx[i % 3], 1e-2) << frac << " vertex " << i;
      EXPECT_NEAR(py[i], pa.sy[i % 3], 1e-2) << frac << " vertex " << i;
    }
  }
  // s >= 1, or a fit that is not usable: as recorded.
  for (double frac : {1.0, 1.5, 0.5}) {
    FgCamFit fit = s.fit;
    if (frac == 0.5) fit.ok = 0;
    FgViewMargins mg[kFgMaxViews];
    fg_cam_place(&s.b.l, &fit, s.cls.data(), frac, px.data(), py.data(), mg);
    for (uint32_t i = 0; i < nv; ++i) EXPECT_EQ(px[i], s.b.l.p[i / 3].sx[i % 3]) << frac;
    for (const FgViewMargins &m : mg) EXPECT_EQ(m.left + m.top + m.right + m.bottom, 0.0f);
  }
}

TEST(FgCamPlace, PureTranslationHalfwayIsTheMidpoint) {
  List a, b;
  two_frames(30, fgt::turn(0, {0, 1, 0}, {20, -10, 30}), a, b);
  FgCamParams prm;
  fg_cam_defaults(&prm);
  FgCamFit fit;
  std::vector<FgVertexClass> cls(3 * b.l.count);
  ASSERT_EQ(fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data()), 1);
  std::vector<float> px(cls.size()), py(cls.size());
  fg_cam_place(&b.l, &fit, cls.data(), 0.5, px.data(), py.data(), nullptr);
  for (uint32_t i = 0; i < cls.size(); ++i) {
    const float *pa = a.l.p[i / 3].v + 3 * (i % 3), *pb = b.l.p[i / 3].v + 3 * (i % 3);
    const Vec mid{(pa[0] + pb[0]) / 2.0, (pa[1] + pb[1]) / 2.0, (pa[2] + pb[2]) / 2.0};
    EXPECT_NEAR(px[i], fgt::project_x(mid), 2e-3) << i;
    EXPECT_NEAR(py[i], fgt::project_y(mid), 2e-3) << i;
  }
}

// A grid mesh of shared vertices, a quarter of them untraced, under a turn
// and a move: every screen position shared by several triangles of the view
// lands in one place, so no crack opens between them.
TEST(FgCamPlace, SharedPositionsStayShut) {
  const Motion m = fgt::turn(0.08, {0.2, 1, 0}, {15, 5, 20});
  List a, b;
  const int N = 9;
  auto at = [](int gx, int gy) { return Vec{-240.0 + 60 * gx, -200.0 + 50 * gy, 500.0 + 25 * ((gx * 7 + gy * 3) % 5)}; };
  auto key = [&](int gx, int gy) { return (gx * 5 + gy * 3) % 4 == 0 ? 0u : uint32_t(1 + gy * N + gx); };
  for (int gy = 0; gy + 1 < N; ++gy)
    for (int gx = 0; gx + 1 < N; ++gx)
      for (int half = 0; half < 2; ++half) {
        const int c[3][2] = {{gx, gy}, {gx + 1, half ? gy + 1 : gy}, {half ? gx : gx + 1, gy + 1}};
        uint32_t k[3];
        Vec va[3], vb[3];
        for (int j = 0; j < 3; ++j) {
          k[j] = key(c[j][0], c[j][1]);
          va[j] = at(c[j][0], c[j][1]);
          vb[j] = fgt::move(m, va[j]);
        }
        a.add(fgt::prim(k, va));
        b.add(fgt::prim(k, vb));
      }
  FgCamParams prm;
  fg_cam_defaults(&prm);
  FgCamFit fit;
  std::vector<FgVertexClass> cls(3 * b.l.count);
  ASSERT_EQ(fg_cam_fit(&a.l, &b.l, &prm, &fit, cls.data()), 1) << fit.msg;
  ASSERT_GT(fit.n_inferred, 0u);
  std::vector<float> px(cls.size()), py(cls.size());
  for (double frac : {0.25, 0.5, 0.75}) {
    fg_cam_place(&b.l, &fit, cls.data(), frac, px.data(), py.data(), nullptr);
    std::map<std::pair<float, float>, std::pair<float, float>> placed;
    for (uint32_t i = 0; i < cls.size(); ++i) {
      const auto rec = std::make_pair(b.l.p[i / 3].sx[i % 3], b.l.p[i / 3].sy[i % 3]);
      const auto got = std::make_pair(px[i], py[i]);
      auto [it, fresh] = placed.emplace(rec, got);
      if (!fresh) {
        EXPECT_EQ(it->second, got) << "s " << frac << " vertex " << i;
      }
    }
  }
}

// A hand-made fit: one view, no turn, translation t.
FgCamFit moving_fit(Vec t, float area[4] = nullptr) {
  FgCamFit fit{};
  fit.ok = 1;
  fit.views = 1;
  fit.view[0].ok = 1;
  fit.view[0].q[0] = 1;
  fit.view[0].t[0] = t.x;
  fit.view[0].t[1] = t.y;
  fit.view[0].t[2] = t.z;
  fit.view[0].x2 = area ? area[2] : 319;
  fit.view[0].y2 = area ? area[3] : 239;
  return fit;
}

// One screen position in two views: each view's vertex keeps its own
// view's motion; welding joins vertices of one view only.
TEST(FgCamPlace, APositionSharedByTwoViewsIsNotWelded) {
  List b;
  const uint32_t k1[3] = {1, 2, 3}, k2[3] = {4, 5, 6};
  const Vec v[3] = {{-200, -150, 500}, {200, -150, 500}, {0, 150, 500}};
  b.add(fgt::prim(k1, v, 1));
  b.add(fgt::prim(k2, v, 2));
  std::vector<FgVertexClass> cls(6, FgVertexClass{kFgStatic, 0, 1, 0, 0, 0});
  for (int i = 3; i < 6; ++i) cls[i].view = 1;
  FgCamFit fit = moving_fit({-30, 0, 0});
  fit.views = 2;
  fit.view[1] = fit.view[0];
  fit.view[1].t[0] = 0;  // the second view stands still
  std::vector<float> px(6), py(6);
  fg_cam_place(&b.l, &fit, cls.data(), 0.0, px.data(), py.data(), nullptr);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(px[j] - b.l.p[0].sx[j], 30 * fgt::kH / 500, 1e-3) << "view 0, vertex " << j;
    EXPECT_EQ(px[3 + j], b.l.p[1].sx[j]) << "view 1, vertex " << j;
  }
}

TEST(FgCamPlace, NearLimitClampIsCounted) {
  List b;
  const uint32_t k[3] = {1, 2, 3};
  const Vec v[3] = {{0, 0, 300}, {30, 0, 300}, {0, 30, 2000}};
  b.add(fgt::prim(k, v));
  std::vector<FgVertexClass> cls(3, FgVertexClass{kFgStatic, 0, 1, 0, 0, 0});
  // At s = 0 the camera stands 500 units further forward: z 300 would be -200.
  FgCamFit fit = moving_fit({0, 0, 500});
  std::vector<float> px(3), py(3);
  fg_cam_place(&b.l, &fit, cls.data(), 0.0, px.data(), py.data(), nullptr);
  EXPECT_EQ(fit.clamps, 2u);
  // Held at max(0.25·300, 16) = 75: x 30 at depth 75.
  EXPECT_NEAR(px[1] - px[0], 30 * fgt::kH / 75, 1e-3);
}

TEST(FgCamPlace, InferredVerticesSnapToPlacedEdges) {
  struct Case {
    float off;  // distance of the inferred vertex from the edge's middle
    float dx;   // its displacement
  };
  // Edge ends at depths 400 and 800 move by -15 and -7.5 px; the vertex's own
  // triangle has placed vertices at depth 600 (-10 px).
  for (const Case &c : {Case{0.5f, -11.25f}, Case{0.8f, -10.0f}}) {
    List b;
    const uint32_t ke[3] = {1, 2, 3};
    const Vec edge[3] = {{-40, 0, 400}, {40, 0, 800}, {0, 300, 600}};
    b.add(fgt::prim(ke, edge));
    const float ax = b.l.p[0].sx[0], ay = b.l.p[0].sy[0], bx = b.l.p[0].sx[1], by = b.l.p[0].sy[1];
    const float mx = (ax + bx) / 2, my = (ay + by) / 2;
    const float nx = -(by - ay), ny = bx - ax, nl = std::hypot(nx, ny);
    const uint32_t kt[3] = {4, 5, 0};
    const Vec tri[3] = {{-200, -150, 600}, {-180, -150, 600}, {0, 0, 1}};
    FgPrim p = fgt::prim(kt, tri);
    p.sx[2] = mx + nx / nl * c.off;
    p.sy[2] = my + ny / nl * c.off;
    b.add(p);
    std::vector<FgVertexClass> cls(6, FgVertexClass{kFgStatic, 0, 1, 0, 0, 0});
    cls[5].cls = kFgInferred;
    FgCamFit fit = moving_fit({20, 0, 0});
    std::vector<float> px(6), py(6);
    fg_cam_place(&b.l, &fit, cls.data(), 0.0, px.data(), py.data(), nullptr);
    EXPECT_NEAR(px[5] - p.sx[2], c.dx, 1e-3) << c.off;
  }
}

// Placement is called from C, so running out of memory must end in a
// placement, never in an exception. Each row refuses one allocation of the
// call, or from that one on every allocation (memory exhausted), for every
// allocation the call makes in turn. The step that needed it is skipped: the
// edge ends stay either as recorded or placed, and the inferred vertex is
// snapped onto the edge, averaged from its own triangle, or left in place.
TEST(FgCamPlace, AnAllocationThatFailsSkipsOnlyItsStep) {
  List b;
  const uint32_t ke[3] = {1, 2, 3};
  const Vec edge[3] = {{-40, 0, 400}, {40, 0, 800}, {0, 300, 600}};
  b.add(fgt::prim(ke, edge));
  const uint32_t kt[3] = {4, 5, 0};
  const Vec tri[3] = {{-200, -150, 600}, {-180, -150, 600}, {0, 0, 1}};
  FgPrim p = fgt::prim(kt, tri);
  p.sx[2] = (b.l.p[0].sx[0] + b.l.p[0].sx[1]) / 2;  // on the edge's middle
  p.sy[2] = (b.l.p[0].sy[0] + b.l.p[0].sy[1]) / 2;
  b.add(p);
  std::vector<FgVertexClass> cls(6, FgVertexClass{kFgStatic, 0, 1, 0, 0, 0});
  cls[5].cls = kFgInferred;
  const FgCamFit moving = moving_fit({20, 0, 0});
  std::vector<float> full_x(6), full_y(6);
  FgCamFit fit = moving;
  fg_cam_place(&b.l, &fit, cls.data(), 0.0, full_x.data(), full_y.data(), nullptr);
  const float snapped = -11.25f, averaged = -10.0f;  // as in the snapping test
  ASSERT_NEAR(full_x[5] - p.sx[2], snapped, 1e-3);

  for (bool exhausted : {false, true}) {
    bool refused = true;
    for (uint64_t n = 1; refused && n < 100; ++n) {
      const std::string row = std::string(exhausted ? "exhausted" : "one refused") + " at allocation " +
                              std::to_string(n);
      std::vector<float> px(6, 7.0f), py(6, 7.0f);
      fit = moving;
      bool threw = false;
      {  // nothing here may allocate but the call under test
        qv::test::RefusedAllocations refuse(n, exhausted);
        try {
          fg_cam_place(&b.l, &fit, cls.data(), 0.0, px.data(), py.data(), nullptr);
        } catch (...) {
          threw = true;
        }
        refused = refuse.refused();
      }
      EXPECT_FALSE(threw) << row;
      const bool recorded = px[0] == b.l.p[0].sx[0];
      for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(px[i], recorded ? b.l.p[i / 3].sx[i % 3] : full_x[i]) << row << ", vertex " << i;
        EXPECT_FLOAT_EQ(py[i], recorded ? b.l.p[i / 3].sy[i % 3] : full_y[i]) << row << ", vertex " << i;
      }
      const float moved = px[5] - p.sx[2];
      if (recorded)
        EXPECT_EQ(moved, 0.0f) << row;
      else
        EXPECT_TRUE(std::fabs(moved - snapped) < 1e-3f || std::fabs(moved - averaged) < 1e-3f || moved == 0.0f)
            << row << ": moved by " << moved;
    }
  }
}

// Without room for its copies the HUD matcher flags nothing.
TEST(FgHud, AMatcherWithoutMemoryFlagsNothing) {
  List n, o;
  FgPrim p{};
  p.key = 9;
  p.view_key = 3;
  const float xs[3] = {100, 120, 100}, ys[3] = {50, 50, 70};
  for (int j = 0; j < 3; ++j) p.sx[j] = xs[j], p.sy[j] = ys[j];
  n.add(p);
  for (float &x : p.sx) x += 10;
  o.add(p);
  uint8_t flag = 7;
  bool threw = false;
  {
    qv::test::RefusedAllocations refuse(1, true);
    try {
      fg_hud_match(&n.l, &o.l, 24.0f, &flag);
    } catch (...) {
      threw = true;
    }
  }
  EXPECT_FALSE(threw);
  EXPECT_EQ(flag, 0);
}

TEST(FgCamPlace, SmallViewsStayAndMarginsOpen) {
  List b;
  const uint32_t k1[3] = {1, 2, 3}, k2[3] = {4, 5, 6};
  const Vec v[3] = {{-200, -150, 500}, {200, -150, 500}, {0, 150, 500}};
  const float big[4] = {0, 0, 319, 239}, small[4] = {0, 0, 99, 77};  // about 10 % of the big one
  b.add(fgt::prim(k1, v, 1, big));
  b.add(fgt::prim(k2, v, 2, small));
  std::vector<FgVertexClass> cls(6, FgVertexClass{kFgStatic, 0, 1, 0, 0, 0});
  for (int i = 3; i < 6; ++i) cls[i].view = 1;
  FgCamFit fit = moving_fit({-30, 0, 0});
  fit.views = 2;
  fit.view[1] = fit.view[0];
  fit.view[1].x2 = 99;
  fit.view[1].y2 = 77;
  fit.small_view = 1;
  std::vector<float> px(6), py(6);
  FgViewMargins mg[kFgMaxViews];
  fg_cam_place(&b.l, &fit, cls.data(), 0.0, px.data(), py.data(), mg);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(px[i], b.l.p[1].sx[i - 3]) << i;
  EXPECT_NE(px[0], b.l.p[0].sx[0]);
  // Moved right by 18 px, a vertex standing on the left edge opens a strip there.
  b.l.p[0].sx[0] = 0;
  fg_cam_place(&b.l, &fit, cls.data(), 0.0, px.data(), py.data(), mg);
  EXPECT_NEAR(mg[0].left, 30 * fgt::kH / 500, 1e-3);
  EXPECT_EQ(mg[0].right, 0.0f);
}

TEST(FgViewAffine, EndsOfTheMotion) {
  FgCamFit fit{};
  fit.ok = 1;
  fit.views = 1;
  const Motion m = fgt::turn(0.2, {0, 1, 0.5}, {3, 4, 5});
  for (int k = 0; k < 4; ++k) fit.view[0].q[k] = m.q[k];
  fit.view[0].t[0] = 3, fit.view[0].t[1] = 4, fit.view[0].t[2] = 5;
  double r[9];
  q_to_m(m.q, r);
  float M[9], T[3];
  ASSERT_EQ(fg_view_affine(&fit, 0, 1.0, M, T), 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(M[i], i % 4 == 0 ? 1 : 0, 1e-6) << i;
  for (float t : T) EXPECT_NEAR(t, 0, 1e-5);
  ASSERT_EQ(fg_view_affine(&fit, 0, 0.0, M, T), 1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(M[3 * i + j], r[3 * j + i], 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(T[i], -(r[i] * 3 + r[3 + i] * 4 + r[6 + i] * 5), 1e-5);
  ASSERT_EQ(fg_view_affine_older(&fit, 0, 1.0, M, T), 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(M[i], r[i], 1e-6);
  EXPECT_FLOAT_EQ(T[2], 5);
  EXPECT_EQ(fg_view_affine(&fit, 1, 0.5, M, T), 0);
  EXPECT_EQ(fg_view_affine(&fit, -1, 0.5, M, T), 0);
  EXPECT_EQ(fg_view_affine(nullptr, 0, 0.5, M, T), 0);
}

TEST(FgHud, LerpAndMatch) {
  struct Case {
    const char *what;
    float shift;
    double t;
    float want;  // placed x of vertex 0, recorded at 100
  };
  const Case kCases[] = {
      {"halfway", 10, 0.5, 105}, {"t 0", 10, 0, 100}, {"t 1", 10, 1, 100}, {"beyond tolerance", 30, 0.5, 100},
      {"unmoved", 0, 0.5, 100},
  };
  for (const Case &c : kCases) {
    List n, o;
    FgPrim p{};
    p.key = 9;
    p.view_key = 3;
    const float xs[3] = {100, 120, 100}, ys[3] = {50, 50, 70};
    for (int j = 0; j < 3; ++j) p.sx[j] = xs[j], p.sy[j] = ys[j];
    n.add(p);
    for (int j = 0; j < 3; ++j) p.sx[j] += c.shift;
    o.add(p);
    float px[3], py[3];
    for (int j = 0; j < 3; ++j) px[j] = xs[j], py[j] = ys[j];
    fg_hud_lerp(&n.l, &o.l, c.t, px, py, 24.0f);
    EXPECT_FLOAT_EQ(px[0], c.want) << c.what;
    uint8_t flag = 7;
    fg_hud_match(&n.l, &o.l, 24.0f, &flag);
    EXPECT_EQ(flag, c.shift == 10 ? 1 : 0) << c.what;  // matched at half-way, small, moved
  }
}

// The HUD matcher walks the older frame from a cursor: traced pieces are
// passed over, eight untraced pieces that are not the same draw end the
// search, and a piece once matched is not matched again.
TEST(FgHud, TheMatcherSkipsTracedPiecesGivesUpAfterEightMissesAndMovesOn) {
  const auto piece = [](uint32_t key, float x, uint32_t traced) {
    FgPrim p{};
    p.key = key;
    p.view_key = 3;
    const float xs[3] = {x, x + 20, x}, ys[3] = {50, 50, 70};
    for (int j = 0; j < 3; ++j) p.sx[j] = xs[j], p.sy[j] = ys[j], p.src[j] = j == 0 ? traced : 0;
    return p;
  };
  struct Case {
    const char *what;
    int traced_before, misses_before;
    int newer;                   // pieces of the newer frame, all the same draw at x 100
    std::vector<float> want;     // placed x of vertex 0 of each
  };
  const Case kCases[] = {
      {"traced pieces are passed over", 5, 0, 1, {105}},
      {"seven misses still find it", 0, 7, 1, {105}},
      {"eight misses give up", 0, 8, 1, {100}},
      {"a matched piece is not matched twice", 0, 0, 2, {105, 100}},
  };
  for (const Case &c : kCases) {
    List n, o;
    for (int i = 0; i < c.newer; ++i) n.add(piece(9, 100, 0));
    for (int i = 0; i < c.traced_before; ++i) o.add(piece(9, 110, 77));
    for (int i = 0; i < c.misses_before; ++i) o.add(piece(8, 110, 0));
    o.add(piece(9, 110, 0));
    std::vector<float> px(3 * size_t(c.newer)), py(px.size());
    for (size_t i = 0; i < px.size(); ++i) px[i] = n.l.p[i / 3].sx[i % 3], py[i] = n.l.p[i / 3].sy[i % 3];
    fg_hud_lerp(&n.l, &o.l, 0.5, px.data(), py.data(), 24.0f);
    for (int i = 0; i < c.newer; ++i) EXPECT_FLOAT_EQ(px[3 * size_t(i)], c.want[size_t(i)]) << c.what << ", piece " << i;
  }
}

TEST(FgPrims, GrowthAndHash) {
  List l;
  FgPrim p{};
  ASSERT_EQ(fg_prims_add(&l.l, &p), 1);
  EXPECT_EQ(l.l.capacity, 1024u);
  for (int i = 1; i < 1025; ++i) fg_prims_add(&l.l, &p);
  EXPECT_EQ(l.l.capacity, 2048u);
  EXPECT_EQ(l.l.count, 1025u);
  fg_prims_reset(&l.l);
  EXPECT_EQ(l.l.count, 0u);
  EXPECT_EQ(l.l.capacity, 2048u);
  EXPECT_EQ(fg_hash(0x811C9DC5u, nullptr, 0), 0x811C9DC5u);
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < 4; ++i) h *= 16777619u;  // FNV-1a of four zero bytes
  const uint32_t zero = 0;
  EXPECT_EQ(fg_hash(0x811C9DC5u, &zero, 1), h);
  const uint32_t word = 0x04030201u;
  EXPECT_EQ(fg_hash(0x811C9DC5u, &word, 1), 0x5734A87Du);  // bytes 01 02 03 04, low byte first
}

}  // namespace
