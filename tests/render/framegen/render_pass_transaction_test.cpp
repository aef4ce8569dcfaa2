// Render-pass transactions on the real machine (the built-in BIOS after 40
// frames): a pass that writes RAM, VRAM and device registers leaves no
// trace, the watchdog and refused device reads roll back, stores to devices
// are dropped by class, and the eighth fault switches passes off until the
// next session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/interp/interp.h"
#include "dyncode/loader/overlay_loader.h"
#include "gpu/gpu.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/framegen/render_pass/frame_trace.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "tests/state/machine_fixture.h"

namespace render_pass_transaction_test {

constexpr size_t kVramWords = 1024 * 512;

// Every pass of this program checks its own rollback: the machine hash after
// it must equal the one before (the setting is read once, at the first pass).
[[maybe_unused]] const bool kVerifyEveryPass = [] { return setenv("PSX_RENDER_PASS_VERIFY", "1", 1) == 0; }();

// The renderer's side as the OpenGL renderer gives it, over the GPU's own
// VRAM: the begin saves VRAM, the end puts it back, refused writes are
// whatever the test says.
struct FakeRenderer {
  int unavailable = 0;
  int begins = 0, ends = 0;
  uint64_t leaks = 0;
  uint32_t last_commit_phase = 99;
  int last_open_generation = -1;
  std::vector<uint16_t> saved;
};
FakeRenderer fake;

int fake_unavailable() { return fake.unavailable; }
int fake_begin(int, int, int, int, int open_generation, uint32_t, int) {
  ++fake.begins;
  fake.last_open_generation = open_generation;
  const uint16_t *vram = gpu_get_vram();
  fake.saved.assign(vram, vram + kVramWords);
  return 1;
}
void fake_end(uint32_t phase, int) {
  ++fake.ends;
  fake.last_commit_phase = phase;
  std::memcpy(gpu_get_vram(), fake.saved.data(), kVramWords * sizeof(uint16_t));
}
uint64_t fake_leaks() { return fake.leaks; }
int fake_stereo_begin(int, int, int, int, int) { return 1; }
int fake_stereo_end(int, int) { return 1; }
uint32_t fake_plan(uint32_t, uint32_t, uint32_t *phases, uint32_t, uint32_t *candidates) {
  phases[0] = 0x8000;
  *candidates = 1;
  return 1;
}

// Slots left null answer as no renderer would.
RenderPassRenderer fake_table() {
  RenderPassRenderer t{};
  t.pass_unavailable = t.stereo_unavailable = t.local_view_unavailable = fake_unavailable;
  t.pass_begin = fake_begin;
  t.pass_end = fake_end;
  t.leaks = fake_leaks;
  t.stereo_begin = fake_stereo_begin;
  t.stereo_end = fake_stereo_end;
  t.plan = fake_plan;
  return t;
}

int discards(CPUState *, void *, uint32_t) { return 0; }

struct Transaction : ::testing::Test {
  // Hashes compared across a pass need the transaction's DMA copy, which the
  // process's first checkpoint allocates (before it the hash leaves the DMA
  // controller out): one discarded pass takes it.
  static void SetUpTestSuite() {
    qv_state_test::ensure_machine_ran();
    const RenderPassRenderer table = fake_table();
    render_pass_register_renderer(&table);
    run(discards);
    render_pass_register_renderer(nullptr);
  }
  void SetUp() override {
    fake = FakeRenderer{};
    const RenderPassRenderer table = fake_table();
    render_pass_register_renderer(&table);
    render_pass_reset_session();
  }
  void TearDown() override { render_pass_register_renderer(nullptr); }
  static CPUState &cpu() { return qv_state_test::cpu(); }
  static RenderPassStats stats() {
    RenderPassStats st;
    render_pass_get_stats(&st);
    return st;
  }
  static std::vector<uint16_t> vram() { return {gpu_get_vram(), gpu_get_vram() + kVramWords}; }
  static int run(RenderPassGuestFn fn, uint32_t alpha = 0x8000, int mode = RENDER_PASS_MODE_PLAIN) {
    const RenderPassRequest req = {16, alpha, 0, 0, 320, 240};
    return render_transaction(&cpu(), &req, fn, nullptr, mode);
  }
};

// A pass that touches everything a guest drawing routine could.
int writes_everything(CPUState *c, void *, uint32_t) {
  c->gpr[8] = 0x12345678u;
  c->cop2_data[0] = 0xCAFE;
  psx_write_word(0x80001000u, 0xDEADBEEFu);  // RAM
  psx_write_byte(0x1F800010u, 0x5A);         // scratchpad
  psx_write_word(0x1F801810u, 0x02FF00FFu);  // GP0: fill ...
  psx_write_word(0x1F801810u, 0x00000000u);  // ... at 0, 0
  psx_write_word(0x1F801810u, 0x00100010u);  // ... 16 x 16 in VRAM
  psx_write_word(0x1F801074u, 0x0000u);      // I_MASK (passed on, rolled back)
  psx_write_half(0x1F801C00u, 0x3FFF);       // SPU: dropped
  psx_write_word(0x1F801100u, 0x1234u);      // root counter 0: dropped
  psx_write_word(0x1F801088u, 0x01000000u);  // DMA channel 0 control: dropped
  psx_write_half(0x1F801810u, 0x1234u);      // GP0 by halves: dropped
  psx_write_word(0x1F802040u, 0x1u);         // expansion region 2: dropped
  psx_advance_cycles_slow(5000);
  return 0;  // discarded
}

TEST_F(Transaction, ADiscardedPassLeavesTheMachineAsItWas) {
  const uint64_t before = state_hash(&cpu());
  const std::vector<uint16_t> vram_before = vram();
  const CPUState cpu_before = cpu();
  const uint32_t mask_before = i_mask;

  EXPECT_EQ(run(writes_everything), 0);
  EXPECT_EQ(state_hash(&cpu()), before);
  EXPECT_EQ(vram(), vram_before);
  EXPECT_EQ(std::memcmp(&cpu(), &cpu_before, sizeof(CPUState)), 0);
  EXPECT_EQ(i_mask, mask_before);
  EXPECT_EQ(g_psx_guest_time_frozen, 0);
  EXPECT_EQ(g_psx_render_pass_active, 0);

  const RenderPassStats st = stats();
  EXPECT_EQ(st.discarded, 1u);
  EXPECT_EQ(st.passes, 0u);
  EXPECT_EQ(st.aborted, 0u) << "a guest function's own failure is not a fault";
  EXPECT_EQ(st.verify_checks, 1u);
  EXPECT_EQ(st.verify_mismatch, 0u);
  EXPECT_EQ(st.guest_cycles_last, 5000u);
  const uint64_t kDropped[RENDER_PASS_DROP_CLASSES] = {1, 0, 1, 1, 1, 1};  // spu, cd, timer, dma, gpu, other
  for (int i = 0; i < RENDER_PASS_DROP_CLASSES; ++i) EXPECT_EQ(st.dropped[i], kDropped[i]) << "class " << i;
  EXPECT_EQ(fake.ends, 1);
  EXPECT_EQ(fake.last_commit_phase, 0u);
}

int draws_inside(CPUState *, void *, uint32_t) {
  psx_write_word(0x80001000u, 0x1u);
  return 1;
}

TEST_F(Transaction, ACommittedPassHandsItsPhaseToTheRenderer) {
  const uint64_t before = state_hash(&cpu());
  EXPECT_EQ(run(draws_inside, 12345), 1);
  EXPECT_EQ(fake.last_commit_phase, 12345u);
  EXPECT_EQ(stats().passes, 1u);
  EXPECT_EQ(state_hash(&cpu()), before);
}

// A plan has the next pass to begin open the renderer's generation; once a
// pass of any kind has begun the generation is no longer to be opened.
TEST_F(Transaction, OnlyTheFirstPassAfterAPlanOpensAGeneration) {
  struct Case {
    const char *what;
    int first_mode;  // the pass that runs first after the plan
    int opens;       // the open-generation argument the plain pass after it gets
  };
  const Case kCases[] = {
      {"a plain pass first", RENDER_PASS_MODE_PLAIN, 0},
      {"a stereo eye first", 0, 0},
  };
  for (const Case &c : kCases) {
    uint32_t phases[4];
    ASSERT_EQ(psx_mod_render_pass_plan(2, 0, phases, 4), 1u) << c.what;
    EXPECT_EQ(run(draws_inside, 0x8000, c.first_mode), 1) << c.what;
    if (c.first_mode == RENDER_PASS_MODE_PLAIN) EXPECT_EQ(fake.last_open_generation, 1) << c.what;
    EXPECT_EQ(run(draws_inside), 1) << c.what;
    EXPECT_EQ(fake.last_open_generation, c.opens) << c.what;
  }
}

int runs_forever(CPUState *, void *, uint32_t) {
  psx_write_word(0x80001000u, 0x2u);
  for (;;) psx_advance_cycles_slow(1000);
}

TEST_F(Transaction, TheWatchdogRollsBackAPassThatRunsPastItsBudget) {
  const uint64_t before = state_hash(&cpu());
  const uint64_t cycle = psx_cycle_count;
  EXPECT_EQ(run(runs_forever), 0);
  EXPECT_EQ(state_hash(&cpu()), before);
  EXPECT_EQ(psx_cycle_count, cycle);
  const RenderPassStats st = stats();
  EXPECT_EQ(st.watchdog, 1u);
  EXPECT_EQ(st.aborted, 1u);
  EXPECT_EQ(st.watchdog_fired, 0u);
  EXPECT_GT(st.guest_cycles_last, uint64_t(RENDER_PASS_DEFAULT_WATCHDOG));
  EXPECT_LE(st.guest_cycles_last, uint64_t(RENDER_PASS_DEFAULT_WATCHDOG) + 16384 + 1000);
  EXPECT_EQ(g_psx_guest_time_frozen, 0);
}

// A pass that returns with a call unit still entered: verification names
// the unbalanced nesting, but only in the first eight mismatch lines, so a
// routine that always leaves it so cannot flood the log once per image.
int leaves_a_call_unit(CPUState *, void *, uint32_t) {
  ++g_call_unit_depth;
  return 1;
}

TEST_F(Transaction, OnlyTheFirstMismatchesAreNamed) {
  const int depth = g_call_unit_depth;
  for (uint64_t pass = 1; pass <= 12; ++pass) {
    ::testing::internal::CaptureStdout();
    run(leaves_a_call_unit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stats().verify_mismatch, pass) << "every mismatch still counts";
    EXPECT_EQ(out.find("host nesting not balanced") != std::string::npos, pass <= 8) << "pass " << pass << ": " << out;
  }
  g_call_unit_depth = depth;
}

// An abort leaves frames that own objects and frames that changed host
// state: the destructors run, and the restore repairs the state.
int s_destroyed = 0;
struct CountsDestruction {
  ~CountsDestruction() { ++s_destroyed; }
};
int abandons_frames(CPUState *, void *, uint32_t) {
  CountsDestruction guard;
  ++g_call_unit_depth;  // a call unit entered and never left
  // ... inside a shard call, an interpreted span and a load's delay slot
  int depth = 0;
  uint32_t inprogress = 0;
  overlay_loader_native_nesting(&depth, &inprogress);
  overlay_loader_set_native_nesting(depth + 1, 0x80123450u);
  dirty_ram_span_set(0x80123000u, 0x80124000u);
  const DirtyRamLdDelay load = {9, 0x5A5A5A5Au, 0, 1};
  dirty_ram_ld_delay_restore(&load);
  psx_read_word(0x1F801800u);
  --g_call_unit_depth;
  return 1;
}

TEST_F(Transaction, AnAbortRunsTheDestructorsItCrossesAndRepairsHostState) {
  const int depth = g_call_unit_depth;
  int shard_depth = 0;
  uint32_t shard_inprogress = 0;
  overlay_loader_native_nesting(&shard_depth, &shard_inprogress);
  uint32_t span_lo = 0, span_hi = 0;
  dirty_ram_span_get(&span_lo, &span_hi);
  DirtyRamLdDelay load{};
  dirty_ram_ld_delay_save(&load);
  s_destroyed = 0;
  EXPECT_EQ(run(abandons_frames), 0);
  EXPECT_EQ(s_destroyed, 1);
  EXPECT_EQ(g_call_unit_depth, depth);
  int shard_depth_after = -1;
  uint32_t shard_inprogress_after = 1;
  overlay_loader_native_nesting(&shard_depth_after, &shard_inprogress_after);
  EXPECT_EQ(shard_depth_after, shard_depth);
  EXPECT_EQ(shard_inprogress_after, shard_inprogress);
  uint32_t span_lo_after = 1, span_hi_after = 1;
  dirty_ram_span_get(&span_lo_after, &span_hi_after);
  EXPECT_EQ(span_lo_after, span_lo);
  EXPECT_EQ(span_hi_after, span_hi);
  DirtyRamLdDelay load_after{};
  dirty_ram_ld_delay_save(&load_after);
  EXPECT_EQ(std::memcmp(&load_after, &load, sizeof load), 0) << "the pending load is the one before the pass";
  const RenderPassStats st = stats();
  EXPECT_EQ(st.nesting_repairs, 1u);
  EXPECT_EQ(st.verify_mismatch, 0u);
  EXPECT_EQ(st.last_abort_detail[0], '\0') << "the fault's line took the detail";
  EXPECT_EQ(st.aborted, 1u);
}

uint32_t s_read_address = 0;
uint32_t s_read_value = 0;
int reads_a_device(CPUState *, void *, uint32_t) {
  psx_write_word(0x80001000u, 0x3u);
  s_read_value = psx_read_byte(s_read_address);
  return 1;
}

TEST_F(Transaction, DeviceReadsOfUncheckpointedDevicesAbortThePass) {
  struct Case {
    uint32_t address;
    int aborts;
  };
  const Case kCases[] = {{0x1F801040u, 1}, {0x1F801800u, 1}, {0x1F801820u, 1}, {0x1F801C00u, 1},
                         {0x1F801070u, 0}, {0x1F801814u, 0}};
  uint64_t reads = 0;
  for (const Case &c : kCases) {
    const uint64_t before = state_hash(&cpu());
    s_read_address = c.address;
    EXPECT_EQ(run(reads_a_device), c.aborts ? 0 : 1) << std::hex << c.address;
    EXPECT_EQ(state_hash(&cpu()), before) << std::hex << c.address;
    const RenderPassStats st = stats();
    reads += uint64_t(c.aborts);
    EXPECT_EQ(st.device_reads, reads) << std::hex << c.address;
    if (!c.aborts) continue;
    EXPECT_EQ(st.last_device_read, c.address);
    EXPECT_EQ(st.last_device_read_width, 1u);
    EXPECT_STREQ(st.last_failure.reason, "device_read");
  }
}

// The renderer refuses one VRAM write outside the pass rectangle.
int writes_outside(CPUState *, void *, uint32_t) {
  ++fake.leaks;
  return 1;
}

TEST_F(Transaction, TheEighthFaultSwitchesPassesOffForTheSession) {
  ASSERT_EQ(transaction_status(RENDER_PASS_KIND_PLAIN), RENDER_PASS_AVAILABLE);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(run(writes_outside), 0);
    EXPECT_EQ(transaction_status(RENDER_PASS_KIND_PLAIN), RENDER_PASS_AVAILABLE) << "after fault " << i + 1;
  }
  EXPECT_EQ(run(writes_outside), 0);
  EXPECT_EQ(transaction_status(RENDER_PASS_KIND_PLAIN), RENDER_PASS_DISABLED);
  RenderPassStats st = stats();
  EXPECT_EQ(st.vram_leaks, 8u);
  EXPECT_EQ(st.aborted, 8u);
  EXPECT_EQ(st.disabled, 1u);
  EXPECT_EQ(run(draws_inside), 0);
  EXPECT_EQ(stats().status_refused, 1u);

  render_pass_reset_session();
  EXPECT_EQ(transaction_status(RENDER_PASS_KIND_PLAIN), RENDER_PASS_AVAILABLE);
  st = stats();
  EXPECT_EQ(st.vram_leaks, 0u);
  EXPECT_EQ(st.pass_attempts, 0u);
  EXPECT_EQ(render_pass_netplay_enabled(), 0);
}

int nested(CPUState *c, void *, uint32_t) {
  const RenderPassRequest req = {16, 100, 0, 0, 8, 8};
  return render_transaction(c, &req, draws_inside, nullptr, RENDER_PASS_MODE_PLAIN) == 0 ? 1 : 0;
}

TEST_F(Transaction, RefusedRequestsChangeNothing) {
  struct Case {
    const char *what;
    RenderPassRequest req;
    int mode;
  };
  const Case kCases[] = {
      {"phase 0", {16, 0, 0, 0, 320, 240}, RENDER_PASS_MODE_PLAIN},
      {"phase 65536", {16, 65536, 0, 0, 320, 240}, RENDER_PASS_MODE_PLAIN},
      {"size 15", {15, 100, 0, 0, 320, 240}, RENDER_PASS_MODE_PLAIN},
      {"no width", {16, 100, 0, 0, 0, 240}, RENDER_PASS_MODE_PLAIN},
      {"no height, local view", {16, 100, 0, 0, 320, 0}, RENDER_PASS_MODE_LOCAL_VIEW},
      {"size 15, stereo eye", {15, 0, 0, 0, 320, 240}, 1},
  };
  uint64_t refused = 0;
  for (const Case &c : kCases) {
    const uint64_t before = state_hash(&cpu());
    EXPECT_EQ(render_transaction(&cpu(), &c.req, draws_inside, nullptr, c.mode), 0) << c.what;
    EXPECT_EQ(state_hash(&cpu()), before) << c.what;
    const RenderPassStats st = stats();
    EXPECT_EQ(st.argument_refused, ++refused) << c.what;
    EXPECT_STREQ(st.last_failure.reason, "arguments") << c.what;
  }
  EXPECT_EQ(fake.begins, 0);
  // A pass inside a pass finds the machine busy.
  EXPECT_EQ(run(nested), 1);
  RenderPassStats st = stats();
  EXPECT_EQ(st.status_refused, 1u);
  EXPECT_EQ(st.last_failure.status, uint32_t(RENDER_PASS_BUSY));
  // A renderer that refuses passes.
  fake.unavailable = RENDER_PASS_REFUSED;
  EXPECT_EQ(run(draws_inside), 0);
  st = stats();
  EXPECT_EQ(st.last_failure.status, uint32_t(RENDER_PASS_REFUSED));
  EXPECT_STREQ(st.last_failure.reason, "status");
}

TEST_F(Transaction, TheStateHashFollowsTheMachineButNotThePc) {
  const uint64_t h = state_hash(&cpu());
  EXPECT_EQ(state_hash(&cpu()), h);
  CPUState moved = cpu();
  moved.pc += 4;
  EXPECT_EQ(state_hash(&moved), h);
  struct Case {
    const char *what;
    uint8_t *byte;
  };
  const Case kCases[] = {{"RAM", memory_get_ram_ptr() + 0x1234},
                         {"scratchpad", memory_get_scratchpad_ptr() + 7},
                         {"a register", reinterpret_cast<uint8_t *>(&cpu().gpr[3])}};
  for (const Case &c : kCases) {
    *c.byte ^= 0x40;
    EXPECT_NE(state_hash(&cpu()), h) << c.what;
    *c.byte ^= 0x40;
  }
  EXPECT_EQ(state_hash(&cpu()), h);
}

// The hash takes in the DMA controller only once the transaction holds its
// DMA copy, which the first checkpoint allocates and keeps: a fresh process
// (this test's child, without the suite's first pass) has none until then.
TEST(TransactionHash, TakesInTheDmaControllerOnceTheCopyIsHeld) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qv_state_test::ensure_machine_ran();
        const RenderPassRenderer table = fake_table();
        render_pass_register_renderer(&table);
        render_pass_reset_session();
        const auto dma_moves_the_hash = [] {
          constexpr uint32_t kGpuMadr = 0x1F8010A0u;  // channel 2's address register
          const uint32_t madr = dma_read(kGpuMadr);
          const uint64_t h = state_hash(&qv_state_test::cpu());
          dma_write(kGpuMadr, madr ^ 0x100u);
          const bool moved = state_hash(&qv_state_test::cpu()) != h;
          dma_write(kGpuMadr, madr);
          return moved;
        };
        const bool before = dma_moves_the_hash();
        const bool committed = Transaction::run(draws_inside) == 1;
        const bool after = dma_moves_the_hash();
        std::_Exit(!before && committed && after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
