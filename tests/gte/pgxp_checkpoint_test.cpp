// Checkpoints of the precision shadow (a re-run of guest drawing leaves it
// exactly as it was), projective scopes, and one word's shadow captured and
// put back inside a checkpoint.
#include <cstdlib>

#include "tests/gte/pgxp_test_util.h"

namespace pgxp_checkpoint_test {

using namespace pgxp_test;

namespace {
constexpr uint16_t XY = PGXP_X | PGXP_Y;
constexpr uint32_t kA = 0x80000900, kB = 0x80000904, kScratch = 0x1F800020;
}  // namespace

TEST_F(PgxpTest, RollbackUndoesEveryChangeSinceTheCheckpoint) {
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY);
  const PGXPValue a = *slot(kA);
  *slot(kScratch) = value(7, 0x00074000, 0, XY);
  const PGXPValue s = *slot(kScratch);
  gpr(8) = value(sxy(3, 4), 0x00038000, 0x00040000, XY);
  const PGXPValue r8 = gpr(8);
  cpu.gpr[8] = sxy(3, 4);
  const uint32_t gen = pgxp_test_generation();

  pgxp_checkpoint_begin();
  store(SW, 8, kA);
  store(SW, 8, kA);  // a slot is logged once, before its first change
  EXPECT_EQ(state().ck_n, 1u);
  store(SW, 8, kScratch);
  store(SW, 8, kB);
  pgxp_invalidate_word(kA);
  load(LW, 9, kA, 0);
  gpr(8).flags = 0;
  pgxp_invalidate_all();  // the generation moves on inside the re-run
  EXPECT_EQ(state().ck_n, 3u);
  pgxp_checkpoint_rollback();

  EXPECT_EQ(state().ck_depth, 0u);
  EXPECT_EQ(state().ck_n, 0u);
  EXPECT_EQ(pgxp_test_generation(), gen);
  EXPECT_EQ(std::memcmp(slot(kA), &a, sizeof a), 0);
  EXPECT_EQ(std::memcmp(slot(kScratch), &s, sizeof s), 0);
  EXPECT_FALSE(live(*slot(kB)));
  EXPECT_EQ(std::memcmp(&gpr(8), &r8, sizeof r8), 0);
  EXPECT_FALSE(live(gpr(9)));
  EXPECT_TRUE(live(*slot(kA))) << "the old generation is current again";
  EXPECT_EQ(pgxp_active(), 1);

  // The slots' bits are clear again: the next checkpoint logs them anew.
  pgxp_checkpoint_begin();
  store(SW, 8, kA);
  EXPECT_EQ(state().ck_n, 1u);
  pgxp_checkpoint_rollback();
  EXPECT_EQ(std::memcmp(slot(kA), &a, sizeof a), 0);
}

TEST_F(PgxpTest, InnerCheckpointsAreCountedNotRecorded) {
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY);
  const PGXPValue a = *slot(kA);
  cpu.gpr[8] = 5;
  pgxp_checkpoint_begin();
  pgxp_checkpoint_begin();
  store(SW, 8, kA);
  pgxp_checkpoint_rollback();
  EXPECT_EQ(state().ck_depth, 1u);
  EXPECT_EQ(slot(kA)->value, 5u) << "nothing undone at depth 2";
  pgxp_checkpoint_rollback();
  EXPECT_EQ(state().ck_depth, 0u);
  EXPECT_EQ(std::memcmp(slot(kA), &a, sizeof a), 0);
  pgxp_checkpoint_rollback();  // depth 0: nothing
  EXPECT_EQ(state().ck_depth, 0u);
}

TEST_F(PgxpTest, LossyCheckpointsInvalidateEverything) {
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY);
  cpu.gpr[8] = 5;

  // A wrap of the generation inside the checkpoint wiped tables unrecorded.
  pgxp_test_set_generation(0xFFFFFFFEu);
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY);
  pgxp_checkpoint_begin();
  pgxp_invalidate_all();
  pgxp_invalidate_all();  // wraps: every table is zero
  EXPECT_EQ(state().ck_lossy, 1);
  pgxp_checkpoint_rollback();
  EXPECT_EQ(state().ck_lossy, 0);
  EXPECT_EQ(pgxp_test_generation(), 0xFFFFFFFFu) << "the saved generation plus one";
  EXPECT_FALSE(live(*slot(kA)));

  // A lossy rollback while suppressed defers the invalidation.
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY);
  pgxp_suppress_begin();
  pgxp_checkpoint_begin();
  state().ck_lossy = 1;
  pgxp_checkpoint_rollback();
  EXPECT_EQ(state().deferred_invalidate, 1);
  EXPECT_TRUE(live(*slot(kA)));
  pgxp_suppress_end();
  EXPECT_FALSE(live(*slot(kA)));
}

// The shadow enabled for the first time inside a checkpoint allocates the
// RAM table: nothing of it was recorded, so the rollback trusts nothing.
TEST_F(PgxpTest, AFirstRamTableInsideACheckpointInvalidatesEverything) {
  PGXPValue *const table = state().ram;
  pgxp_set_enabled(0);
  state().ram = nullptr;
  gpr(8) = value(3, 0x00038000, 0, XY);
  const uint32_t gen = pgxp_test_generation();
  pgxp_checkpoint_begin();
  pgxp_set_enabled(1);
  ASSERT_NE(state().ram, nullptr);
  PGXPValue *const fresh = state().ram;
  pgxp_checkpoint_rollback();
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  EXPECT_FALSE(live(gpr(8)));
  EXPECT_EQ(pgxp_active(), 1) << "the switch is not part of the checkpoint";
  std::free(fresh);
  state().ram = table;
}

TEST_F(PgxpTest, ProjectiveScopes) {
  // Begun while the shadow runs: it stays on; CPU mode comes back.
  PGXPProjectiveScope scope{};
  EXPECT_EQ(pgxp_projective_scope_begin(&scope), 1);
  EXPECT_EQ(pgxp_projective_scope_begin(&scope), 0) << "already open";
  EXPECT_EQ(pgxp_cpu_mode(), 1);
  pgxp_projective_scope_end(&scope);
  EXPECT_EQ(scope.open, 0);
  EXPECT_EQ(pgxp_cpu_mode(), 0);
  EXPECT_EQ(pgxp_enabled(), 1);
  pgxp_projective_scope_end(&scope);  // closed: ignored
  pgxp_projective_scope_end(nullptr);
  EXPECT_EQ(pgxp_projective_scope_begin(nullptr), 0);

  // Begun while off: on for the scope, off again after it.
  pgxp_set_enabled(0);
  const uint32_t gen = pgxp_test_generation();
  PGXPProjectiveScope off{};
  ASSERT_EQ(pgxp_projective_scope_begin(&off), 1);
  EXPECT_EQ(pgxp_enabled(), 1);
  EXPECT_EQ(pgxp_active(), 1);
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  pgxp_projective_scope_end(&off);
  EXPECT_EQ(pgxp_enabled(), 0);
  EXPECT_EQ(pgxp_active(), 0);
  EXPECT_EQ(pgxp_test_generation(), gen + 2);

  // Begun while off and suppressed: enabled, but inactive until the end of
  // suppression, which applies the bump.
  pgxp_suppress_begin();
  PGXPProjectiveScope quiet{};
  ASSERT_EQ(pgxp_projective_scope_begin(&quiet), 1);
  EXPECT_EQ(pgxp_active(), 0);
  EXPECT_EQ(pgxp_test_generation(), gen + 2);
  EXPECT_EQ(pgxp_suppress_end(), 1);
  EXPECT_EQ(pgxp_test_generation(), gen + 3);
  pgxp_projective_scope_end(&quiet);
  EXPECT_EQ(pgxp_enabled(), 0);
}

TEST_F(PgxpTest, CapturedWordShadowsGoBackInsideACheckpoint) {
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY | PGXP_Z, 40);
  PGXPWordShadow tracked{}, untracked{};
  ASSERT_EQ(pgxp_capture_word_shadow(0xA0000900, sxy(1, 2), &tracked), 1);
  EXPECT_EQ(tracked.address, 0x00000900u);
  EXPECT_EQ(tracked.valid, 1u);
  EXPECT_EQ(tracked.x16, 0x00018000);
  EXPECT_EQ(tracked.z, 40);
  ASSERT_EQ(pgxp_capture_word_shadow(kB, 77, &untracked), 1);
  EXPECT_EQ(untracked.valid, 0u);
  EXPECT_EQ(untracked.x16, 0);
  PGXPWordShadow other{};
  ASSERT_EQ(pgxp_capture_word_shadow(kA, sxy(1, 3), &other), 1);
  EXPECT_EQ(other.valid, 0u) << "the slot is for another word";

  // Outside a checkpoint nothing is restored.
  EXPECT_EQ(pgxp_restore_word_shadow(kA, sxy(1, 2), &tracked), 0);

  pgxp_checkpoint_begin();
  cpu.gpr[8] = 9;
  store(SW, 8, kA);
  store(SW, 8, kB);
  *slot(kB) = value(77, 0x004D0000, 0, XY);
  EXPECT_EQ(pgxp_restore_word_shadow(kA, sxy(1, 2), &tracked), 1);
  EXPECT_EQ(slot(kA)->value, sxy(1, 2));
  EXPECT_EQ(slot(kA)->x16, 0x00018000);
  EXPECT_EQ(slot(kA)->flags, XY | PGXP_Z);
  EXPECT_TRUE(live(*slot(kA)));
  // An untracked capture zero-fills its slot.
  EXPECT_EQ(pgxp_restore_word_shadow(kB, 77, &untracked), 1);
  const PGXPValue zero{};
  EXPECT_EQ(std::memcmp(slot(kB), &zero, sizeof zero), 0);
  // Moved data: the shadow installed at another address.
  EXPECT_EQ(pgxp_restore_relocated_word_shadow(0x80000A00, sxy(1, 2), &tracked), 1);
  EXPECT_EQ(slot(0x80000A00)->x16, 0x00018000);
  pgxp_checkpoint_rollback();
  EXPECT_FALSE(live(*slot(0x80000A00)));
  EXPECT_EQ(slot(kA)->value, sxy(1, 2));
}

TEST_F(PgxpTest, WordShadowRestoreRefusals) {
  *slot(kA) = value(sxy(1, 2), 0x00018000, 0x00020000, XY);
  PGXPWordShadow good{};
  ASSERT_EQ(pgxp_capture_word_shadow(kA, sxy(1, 2), &good), 1);
  PGXPWordShadow out{};
  EXPECT_EQ(pgxp_capture_word_shadow(kA + 2, 0, &out), 0) << "misaligned";
  EXPECT_EQ(pgxp_capture_word_shadow(0xC0000000, 0, &out), 0) << "above the segments";
  EXPECT_EQ(pgxp_capture_word_shadow(0x1F801810, 0, &out), 0) << "an I/O register";
  EXPECT_EQ(pgxp_capture_word_shadow(0x00800000, 0, &out), 0) << "unused GPU-DMA memory";
  gte_test::g_standins.gpu_dma_used = 0x100;
  EXPECT_EQ(pgxp_capture_word_shadow(0x00800000, 0, &out), 1);
  EXPECT_EQ(pgxp_capture_word_shadow(kA, 0, nullptr), 0);

  pgxp_checkpoint_begin();
  auto with = [&](auto change) {
    PGXPWordShadow s = good;
    change(s);
    return s;
  };
  struct Case {
    const char *what;
    uint32_t address, word;
    PGXPWordShadow record;
  };
  const Case kCases[] = {
      {"another word", kA, sxy(1, 3), good},
      {"another address", kB, sxy(1, 2), good},
      {"a misaligned destination", kA + 1, sxy(1, 2), good},
      {"a destination without a shadow", 0x1F801810, sxy(1, 2), good},
      {"a record not in physical form", kA, sxy(1, 2), with([](PGXPWordShadow &s) { s.address = 0x80000900; })},
      {"a record in the 2 MiB mirror", kA, sxy(1, 2), with([](PGXPWordShadow &s) { s.address = 0x00200900; })},
      {"a valid field above 1", kA, sxy(1, 2), with([](PGXPWordShadow &s) { s.valid = 2; })},
      {"another generation", kA, sxy(1, 2), with([](PGXPWordShadow &s) { s.gen += 1; })},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(pgxp_restore_word_shadow(k.address, k.word, &k.record), 0);
  }
  EXPECT_EQ(pgxp_restore_word_shadow(kA, sxy(1, 2), nullptr), 0);
  // Relocation accepts another address, not another word.
  EXPECT_EQ(pgxp_restore_relocated_word_shadow(kB, sxy(1, 2), &good), 1);
  EXPECT_EQ(pgxp_restore_relocated_word_shadow(kB, sxy(1, 3), &good), 0);
  // A lossy checkpoint takes nothing back.
  state().ck_lossy = 1;
  EXPECT_EQ(pgxp_restore_word_shadow(kA, sxy(1, 2), &good), 0);
  pgxp_checkpoint_rollback();
  gte_test::g_standins.gpu_dma_used = 0;

  // A valid record is not installed while the shadow is off.
  pgxp_set_enabled(0);
  pgxp_checkpoint_begin();
  good.gen = pgxp_test_generation();
  EXPECT_EQ(pgxp_restore_word_shadow(kA, sxy(1, 2), &good), 0);
  pgxp_checkpoint_rollback();
}

}  // namespace pgxp_checkpoint_test
