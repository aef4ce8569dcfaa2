// NCLIP: the hardware area with its overflow flags, and the exact sign taken
// from precise vertices with its records, queries and statistics.
#include <gmock/gmock.h>

#include "runtime/include/psx_host.h"
#include "tests/gte/gte_test_util.h"

namespace gte_nclip_test {

using namespace gte_ref;
using gte_test::g_standins;

namespace {

int64_t area(const int32_t x[3], const int32_t y[3]) {
  return int64_t{x[0]} * (y[1] - y[2]) + int64_t{x[1]} * (y[2] - y[0]) + int64_t{x[2]} * (y[0] - y[1]);
}

class NclipTest : public GteTest {
 protected:
  // The three precise-sign counters live as long as the process: tests read
  // how much they grew.
  struct Counts {
    uint64_t hits, fallbacks, disagreements;
  };
  Counts counts() {
    Counts k{};
    gte_nclip_precise_stats(&k.hits, &k.fallbacks, &k.disagreements);
    return k;
  }
  void SetUp() override {
    GteTest::SetUp();
    base_ = counts();
  }
  Counts grown() {
    const Counts now = counts();
    return {now.hits - base_.hits, now.fallbacks - base_.fallbacks, now.disagreements - base_.disagreements};
  }
  Counts base_{};

  // Screen triangle (native words) and, optionally, the precise 16.16
  // positions the shadow holds for it.
  void triangle(const int32_t x[3], const int32_t y[3]) {
    for (int i = 0; i < 3; ++i) d(12 + i) = sxy(x[i], y[i]);
    d(15) = d(14);
  }
  void precise(int i, int32_t x16, int32_t y16) { pgxp_test_seed_gte_sxy(static_cast<uint32_t>(i), d(12 + i), x16, y16, 0, 1); }
  void precise_exact(const int32_t x[3], const int32_t y[3]) {
    for (int i = 0; i < 3; ++i) precise(i, x[i] * 65536, y[i] * 65536);
  }
  // Depths SZ1-SZ3 and H for the in-front test.
  void depths(uint32_t sz, uint32_t h) {
    d(17) = d(18) = d(19) = sz;
    c(26) = h;
  }
};

}  // namespace

TEST_F(NclipTest, AreaAndOverflowFlags) {
  struct Case {
    int32_t x[3], y[3];
    uint32_t flag;
  };
  const Case kCases[] = {
      {{0, 10, 0}, {0, 0, 10}, 0},
      {{0, 0, 10}, {0, 10, 0}, 0},
      {{-0x400, 0x3FF, 0x3FF}, {-0x400, -0x400, 0x3FF}, 0},
      {{0x7FFF, -0x8000, 0x7FFF}, {-0x8000, 0x7FFF, 0x7FFF}, F_MAC0_NEG | F_ERR},
      {{-0x8000, 0x7FFF, 0x7FFF}, {0x7FFF, -0x8000, 0x7FFF}, F_MAC0_POS | F_ERR},
  };
  for (const Case &k : kCases) {
    triangle(k.x, k.y);
    c(31) = 0xFFFFF000;  // a stale FLAG is cleared
    EXPECT_EQ(run(NCLIP), k.flag);
    EXPECT_EQ(mac(0), static_cast<int32_t>(area(k.x, k.y)));
  }
}

TEST_F(NclipTest, ExactSignWithoutPreciseDataIsTheNativeSign) {
  const int32_t x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
  triangle(x, y);
  precise_exact(x, y);  // known, but the widescreen engine did not ask for it
  run(NCLIP);
  EXPECT_EQ(gte_nclip_exact_sign(mac(0), 0x80010000), 1);
  EXPECT_EQ(gte_nclip_exact_sign(-5, 0x80010000), -1);
  EXPECT_EQ(gte_nclip_exact_sign(0, 0x80020000), 0);
  EXPECT_EQ(grown().hits, 0u);
  GTENclipSlot slots[4];
  ASSERT_EQ(gte_nclip_site_stats(slots, 4), 2);
  // Slot order is hash order; find the first site.
  const GTENclipSlot &a = slots[0].key == 0x80010000 ? slots[0] : slots[1];
  EXPECT_EQ(a.count, 2u);
  EXPECT_EQ(a.third, 2u);  // both without a precise sign
  EXPECT_EQ(a.second, 0u);
}

TEST_F(NclipTest, PreciseSignReplacesTheNativeOneForThisNclipOnly) {
  // Native positions are collinear (area 0); the precise ones are not.
  const int32_t x[3] = {0, 10, 20}, y[3] = {0, 0, 0};
  triangle(x, y);
  g_standins.precise_nclip = 1;
  precise(0, 0, 0);
  precise(1, 10 << 16, 0x8000);  // half a pixel down
  precise(2, 20 << 16, 0);
  g_debug_last_store_pc = 0x80015550;
  *psx_host_frame_counter() = 77;
  run(NCLIP);
  EXPECT_EQ(mac(0), 0);
  // D = (x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0) = -(0x8000)(20 << 16) < 0.
  EXPECT_EQ(gte_nclip_exact_sign(0, 0x80010000), -1);
  EXPECT_EQ(gte_nclip_exact_sign(3, 0x80010000), 1);  // another MAC0: native
  gte_nclip_exact_set_enabled(0);
  EXPECT_EQ(gte_nclip_exact_enabled(), 0);
  EXPECT_EQ(gte_nclip_exact_sign(0, 0x80010000), 0);
  gte_nclip_exact_set_enabled(5);
  EXPECT_EQ(gte_nclip_exact_enabled(), 1);

  EXPECT_EQ(grown().hits, 1u);
  EXPECT_EQ(grown().fallbacks, 0u);
  EXPECT_EQ(grown().disagreements, 1u);  // D < 0 against a native result of 0
  GTENclipSlot site[2], func[2];
  ASSERT_EQ(gte_nclip_site_stats(site, 2), 1);
  EXPECT_EQ(site[0].count, 3u);
  EXPECT_EQ(site[0].second, 1u);  // the substitution changed the sign
  EXPECT_EQ(site[0].third, 2u);   // the other MAC0 and the switched-off call
  EXPECT_EQ(site[0].last_frame, 77u);
  ASSERT_EQ(gte_nclip_func_stats(func, 2), 1);
  EXPECT_EQ(func[0].key, 0x80015550u);
  EXPECT_EQ(func[0].count, 1u);
  EXPECT_EQ(func[0].second, 1u);
  EXPECT_EQ(func[0].third, 0u);
  gte_nclip_stats_reset();
  EXPECT_EQ(gte_nclip_site_stats(site, 2), 0);
  EXPECT_EQ(gte_nclip_func_stats(func, 2), 0);
  g_debug_last_store_pc = 0;
  *psx_host_frame_counter() = 0;
}

TEST_F(NclipTest, MissingPreciseVertexCountsAFallback) {
  const int32_t x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
  triangle(x, y);
  g_standins.precise_nclip = 1;
  precise(0, 0, 0);
  precise(1, 10 << 16, 0);
  pgxp_test_seed_gte_sxy(2, 0x12345678, 0, 0, 0, 1);  // recorded for another word
  EXPECT_EQ(run(NCLIP), 0u);
  EXPECT_EQ(mac(0), 100);
  EXPECT_EQ(grown().hits, 0u);
  EXPECT_EQ(grown().fallbacks, 1u);
  EXPECT_EQ(gte_nclip_exact_sign(100, 0x80010000), 1);
}

TEST_F(NclipTest, NativeWideSignNeedsAHorizontallySaturatedTriangle) {
  // Vertex 0 is pinned at SX = 0x3FF although its precise x is 0x480.
  const int32_t x[3] = {0x3FF, 100, 50}, y[3] = {10, 200, -100};
  const int32_t px[3] = {0x480 << 16, (100 << 16) + 0x8000, 50 << 16};
  const int32_t py[3] = {(10 << 16) + 0x4000, 200 << 16, -100 << 16};
  const int64_t dd = (int64_t{px[1]} - px[0]) * (int64_t{py[2]} - py[0]) - (int64_t{py[1]} - py[0]) * (int64_t{px[2]} - px[0]);
  const int expected_sign = dd > 0 ? 1 : -1;
  const int32_t native = static_cast<int32_t>(area(x, y));
  struct Case {
    uint32_t sz, h;
    int32_t x0_precise;
    bool qualifies;
  };
  const Case kCases[] = {
      {0x300, 0x200, px[0], true},
      {0x0FF, 0x200, px[0], false},          // a vertex closer than H / 2
      {0x100, 0x200, px[0], true},           // exactly H / 2 is in front
      {0x300, 0x200, 0x3FF << 16, false},    // pinned value but not beyond the edge: nothing saturated
      {0x300, 0x200, 0x1000 << 16, false},   // beyond 0xFFF: not trusted
  };
  g_standins.precise_nclip = 1;
  for (const Case &k : kCases) {
    triangle(x, y);
    depths(k.sz, k.h);
    precise(0, k.x0_precise, py[0]);
    precise(1, px[1], py[1]);
    precise(2, px[2], py[2]);
    run(NCLIP);
    ASSERT_EQ(mac(0), native);
    int32_t sign = 42;
    EXPECT_EQ(gte_nclip_native_wide_sign(native, &sign), k.qualifies ? 1 : 0) << k.sz << " " << k.x0_precise;
    if (k.qualifies) EXPECT_EQ(sign, expected_sign);
    else EXPECT_EQ(sign, 42);
  }
  // Another MAC0 never qualifies.
  EXPECT_EQ(gte_nclip_native_wide_sign(native + 1, nullptr), 0);
}

TEST_F(NclipTest, PreviousRecordAndGenerationBumps) {
  const int32_t x[3] = {0x3FF, 100, 50}, y[3] = {10, 200, -100};
  g_standins.precise_nclip = 1;
  depths(0x300, 0x200);
  triangle(x, y);
  precise(0, 0x480 << 16, 10 << 16);
  precise(1, 100 << 16, 200 << 16);
  precise(2, 50 << 16, -100 << 16);
  run(NCLIP);
  const int32_t first = mac(0);
  // A second NCLIP without precise data: the first moves to "previous".
  const int32_t x2[3] = {0, 10, 0}, y2[3] = {0, 0, 10};
  triangle(x2, y2);
  pgxp_test_seed_gte_sxy(0, d(12), 0, 0, 0, 0);  // no longer known
  run(NCLIP);
  int32_t sign = 0;
  EXPECT_EQ(gte_nclip_native_wide_sign(mac(0), &sign), 0);
  EXPECT_EQ(gte_nclip_native_wide_previous_sign(first, &sign), 1);
  EXPECT_EQ(gte_nclip_native_wide_previous_sign(first + 1, &sign), 0);
  // Invalidating the precision timeline forgets both.
  gte_canonicalize_cpu_state(&cpu);
  EXPECT_EQ(gte_nclip_native_wide_previous_sign(first, &sign), 0);

  // The same after a fresh precise NCLIP, then an explicit invalidation.
  triangle(x, y);
  precise(0, 0x480 << 16, 10 << 16);
  precise(1, 100 << 16, 200 << 16);
  precise(2, 50 << 16, -100 << 16);
  run(NCLIP);
  EXPECT_EQ(gte_nclip_native_wide_sign(first, &sign), 1);
  EXPECT_EQ(gte_nclip_exact_sign(first, 1), sign);
  gte_precision_timeline_invalidate();
  EXPECT_EQ(gte_nclip_native_wide_sign(first, &sign), 0);
  EXPECT_EQ(gte_nclip_exact_sign(first, 1), first > 0 ? 1 : -1);
}

TEST_F(NclipTest, ReplaySandboxTakesNoPreciseSignAndCountsNothing) {
  const int32_t x[3] = {0, 10, 20}, y[3] = {0, 0, 0};
  triangle(x, y);
  g_standins.precise_nclip = 1;
  precise(0, 0, 0);
  precise(1, 10 << 16, 0x8000);
  precise(2, 20 << 16, 0);
  ASSERT_EQ(gte_replay_side_effects_begin(), 1);
  run(NCLIP);
  EXPECT_EQ(gte_nclip_exact_sign(0, 0x80010000), 0);
  gte_replay_side_effects_end();
  EXPECT_EQ(grown().hits, 0u);
  EXPECT_EQ(grown().fallbacks, 0u);
  GTENclipSlot slots[2];
  EXPECT_EQ(gte_nclip_site_stats(slots, 2), 0);
  EXPECT_EQ(gte_nclip_func_stats(slots, 2), 0);
}

TEST_F(NclipTest, FunctionStatisticsKeyAndEdgeCounter) {
  const int32_t x[3] = {-0x400, 10, 0}, y[3] = {0, 0, 10};  // one native coordinate at the edge
  triangle(x, y);
  g_standins.precise_nclip = 1;
  precise_exact(x, y);
  g_debug_last_store_pc = 0;  // no store yet: key 1
  run(NCLIP);
  GTENclipSlot func[2];
  ASSERT_EQ(gte_nclip_func_stats(func, 2), 1);
  EXPECT_EQ(func[0].key, 1u);
  EXPECT_EQ(func[0].third, 1u);
  EXPECT_EQ(func[0].second, 0u);
  EXPECT_EQ(gte_nclip_func_stats(func, 0), 0);
}

TEST_F(NclipTest, StatisticsTablesHold256KeysAndCountTheRest) {
  for (uint32_t k = 1; k <= 300; ++k) gte_nclip_exact_sign(1, 0x80000000 + 4 * k);
  gte_nclip_exact_sign(1, 0);  // key 0 marks a free slot: never recorded
  std::vector<GTENclipSlot> slots(400);
  EXPECT_EQ(gte_nclip_site_stats(slots.data(), 400), 256);
  EXPECT_EQ(gte_nclip_site_stats(slots.data(), 10), 10);
}

// Geometry correction with culling: the precise area of the shadow decides
// MAC0 when its sign disagrees with the integer one.
TEST_F(NclipTest, GeometryCorrectionLetsThePreciseAreaDecideTheSign) {
  // Native: collinear (area 0); precise: vertex 1 half a pixel down, so the
  // area is -(0.5 x 200) = -100 square pixels.
  const int32_t x[3] = {0, 10, 200}, y[3] = {0, 0, 0};
  struct Case {
    const char *what;
    bool geometry, culling, shadow_diff;
    int32_t mac0;
    uint64_t disagree, corrected;
  };
  const Case kCases[] = {
      {"geometry correction and culling", true, true, false, -100, 1, 1},
      {"without culling the console's area stays", true, false, false, 0, 1, 0},
      {"without geometry correction", false, true, false, 0, 0, 0},
      {"during a shadow-diff replay", true, true, true, 0, 0, 0},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    gte_geometry_correction_set(k.geometry);
    pgxp_set_enabled(1);
    pgxp_set_culling(k.culling);
    g_standins.shadow_diff = k.shadow_diff;
    triangle(x, y);
    precise(0, 0, 0);
    precise(1, 10 << 16, 0x8000);
    precise(2, 200 << 16, 0);
    const PgxpStats before = shadow_stats();
    run(NCLIP);
    EXPECT_EQ(mac(0), k.mac0);
    EXPECT_EQ(shadow_stats().nclip_disagree - before.nclip_disagree, k.disagree);
    EXPECT_EQ(shadow_stats().nclip_corrected - before.nclip_corrected, k.corrected);
  }
  g_standins.shadow_diff = 0;

  // An area that agrees, or a tiny one, changes nothing beyond the minimum:
  // MAC0 is at least 1 in magnitude.
  gte_geometry_correction_set(1);
  pgxp_set_culling(1);
  const int32_t tx[3] = {0, 10, 20}, ty[3] = {0, 0, 0};
  triangle(tx, ty);
  precise(0, 0, 0);
  precise(1, 10 << 16, 0x100);  // 1/256 pixel: area -0.078
  precise(2, 20 << 16, 0);
  run(NCLIP);
  EXPECT_EQ(mac(0), -1);
  const int32_t ax[3] = {0, 10, 0}, ay[3] = {0, 0, 10};
  triangle(ax, ay);
  precise_exact(ax, ay);
  run(NCLIP);
  EXPECT_EQ(mac(0), 100);
  // Inside a speculative section nothing is overridden.
  triangle(x, y);
  precise(0, 0, 0);
  precise(1, 10 << 16, 0x8000);
  precise(2, 200 << 16, 0);
  gte_precision_speculative_begin();
  pgxp_suppress_end();  // the shadow answers; the section alone holds the override back
  run(NCLIP);
  pgxp_suppress_begin();
  gte_precision_speculative_end();
  EXPECT_EQ(mac(0), 0);
  gte_geometry_correction_set(0);
}

// A render pass projecting on its own: the sign of the determinant of the
// three vertices' homogeneous records wins, which keeps triangles crossing
// behind the camera from being drawn the wrong way round.
TEST_F(NclipTest, RenderPassTakesTheSignOfTheHomogeneousDeterminant) {
  const int32_t x[3] = {0, 10, 0}, y[3] = {0, 0, 10};  // area +100
  auto record = [&](int i, float a, float b, float c) {
    precise(i, x[i] << 16, y[i] << 16);
    PGXPValue &v = Quorvalen::PGXP::s_pgxp.regs.gte[12 + i];
    v.flags |= PGXP_PROJ;
    v.proj[0] = a;
    v.proj[1] = b;
    v.proj[2] = c;
    v.proj[3] = 1.0f;
  };
  GTERenderPose pose{};
  pose.size = 176;
  pose.projective = 1;
  gte_render_pose_set(&pose);
  pgxp_set_projection_tracking(1);
  g_standins.render_projective = 1;
  struct Case {
    const char *what;
    float rows[3][3];
    int32_t mac0;
  };
  const Case kCases[] = {
      {"a vertex behind the camera: negative determinant", {{1, 0, 1}, {0, 1, 1}, {0, 0, -1}}, -1},
      {"all in front: the area stands", {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, 100},
      {"a degenerate record: the area stands", {{1, 0, 1}, {2, 0, 2}, {0, 0, 1}}, 100},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    triangle(x, y);
    for (int i = 0; i < 3; ++i) record(i, k.rows[i][0], k.rows[i][1], k.rows[i][2]);
    run(NCLIP);
    EXPECT_EQ(mac(0), k.mac0);
  }
  // Only while the renderer draws projectively, and only with all three records.
  triangle(x, y);
  for (int i = 0; i < 3; ++i) record(i, kCases[0].rows[i][0], kCases[0].rows[i][1], kCases[0].rows[i][2]);
  g_standins.render_projective = 0;
  run(NCLIP);
  EXPECT_EQ(mac(0), 100);
  g_standins.render_projective = 1;
  Quorvalen::PGXP::s_pgxp.regs.gte[13].flags &= static_cast<uint16_t>(~PGXP_PROJ);
  run(NCLIP);
  EXPECT_EQ(mac(0), 100);
  const GTERenderPose none{};
  gte_render_pose_set(&none);
}

}  // namespace gte_nclip_test
