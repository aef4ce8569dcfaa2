// Precise vertices for the renderers: the shadow's candidate, the
// geometry-correction grid behind it, the 11-bit wrap, the consistency and
// tolerance tests with their counters, and the word, projection and depth
// queries.
#include "gte/gte_internal.h"
#include "tests/gte/pgxp_test_util.h"

namespace pgxp_query_test {

using namespace pgxp_test;

namespace {

constexpr uint16_t XY = PGXP_X | PGXP_Y;
constexpr uint32_t kPacket = 0x80000800;  // a vertex word of a GPU packet

struct Query {
  int result;
  int32_t x16, y16;
  uint16_t z;
};

Query query(uint32_t address, uint32_t word, int32_t ix, int32_t iy) {
  Query q{};
  q.result = pgxp_get_precise_vertex(address, word, ix, iy, &q.x16, &q.y16, &q.z);
  return q;
}

// Counters grown since a snapshot.
struct Grown {
  PgxpStats before = stats();
  uint64_t operator()(uint64_t PgxpStats::*counter) const { return stats().*counter - before.*counter; }
};

struct VertexCase {
  const char *what;
  bool preserve;
  float tolerance;
  uint32_t word;
  int32_t ix, iy;
  int32_t x16, y16;  // the slot's precise halves
  uint16_t flags, z;
  int result;
  int32_t out_x16, out_y16;
  uint16_t out_z;
  uint64_t PgxpStats::*counted;  // the counter of the outcome
};

}  // namespace

TEST_F(PgxpTest, PreciseVertexFromTheShadow) {
  const int32_t i10 = 10 << 16, i20 = 20 << 16;
  const VertexCase kCases[] = {
      {"exact word, within tolerance", false, 0.5f, sxy(10, 20), 10, 20, i10 + 0x4000, i20 + 0x8000, XY | PGXP_Z, 300, 2,
       i10 + 0x4000, i20 + 0x8000, 300, &PgxpStats::dataflow_hit},
      {"without depth", false, 0.5f, sxy(10, 20), 10, 20, i10 + 0x4000, i20, XY, 0, 2, i10 + 0x4000, i20, 0,
       &PgxpStats::dataflow_hit},
      {"0.75 from the integer: refused", false, 0.5f, sxy(10, 20), 10, 20, i10 + 0xC000, i20, XY, 0, 0, i10, i20, 0,
       &PgxpStats::tolerance_reject},
      {"0.75 without a tolerance test", false, -1.0f, sxy(10, 20), 10, 20, i10 + 0xC000, i20, XY, 0, 2, i10 + 0xC000,
       i20, 0, &PgxpStats::dataflow_hit},
      {"refused with a depth: the depth only", false, 0.5f, sxy(10, 20), 10, 20, i10 + 0xC000, i20, XY | PGXP_Z, 1200,
       0, i10, i20, 1200, &PgxpStats::depth_only},
      {"floor not the integer", false, -1.0f, sxy(10, 20), 10, 20, i10 + 0x10000, i20, XY, 0, 0, i10, i20, 0,
       &PgxpStats::trunc_reject},
      {"near: one above the integer", false, -1.0f, sxy(10, 20), 10, 20, i10 + 0x10000, i20, XY | PGXP_X_NEAR, 0, 2,
       i10 + 0x10000, i20, 0, &PgxpStats::dataflow_hit},
      {"window of preserve projection", true, -1.0f, sxy(10, 20), 10, 20, i10 + 0x30000, i20, XY, 0, 2, i10 + 0x30000,
       i20, 0, &PgxpStats::dataflow_hit},
      {"beyond the window", true, -1.0f, sxy(10, 20), 10, 20, i10 + 0x50000, i20, XY, 0, 0, i10, i20, 0,
       &PgxpStats::trunc_reject},
      {"unclamped skips the test with preserve projection", true, -1.0f, sxy(0x3FF, 20), 0x3FF, 20, 0x05000000, i20,
       XY | PGXP_UNCLAMPED, 0, 2, 0x05000000, i20, 0, &PgxpStats::dataflow_hit},
      {"unclamped without preserve projection", false, -1.0f, sxy(0x3FF, 20), 0x3FF, 20, 0x05000000, i20,
       XY | PGXP_UNCLAMPED, 0, 0, 0x3FF << 16, i20, 0, &PgxpStats::trunc_reject},
      // The GPU reads 11 bits: the low half 0x0C00 (3072) is the vertex
      // x -1024, and the precise 3072.25 moves with it to -1023.75.
      {"the 11-bit wrap", false, 0.5f, 0x00140C00, -1024, 20, 0x0C004000, i20, XY, 0, 2, -0x03FFC000, i20, 0,
       &PgxpStats::dataflow_hit},
  };
  for (const VertexCase &k : kCases) {
    SCOPED_TRACE(k.what);
    pgxp_set_preserve_projection(k.preserve);
    pgxp_set_tolerance(k.tolerance);
    *slot(kPacket) = value(k.word, k.x16, k.y16, k.flags, k.z);
    const Grown grown;
    const Query q = query(kPacket, k.word, k.ix, k.iy);
    EXPECT_EQ(q.result, k.result);
    EXPECT_EQ(q.x16, k.out_x16);
    EXPECT_EQ(q.y16, k.out_y16);
    EXPECT_EQ(q.z, k.out_z);
    EXPECT_EQ(grown(&PgxpStats::lookups), 1u);
    EXPECT_EQ(grown(k.counted), 1u);
    EXPECT_EQ(grown(&PgxpStats::native), k.result ? 0u : 1u);
    EXPECT_EQ(grown(&PgxpStats::w_valid), k.result && k.out_z ? 1u : 0u);
    // The probe agrees without counting.
    const Grown quiet;
    EXPECT_EQ(pgxp_probe_precise_vertex(kPacket, k.word, k.ix, k.iy), k.result);
    EXPECT_EQ(quiet(&PgxpStats::lookups), 0u);
    EXPECT_EQ(quiet(&PgxpStats::native), 0u);
  }
}

TEST_F(PgxpTest, PreciseVertexFallsBackToTheGeometryGrid) {
  gte_geometry_correction_set(1);
  Quorvalen::GTE::geometry_record(10, 20, 0x000A6000, 0x00142000);
  // A slot whose word differs by one in the low half: a mismatch, then the grid.
  *slot(kPacket) = value(sxy(11, 20), 0x000B0000, 0x00140000, XY);
  Grown grown;
  Query q = query(kPacket, sxy(10, 20), 10, 20);
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.x16, 0x000A6000);
  EXPECT_EQ(q.y16, 0x00142000);
  EXPECT_EQ(q.z, 0);
  EXPECT_EQ(grown(&PgxpStats::value_mismatch), 1u);
  EXPECT_EQ(grown(&PgxpStats::fallback_hit), 1u);
  // A vertex without an address asks the grid directly; so does one whose
  // slot has one precise half only.
  EXPECT_EQ(query(0xFFFFFFFF, sxy(10, 20), 10, 20).result, 1);
  *slot(kPacket) = value(sxy(10, 20), 0x000A4000, 0, PGXP_X);
  EXPECT_EQ(query(kPacket, sxy(10, 20), 10, 20).result, 1);
  EXPECT_EQ(pgxp_probe_precise_vertex(kPacket, sxy(10, 20), 10, 20), 1);
  int32_t lookups = 0;
  gte_geometry_correction_stats(&lookups, nullptr, nullptr, nullptr);
  EXPECT_EQ(lookups, 3) << "the probe does not count";
  // Without position fallback nothing is found: native, counted once.
  pgxp_set_position_fallback(0);
  grown = Grown{};
  q = query(0xFFFFFFFF, sxy(10, 20), 10, 20);
  EXPECT_EQ(q.result, 0);
  EXPECT_EQ(q.x16, 10 << 16);
  EXPECT_EQ(grown(&PgxpStats::native), 1u);
  EXPECT_EQ(grown(&PgxpStats::lookups), 1u);
  // The shadow answers only while it is on; the grid has nothing here.
  *slot(kPacket) = value(sxy(12, 20), 0x000C4000, 0x00140000, XY);
  EXPECT_EQ(query(kPacket, sxy(12, 20), 12, 20).result, 2);
  pgxp_set_enabled(0);
  EXPECT_EQ(query(kPacket, sxy(12, 20), 12, 20).result, 0);
}

TEST_F(PgxpTest, PreciseWordLoadsLeaveMissRecords) {
  PGXPWordMiss *ring = nullptr;
  uint32_t cap = 0;
  pgxp_word_miss_ring(&ring, &cap);
  EXPECT_EQ(cap, 8192u);
  auto last_miss = [&]() -> const PGXPWordMiss & { return ring[(pgxp_word_miss_ring(nullptr, nullptr) - 1) & 0x1FFF]; };
  int32_t x = 0, y = 0;
  uint16_t z = 0;

  // A vertex the GTE projected and SWC2 stored: a hit.
  pgxp_gte_push_sxy(0x000A4000, 0x00148000, 900, sxy(10, 20));
  pgxp_store_gte_reg(kPacket, 14);
  Grown grown;
  EXPECT_EQ(pgxp_load_precise_word(kPacket, sxy(10, 20), &x, &y, &z), 1);
  EXPECT_EQ(x, 0x000A4000);
  EXPECT_EQ(z, 900);
  EXPECT_EQ(grown(&PgxpStats::word_hit), 1u);

  // A word built by LUI and ORI and stored by SW: both halves, no depth.
  cpu.gpr[8] = 0;
  alu_i(LUI, 8, 0, 0x0014, 0x00140000);
  alu_i(ORI, 8, 8, 0x000A, 0x0014000A);
  store(SW, 8, kPacket + 4);
  EXPECT_EQ(pgxp_load_precise_word(kPacket + 4, sxy(10, 20), &x, &y, &z), 0);
  EXPECT_EQ(x, 10 << 16);
  EXPECT_EQ(last_miss().reason, 4) << "no_z";
  EXPECT_EQ(last_miss().shadow, sxy(10, 20));

  // Another word than the slot records.
  EXPECT_EQ(pgxp_load_precise_word(kPacket, sxy(10, 21), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(last_miss().reason, 2) << "mismatch";
  EXPECT_EQ(last_miss().shadow, sxy(10, 20));
  EXPECT_EQ(last_miss().packet, sxy(10, 21));
  EXPECT_EQ(last_miss().live, 1);
  // One precise half only.
  *slot(kPacket + 8) = value(sxy(10, 20), 0x000A4000, 0, PGXP_X);
  EXPECT_EQ(pgxp_load_precise_word(kPacket + 8, sxy(10, 20), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(last_miss().reason, 3) << "partial";
  EXPECT_EQ(last_miss().shadow, sxy(10, 20));
  // Untracked: a dead slot, or no slot at all.
  slot(kPacket + 8)->gen = 0;
  EXPECT_EQ(pgxp_load_precise_word(kPacket + 8, sxy(10, 20), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(last_miss().reason, 1) << "untracked";
  EXPECT_EQ(last_miss().live, 0);
  EXPECT_EQ(pgxp_load_precise_word(0x1F801810, 5, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(last_miss().address, 0x1F801810u);
  EXPECT_EQ(last_miss().shadow, 0u);
  EXPECT_EQ(grown(&PgxpStats::word_lookups), 6u);
  EXPECT_EQ(grown(&PgxpStats::word_mismatch), 1u);
  EXPECT_EQ(grown(&PgxpStats::word_partial), 1u);
  EXPECT_EQ(grown(&PgxpStats::word_untracked), 2u);
  EXPECT_EQ(grown(&PgxpStats::word_no_z), 1u);

  // Off: nothing answered, nothing counted. A speculative section hides
  // the shadow from the GTE's precise loads.
  gte_precision_speculative_begin();
  EXPECT_EQ(gte_precision_load_word(kPacket, sxy(10, 20), nullptr, nullptr, nullptr), 0);
  gte_precision_speculative_end();
  EXPECT_EQ(gte_precision_load_word(kPacket, sxy(10, 20), nullptr, nullptr, nullptr), 1);
  pgxp_set_enabled(0);
  const Grown off;
  EXPECT_EQ(pgxp_load_precise_word(kPacket, sxy(10, 20), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(off(&PgxpStats::word_lookups), 0u);
}

TEST_F(PgxpTest, ProjectionRecordAndUnclampedDepthOfAWord) {
  const float rec[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  pgxp_set_projection_tracking(1);
  pgxp_gte_push_sxy(0x000A4000, 0x00148000, 900, sxy(10, 20));
  pgxp_gte_set_projection(rec);
  pgxp_store_gte_reg(kPacket, 14);
  float out[4] = {};
  EXPECT_EQ(pgxp_load_projection(kPacket, sxy(10, 20), out), 1);
  EXPECT_EQ(out[3], 4.0f);
  EXPECT_EQ(pgxp_load_projection(kPacket, sxy(10, 20), nullptr), 1);
  EXPECT_EQ(pgxp_load_projection(kPacket, sxy(10, 21), out), 0);
  EXPECT_EQ(pgxp_load_projection(0x1F801810, sxy(10, 20), out), 0);
  pgxp_set_projection_tracking(0);
  pgxp_set_projection_tracking(1);  // the change invalidated everything
  EXPECT_EQ(pgxp_load_projection(kPacket, sxy(10, 20), out), 0);

  pgxp_gte_push_sxy(0x05000000, 0x00148000, 0xFFFF, sxy(0x3FF, 20));
  pgxp_gte_mark_unclamped(70000);
  pgxp_store_gte_reg(kPacket, 14);
  EXPECT_EQ(pgxp_get_unclamped_depth(kPacket, sxy(0x3FF, 20)), 0.0f) << "needs preserve projection";
  pgxp_set_preserve_projection(1);
  EXPECT_EQ(pgxp_get_unclamped_depth(kPacket, sxy(0x3FF, 20)), 70000.0f);
  EXPECT_EQ(pgxp_get_unclamped_depth(kPacket, sxy(0x3FE, 20)), 0.0f);
}

}  // namespace pgxp_query_test
