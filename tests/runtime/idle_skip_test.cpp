// Idle skip: polling loops skipped over whole iterations.
#include "tests/runtime/core2_fixture.h"

namespace {

class IdleSkip : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    g_idle_skip_enabled = 1;
    g_idle_skip_ext = 0;
    g_idle_skip_count = 0;
    psx_idle_skip_reset_tracking();
    cpu.gpr[31] = SAMPLE_HALT;
  }
  void TearDown() override {
    psx_idle_skip_set_store_counter_sites(nullptr, 0);
    psx_idle_skip_set_store_tracker(nullptr, nullptr, nullptr);
    psx_idle_skip_set_host_writer(nullptr);
    SampleMachine::TearDown();
  }
  // Runs one iteration of the sample polling loop (one interrupt check at
  // the loop's pc), as the dispatcher would enter it.
  void iterate(int n = 1) {
    for (int i = 0; i < n; ++i) {
      cpu.pc = 0;
      psx_dispatch_game_compiled(&cpu, SAMPLE_GAME_POLL);
    }
  }
  // Places the vertical blank d cycles ahead.
  void vblank_in(uint32_t d) {
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - d);
    psx_devices_mmio_sync();
  }
};

TEST_F(IdleSkip, CountdownLoopIsSkippedAfterFourIdenticalIterations) {
  cpu.gpr[8] = 1000;
  // 10,000 cycles as the devices see it: they are not serviced again before
  // the skip (their deadline is the vertical blank itself).
  vblank_in(10000);
  // The first check makes the loop a candidate, the second takes the
  // snapshot, the next ones count identical iterations.
  iterate(4);
  EXPECT_EQ(cpu.gpr[8], 996u) << "iterations run one by one";
  EXPECT_EQ(g_idle_skip_count, 0u);
  const uint64_t before = psx_get_cycle_count();
  iterate();
  // The fourth identical iteration: the 10,000 cycles to the vertical blank
  // are 500 iterations of 20.
  EXPECT_EQ(g_idle_skip_count, 1u);
  EXPECT_EQ(g_idle_skip_last_quantum, 20u);
  EXPECT_EQ(g_idle_skip_last_pc, SAMPLE_GAME_POLL);
  EXPECT_EQ(cpu.gpr[8], 995u - 500u);
  EXPECT_EQ(psx_get_cycle_count() - before, 20u + 500u * 20u);
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 1u) << "the skip ends on the vertical blank";
}

TEST_F(IdleSkip, CounterIsNeverTakenBelowOne) {
  cpu.gpr[8] = 12;
  vblank_in(100000);
  iterate(5);
  EXPECT_EQ(g_idle_skip_count, 1u);
  EXPECT_EQ(cpu.gpr[8], 1u) << "limited to the counter's value less one";
}

TEST_F(IdleSkip, LoopsThatChangeTwoRegistersAreNotSkipped) {
  g_sample.poll_touch_t1 = 1;
  cpu.gpr[8] = 1000;
  vblank_in(100000);
  iterate(20);
  EXPECT_EQ(g_idle_skip_count, 0u);
  EXPECT_EQ(cpu.gpr[8], 980u);
}

TEST_F(IdleSkip, SkipsBeyondTheCapDoNotHappen) {
  const uint32_t frame = g_psx_vblank_cycles;
  g_psx_vblank_cycles = 3000000;  // a distance no real frame has
  cpu.gpr[8] = 1000000;
  vblank_in(2000000);
  iterate(10);
  EXPECT_EQ(g_idle_skip_count, 0u);
  g_psx_vblank_cycles = frame;
}

TEST_F(IdleSkip, SwitchesAndHostStateKeepItOff) {
  cpu.gpr[8] = 1000;
  vblank_in(100000);
  g_idle_skip_enabled = 0;
  iterate(10);
  EXPECT_EQ(g_idle_skip_count, 0u);
  EXPECT_EQ(psx_idle_skip_is_enabled(), 0);
  g_idle_skip_enabled = -1;
  set_env("PSX_IDLE_SKIP", "1");
  g_idle_skip_enabled = -1;
  EXPECT_EQ(psx_idle_skip_is_enabled(), 1) << "decided from the environment when unset";
  // A store in every iteration (outside audited sites) restarts the candidate.
  g_idle_skip_enabled = 1;
  for (int i = 0; i < 10; ++i) {
    psx_write_word(0x80100000u, i);
    iterate();
  }
  EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkip, StoreCounterLoopsNeedAnAuditedSite) {
  // A loop whose counter is a memory word: t0 and the word both count down.
  g_idle_skip_ext = 1;
  psx_idle_skip_set_host_writer(psx_host_write_word);
  psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
  cpu.gpr[8] = 1000;
  vblank_in(100000);
  // addiu t0, t0, -1; sw t0, counter; (check) bnez t0, loop
  auto store_iteration = [&] {
    psx_write_word(0x80100000u, cpu.gpr[8] - 1);
    iterate();
  };
  for (int i = 0; i < 10; ++i) store_iteration();
  EXPECT_EQ(g_idle_skip_count, 0u) << "not an audited site: a new candidate at every check";
  EXPECT_EQ(g_psx_track_last_store, 1) << "tracking is on while store-counter mode is";
  const uint32_t site = SAMPLE_GAME_POLL;
  psx_idle_skip_set_store_counter_sites(&site, 1);
  for (int i = 0; i < 10 && !g_idle_skip_count; ++i) store_iteration();
  EXPECT_EQ(g_idle_skip_count, 1u);
  EXPECT_EQ(psx_read_word(0x80100000u), cpu.gpr[8]) << "the word is written back as the loop would";
}

}  // namespace
