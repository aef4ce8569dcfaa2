// The precision shadow's tables: which slot a guest address selects,
// generations and their wrap, suppression with deferred invalidation, the
// switches, the mod request, the reconcile and consistency rules, counters
// and rings.
#include <cmath>
#include <cstddef>
#include <limits>

#include "gpu/gpu_precision.h"
#include "tests/gte/pgxp_test_util.h"

namespace pgxp_shadow_test {

using namespace pgxp_test;
using Quorvalen::PGXP::kRamSlots;

namespace {

// Where a slot lies: main-RAM table index, scratchpad index, or none.
enum class Table { Ram, Scratch, None };

// One address lookup under a given RAM mask. The index counts 32-bit words within the chosen table
// and is unused when the table is None.
struct SlotCase {
  const char *what;
  uint32_t address;
  uint32_t mask;  // g_psx_ram_mask
  Table table;
  uint32_t index;
};

}  // namespace

TEST_F(PgxpTest, AddressesSelectTheirSlotThroughEverySegmentAndMirror) {
  // The RAM table holds three ranges in a row: main RAM from index 0, with room for 8 MiB, GPU-DMA
  // memory from 0x200000 and the mod region from 0x400000. With the 2 MiB mask 0x80600010 folds to
  // byte 0x10, hence word 4. The GPU-DMA addresses must not be folded by that mask, or 0x00800000
  // would land on word 0. The mod region is 1 MiB, 0x40000 words, so its last index is 0x43FFFF.
  const SlotCase kCases[] = {
      {"kuseg RAM word 0", 0x00000000, 0x1FFFFF, Table::Ram, 0},
      {"kseg0 mirror of word 0", 0x80000000, 0x1FFFFF, Table::Ram, 0},
      {"kseg1 mirror of word 0", 0xA0000000, 0x1FFFFF, Table::Ram, 0},
      {"byte 3 of word 0", 0x80000003, 0x1FFFFF, Table::Ram, 0},
      {"the 2 MiB mirror at 2 MiB", 0x00200000, 0x1FFFFF, Table::Ram, 0},
      {"the 2 MiB mirror at 6 MiB", 0x80600010, 0x1FFFFF, Table::Ram, 4},
      {"last RAM word", 0x801FFFFC, 0x1FFFFF, Table::Ram, 0x7FFFF},
      {"8 MiB RAM: 2 MiB is a word of its own", 0x00200000, 0x7FFFFF, Table::Ram, 0x80000},
      {"8 MiB RAM: last word", 0xA07FFFFC, 0x7FFFFF, Table::Ram, 0x1FFFFF},
      {"mod GPU-DMA memory, first word", 0x00800000, 0x1FFFFF, Table::Ram, 0x200000},
      {"mod GPU-DMA memory, last word", 0x80FFFFFC, 0x1FFFFF, Table::Ram, 0x3FFFFF},
      {"mod memory region, first word", 0x1F000000, 0x1FFFFF, Table::Ram, 0x400000},
      {"mod memory region, last word", 0x9F0FFFFC, 0x1FFFFF, Table::Ram, 0x43FFFF},
      {"scratchpad, first word", 0x1F800000, 0x1FFFFF, Table::Scratch, 0},
      {"scratchpad through kseg0", 0x9F800004, 0x1FFFFF, Table::Scratch, 1},
      {"scratchpad, last word", 0xBF8003FC, 0x1FFFFF, Table::Scratch, 255},
      {"beyond the scratchpad", 0x1F800400, 0x1FFFFF, Table::None, 0},
      {"beyond the mod memory region", 0x1F100000, 0x1FFFFF, Table::None, 0},
      {"an I/O register", 0x1F801810, 0x1FFFFF, Table::None, 0},
      {"BIOS ROM", 0xBFC00000, 0x1FFFFF, Table::None, 0},
  };
  for (const SlotCase &k : kCases) {
    SCOPED_TRACE(k.what);
    // Set per row because the mask decides what is a mirror: 0x00200000 is word 0 under 0x1FFFFF
    // but word 0x80000 under 0x7FFFFF.
    g_psx_ram_mask = k.mask;
    const PGXPValue *expected = k.table == Table::Ram       ? &state().ram[k.index]
                                : k.table == Table::Scratch ? &state().scratch[k.index]
                                                            : nullptr;
    // Compares addresses, not contents, so two slots that happen to hold equal values cannot pass
    // for each other.
    EXPECT_EQ(slot(k.address), expected);
  }
  // The mask is a global; setting it here keeps what follows independent of the last row.
  g_psx_ram_mask = 0x1FFFFF;

  // Without the RAM table only the scratchpad keeps its slots.
  PGXPValue *const ram = state().ram;
  // The pointer is only set aside and is put back below; the table itself is not freed, and losing
  // the pointer would lose the table.
  state().ram = nullptr;
  EXPECT_EQ(slot(0x80000000), nullptr);
  EXPECT_EQ(slot(0x00800000), nullptr);
  EXPECT_EQ(slot(0x1F000000), nullptr);
  EXPECT_EQ(slot(0x1F800000), &state().scratch[0]);
  state().ram = ram;
}

TEST_F(PgxpTest, MirrorsShareOneShadow) {
  // The register and its shadow must hold the same word, since the shadow describes that word.
  // 0x000A8000 is 10.5 in 16.16 fixed point, a fraction the integer 10 cannot carry, so finding it
  // after the load proves that the shadow travelled through memory.
  cpu.gpr[8] = sxy(10, 20);
  gpr(8) = value(sxy(10, 20), 0x000A8000, 0x00140000, PGXP_X | PGXP_Y);
  store(SW, 8, 0x80001000);
  // Under the 2 MiB mask 0x00201000 folds to 0x1000, the word just stored through kseg0.
  load(LW, 9, 0xA0201000, sxy(10, 20));  // kseg1 of the 2 MiB mirror
  EXPECT_TRUE(live(gpr(9)));
  EXPECT_EQ(gpr(9).x16, 0x000A8000);
}

TEST_F(PgxpTest, EnablingAgainReusesTheRamTable) {
  PGXPValue *const table = state().ram;
  // Stops here on null, since comparing two null pointers further down would prove nothing.
  ASSERT_NE(table, nullptr);
  *slot(0x80000100) = value(0x1234, 0x12340000, 0, PGXP_X | PGXP_Y);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pgxp_set_enabled(0), 0);
    EXPECT_EQ(pgxp_set_enabled(1), 1);
    // The same pointer after each toggle shows that the table is kept while the shadow is off, so
    // slot addresses stay valid across a toggle.
    EXPECT_EQ(state().ram, table) << "toggle " << i;
  }
  // The geometry-correction switch reaches the same table.
  gte_geometry_correction_set(1);
  gte_geometry_correction_set(0);
  gte_geometry_correction_set(1);
  EXPECT_EQ(state().ram, table);
  // What was recorded before the toggles died with the generation.
  EXPECT_FALSE(live(*slot(0x80000100)));
}

TEST_F(PgxpTest, SwitchesAndTheirEffectOnActivity) {
  EXPECT_EQ(pgxp_enabled(), 1);
  EXPECT_EQ(pgxp_active(), 1);
  const uint32_t gen = pgxp_test_generation();
  // A nonzero argument counts as on and comes back as 1. The unchanged generation matters:
  // repeating the current setting must not throw away recorded values.
  EXPECT_EQ(pgxp_set_enabled(7), 1);  // already on: nothing changes
  EXPECT_EQ(pgxp_test_generation(), gen);
  EXPECT_EQ(pgxp_set_enabled(0), 0);
  EXPECT_EQ(pgxp_active(), 0);
  // Switching off moves the generation on by one, so values recorded before it cannot be taken for
  // current ones later.
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  EXPECT_EQ(pgxp_set_enabled(0), 0);  // already off: nothing
  EXPECT_EQ(pgxp_test_generation(), gen + 1);

  // These setters reduce their argument to 0 or 1 and return the result, so 9, -1 and 2 all read
  // back as 1.
  EXPECT_EQ(pgxp_set_cpu_mode(9), 1);
  EXPECT_EQ(pgxp_cpu_mode(), 1);
  EXPECT_EQ(pgxp_set_culling(-1), 1);
  EXPECT_EQ(pgxp_culling(), 1);
  EXPECT_EQ(pgxp_set_preserve_projection(2), 1);
  EXPECT_EQ(pgxp_preserve_projection(), 1);
  EXPECT_EQ(pgxp_set_position_fallback(0), 0);
  EXPECT_EQ(pgxp_position_fallback(), 0);
  // The tolerance is stored as given, without clamping, and a negative one means no test.
  pgxp_set_tolerance(-3.25f);
  EXPECT_EQ(pgxp_tolerance(), -3.25f);

  // Projection tracking invalidates everything when it changes, only then.
  const uint32_t before = pgxp_test_generation();
  EXPECT_EQ(pgxp_set_projection_tracking(1), 1);
  EXPECT_EQ(pgxp_projection_tracking(), 1);
  EXPECT_EQ(pgxp_test_generation(), before + 1);
  // Setting the same state again must leave the generation alone, or a caller that repeats its
  // settings would keep wiping the shadow.
  pgxp_set_projection_tracking(1);
  EXPECT_EQ(pgxp_test_generation(), before + 1);
}

TEST_F(PgxpTest, InvalidationKillsEveryValueAndTheWrapClearsTheTables) {
  *slot(0x80000040) = value(5, 0x50000, 0, PGXP_X | PGXP_Y);
  EXPECT_TRUE(live(*slot(0x80000040)));
  // No slot is touched here: a value is live only while its stamp equals the current generation,
  // so moving the counter kills them all at once.
  pgxp_invalidate_all();
  EXPECT_FALSE(live(*slot(0x80000040)));

  // The last generation before the wrap: everything is wiped and counting
  // starts again at 1, so no old slot can come back to life.
  pgxp_test_set_generation(0xFFFFFFFFu);
  *slot(0x80000040) = value(5, 0x50000, 0, PGXP_X | PGXP_Y);
  *slot(0x1F800010) = value(6, 0x60000, 0, PGXP_X | PGXP_Y);
  gpr(4) = value(7, 0x70000, 0, PGXP_X);
  gte(14) = value(8, 0x80000, 0, PGXP_X);
  // The GTE control shadow has its own record with a generation in the last field, so the wipe at
  // the wrap must reach it as well as the tables.
  state().regs.gtc_s[5] = {1.5, 1, 0xFFFFFFFFu};
  // Adding one to 0xFFFFFFFF would give 0, so the counter goes to 1 instead. Without the wipe, a
  // slot stamped 1 long ago would match the new generation and look live.
  pgxp_invalidate_all();
  EXPECT_EQ(pgxp_test_generation(), 1u);
  const PGXPValue zero{};
  // Compares whole records byte for byte, so the wipe has to clear values and flags as well as the
  // stamp. A cleared stamp of 0 cannot match generation 1.
  for (const PGXPValue *v : {slot(0x80000040), slot(0x1F800010), &gpr(4), &gte(14)})
    EXPECT_EQ(std::memcmp(v, &zero, sizeof zero), 0);
  EXPECT_EQ(state().regs.gtc_s[5].gen, 0u);
  EXPECT_EQ(state().regs.gtc_s[5].value, 0.0);

  // One word dies on its own (a DMA or host store wrote it).
  *slot(0x80000080) = value(9, 0x90000, 0, PGXP_X | PGXP_Y);
  *slot(0x80000084) = value(9, 0x90000, 0, PGXP_X | PGXP_Y);
  // The address is a kuseg one and not aligned: 0x82 falls in the word at 0x80, which dies, while
  // its neighbour at 0x84 survives.
  pgxp_invalidate_word(0x00000082);
  EXPECT_FALSE(live(*slot(0x80000080)));
  EXPECT_TRUE(live(*slot(0x80000084)));
  pgxp_invalidate_word(0x1F801810);  // no slot: nothing
}

TEST_F(PgxpTest, InvalidationInsideSuppressionWaitsForTheLastLevel) {
  *slot(0x80000040) = value(5, 0x50000, 0, PGXP_X | PGXP_Y);
  const uint32_t gen = pgxp_test_generation();
  // Begin returns 0, the active state from here on. Levels nest, so a second begin must be matched
  // by a second end.
  EXPECT_EQ(pgxp_suppress_begin(), 0);
  EXPECT_EQ(pgxp_suppress_begin(), 0);
  EXPECT_EQ(pgxp_active(), 0);
  EXPECT_EQ(pgxp_test_suppress_depth(), 2u);
  // Three requests under suppression are remembered as one pending invalidation, which is why the
  // generation rises by one at the end and not by three.
  pgxp_invalidate_all();
  pgxp_invalidate_all();
  pgxp_invalidate_all();
  EXPECT_EQ(pgxp_test_generation(), gen);
  // Suppression pauses activity but does not age values: the stamp still matches until the
  // deferred bump.
  EXPECT_TRUE(live(*slot(0x80000040)));
  // The return value is not the active state: it is 1 here although pgxp_active() is still 0.
  EXPECT_EQ(pgxp_suppress_end(), 1);  // the inner level: still suppressed
  EXPECT_EQ(pgxp_test_generation(), gen);
  EXPECT_EQ(pgxp_active(), 0);
  EXPECT_EQ(pgxp_suppress_end(), 1);  // the last: one bump, active again
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  EXPECT_FALSE(live(*slot(0x80000040)));
  EXPECT_EQ(pgxp_active(), 1);
  // A surplus end must not take the depth below zero, or the next begin would fail to suppress.
  EXPECT_EQ(pgxp_suppress_end(), 0);  // nothing open: nothing happens
  EXPECT_EQ(pgxp_test_generation(), gen + 1);

  // Switching off while suppressed also waits; the end leaves it inactive.
  pgxp_suppress_begin();
  // Switching off normally bumps the generation at once, but inside a suppression that bump joins
  // the deferred one.
  pgxp_set_enabled(0);
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  // Returns 0 with the shadow switched off, yet it does close the level: the bump it held back
  // happens now.
  EXPECT_EQ(pgxp_suppress_end(), 0);
  EXPECT_EQ(pgxp_test_generation(), gen + 2);
  EXPECT_EQ(pgxp_active(), 0);
}

TEST_F(PgxpTest, ModRequestIsTakenOnce) {
  // The last three fields are what a reader of the request gets back. In the first row the CPU and
  // culling wishes are 1 but come back as 0, because without enable they count for nothing; 3 and
  // -2 in the last row come back as 1.
  struct Case {
    const char *what;
    int enable, cpu, cull;
    int requested, cpu_out, cull_out;
  };
  const Case kCases[] = {
      {"nothing asked", 0, 1, 1, 0, 0, 0},
      {"precision only", 1, 0, 0, 1, 0, 0},
      {"with CPU mode and culling", 1, 3, -2, 1, 1, 1},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    // The call returns the culling wish as stored, so it is 0 when enable is 0, whatever was
    // asked.
    EXPECT_EQ(pgxp_mod_request(k.enable, k.cpu, k.cull), k.cull_out);
    // Starting at -1 shows that the calls really write both outputs, including when the answer is
    // 0.
    int cpu_wish = -1, cull_wish = -1;
    EXPECT_EQ(pgxp_mod_requested(&cpu_wish, &cull_wish), k.requested);
    EXPECT_EQ(pgxp_mod_requested(nullptr, nullptr), k.requested);  // asking does not take it
    EXPECT_EQ(pgxp_mod_request_take(&cpu_wish, &cull_wish), k.requested);
    EXPECT_EQ(cpu_wish, k.cpu_out);
    EXPECT_EQ(cull_wish, k.cull_out);
    // The second take finds nothing and must still write zeros, or a caller reusing its variables
    // would act on the old wishes.
    EXPECT_EQ(pgxp_mod_request_take(&cpu_wish, &cull_wish), 0);
    EXPECT_EQ(cpu_wish, 0);
    EXPECT_EQ(cull_wish, 0);
  }
}

namespace {

// The slot was recorded with one word and its flags, and memory now holds another word; expected
// is the set of flags that may survive.
struct ReconcileCase {
  const char *what;
  uint32_t recorded;
  uint16_t flags;
  uint32_t word;
  uint16_t expected;
};

}  // namespace

// A whole-word load meets a live slot whose word changed since: only the
// halves whose integer is unchanged keep their precise values.
TEST_F(PgxpTest, ReconcileDropsWhatTheNewWordNoLongerSupports) {
  constexpr uint16_t kAll = PGXP_X | PGXP_Y | PGXP_Z | PGXP_PROJ | PGXP_X_NEAR | PGXP_Y_NEAR | PGXP_UNCLAMPED;
  // The halves are compared separately: 0x00140020 against 0x00140021 differs only in the low
  // half, so X and its near mark go while Y and its own stay. Projection and unclamped marks
  // describe the pair and fall with either half. Depth falls when a precise half changed; in the
  // last row X was not precise, so losing the low half costs nothing and Z stays.
  const ReconcileCase kCases[] = {
      {"same word: everything stays", 0x00140020, kAll, 0x00140020, kAll},
      {"low half changed", 0x00140020, kAll, 0x00140021, PGXP_Y | PGXP_Y_NEAR},
      {"high half changed", 0x00140020, kAll, 0x00150020, PGXP_X | PGXP_X_NEAR},
      {"both halves changed", 0x00140020, kAll, 0x00150021, 0},
      {"the depth goes with the low half", 0x00100020, PGXP_X | PGXP_Y | PGXP_Z, 0x00100021, PGXP_Y},
      {"the depth goes with the high half", 0x00100020, PGXP_X | PGXP_Y | PGXP_Z, 0x00110020, PGXP_X},
      {"an imprecise low half keeps the depth", 0x00100020, PGXP_Y | PGXP_Z | PGXP_PROJ, 0x00100021,
       PGXP_Y | PGXP_Z},
  };
  for (const ReconcileCase &k : kCases) {
    SCOPED_TRACE(k.what);
    *slot(0x80000200) = value(k.recorded, 0x00208000, 0x00140000, k.flags);
    // The load is given the word the guest now reads, which may differ from the one recorded in
    // the slot; that difference triggers the reconcile.
    load(LW, 5, 0x80000200, k.word);
    EXPECT_EQ(gpr(5).flags, k.expected);
    EXPECT_EQ(gpr(5).value, k.word);
    // The precise number is copied even where its flag was dropped, so the flags, not the number,
    // tell whether it may be used.
    EXPECT_EQ(gpr(5).x16, 0x00208000);
    // The memory slot itself follows the word it now holds.
    EXPECT_EQ(slot(0x80000200)->flags, k.expected);
    EXPECT_EQ(slot(0x80000200)->value, k.word);
  }
}

namespace {

// The precise half is 16.16 fixed point and h is the integer the guest sees; preserve widens the
// accepted range, and near allows a unit to either side.
struct ConsistencyCase {
  const char *what;
  bool preserve;
  int32_t precise;
  int32_t h;
  bool near;
  bool consistent;
};

// One tolerance check, with the precise value given as its distance from the integer so that the
// limits can be read straight from the row.
struct ToleranceCase {
  const char *what;
  float tolerance;
  double offset;  // precise - integer, in pixels
  bool near;
  bool passes;
};

}  // namespace

TEST_F(PgxpTest, IntegerConsistencyOfAPreciseHalf) {
  // The plain rule takes the floor, not truncation: -2.5 gives -3. For a near half the bounds are
  // open: with 3, anything strictly between 2 and 5 passes. The preserve window is open too: with
  // 100, strictly between 96 and 105. It does not apply at 0x3FF, at -0x400 or beyond 11 bits:
  // 1024.5 lies only 1.5 from 1023 and is still refused.
  const ConsistencyCase kCases[] = {
      {"3.5 floors to 3", false, 0x00038000, 3, false, true},
      {"4.0 does not floor to 3", false, 0x00040000, 3, false, false},
      {"2.99998 does not floor to 3", false, 0x0002FFFF, 3, false, false},
      {"near: 4.0 lies within (-1, +2) of 3", false, 0x00040000, 3, true, true},
      {"near: 2.00002 lies within", false, 0x00020001, 3, true, true},
      {"near: 2.0 lies outside", false, 0x00020000, 3, true, false},
      {"near: 4.99998 lies within", false, 0x0004FFFF, 3, true, true},
      {"near: 5.0 lies outside", false, 0x00050000, 3, true, false},
      {"negative: -2.5 floors to -3", false, -0x00028000, -3, false, true},
      {"window: 104.99998 for 100", true, 0x0068FFFF, 100, false, true},
      {"window: 105.0 for 100", true, 0x00690000, 100, false, false},
      {"window: 96.00002 for 100", true, 0x00600001, 100, false, true},
      {"window: 96.0 for 100", true, 0x00600000, 100, false, false},
      {"no window at the right screen edge", true, 0x04008000, 0x3FF, false, false},
      {"no window at the left screen edge", true, -0x04008000, -0x400, false, false},
      {"no window beyond 11 bits", true, 0x08068000, 0x805, false, false},
      {"the floor rule still holds beyond 11 bits", true, 0x08058000, 0x805, false, true},
  };
  for (const ConsistencyCase &k : kCases) {
    SCOPED_TRACE(k.what);
    // Set on each row, because the switch is global and the previous row's choice would otherwise
    // carry over.
    pgxp_set_preserve_projection(k.preserve);
    EXPECT_EQ(Quorvalen::PGXP::consistent_half(k.precise, k.h, k.near), k.consistent);
  }
}

// Mended rule: a near half is allowed one unit on either side of its
// integer before the tolerance counts, the same distance on both sides
// (without the mend it was the tolerance below the integer but one unit
// plus the tolerance above it).
// A plain half passes within the tolerance either side of its integer; a
// NEAR half anywhere in the unit above its integer, and within the tolerance
// beyond that unit or below the integer.
TEST_F(PgxpTest, ToleranceGivesANearHalfTheUnitAboveItsInteger) {
  // The smallest step of a 16.16 number. Adding it to a limit gives the first value outside, which
  // shows that the limits themselves are inclusive.
  const double e = 1.0 / 65536.0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With tolerance t a plain half passes from -t to t, and a near half from -t to 1 + t. At 0.25
  // that is -0.25 to 1.25, so 0.9 passes and -0.9 does not. A negative tolerance or a NaN turns
  // the test off, so even 3 pixels pass.
  const ToleranceCase kCases[] = {
      {"on the integer", 0.5f, 0.0, false, true},
      {"at the tolerance above", 0.5f, 0.5, false, true},
      {"beyond the tolerance above", 0.5f, 0.5 + e, false, false},
      {"at the tolerance below", 0.5f, -0.5, false, true},
      {"beyond the tolerance below", 0.5f, -0.5 - e, false, false},
      {"0.75 is refused at 0.5", 0.5f, 0.75, false, false},
      {"near, within one unit above", 0.25f, 0.9, true, true},
      {"near, within one unit below", 0.25f, -0.9, true, false},
      {"near, at the tolerance below", 0.25f, -0.25, true, true},
      {"near, beyond the tolerance below", 0.25f, -0.25 - e, true, false},
      {"near, one unit and the tolerance above", 0.25f, 1.25, true, true},
      {"near, one unit and the tolerance below", 0.25f, -1.25, true, false},
      {"near, beyond above", 0.25f, 1.25 + e, true, false},
      {"near, beyond below", 0.25f, -1.25 - e, true, false},
      {"negative tolerance: no test", -1.0f, 3.0, false, true},
      {"not a number: no test", nan, -3.0, true, true},
  };
  for (const ToleranceCase &k : kCases) {
    SCOPED_TRACE(k.what);
    pgxp_set_tolerance(k.tolerance);
    const int32_t h = 40;
    // Converts the offset to 16.16 by rounding: 1.25 becomes 81920 exactly, while 0.9 becomes
    // 58982, the nearest step. Truncating instead could move a case that sits on a limit.
    const int32_t precise = h * 65536 + static_cast<int32_t>(std::lround(k.offset * 65536.0));
    EXPECT_EQ(Quorvalen::PGXP::within_tolerance(precise, h, k.near), k.passes);
  }
}

TEST_F(PgxpTest, CountersAndRings) {
  // The argument is a count of precise vertices: 3 and 4 make the triangle precise, 0 and -1
  // native, and 2 mixed, which gives the totals 2, 2 and 1 below.
  pgxp_note_triangle(3);
  pgxp_note_triangle(4);
  pgxp_note_triangle(0);
  pgxp_note_triangle(-1);
  pgxp_note_triangle(2);
  pgxp_note_rect_bypass(1);
  pgxp_note_rect_bypass(0);
  pgxp_note_rect_bypass(0);
  pgxp_note_nclip(1, 0);
  // Both calls count as a disagreement, but only the one with a nonzero second argument counts as
  // corrected.
  pgxp_note_nclip(1, 1);
  PgxpStats st{};
  pgxp_get_stats(&st);
  EXPECT_EQ(st.tri_precise, 2u);
  EXPECT_EQ(st.tri_native, 2u);
  EXPECT_EQ(st.tri_mixed, 1u);
  EXPECT_EQ(st.rect_bypass, 1u);
  EXPECT_EQ(st.rect_partial, 2u);
  EXPECT_EQ(st.nclip_disagree, 2u);
  EXPECT_EQ(st.nclip_corrected, 1u);
  // A null pointer must be accepted without a write.
  pgxp_get_stats(nullptr);

  // The triangle ring copies the record and writes its sequence and pass.
  PGXPTriRecord *base = nullptr;
  uint32_t cap = 0;
  // The returned number is the sequence the next record will get, so it locates that record after
  // the calls below.
  const uint64_t seq = pgxp_tri_ring(&base, &cap);
  EXPECT_EQ(cap, 65536u);
  PGXPTriRecord rec{};
  // The 999 and the pass of 7 are there to be overwritten: the ring assigns both fields itself,
  // and a plain copy would leave them visible.
  rec.seq = 999;
  rec.frame = 12;
  rec.opcode = 0x20;
  rec.pass = 7;
  rec.raw_x[2] = -5;
  pgxp_note_triangle_detail(&rec);
  // Records noted between begin and rollback are marked as pass 1, which tells a replayed triangle
  // from an ordinary one.
  pgxp_checkpoint_begin();
  pgxp_note_triangle_detail(&rec);
  // The rollback does not take the ring entry back: the sequence below has still advanced by two.
  pgxp_checkpoint_rollback();
  EXPECT_EQ(pgxp_tri_ring(nullptr, nullptr), seq + 2);
  // The sequence keeps growing while the ring has 65536 entries, so the low 16 bits select the
  // entry, also after the ring has wrapped.
  const PGXPTriRecord &a = base[seq & 0xFFFF], &b = base[(seq + 1) & 0xFFFF];
  EXPECT_EQ(a.seq, seq);
  EXPECT_EQ(a.pass, 0);
  EXPECT_EQ(a.frame, 12u);
  EXPECT_EQ(a.raw_x[2], -5);
  EXPECT_EQ(b.seq, seq + 1);
  EXPECT_EQ(b.pass, 1);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(&b)[17], 1) << "the pass byte is the 18th";
  // The entry's layout, as a reader of the ring takes it.
  struct Field {
    const char *name;
    size_t offset, expected;
  };
  // The offsets are a fixed binary layout for readers that do not share the struct, so reordering
  // or widening a field breaks them. The per-vertex arrays hold three elements: raw_x takes the
  // six bytes from 24 to 30, and word the twelve from 36 to 48.
  const Field kLayout[] = {
      {"seq", offsetof(PGXPTriRecord, seq), 0},
      {"frame", offsetof(PGXPTriRecord, frame), 8},
      {"source", offsetof(PGXPTriRecord, source), 12},
      {"opcode", offsetof(PGXPTriRecord, opcode), 16},
      {"pass", offsetof(PGXPTriRecord, pass), 17},
      {"flags", offsetof(PGXPTriRecord, flags), 18},
      {"source_code", offsetof(PGXPTriRecord, source_code), 21},
      {"raw_x", offsetof(PGXPTriRecord, raw_x), 24},
      {"raw_y", offsetof(PGXPTriRecord, raw_y), 30},
      {"word", offsetof(PGXPTriRecord, word), 36},
      {"precise_x16", offsetof(PGXPTriRecord, precise_x16), 48},
      {"precise_y16", offsetof(PGXPTriRecord, precise_y16), 60},
      {"depth", offsetof(PGXPTriRecord, depth), 72},
      {"sizeof", sizeof(PGXPTriRecord), 80},
  };
  for (const Field &f : kLayout) EXPECT_EQ(f.offset, f.expected) << f.name;

  // Store records carry the trace sources when they are set.
  const uint32_t pc = 0x80012340;
  const uint64_t frame = 0x100000000ull + 77;  // the low 32 bits are the record's
  pgxp_set_trace_sources(&pc, &frame);
  PGXPStoreRecord *stores = nullptr;
  const uint64_t first = pgxp_store_ring(&stores, &cap);
  EXPECT_EQ(cap, 0x40000u);
  cpu.gpr[8] = sxy(3, 4);
  gpr(8) = value(sxy(3, 4), 0x00038000, 0x00040000, PGXP_X | PGXP_Y);
  store(SW, 8, 0x80000300);
  // With the sources cleared, the next record gets a pc of 0. It also leaves no addresses of this
  // test's locals behind.
  pgxp_set_trace_sources(nullptr, nullptr);
  // A halfword store to the upper half of the word at 0x80000304. It writes the register's low
  // half, so the record holds 3 and not the full word.
  store(SH, 8, 0x80000306);
  EXPECT_EQ(pgxp_store_ring(nullptr, nullptr), first + 2);
  const PGXPStoreRecord &sw = stores[first & 0x3FFFF], &sh = stores[(first + 1) & 0x3FFFF];
  EXPECT_EQ(sw.seq, first);
  EXPECT_EQ(sw.pc, pc);
  EXPECT_EQ(sw.frame, 77u);
  // The primary opcode of the MIPS instruction: 43 is SW, and 41 below is SH.
  EXPECT_EQ(sw.op, 43);
  EXPECT_EQ(sw.reg, 8);
  EXPECT_EQ(sw.src_live, 1);
  EXPECT_EQ(sw.address, 0x80000300u);
  EXPECT_EQ(sw.value, sxy(3, 4));
  EXPECT_EQ(sw.dst_flags, PGXP_X | PGXP_Y);
  EXPECT_EQ(sw.x16, 0x00038000);
  EXPECT_EQ(sh.op, 41);
  EXPECT_EQ(sh.pc, 0u);
  EXPECT_EQ(sh.value, 3u);  // the halfword

  // Before the first enable there is no store ring: nothing is recorded.
  PGXPStoreRecord *const ring = state().store_ring;
  // Imitates the state before the first enable. The pointer is saved above and put back below, so
  // the ring and its records survive.
  state().store_ring = nullptr;
  EXPECT_EQ(pgxp_store_ring(&stores, &cap), 0u);
  EXPECT_EQ(stores, nullptr);
  EXPECT_EQ(cap, 0u);
  // Must do nothing to the missing ring; the unchanged count after the pointer returns shows that
  // no sequence number was used up either.
  store(SW, 8, 0x80000300);
  state().store_ring = ring;
  EXPECT_EQ(pgxp_store_ring(nullptr, nullptr), first + 2);
}

TEST_F(PgxpTest, DebugAndTestHooks) {
  *slot(0x80000400) = value(0x00050006, 0x00068000, 0x00050000, PGXP_X | PGXP_Y | PGXP_Z, 300);
  int live_out = -1, flags = -1, x = 0, y = 0;
  uint32_t word = 0;
  int16_t z = 0;
  // Selector 0 takes a guest address and maps it like any other: the kseg1 address finds the slot
  // written through kseg0.
  ASSERT_EQ(pgxp_debug_shadow(0, 0xA0000400, &live_out, &word, &flags, &x, &y, &z), 1);
  EXPECT_EQ(live_out, 1);
  EXPECT_EQ(word, 0x00050006u);
  EXPECT_EQ(flags, PGXP_X | PGXP_Y | PGXP_Z);
  EXPECT_EQ(x, 0x00068000);
  EXPECT_EQ(z, 300);
  // Entry 33 is the last of the CPU register shadow, two past the 32 general registers. Without
  // flags it is still live, as only the stamp decides that.
  gpr(33) = value(1, 0, 0, 0);
  EXPECT_EQ(pgxp_debug_shadow(1, 33, &live_out, &word, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(word, 1u);
  // An index past the end, an unknown selector and an address without a slot must each return 0
  // instead of reading outside a table.
  EXPECT_EQ(pgxp_debug_shadow(1, 34, &live_out, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pgxp_debug_shadow(2, 32, &live_out, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pgxp_debug_shadow(3, 0, &live_out, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pgxp_debug_shadow(0, 0x1F801810, &live_out, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // Index 2 lands in GTE register 14 and index 3 in register 15, so the offset is 12. The last
  // argument decides whether the depth counts: with 1 the Z flag is set, with 0 it is left out.
  pgxp_test_seed_gte_sxy(2, sxy(1, 2), 0x18000, 0x28000, 44, 1);
  EXPECT_EQ(gte(14).flags, PGXP_X | PGXP_Y | PGXP_Z);
  pgxp_test_seed_gte_sxy(3, sxy(1, 2), 0x18000, 0x28000, 0, 0);
  EXPECT_EQ(gte(15).flags, PGXP_X | PGXP_Y);
  // Starts at a value other than 0 or 1, so both answers below prove that the call wrote it.
  uint8_t l = 9;
  ASSERT_EQ(pgxp_test_get_gte_sxy(2, &word, &x, &y, &z, &l), 1);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(z, 44);
  ASSERT_EQ(pgxp_test_get_gte_sxy(3, nullptr, nullptr, nullptr, nullptr, &l), 1);
  EXPECT_EQ(l, 0);
  // Four entries exist, 0 to 3, so index 4 is refused.
  EXPECT_EQ(pgxp_test_get_gte_sxy(4, nullptr, nullptr, nullptr, nullptr, &l), 0);
}

}  // namespace pgxp_shadow_test
