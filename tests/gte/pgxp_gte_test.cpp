// The precision shadow's side of the GTE: the SXY FIFO shadow, the exact
// perspective projection and its acceptance, register writes, the precise
// MVMVA of CPU mode, the end of commands, the precise NCLIP area, the SXY
// queries and the stores of SXY shadows into memory.
#include "tests/gte/gte_test_util.h"
#include "tests/gte/pgxp_test_util.h"

namespace pgxp_gte_test {

using pgxp_test::gte;
using pgxp_test::live;
using pgxp_test::slot;
using pgxp_test::state;
using pgxp_test::sxy;

namespace {
constexpr uint16_t XY = PGXP_X | PGXP_Y;
}

TEST_F(PgxpTest, PushesShiftTheFifoAndSxypWritesPushAnImpreciseWord) {
  const uint64_t produced = pgxp_test::stats().produced;
  pgxp_gte_push_sxy(0x00018000, 0x00028000, 0, sxy(1, 2));
  pgxp_gte_push_sxy(0x00038000, 0x00048000, 600, sxy(3, 4));
  EXPECT_EQ(pgxp_test::stats().produced, produced + 2);
  EXPECT_EQ(gte(14).flags, XY | PGXP_Z);
  EXPECT_EQ(gte(14).z, 600);
  EXPECT_EQ(gte(13).flags, XY);
  EXPECT_EQ(std::memcmp(&gte(15), &gte(14), sizeof(PGXPValue)), 0);

  pgxp_gte_reg_written(15, sxy(5, 6));
  EXPECT_EQ(gte(12).x16, 0x00018000);
  EXPECT_EQ(gte(13).x16, 0x00038000);
  EXPECT_EQ(gte(13).z, 600);
  EXPECT_TRUE(live(gte(14)));
  EXPECT_EQ(gte(14).flags, 0);
  EXPECT_EQ(gte(14).value, sxy(5, 6));
  EXPECT_EQ(gte(15).value, sxy(5, 6));

  // Other registers become imprecise; SXY2 also gives SXYP.
  pgxp_gte_reg_written(14, sxy(7, 8));
  EXPECT_EQ(gte(15).value, sxy(7, 8));
  EXPECT_EQ(gte(13).x16, 0x00038000) << "an SXY2 write does not push";
  pgxp_gte_reg_written(32, 1);  // not a register: nothing

  // Writes are followed even while disabled, so the FIFO shadow stays in
  // step with the registers; not while suppressed.
  pgxp_set_enabled(0);
  pgxp_gte_reg_written(12, sxy(9, 9));
  EXPECT_EQ(gte(12).value, sxy(9, 9));
  pgxp_suppress_begin();
  pgxp_gte_reg_written(12, sxy(1, 1));
  EXPECT_EQ(gte(12).value, sxy(9, 9));
  pgxp_suppress_end();
  // Pushes need the shadow active.
  pgxp_gte_push_sxy(0, 0, 0, sxy(2, 2));
  EXPECT_EQ(gte(14).value, sxy(7, 8));
}

TEST_F(PgxpTest, UnclampedMarkAndProjectionRecord) {
  pgxp_gte_push_sxy(0x04800000, 0x00100000, 0xFFFF, sxy(0x3FF, 16));
  pgxp_gte_mark_unclamped(70000);
  EXPECT_EQ(gte(14).flags, XY | PGXP_Z | PGXP_UNCLAMPED);
  EXPECT_EQ(gte(14).proj[2], 70000.0f);
  EXPECT_EQ(gte(15).flags, gte(14).flags);
  const float rec[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  pgxp_gte_set_projection(rec);  // tracking off: ignored
  EXPECT_FALSE(gte(14).flags & PGXP_PROJ);
  pgxp_set_projection_tracking(1);
  pgxp_gte_push_sxy(0x00100000, 0x00100000, 5, sxy(16, 16));
  pgxp_gte_set_projection(rec);
  pgxp_gte_set_projection(nullptr);
  EXPECT_TRUE(gte(14).flags & PGXP_PROJ);
  EXPECT_EQ(gte(15).proj[3], 4.5f);
  float out[4] = {};
  EXPECT_EQ(pgxp_get_gte_projection(2, sxy(16, 16), out), 1);
  EXPECT_EQ(out[0], 1.5f);
  EXPECT_EQ(pgxp_get_gte_projection(2, sxy(16, 17), out), 0);  // another word
  EXPECT_EQ(pgxp_get_gte_projection(1, gte(13).value, out), 0);  // no record
  EXPECT_EQ(pgxp_get_gte_projection(4, 0, out), 0);
  // A new push keeps the floats but not the record.
  pgxp_gte_push_sxy(0x00200000, 0x00200000, 5, sxy(32, 32));
  EXPECT_FALSE(gte(14).flags & PGXP_PROJ);
}

namespace {

struct ProjectCase {
  const char *what;
  bool preserve;
  int64_t mac1, mac2, mac3;
  int sf, ir1, ir2;
  uint16_t sz3;
  uint32_t h;
  int64_t num, den;
  int result;
  int32_t x16, y16;
};

}  // namespace

TEST_F(PgxpTest, PreciseProjection) {
  constexpr int32_t ofx = 160 << 16, ofy = 120 << 16;
  const int64_t k = 4096;
  const ProjectCase kCases[] = {
      {"the exact quotient", false, 100 * k, -50 * k, 1000 * k, 12, 100, -50, 1000, 500, 1, 1, 1, 210 << 16, 95 << 16},
      {"with a horizontal ratio of 3/4", false, 100 * k, -50 * k, 1000 * k, 12, 100, -50, 1000, 500, 3, 4, 1,
       0x00C58000, 95 << 16},
      {"sub-pixel", false, 101 * k, 0, 1000 * k, 12, 101, 0, 1000, 500, 1, 1, 1, 0x00D28000, 120 << 16},
      {"without sf", false, 100 * k, -50 * k, 1000 * k, 0, 100, -50, 1000, 500, 1, 1, 0, 0, 0},
      {"without a ratio", false, 100 * k, -50 * k, 1000 * k, 12, 100, -50, 1000, 500, 1, 0, 0, 0, 0},
      {"depth below one unit", false, 100 * k, -50 * k, 4095, 12, 100, -50, 0, 500, 1, 1, 0, 0, 0},
      {"H at twice the depth", false, 100 * k, -50 * k, 250 * k, 12, 100, -50, 250, 500, 1, 1, 0, 0, 0},
      {"another SZ3", false, 100 * k, -50 * k, 1000 * k, 12, 100, -50, 999, 500, 1, 1, 0, 0, 0},
      {"IR1 saturated, without preserve", false, 40000 * k, 0, 1000 * k, 12, 0x7FFF, 0, 1000, 500, 1, 1, 0, 0, 0},
      {"IR1 saturated, with preserve: unclamped", true, 40000 * k, 0, 1000 * k, 12, 0x7FFF, 0, 1000, 500, 1, 1, 2,
       268435455, 120 << 16},
      {"far left, with preserve", true, -40000 * k, 0, 1000 * k, 12, -0x8000, 0, 1000, 500, 1, 1, 2,
       static_cast<int32_t>(0xF0000000u), 120 << 16},
      {"depth beyond 16 bits, with preserve", true, 100 * k, 0, 70000 * k, 12, 100, 0, 0xFFFF, 500, 1, 1, 2,
       0x00A0B6DB, 120 << 16},
      {"IR1 not the clamped sum", true, 40000 * k, 0, 1000 * k, 12, 100, 0, 1000, 500, 1, 1, 0, 0, 0},
  };
  for (const ProjectCase &c : kCases) {
    SCOPED_TRACE(c.what);
    pgxp_set_preserve_projection(c.preserve);
    int32_t x = 0, y = 0;
    EXPECT_EQ(pgxp_project_precise(c.mac1, c.mac2, c.mac3, c.sf, c.ir1, c.ir2, c.sz3, c.h, ofx, ofy, c.num, c.den, &x,
                                   &y),
              c.result);
    if (c.result) {
      EXPECT_EQ(x, c.x16);
      EXPECT_EQ(y, c.y16);
    }
  }
}

TEST_F(PgxpTest, AcceptanceOfAPreciseProjection) {
  struct Case {
    const char *what;
    bool preserve;
    int32_t x16, y16;
    uint32_t word;
    bool accepted;
  };
  const Case kCases[] = {
      {"floors match", false, 0x000A8000, 0x00148000, sxy(10, 20), true},
      {"x floors one higher", false, 0x000B0000, 0x00148000, sxy(10, 20), false},
      {"window: x up to 4.99998 above", true, 0x000EFFFF, 0x00148000, sxy(10, 20), true},
      {"window: x 5 above", true, 0x000F0000, 0x00148000, sxy(10, 20), false},
      {"window: y up to 3.99998 below", true, 0x000A0000, 0x00100001, sxy(10, 20), true},
      {"window: y 4 below", true, 0x000A0000, 0x00100000, sxy(10, 20), false},
      {"no window at the screen edge", true, 0x04010000, 0x00148000, sxy(1023, 20), false},
      {"the edge's own floor", true, 0x03FF8000, 0x00148000, sxy(1023, 20), true},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    pgxp_set_preserve_projection(k.preserve);
    const PgxpStats before = pgxp_test::stats();
    EXPECT_EQ(pgxp_ppp_accept(k.x16, k.y16, k.word), k.accepted ? 1 : 0);
    EXPECT_EQ(pgxp_test::stats().ppp_produced - before.ppp_produced, k.accepted ? 1u : 0u);
    EXPECT_EQ(pgxp_test::stats().ppp_window_fallback - before.ppp_window_fallback, k.accepted ? 0u : 1u);
  }
}

TEST_F(PgxpTest, PreciseNclipNeedsAllThreeExactWords) {
  const uint32_t w[3] = {sxy(0, 0), sxy(10, 0), sxy(0, 10)};
  auto seed = [&](int i, int32_t x16, int32_t y16) { pgxp_test_seed_gte_sxy(i, w[i], x16, y16, 0, 1); };
  seed(0, 0x00004000, 0);
  seed(1, 0x000A0000, 0x00008000);
  seed(2, 0, 0x000A0000);
  const uint64_t before = pgxp_test::stats().nclip_precise;
  int64_t area = 0;
  ASSERT_EQ(pgxp_gte_nclip_precise(w, &area), 1);
  // (x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0) over 16.16 values.
  EXPECT_EQ(area, int64_t{0x000A0000 - 0x4000} * 0x000A0000 - int64_t{0x8000} * (0 - 0x4000));
  EXPECT_EQ(pgxp_test::stats().nclip_precise, before + 1);

  const uint32_t stale[3] = {w[0], sxy(11, 0), w[2]};
  EXPECT_EQ(pgxp_gte_nclip_precise(stale, &area), 0);
  // A vertex further from its integer than the tolerance.
  seed(1, 0x000AC000, 0);
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 0);
  pgxp_set_tolerance(-1.0f);
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 1);
  // A vertex whose floor is not its integer.
  seed(1, 0x000B0000, 0);
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 0);
  // ... unless it is unclamped and preserve projection is on.
  gte(13).flags |= PGXP_UNCLAMPED;
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 0);
  pgxp_set_preserve_projection(1);
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 1);
  // With preserve projection a half inside the screen edges may sit within
  // its window; a half beyond them (only MTC2 writes one) needs its floor,
  // although its low 11 bits alone would pass the window of a GPU packet.
  for (const auto &k : {std::pair<int32_t, int>{1000, 1}, std::pair<int32_t, int>{0x2005, 0}}) {
    const uint32_t moved[3] = {w[0], sxy(k.first, 0), w[2]};
    pgxp_test_seed_gte_sxy(1, moved[1], (k.first << 16) + 0x18000, 0, 0, 1);
    EXPECT_EQ(pgxp_gte_nclip_precise(moved, &area), k.second) << k.first;
  }
  seed(1, 0x000A0000, 0x00008000);
  // A vertex with one precise half only.
  gte(13).flags = PGXP_X;
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 0);
  // Inactive: nothing.
  seed(1, 0x000A0000, 0);
  pgxp_set_enabled(0);
  EXPECT_EQ(pgxp_gte_nclip_precise(w, &area), 0);
}

TEST_F(PgxpTest, SxyQueries) {
  pgxp_test_seed_gte_sxy(1, sxy(3, 4), 0x00038000, 0x00048000, 0, 1);
  int32_t x = 0, y = 0;
  EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
  EXPECT_EQ(x, 0x00038000);
  EXPECT_EQ(pgxp_get_gte_sxy(1, nullptr, nullptr), 1);
  EXPECT_EQ(pgxp_get_gte_sxy_checked(1, sxy(3, 5), 0, &x, &y), 1);
  EXPECT_EQ(pgxp_get_gte_sxy_checked(1, sxy(3, 5), 1, &x, &y), 0);
  EXPECT_EQ(pgxp_get_gte_sxy_checked(1, sxy(3, 4), 1, &x, &y), 1);
  EXPECT_EQ(pgxp_get_gte_sxy(4, &x, &y), 0);
  gte(13).flags = PGXP_X;
  EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 0);
  pgxp_test_seed_gte_sxy(1, sxy(3, 4), 0x00038000, 0x00048000, 0, 0);  // dead
  EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 0);
}

TEST_F(PgxpTest, SwcStoresCopyTheShadowWhole) {
  pgxp_gte_push_sxy(0x00038000, 0x00048000, 700, sxy(3, 4));
  const uint64_t stores = pgxp_test::stats().swc2_stores;
  gte_precision_store_word(0x80000600, 14);
  EXPECT_EQ(std::memcmp(slot(0x80000600), &gte(14), sizeof(PGXPValue)), 0);
  EXPECT_EQ(pgxp_test::stats().swc2_stores, stores + 1);
  gte_precision_store_word(0x80000604, 9);  // not a screen register: nothing
  EXPECT_FALSE(live(*slot(0x80000604)));
  // A dead register leaves the slot as it was.
  pgxp_test_seed_gte_sxy(0, sxy(1, 1), 0, 0, 0, 0);
  gte_precision_store_word(0x80000600, 12);
  EXPECT_EQ(slot(0x80000600)->value, sxy(3, 4));
  EXPECT_EQ(pgxp_test::stats().swc2_stores, stores + 1);
}

TEST_F(PgxpTest, FlaggedSxyStoreMovesThePreciseValueWithTheWord) {
  struct Case {
    const char *what;
    uint32_t address, reg, gte_word, stored;
    int result;
    int32_t x16, y16;
  };
  const uint32_t g = sxy(10, 20);
  const Case kCases[] = {
      {"bits beyond 11 changed in both halves", 0x80000700, 14, g, g | 0xF800F800, 1,
       0x000A4000 + static_cast<int32_t>(0xF800u << 16), 0x00148000 - (0x800 << 16)},
      {"the same word", 0x80000700, 14, g, g, 1, 0x000A4000, 0x00148000},
      {"a low bit changed", 0x80000700, 14, g, g ^ 1, 0, 0, 0},
      {"not a screen register", 0x80000700, 9, g, g, 0, 0, 0},
      {"misaligned", 0x80000702, 14, g, g, 0, 0, 0},
      {"another word than the register holds", 0x80000700, 14, sxy(10, 21), sxy(10, 21), 0, 0, 0},
      {"no slot", 0x1F801810, 14, g, g, 0, 0, 0},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    pgxp_gte_push_sxy(0x000A4000, 0x00148000, 700, g);
    slot(0x80000700)->gen = 0;
    ASSERT_EQ(pgxp_store_flagged_gte_sxy(k.address, k.reg, k.gte_word, k.stored), k.result);
    if (!k.result) continue;
    EXPECT_EQ(slot(k.address)->value, k.stored);
    EXPECT_EQ(slot(k.address)->x16, k.x16);
    EXPECT_EQ(slot(k.address)->y16, k.y16);
    EXPECT_EQ(slot(k.address)->z, 700);
  }
  // A position without a depth is not moved.
  pgxp_gte_push_sxy(0x000A4000, 0x00148000, 0, g);
  EXPECT_EQ(pgxp_store_flagged_gte_sxy(0x80000700, 14, g, g), 0);
}

// The GTE's own commands with the shadow: MVMVA in CPU mode and the ends of
// commands.
class PgxpGteTest : public GteTest {
 protected:
  PGXPScalar &scalar(int reg) { return state().regs.gte_s[reg]; }
  // IR1-IR3 with real values a little off their integers.
  void precise_ir() {
    set_ir(10, 20, -30);
    scalar(9) = {10.5, 10, state().gen};
    scalar(10) = {20.25, 20, state().gen};
    scalar(11) = {-29.75, -30, state().gen};
  }
};

TEST_F(PgxpGteTest, MvmvaGivesRealResultsInCpuMode) {
  const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  set_matrix(0, identity);
  pgxp_set_cpu_mode(1);
  precise_ir();
  run(gte_ref::mvmva(0, 3, 3) | gte_ref::SF);
  EXPECT_EQ(mac(1), 10);
  ASSERT_TRUE(live(scalar(25)));
  EXPECT_EQ(scalar(25).value, 10.5);
  EXPECT_EQ(scalar(26).value, 20.25);
  EXPECT_EQ(scalar(27).value, -29.75);
  EXPECT_EQ(scalar(9).value, 10.5);
  EXPECT_EQ(scalar(11).word, -30);
  // The result shadows are imprecise words.
  EXPECT_EQ(gte(25).flags, 0);
  EXPECT_EQ(gte(25).value, 10u);

  // With lm a negative IR3 saturates: no real IR3, but MAC3 keeps it.
  precise_ir();
  run(gte_ref::mvmva(0, 3, 3) | gte_ref::SF | gte_ref::LM);
  EXPECT_TRUE(live(scalar(27)));
  EXPECT_FALSE(live(scalar(11)));

  // A translation whose control register carries a real value (TRX 2.5).
  precise_ir();
  set_vec3(5, 2, 0, 0);
  state().regs.gtc_s[5] = {2.5, 2, state().gen};
  run(gte_ref::mvmva(0, 3, 0) | gte_ref::SF);
  EXPECT_EQ(mac(1), 12);
  EXPECT_EQ(scalar(25).value, 13.0);

  // The far-colour form and the undefined matrix only reset the results.
  for (uint32_t cmd : {gte_ref::mvmva(0, 3, 2), gte_ref::mvmva(3, 3, 3)}) {
    precise_ir();
    gte(25) = pgxp_test::value(5, 0x50000, 0, XY);
    run(cmd | gte_ref::SF);
    EXPECT_FALSE(live(scalar(25)));
    EXPECT_FALSE(live(scalar(9)));
    EXPECT_EQ(gte(25).flags, 0);
    EXPECT_EQ(gte(25).value, d(25));
  }
  // Outside CPU mode too.
  pgxp_set_cpu_mode(0);
  precise_ir();
  run(gte_ref::mvmva(0, 3, 3) | gte_ref::SF);
  EXPECT_FALSE(live(scalar(25)));
}

TEST_F(PgxpGteTest, CommandEndsKeepRealValuesOnlyWhereTheCommandLeavesThem) {
  struct Case {
    const char *what;
    uint32_t cmd;
    bool ir_survives;
  };
  const Case kCases[] = {
      {"RTPS", gte_ref::RTPS | gte_ref::SF, false},
      {"NCLIP", gte_ref::NCLIP, true},
      {"AVSZ3", gte_ref::AVSZ3, true},
      {"AVSZ4", gte_ref::AVSZ4, true},
      {"SQR", gte_ref::SQR, false},
  };
  pgxp_set_cpu_mode(1);
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    precise_ir();
    scalar(24) = {1.5, 1, state().gen};
    scalar(25) = {1.5, 1, state().gen};
    run(k.cmd);
    EXPECT_FALSE(live(scalar(24))) << "MAC0 never keeps one";
    EXPECT_EQ(live(scalar(9)), k.ir_survives);
    EXPECT_EQ(live(scalar(25)), k.ir_survives);
  }
}

// RTPS with preserve projection: the shadow projects the vertex itself, and
// a vertex beyond the screen edge keeps its unclamped position and depth.
TEST_F(PgxpGteTest, PreserveProjectionKeepsUnclampedVertices) {
  const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  set_matrix(0, identity);
  c(24) = 0;
  c(25) = 0;
  c(26) = 500;
  pgxp_set_preserve_projection(1);
  pgxp_set_projection_tracking(1);
  c(5) = 40000;  // X = 40000: IR1 saturates, and x (20000) lies far beyond 0x3FF
  set_v(0, 0, 101, 1000);
  run(gte_ref::RTPS | gte_ref::SF);
  EXPECT_EQ(static_cast<int16_t>(d(14)), 0x3FF);
  EXPECT_EQ(ir(1), 0x7FFF);
  EXPECT_EQ(gte(14).flags, XY | PGXP_Z | PGXP_UNCLAMPED | PGXP_PROJ);
  EXPECT_EQ(gte(14).x16, 0x0FFFFFFF);  // limited to 2^28
  EXPECT_EQ(gte(14).y16, 0x00328000);  // 101 x 500 / 1000
  EXPECT_EQ(gte(14).value, d(14));
  // The homogeneous record: X and Y before the division, Z and H / 2.
  EXPECT_EQ(gte(14).proj[0], 40000.0f * 500.0f);
  EXPECT_EQ(gte(14).proj[2], 1000.0f);
  EXPECT_EQ(gte(14).proj[3], 250.0f);

  // Without tracking the third float holds the unclamped depth.
  pgxp_set_projection_tracking(0);
  run(gte_ref::RTPS | gte_ref::SF);
  EXPECT_EQ(gte(14).flags, XY | PGXP_Z | PGXP_UNCLAMPED);
  EXPECT_EQ(gte(14).proj[2], 1000.0f);

  // On screen: the precise result agrees with the GTE's and is taken.
  const uint64_t accepted = pgxp_test::stats().ppp_produced;
  c(5) = 0;
  set_v(0, 101, 101, 1000);
  run(gte_ref::RTPS | gte_ref::SF);
  EXPECT_EQ(gte(14).flags, XY | PGXP_Z);
  EXPECT_EQ(gte(14).x16, 0x00328000);
  EXPECT_EQ(pgxp_test::stats().ppp_produced, accepted + 1);
}

}  // namespace pgxp_gte_test
