// The class-buffer stream of a recorded frame: which draws are warped with
// their depth, warped as far background, kept, copied or taken from the
// previous frame, for the newer and the older frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fg_scene.h"
#include "render/framegen/fg/fg_classify.h"

namespace {

using fgt::Vec;

// A frame list whose records are the given draws, each triangle mapped to
// its primitive.
struct Frame {
  FgFrameList l{};
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets;
  std::vector<int32_t> map;
  std::vector<FgPrim> prims;
  // Each record is an 8-byte header, holding the op and the payload size in bytes, then the
  // payload words. A flat triangle's seven words give a size of 28 and a record of 36 bytes, so
  // the next one starts at offset 36. Offsets and map gain one entry together, because l.count
  // covers both.
  void record(int op, std::vector<int32_t> words, int prim) {
    offsets.push_back(uint32_t(data.size()));
    const uint32_t head[2] = {uint32_t(op), uint32_t(4 * words.size())};
    data.insert(data.end(), reinterpret_cast<const uint8_t *>(head), reinterpret_cast<const uint8_t *>(head) + 8);
    data.insert(data.end(), reinterpret_cast<const uint8_t *>(words.data()),
                reinterpret_cast<const uint8_t *>(words.data() + words.size()));
    map.push_back(prim);
  }
  void triangle(const FgPrim &p) {
    prims.push_back(p);
    record(kFgOpFlatTri, std::vector<int32_t>(7, 0), int(prims.size() - 1));
  }
  void rect(int x, int y, int w, int h) { record(kFgOpFlatRect, {x, y, w, h, 0}, -1); }
  // The list only borrows raw pointers into the vectors, and a later push can move them, so call
  // this after the last draw is added and keep the Frame alive while the list is used.
  FgFrameList *get() {
    l.data = data.data();
    l.used = data.size();
    l.offsets = offsets.data();
    l.count = uint32_t(offsets.size());
    l.draw_map = map.data();
    l.prims.p = prims.data();
    l.prims.count = uint32_t(prims.size());
    l.valid = 1;
    l.disp_w = 320;
    l.disp_h = 240;
    return &l;
  }
};

const float kBig[4] = {0, 0, 319, 239};
const float kSmall[4] = {0, 0, 99, 77};

// Both views have an identity rotation (w = 1) and zeros for the rest of the motion, so a static
// point has the same place in both frames. Keys 7 and 8 and the two rectangles match the view keys
// and areas that the tests pass to fgt::prim.
FgCamFit two_views() {
  FgCamFit fit{};
  fit.ok = 1;
  fit.views = 2;
  for (int v = 0; v < 2; ++v) {
    fit.view[v].ok = 1;
    fit.view[v].q[0] = 1;
    fit.view[v].key = uint32_t(7 + v);
    fit.view[v].x2 = v ? 99 : 319;
    fit.view[v].y2 = v ? 77 : 239;
  }
  return fit;
}

struct Out {
  int cls;
  float iz;
  int view;
};
// A stream vertex is five floats: x, y, inverse depth, class and view index.
Out vertex(const RpStream &s, uint32_t i) { return {int(s.v[5 * i + 3]), s.v[5 * i + 2], int(s.v[5 * i + 4])}; }

TEST(RpClassify, NewerFrameDraws) {
  const uint32_t kNone[3] = {0, 0, 0};
  const Vec world[3] = {{-50, -40, 500}, {60, -30, 520}, {0, 50, 480}};
  // At z = 1000 an offset of 40 * 1000 / 300 projects back to 40 pixels, so the sprite spans 40 by
  // 40 pixels.
  const Vec sprite[3] = {{0, 0, 1000}, {40 * 1000 / fgt::kH, 0, 1000}, {0, 40 * 1000 / fgt::kH, 1000}};
  // The first two corners project to x = -200 and about 506, while those of world land at 130 and
  // about 195. With the same classes on both shapes, size alone decides between far and keep.
  const Vec wide[3] = {{-600, -40, 500}, {600, -30, 520}, {0, 50, 480}};
  struct Case {
    const char *what;
    FgPrim prim;
    FgVertexClass cls[3];
    uint8_t hud;
    Out want;
  };
  const uint32_t k[3] = {1, 2, 3};
  const FgVertexClass st0{kFgStatic, 0, 1, 0, 0, 0}, st1{kFgStatic, 1, 1, 0, 0, 0}, none{0, -1, 0, 0, 0, 0};
  const FgVertexClass inf0{kFgInferred, 0, 0, 0, 0, 0};
  // Followers whose older place agrees with the camera (no motion here), and one that moved on its own.
  FgVertexClass fol[3], car[3];
  for (int j = 0; j < 3; ++j) {
    fol[j] = FgVertexClass{kFgFollower, 0, 1, float(world[j].x), float(world[j].y), float(world[j].z)};
    car[j] = fol[j];
  }
  // With a still camera, a follower that agrees with it has equal older and newer places. Moving
  // one corner 200 units at depth 500 puts it 200 * 300 / 500 = 120 pixels away, which counts as
  // motion of its own.
  car[0].x += 200;
  // Only the warped classes carry a depth: 1 / 500 is the inverse z of the first corner, and the
  // far class gets 1e-6 whatever the real z. The two sprite cases differ only in the hud flag,
  // which turns copy into previous.
  const Case kCases[] = {
      {"traced and static in the main view", fgt::prim(k, world, 7, kBig), {st0, st0, st0}, 0, {kRpWarp, 1 / 500.f, 0}},
      {"traced and static in a small view", fgt::prim(k, world, 8, kSmall), {st1, st1, st1}, 0, {kRpCopy, 0, 0}},
      {"an untraced sprite", fgt::prim(kNone, sprite, 7, kBig), {none, none, none}, 0, {kRpCopy, 0, 0}},
      {"an untraced sprite that moved", fgt::prim(kNone, sprite, 7, kBig), {none, none, none}, 1, {kRpPrevious, 0, 0}},
      {"a follower moving with the camera", fgt::prim(k, world, 7, kBig), {fol[0], fol[1], fol[2]}, 0,
       {kRpWarp, 1 / 500.f, 0}},
      {"a small follower moving on its own", fgt::prim(k, world, 7, kBig), {car[0], car[1], car[2]}, 0, {kRpKeep, 0, 0}},
      {"a wide partly traced triangle", fgt::prim(k, wide, 7, kBig), {st0, inf0, inf0}, 0, {kRpFar, 1e-6f, 0}},
      {"a small partly traced triangle", fgt::prim(k, world, 7, kBig), {st0, inf0, inf0}, 0, {kRpKeep, 0, 0}},
  };
  for (const Case &c : kCases) {
    // The main view's projection is estimated from a static triangle drawn first.
    Frame f;
    f.triangle(fgt::prim(k, world, 7, kBig));
    f.triangle(c.prim);
    // Classes lie three per primitive in list order, so entries 3 to 5 belong to the case's
    // triangle.
    std::vector<FgVertexClass> cls = {st0, st0, st0, c.cls[0], c.cls[1], c.cls[2]};
    const FgCamFit fit = two_views();
    RpScene sc;
    rp_scene_init(&sc, &fit, cls.data(), &f.get()->prims);
    ASSERT_NE(sc.V[0][3], 0.0f);
    EXPECT_NEAR(sc.V[0][0], fgt::kCx, 1e-3);
    EXPECT_NEAR(sc.V[0][2], fgt::kH, 1e-3);
    const uint8_t hud[2] = {0, c.hud};
    RpStream s{};
    ASSERT_EQ(rp_build_newer(&s, &sc, f.get(), nullptr, hud, 0.0f, 1.0f), 1);
    const Out o = vertex(s, 3);
    EXPECT_EQ(o.cls, c.want.cls) << c.what;
    EXPECT_NEAR(o.iz, c.want.iz, 1e-9) << c.what;
    EXPECT_EQ(o.view, c.want.view) << c.what;
    EXPECT_FLOAT_EQ(s.v[5 * 3], 2 * c.prim.sx[0]) << c.what;  // class texels are half pixels
    rp_stream_free(&s);
  }
}

TEST(RpClassify, HudPassStampsOverlayPiecesOfBothFrames) {
  const uint32_t kNone[3] = {0, 0, 0};
  const Vec sprite[3] = {{0, 0, 1000}, {100, 0, 1000}, {0, 100, 1000}};
  Frame newer, older;
  newer.triangle(fgt::prim(kNone, sprite, 7, kBig));
  newer.rect(20, 30, 16, 8);
  older.triangle(fgt::prim(kNone, sprite, 7, kBig));
  std::vector<FgVertexClass> cls(3, FgVertexClass{0, -1, 0, 0, 0, 0});
  const FgCamFit fit = two_views();
  RpScene sc;
  rp_scene_init(&sc, &fit, cls.data(), &newer.get()->prims);
  RpStream s{};
  ASSERT_EQ(rp_build_newer(&s, &sc, newer.get(), older.get(), nullptr, 4.0f, 1.0f), 1);
  // First pass: triangle, rectangle (two triangles); HUD pass: the sprite,
  // the small rectangle, then the older frame's sprite.
  ASSERT_EQ(s.n, 3u + 6 + 3 + 6 + 3);
  // The 4 pixel shift is added before the doubling to half-pixel texels: the left edge is 2 * 24 =
  // 48 and the right edge, x + w, is 2 * 40 = 80.
  EXPECT_FLOAT_EQ(s.v[5 * 3], 2 * (20 + 4.0f));
  EXPECT_FLOAT_EQ(s.v[5 * 4], 2 * (20 + 16 + 4.0f));
  for (uint32_t i = 0; i < s.n; ++i) EXPECT_EQ(vertex(s, i).cls, kRpCopy) << i;
  rp_stream_free(&s);
}

TEST(RpClassify, OlderFrameDraws) {
  const Vec world[3] = {{-50, -40, 500}, {60, -30, 520}, {0, 50, 480}};
  const Vec wide[3] = {{-600, -40, 500}, {600, -30, 520}, {0, 50, 480}};
  const uint32_t k[3] = {1, 2, 3}, kf[3] = {4, 5, 6}, kn[3] = {7, 8, 9};
  Frame newer;
  newer.triangle(fgt::prim(k, world, 7, kBig));
  newer.triangle(fgt::prim(kf, world, 7, kBig));
  std::vector<FgVertexClass> cls(6, FgVertexClass{kFgStatic, 0, 1, 0, 0, 0});
  for (int i = 3; i < 6; ++i) cls[i].cls = kFgFollower;
  const FgCamFit fit = two_views();
  RpScene sc;
  rp_scene_init(&sc, &fit, cls.data(), &newer.get()->prims);
  RpVertexMapEntry *vm = nullptr;
  uint32_t cap = 0, n = 0;
  // The map takes the newer frame's classes to the older frame's vertices by key. Two triangles
  // with three distinct keys each give six entries. The buffer is allocated through vm, serves all
  // the cases below and is freed once after the loop.
  ASSERT_EQ(rp_vertex_map(newer.get(), cls.data(), &vm, &cap, &n), 1);
  EXPECT_EQ(n, 6u);
  struct Case {
    const char *what;
    FgPrim prim;
    Out want;
  };
  // A key found in the map decides by its class, so static keys warp even in the small view, where
  // the newer frame copies. For keys not found the view decides: 7 has a fitted camera and warps,
  // while 9 matches neither view and is copied.
  const Case kCases[] = {
      {"static keys", fgt::prim(k, world, 7, kBig), {kRpWarp, 1 / 500.f, 0}},
      {"static keys in a small view", fgt::prim(k, world, 8, kSmall), {kRpWarp, 1 / 500.f, 0}},
      {"keys of a wide follower", fgt::prim(kf, wide, 7, kBig), {kRpFar, 1e-6f, 0}},
      {"keys of a small follower", fgt::prim(kf, world, 7, kBig), {kRpKeep, 0, 0}},
      {"keys the newer frame lacks", fgt::prim(kn, world, 7, kBig), {kRpWarp, 1 / 500.f, 0}},
      {"keys the newer frame lacks, in no view", fgt::prim(kn, world, 9, kBig), {kRpCopy, 0, 0}},
  };
  for (const Case &c : kCases) {
    Frame older;
    older.triangle(c.prim);
    RpStream s{};
    ASSERT_EQ(rp_build_older(&s, &sc, older.get(), vm, n, 0.0f, 1.0f), 1);
    const Out o = vertex(s, 0);
    EXPECT_EQ(o.cls, c.want.cls) << c.what;
    EXPECT_NEAR(o.iz, c.want.iz, 1e-9) << c.what;
    rp_stream_free(&s);
  }
  std::free(vm);
}

TEST(RpClassify, DepthRatioNeedsSixteenSamples) {
  for (int samples : {15, 16}) {
    fgt::List l;
    for (int i = 0; i < samples; ++i) {
      FgPrim p{};
      // Only the first corner gets a key and depths, so each triangle adds a single ratio, v[2] /
      // pz[0].
      p.src[0] = uint32_t(i + 1);
      p.v[2] = 100.0f * float(i + 1);
      p.pz[0] = 100.0f;  // ratios 1, 2, ... in reverse order of addition below
      l.add(p);
    }
    // Descending input makes the function order the ratios itself: sorted, 1 to 16 have 9 at index
    // 8, while unsorted they have 8 there. The middle of 15 samples would be 8, so a result of 1
    // is the fallback.
    std::reverse(l.l.p, l.l.p + l.l.count);
    float *scratch = nullptr;
    uint32_t cap = 0;
    EXPECT_FLOAT_EQ(rp_pz_scale(&l.l, &scratch, &cap), samples == 16 ? 9.0f : 1.0f) << samples;
    std::free(scratch);
  }
}

}  // namespace
