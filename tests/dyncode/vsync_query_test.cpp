// tests/dyncode/vsync_query_test.cpp — the vsync-query replacement: it
// declines unconfigured, for another argument, during a precise slice and
// for a layout it does not know; otherwise it leaves the routine's visible
// effects and returns to the caller; its site lists keep 48 distinct sites
// and the clock jumps for calls from them count per list.
#include <gtest/gtest.h>

#include <string>

#include "runtime/include/psx_dirty_ram.h"
#include "dyncode/dispatch/load_accel.h"
#include "runtime/include/psx_runtime.h"
#include "tests/dyncode/interp_fixture.h"

namespace vsync_query_test {

using namespace qv::dyncode_test;

// The four variables are neighbouring words, 0x80090100 to 0x8009010C, so each is written and read
// without touching the next.
constexpr uint32_t kFunc = 0x80040000u, kCounter = 0x80090100u, kGpuPtr = 0x80090104u, kTimerPtr = 0x80090108u,
                   kCache = 0x8009010Cu;
constexpr uint32_t kRa = 0x80012340u, kSp = 0x801FFF00u;

class VsyncQuery : public InterpTest {
 protected:
  // The base fixture comes first because arrange_call stores through the cpu callbacks. The
  // replacement's configuration and counters live outside the fixture, so they are reset for each
  // test. configure is left to the tests, since one of them needs the unconfigured state.
  void SetUp() override {
    InterpTest::SetUp();
    psx_vsync_query_hle_reset_for_tests();
    arrange_call();
  }
  // The routine's variables and the caller's registers.
  void arrange_call() {
    cpu.write_word(kCounter, 1234);
    // The routine reaches the hardware through pointers held in RAM: here the GPU status register
    // and the root counter 1 value. These two targets are the layout that gets a call handled.
    cpu.write_word(kGpuPtr, 0x1F801814u);
    cpu.write_word(kTimerPtr, 0x1F801110u);
    cpu.write_word(kCache, 77);
    cpu.gpr[4] = 0xFFFFFFFFu;
    // s0 and s1 get distinct marks so that a swapped or lost save shows up in the stack slots
    // checked later.
    cpu.gpr[16] = 0x16;
    cpu.gpr[17] = 0x17;
    cpu.gpr[29] = kSp;
    cpu.gpr[31] = kRa;
  }
  // The precise mode flag is a global that a test row sets; left at 1, it would leak into later
  // tests.
  void TearDown() override {
    psx_vsync_query_hle_reset_for_tests();
    g_precise_mode = 0;
    InterpTest::TearDown();
  }
  std::string stats() {
    char t[1024];
    psx_vsync_query_hle_stats_json(t, sizeof t);
    return t;
  }
  void configure() { psx_vsync_query_hle_configure(kFunc, kCounter, kGpuPtr, kTimerPtr, kCache); }
};

TEST_F(VsyncQuery, UnconfiguredItDeclinesEveryCallAndCountsNothing) {
  const std::string before = stats();
  for (uint32_t pc : {0u, kFunc, 0x80010000u}) EXPECT_EQ(psx_vsync_query_hle_try(&cpu, pc), 0);
  EXPECT_EQ(stats(), before);
  // The whole text is compared, which pins the field order too; searches in later tests rely on
  // neighbours such as calls followed by handled.
  EXPECT_EQ(before,
            "\"enabled\":1,\"horizon_enabled\":1,\"extra_horizon_enabled\":1,\"horizon_any\":0,\"calls\":0,"
            "\"handled\":0,\"fallback_mode\":0,\"fallback_diagnostic\":0,\"fallback_layout\":0,\"horizon_sites\":0,"
            "\"horizon_hits\":0,\"horizon_cycles\":0,\"extra_horizon_sites\":0,\"extra_horizon_hits\":0,"
            "\"extra_horizon_cycles\":0");
}

// Each row spoils one thing in a call that would otherwise be answered, and names the counter that
// must record it. A row with no arrange function gets a wrong pc instead, kFunc + 4, and that must
// not even count as a call.
TEST_F(VsyncQuery, ItDeclinesWhatItCannotAnswer) {
  configure();
  const struct {
    const char *what;
    void (*arrange)(CPUState *);
    const char *counter;
  } rows[] = {
      {"another pc", nullptr, "\"calls\":0,"},
      {"a0 other than -1", [](CPUState *c) { c->gpr[4] = 0; }, "\"fallback_mode\":1,"},
      {"switched off", [](CPUState *) { psx_vsync_query_hle_set_enabled(0); }, "\"fallback_mode\":1,"},
      {"a precise slice", [](CPUState *) { g_precise_mode = 1; }, "\"fallback_diagnostic\":1,"},
      {"pointers to other registers", [](CPUState *c) { c->write_word(kTimerPtr, 0x1F801100u); },
       "\"fallback_layout\":1,"},
  };
  for (const auto &r : rows) {
    // Counters restart for each row, so a 1 can only come from that row's call. The row's own
    // change runs last, because arrange_call would put a0 and the timer pointer back.
    psx_vsync_query_hle_reset_for_tests();
    g_precise_mode = 0;
    arrange_call();
    configure();
    if (r.arrange) r.arrange(&cpu);
    cpu.pc = 0;
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, r.arrange ? kFunc : kFunc + 4), 0) << r.what;
    // A declined call must leave v0 alone, as the real routine still has to run.
    EXPECT_EQ(cpu.gpr[2], 0u) << r.what;
    EXPECT_NE(stats().find(r.counter), std::string::npos) << r.what << ": " << stats();
    EXPECT_NE(stats().find("\"handled\":0,"), std::string::npos) << r.what;
  }
}

TEST_F(VsyncQuery, AHandledCallLeavesTheRoutinesEffectsAndReturns) {
  configure();
  const uint64_t before = psx_get_cycle_count();
  ASSERT_EQ(psx_vsync_query_hle_try(&cpu, kFunc), 1);
  EXPECT_EQ(cpu.pc, kRa);
  EXPECT_EQ(cpu.gpr[2], 1234u) << "the frame counter";
  EXPECT_EQ(cpu.gpr[3], 77u) << "the cached root-counter-1 value";
  EXPECT_EQ(cpu.gpr[16], 0x16u);
  EXPECT_EQ(cpu.gpr[17], 0x17u);
  EXPECT_EQ(cpu.gpr[29], kSp);
  EXPECT_EQ(cpu.gpr[31], kRa);
  // The routine's frame is gone but its saves remain below the unchanged stack pointer: ra at
  // 0x801FFEF8, s1 at 0x801FFEF4 and s0 at 0x801FFEF0.
  EXPECT_EQ(cpu.read_word(kSp - 8), kRa);
  EXPECT_EQ(cpu.read_word(kSp - 12), 0x17u);
  EXPECT_EQ(cpu.read_word(kSp - 16), 0x16u);
  EXPECT_GE(psx_get_cycle_count() - before, 20u) << "the routine's instructions are charged";
  EXPECT_NE(stats().find("\"calls\":1,\"handled\":1,"), std::string::npos) << stats();
  // Starting from 9 shows that the zeros were written by the call and not left over. Null outputs
  // are accepted too, as the last call of this test exercises.
  uint64_t hits = 9, cycles = 9;
  psx_vsync_query_hle_horizon_totals(&hits, &cycles);
  EXPECT_EQ(hits, 0u) << "no CD-ROM load, no skip";
  EXPECT_EQ(cycles, 0u);
  psx_vsync_query_hle_horizon_totals(nullptr, nullptr);
}

TEST_F(VsyncQuery, SiteListsKeep48DistinctSites) {
  // Address 0 and a repeated address are both ignored, so these three calls leave one site.
  psx_vsync_query_hle_add_event_horizon_site(0);
  psx_vsync_query_hle_add_event_horizon_site(0x80010000u);
  psx_vsync_query_hle_add_event_horizon_site(0x80010000u);
  // Sixty distinct addresses overfill the list: the 48th, 0x800200C0, is the last one kept, and
  // 0x800200C4 finds no room.
  for (uint32_t i = 1; i <= 60; ++i) psx_vsync_query_hle_add_extra_event_horizon_site(0x80020000u + 4 * i);
  EXPECT_NE(stats().find("\"horizon_sites\":1,"), std::string::npos) << stats();
  EXPECT_NE(stats().find("\"extra_horizon_sites\":48,"), std::string::npos) << stats();
  EXPECT_EQ(psx_vsync_query_hle_site_class(0x80010000u), 1);
  EXPECT_EQ(psx_vsync_query_hle_site_class(0x80020000u + 4 * 48), 2);
  EXPECT_EQ(psx_vsync_query_hle_site_class(0x80020000u + 4 * 49), 0) << "the 49th was ignored";
  // The setter returns the flag as 0 or 1, so 5 comes back as 1.
  EXPECT_EQ(psx_vsync_query_hle_set_horizon_any(5), 1);
  EXPECT_EQ(psx_vsync_query_hle_set_extra_horizon_enabled(0), 0);
}

TEST_F(VsyncQuery, HorizonJumpsCountIntoTheListOfTheirSite) {
  struct Jump {
    int site_class;
    uint32_t cycles;
  };
  // Class 2 is the extra list; 1 and 0 (horizon_any reaches any caller) the horizon list.
  const Jump kJumps[] = {{1, 100}, {2, 7000}, {0, 30}, {2, 65}};
  // The classes are interleaved to show that the sums stay apart: 100 + 30 = 130 for the horizon
  // list and 7000 + 65 = 7065 for the extra one.
  for (const Jump &j : kJumps) psx_vsync_query_hle_horizon_note(j.site_class, j.cycles);
  const VsyncQueryHorizon h = psx_vsync_query_hle_horizon_counts();
  EXPECT_EQ(h.hits, 2u);
  EXPECT_EQ(h.cycles, 130u);
  EXPECT_EQ(h.extra_hits, 2u);
  EXPECT_EQ(h.extra_cycles, 7065u);
  uint64_t hits = 0, cycles = 0;
  // The totals join both lists: 2 + 2 hits and 130 + 7065 = 7195 cycles.
  psx_vsync_query_hle_horizon_totals(&hits, &cycles);
  EXPECT_EQ(hits, 4u);
  EXPECT_EQ(cycles, 7195u);
  EXPECT_NE(stats().find("\"horizon_hits\":2,\"horizon_cycles\":130,"), std::string::npos) << stats();
  EXPECT_NE(stats().find("\"extra_horizon_hits\":2,\"extra_horizon_cycles\":7065"), std::string::npos) << stats();
  psx_vsync_query_hle_reset_for_tests();
  EXPECT_EQ(psx_vsync_query_hle_horizon_counts().extra_cycles, 0u) << "a reset forgets the jumps";
}

}  // namespace
