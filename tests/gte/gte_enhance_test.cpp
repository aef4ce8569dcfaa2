// The GTE's enhancement state beyond widescreen: geometry correction (the
// table from integer screen positions to this generation's 16.16 positions),
// the precision timeline with speculative sections and checkpoints, the
// frame-generation source tables and the post-effect projection record.
#include "gte/gte_internal.h"
#include "runtime/include/psx_host.h"
#include "tests/gte/gte_test_util.h"

namespace gte_enhance_test {

using namespace gte_ref;
using gte_test::g_standins;

namespace {

constexpr int32_t kOfx = 160 << 16, kOfy = 120 << 16;
constexpr uint32_t kH = 256;

// A camera that looks straight ahead: a vertex (x, y, z) projects to
// OFX + x x n, OFY + y x n with n = H / z (UNR).
class EnhanceTest : public GteTest {
 protected:
  void SetUp() override {
    GteTest::SetUp();
    const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    set_matrix(0, identity);
    c(24) = static_cast<uint32_t>(kOfx);
    c(25) = static_cast<uint32_t>(kOfy);
    c(26) = kH;
  }
  void TearDown() override { *psx_host_frame_counter() = 0; }

  struct Screen {
    int64_t xs, ys;  // 16.16
    uint32_t sxy;
  };
  static Screen expected(int32_t x, int32_t y, int32_t z, int32_t ofx = kOfx, int32_t ofy = kOfy) {
    const uint32_t n = unr(kH, static_cast<uint32_t>(z));
    Screen s{ofx + int64_t{x} * n, ofy + int64_t{y} * n, 0};
    s.sxy = sxy(static_cast<int32_t>(lim(s.xs >> 16, -0x400, 0x3FF)), static_cast<int32_t>(lim(s.ys >> 16, -0x400, 0x3FF)));
    return s;
  }
  uint32_t rtps(int32_t x, int32_t y, int32_t z) {
    set_v(0, x, y, z);
    run(RTPS | SF);
    return d(14);
  }
  static PGXPValue *slot_of(uint32_t address) { return Quorvalen::PGXP::mem_slot(address); }
  static PGXPValue pgxp_value(uint32_t word) {
    PGXPValue v{};
    v.value = word;
    v.flags = PGXP_X | PGXP_Y;
    v.gen = Quorvalen::PGXP::s_pgxp.gen;
    return v;
  }
  static int lookup(uint32_t word, int32_t *x = nullptr, int32_t *y = nullptr) {
    return gte_geometry_correction_lookup(word, x, y);
  }
  struct Stats {
    int32_t lookups, hits, unrecorded, ambiguous;
  };
  static Stats stats() {
    Stats s{};
    gte_geometry_correction_stats(&s.lookups, &s.hits, &s.unrecorded, &s.ambiguous);
    return s;
  }
};

}  // namespace

TEST_F(EnhanceTest, GeometryCorrectionRecordsEachProjectedVertex) {
  gte_geometry_correction_set(1);
  EXPECT_EQ(gte_geometry_correction_enabled(), 1);
  EXPECT_EQ(pgxp_enabled(), 1) << "the shadow follows";
  const uint32_t w = rtps(10, -20, 1000);
  const Screen e = expected(10, -20, 1000);
  ASSERT_EQ(w, e.sxy);
  int32_t x = 0, y = 0;
  ASSERT_EQ(lookup(w, &x, &y), 1);
  EXPECT_EQ(x, e.xs);
  EXPECT_EQ(y, e.ys);
  EXPECT_EQ(lookup(w), 1);
  EXPECT_EQ(gte_geometry_correction_lookup_probe(w, &x, &y), 1);
  EXPECT_EQ(lookup(sxy(3, 3)), 0);
  EXPECT_EQ(lookup(sxy(1024, 3)), 0) << "beyond the table: not even a lookup";
  const Stats s = stats();
  EXPECT_EQ(s.lookups, 3);
  EXPECT_EQ(s.hits, 2);
  EXPECT_EQ(s.unrecorded, 1);
  EXPECT_EQ(gte_geometry_correction_hits(), 2u);

  // Two positions of one cell conflict; the same position twice does not.
  const uint32_t a = rtps(10, 0, 1000), b = rtps(11, 0, 1000);
  ASSERT_EQ(a, b);
  ASSERT_NE(expected(10, 0, 1000).xs, expected(11, 0, 1000).xs);
  EXPECT_EQ(lookup(a), 0);
  EXPECT_EQ(stats().ambiguous, 1);
  rtps(10, -20, 1000);
  EXPECT_EQ(lookup(w), 1);

  // Off: nothing is recorded or answered; the table stays for the next enable.
  gte_geometry_correction_set(0);
  EXPECT_EQ(stats().lookups, 0) << "switching zeroes the counters";
  EXPECT_EQ(lookup(w), 0);
  EXPECT_EQ(pgxp_enabled(), 0);
}

TEST_F(EnhanceTest, ClampedEdgesAreNeverRecorded) {
  gte_geometry_correction_set(1);
  struct Case {
    const char *what;
    int32_t ofx, ofy;
    bool recorded;
  };
  const Case kCases[] = {
      {"right edge pixel 0x3FF", 0x3FF << 16, 0, false},
      {"0x3FE", 0x3FE << 16, 0, true},
      {"left edge pixel -0x400", -0x400 * 65536, 0, false},
      {"-0x3FF", -0x3FF * 65536, 0, true},
      {"bottom edge", 0, 0x3FF << 16, false},
      {"top edge", 0, -0x400 * 65536, false},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    c(24) = static_cast<uint32_t>(k.ofx);
    c(25) = static_cast<uint32_t>(k.ofy);
    const uint32_t w = rtps(0, 0, 1000);
    EXPECT_EQ(w, sxy(k.ofx >> 16, k.ofy >> 16));
    EXPECT_EQ(lookup(w), k.recorded ? 1 : 0);
  }
}

TEST_F(EnhanceTest, EnablingAgainStartsANewGeneration) {
  gte_geometry_correction_set(1);
  const uint32_t w = rtps(10, -20, 1000);
  EXPECT_EQ(lookup(w), 1);
  gte_geometry_correction_set(1);
  EXPECT_EQ(lookup(w), 0);
  const uint32_t v = rtps(30, 40, 1000);
  EXPECT_EQ(lookup(v), 1);
  EXPECT_EQ(stats().unrecorded, 1);
  // Nothing is recorded without position fallback, in the replay sandbox or
  // inside a speculative section.
  pgxp_set_position_fallback(0);
  EXPECT_EQ(lookup(rtps(50, 50, 1000)), 0);
  pgxp_set_position_fallback(1);
  gte_replay_side_effects_begin();
  const uint32_t sandboxed = rtps(60, 60, 1000);
  gte_replay_side_effects_end();
  EXPECT_EQ(lookup(sandboxed), 0);
  gte_precision_speculative_begin();
  const uint32_t speculative = rtps(70, 70, 1000);
  EXPECT_EQ(lookup(v), 0) << "no lookups inside a speculative section";
  gte_precision_speculative_end();
  EXPECT_EQ(lookup(speculative), 0);
  EXPECT_EQ(lookup(v), 1);
}

TEST_F(EnhanceTest, TimelineInvalidationWaitsForTheSpeculativeSection) {
  gte_geometry_correction_set(1);
  *slot_of(0x80000100) = pgxp_value(5);
  const uint32_t w = rtps(10, -20, 1000);
  gte_precision_speculative_end();  // without a begin: nothing
  gte_precision_speculative_begin();
  gte_precision_speculative_begin();
  gte_precision_timeline_invalidate();
  gte_precision_speculative_end();
  gte_precision_speculative_end();
  EXPECT_EQ(lookup(w), 0) << "the bump came at the end of the outer section";
  EXPECT_FALSE(Quorvalen::PGXP::live(*slot_of(0x80000100)));

  const uint32_t v = rtps(10, -20, 1000);
  gte_precision_timeline_invalidate();
  EXPECT_EQ(lookup(v), 0);
  // A snapshot load invalidates the timeline too.
  const uint32_t u = rtps(10, -20, 1000);
  gte_canonicalize_cpu_state(&cpu);
  EXPECT_EQ(lookup(u), 0);
}

TEST_F(EnhanceTest, CheckpointRollbackRestoresTheTable) {
  gte_geometry_correction_set(1);
  const uint32_t kept = rtps(10, 0, 1000);
  const uint32_t w = rtps(10, -20, 1000);
  int32_t x0 = 0;
  ASSERT_EQ(lookup(w, &x0), 1);

  gte_precision_checkpoint_begin();
  rtps(11, 0, 1000);  // conflicts with kept
  const uint32_t fresh = rtps(-100, 50, 1000);
  gte_precision_timeline_invalidate();  // the re-run moved the generation on
  const uint32_t later = rtps(-200, 70, 1000);
  EXPECT_EQ(lookup(later), 1);
  gte_precision_checkpoint_begin();
  gte_precision_checkpoint_rollback();  // depth 2: only counted
  EXPECT_EQ(lookup(later), 1);
  gte_precision_checkpoint_rollback();

  EXPECT_EQ(lookup(kept), 1) << "the conflict mark is gone";
  int32_t x1 = 0;
  EXPECT_EQ(lookup(w, &x1), 1) << "the generation is the checkpoint's again";
  EXPECT_EQ(x1, x0);
  EXPECT_EQ(lookup(fresh), 0);
  EXPECT_EQ(lookup(later), 0);
  EXPECT_EQ(Quorvalen::GTE::s_gte.gck_n, 0u);

  // A checkpoint that lost a change answers with a new generation.
  gte_precision_checkpoint_begin();
  rtps(20, 20, 1000);
  Quorvalen::GTE::s_gte.gck_lossy = 1;
  gte_precision_checkpoint_rollback();
  EXPECT_EQ(lookup(w), 0);
  EXPECT_EQ(Quorvalen::GTE::s_gte.gck_lossy, 0);
  gte_precision_checkpoint_rollback();  // depth 0: nothing
}

TEST_F(EnhanceTest, CheckpointsRollTheShadowBackToo) {
  gte_geometry_correction_set(1);
  rtps(10, -20, 1000);
  int32_t x = 0, y = 0;
  ASSERT_EQ(pgxp_get_gte_sxy(2, &x, &y), 1);
  gte_precision_checkpoint_begin();
  rtps(99, 99, 1000);
  gte_precision_store_word(0x80000200, 14);
  gte_precision_checkpoint_rollback();
  int32_t x2 = 0;
  ASSERT_EQ(pgxp_get_gte_sxy(2, &x2, nullptr), 1);
  EXPECT_EQ(x2, x);
  EXPECT_FALSE(Quorvalen::PGXP::live(*slot_of(0x80000200)));
}

// ---- Frame-generation sources --------------------------------------------------

namespace {

uint32_t fnv(uint32_t source, int16_t x, int16_t y, int16_t z) {
  uint32_t h = 0x811C9DC5u;
  for (uint32_t w : {source, uint32_t{static_cast<uint16_t>(x)}, uint32_t{static_cast<uint16_t>(y)},
                     uint32_t{static_cast<uint16_t>(z)}})
    for (int i = 0; i < 4; ++i) h = (h ^ ((w >> (8 * i)) & 0xFF)) * 0x01000193u;
  return h ? h : 1;
}

}  // namespace

TEST_F(EnhanceTest, FrameGenerationNotesEachProjectedSource) {
  EXPECT_EQ(gte_fg_source_enabled(), 0);
  GTEFgSource out[2] = {};
  EXPECT_EQ(gte_fg_source_lookup(sxy(0, 0), out), 0);
  gte_fg_source_set(1);
  EXPECT_EQ(gte_fg_source_enabled(), 1);
  set_vec3(5, 1, 2, 3);  // TR
  cpu.gpr[31] = 0x80012348;
  const uint32_t w = rtps(10, -20, 1000);
  ASSERT_EQ(gte_fg_source_lookup(w, out), 1);
  EXPECT_EQ(out[0].hash, fnv(0x00012348, 10, -20, 1000));
  EXPECT_EQ(out[0].source, 0x00012348u);
  EXPECT_EQ(out[0].view_x, 11);
  EXPECT_EQ(out[0].view_y, -18);
  EXPECT_EQ(out[0].view_z, 1003);
  EXPECT_EQ(out[0].h, static_cast<int32_t>(kH));

  // Far away (SZ3 4003) one pixel spans about 16 units of view space, so
  // several sources meet in the cell of (0, -20, 4000).
  const uint32_t cell = rtps(0, -20, 4000);
  ASSERT_EQ(gte_fg_source_lookup(cell, out), 1);
  EXPECT_EQ(out[0].view_x, 1);
  // The same point from another routine in this frame: one source, the
  // smaller hash.
  cpu.gpr[31] = 0x80045670;
  ASSERT_EQ(rtps(0, -20, 4000), cell);
  ASSERT_EQ(gte_fg_source_lookup(cell, out), 1);
  EXPECT_EQ(out[0].hash, std::min(fnv(0x00012348, 0, -20, 4000), fnv(0x00045670, 0, -20, 4000)));
  // Points within 2 units in each axis count as the same source.
  ASSERT_EQ(rtps(1, -20, 4000), cell);
  ASSERT_EQ(rtps(2, -20, 4001), cell);
  EXPECT_EQ(gte_fg_source_lookup(cell, out), 1);
  // A second point at the cell: two sources. A third: ambiguous.
  ASSERT_EQ(rtps(7, -21, 4000), cell);
  ASSERT_EQ(gte_fg_source_lookup(cell, out), 2);
  EXPECT_EQ(out[1].view_x, 8);
  EXPECT_EQ(out[1].view_y, -19);
  ASSERT_EQ(rtps(12, -22, 4000), cell);
  EXPECT_EQ(gte_fg_source_lookup(cell, out), 0) << "a third source makes the cell ambiguous";
  // A later frame starts the cell again.
  *psx_host_frame_counter() = 1;
  ASSERT_EQ(rtps(12, -22, 4000), cell);
  EXPECT_EQ(gte_fg_source_lookup(cell, out), 1);
  // Sources of the last five frames count.
  *psx_host_frame_counter() = 5;
  EXPECT_EQ(gte_fg_source_lookup(cell, out), 1);
  *psx_host_frame_counter() = 6;
  EXPECT_EQ(gte_fg_source_lookup(cell, out), 0);

  // RTPT notes each vertex with its own input vector.
  *psx_host_frame_counter() = 10;
  set_v(0, 10, 10, 1000);
  set_v(1, 200, 10, 1000);
  set_v(2, 10, 300, 1000);
  run(RTPT | SF);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(gte_fg_source_lookup(d(12 + i), out), 1) << i;
    EXPECT_EQ(out[0].hash, fnv(0x00045670, static_cast<int16_t>(d(2 * i)), static_cast<int16_t>(d(2 * i) >> 16),
                               static_cast<int16_t>(d(2 * i + 1))));
  }
  // Not in the replay sandbox.
  gte_replay_side_effects_begin();
  const uint32_t hidden = rtps(-300, 100, 1000);
  gte_replay_side_effects_end();
  EXPECT_EQ(gte_fg_source_lookup(hidden, out), 0);

  gte_fg_source_set(0);
  EXPECT_EQ(gte_fg_source_enabled(), 0);
  EXPECT_EQ(gte_fg_source_lookup(d(12), out), 0);
}

// ---- Post-effect projection --------------------------------------------------

TEST_F(EnhanceTest, PostEffectProjectionIsPublishedByProjections) {
  GTEPostfxProjection p{};
  EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "disabled";
  const uint32_t control = Quorvalen::GTE::s_postfx_projection.control.load();
  gte_postfx_projection_enable(1);
  gte_postfx_projection_enable(1);
  const uint32_t on = Quorvalen::GTE::s_postfx_projection.control.load();
  EXPECT_EQ(on, ((control + 2) & ~1u) | 1u) << "enabling twice changes the control word once";
  EXPECT_EQ(gte_postfx_projection_read(&p), 0) << "nothing published yet";
  gte_set_fov_scale(1000, 1500);  // the record carries H unscaled
  rtps(10, 10, 1000);
  ASSERT_EQ(gte_postfx_projection_read(&p), 1);
  EXPECT_EQ(p.h, static_cast<int32_t>(kH));
  EXPECT_EQ(p.ofx, kOfx);
  EXPECT_EQ(p.ofy, kOfy);
  EXPECT_EQ(gte_postfx_projection_read(nullptr), 0);
  const uint32_t seq = Quorvalen::GTE::s_postfx_projection.seq.load();
  rtps(10, 10, 1000);
  EXPECT_EQ(Quorvalen::GTE::s_postfx_projection.seq.load(), seq) << "unchanged values are not published again";
  c(24) = 0;
  rtps(10, 10, 1000);
  ASSERT_EQ(gte_postfx_projection_read(&p), 1);
  EXPECT_EQ(p.ofx, 0);
  EXPECT_EQ(Quorvalen::GTE::s_postfx_projection.seq.load(), seq + 2);
  // Disabled, then enabled again: the same values are published anew.
  gte_postfx_projection_enable(0);
  EXPECT_EQ(gte_postfx_projection_read(&p), 0);
  gte_postfx_projection_enable(1);
  EXPECT_EQ(gte_postfx_projection_read(&p), 0);
  rtps(10, 10, 1000);
  EXPECT_EQ(gte_postfx_projection_read(&p), 1);
  // A write in progress (odd sequence) is never read.
  Quorvalen::GTE::s_postfx_projection.seq.fetch_add(1);
  EXPECT_EQ(gte_postfx_projection_read(&p), 0);
  Quorvalen::GTE::s_postfx_projection.seq.fetch_add(1);
  // The sandbox publishes nothing.
  c(25) = 0;
  gte_replay_side_effects_begin();
  rtps(10, 10, 1000);
  gte_replay_side_effects_end();
  ASSERT_EQ(gte_postfx_projection_read(&p), 1);
  EXPECT_EQ(p.ofy, kOfy);
}

}  // namespace gte_enhance_test
