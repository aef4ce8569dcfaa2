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
    // The tracker's flag is the bus's; a test that had it switched on leaves
    // the bus as it found it.
    g_psx_track_last_store = 0;
    psx_store_plain_refresh();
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
  // Runs the countdown loop from t0 = counter on a fresh clock, with the
  // vertical blank `distance` cycles ahead of the clock and the devices
  // `lag` cycles behind it, until the vertical blank is raised or the
  // counter runs down.
  struct LoopEnd run_to_vblank(uint32_t counter, uint32_t distance, uint32_t lag);
};

// Where the loop stands when the vertical blank is raised (or when its
// counter ran down first).
struct LoopEnd {
  uint64_t vblank_cycle, clock;
  uint32_t counter;
};

LoopEnd IdleSkip::run_to_vblank(uint32_t counter, uint32_t distance, uint32_t lag) {
  psx_cycles_reset_for_boot();
  psx_idle_skip_reset_tracking();
  g_gpu_calls.vblank_cycles.clear();
  g_idle_skip_count = 0;
  interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - distance - lag);
  psx_devices_recompute_deadline();
  // A charge that stays below the deadline: the devices are not stepped.
  if (lag) psx_advance_cycles(lag);
  cpu.gpr[8] = counter;
  for (int guard = 0; guard < 1000000 && g_gpu_calls.vblank_cycles.empty() && cpu.gpr[8] > 1; ++guard) iterate();
  return {g_gpu_calls.vblank_cycles.empty() ? 0 : g_gpu_calls.vblank_cycles[0], psx_get_cycle_count(), cpu.gpr[8]};
}

TEST_F(IdleSkip, CountdownLoopIsSkippedAfterFourIdenticalIterations) {
  cpu.gpr[8] = 1000;
  vblank_in(10000);
  // The first check makes the loop a candidate, the second takes the
  // snapshot, the next ones count identical iterations.
  iterate(4);
  EXPECT_EQ(cpu.gpr[8], 996u) << "iterations run one by one";
  EXPECT_EQ(g_idle_skip_count, 0u);
  const uint64_t before = psx_get_cycle_count();
  iterate();
  // The fourth identical iteration ends 100 cycles after the deadline was
  // set on the vertical blank: the 9,900 cycles left hold 494 whole
  // iterations that end before it.
  EXPECT_EQ(g_idle_skip_count, 1u);
  EXPECT_EQ(g_idle_skip_last_quantum, 20u);
  EXPECT_EQ(g_idle_skip_last_pc, SAMPLE_GAME_POLL);
  EXPECT_EQ(cpu.gpr[8], 995u - 494u);
  EXPECT_EQ(psx_get_cycle_count() - before, 20u + 494u * 20u);
  EXPECT_TRUE(g_gpu_calls.vblank_cycles.empty()) << "the skip stops short of the deadline";
  iterate();
  ASSERT_EQ(g_gpu_calls.vblank_cycles.size(), 1u) << "the loop's next iteration meets it";
  EXPECT_EQ(g_gpu_calls.vblank_cycles[0], before - 80u + 10000u);
}

// The skip is invisible: the loop meets the vertical blank on the same
// cycle, with the same counter, as the loop run iteration by iteration.
TEST_F(IdleSkip, LoopsMeetTheVerticalBlankAsWithoutTheSkip) {
  struct Case {
    const char *what;
    uint32_t counter, distance, lag;
    bool skips;
  };
  const Case kCases[] = {
      {"vertical blank inside the first deadline", 1000, 10000, 0, true},
      {"devices lagging behind the clock", 1000, 10000, 3000, true},
      {"vertical blank several deadlines away", 100000, 200000, 0, true},
      {"a far vertical blank with lagging devices", 100000, 200000, 7000, true},
      {"counter runs down first", 12, 100000, 0, true},
      {"too few iterations to skip", 5, 100000, 0, false},
  };
  for (const Case &c : kCases) {
    g_idle_skip_enabled = 0;
    const LoopEnd plain = run_to_vblank(c.counter, c.distance, c.lag);
    EXPECT_EQ(g_idle_skip_count, 0u) << c.what;
    g_idle_skip_enabled = 1;
    const LoopEnd skipped = run_to_vblank(c.counter, c.distance, c.lag);
    EXPECT_EQ(g_idle_skip_count != 0, c.skips) << c.what;
    EXPECT_EQ(skipped.vblank_cycle, plain.vblank_cycle) << c.what;
    EXPECT_EQ(skipped.clock, plain.clock) << c.what;
    EXPECT_EQ(skipped.counter, plain.counter) << c.what;
    EXPECT_GE(skipped.counter, 1u) << c.what << ": never taken below one";
  }
}

TEST_F(IdleSkip, LoopsThatChangeTwoRegistersAreNotSkipped) {
  g_sample.poll_touch_t1 = 1;
  cpu.gpr[8] = 1000;
  vblank_in(100000);
  iterate(20);
  EXPECT_EQ(g_idle_skip_count, 0u);
  EXPECT_EQ(cpu.gpr[8], 980u);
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

// Store-counter mode (and with it the bus's store tracking) needs the
// switch, a host writer to write the counter back, and a tracker to read
// the store from; without any one of them an audited store loop is a new
// candidate at every check.
TEST_F(IdleSkip, StoreCounterModeNeedsTheSwitchTheWriterAndTheTracker) {
  struct Case {
    const char *what;
    int ext;
    bool writer, tracker, mode;
  };
  const Case kCases[] = {
      {"all three", 1, true, true, true},
      {"no host writer", 1, false, true, false},
      {"no tracker", 1, true, false, false},
      {"the switch off", 0, true, true, false},
  };
  const uint32_t site = SAMPLE_GAME_POLL;
  for (const Case &c : kCases) {
    psx_idle_skip_reset_tracking();
    g_idle_skip_count = 0;
    g_psx_track_last_store = 0;
    g_idle_skip_ext = c.ext;
    psx_idle_skip_set_host_writer(c.writer ? psx_host_write_word : nullptr);
    if (c.tracker)
      psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    else
      psx_idle_skip_set_store_tracker(nullptr, nullptr, nullptr);
    psx_idle_skip_set_store_counter_sites(&site, 1);
    cpu.gpr[8] = 1000;
    vblank_in(100000);
    for (int i = 0; i < 10 && !g_idle_skip_count; ++i) {
      psx_write_word(0x80100000u, cpu.gpr[8] - 1);
      iterate();
    }
    EXPECT_EQ(g_psx_track_last_store, c.mode ? 1 : 0) << c.what;
    EXPECT_EQ(g_idle_skip_count, c.mode ? 1u : 0u) << c.what;
  }
}

}  // namespace
