// tests/dyncode/slice_test.cpp — the precise-slice decision and the slice
// run: the switch, the margin against the next device event, a masked
// interrupt, the exit at a dispatch point and the instruction cap.
#include <gtest/gtest.h>

#include "dyncode/dirty_ram_interp.h"
#include "dyncode/precise_slice.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "tests/dyncode/interp_fixture.h"

namespace {

using namespace qv::dyncode_test;

constexpr uint32_t kBlock = 0x80020000u;

// A game whose text covers 0x10000..0x8FFFF and that has one row elsewhere,
// so that its text is clean code the dispatcher cannot enter mid-function.
const GameDispatchEntry kRows[2] = {{0x80090000u, 0, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
const uint16_t kIndex[1] = {1};
const GameCodeRange kRanges[1] = {{0x80090000u, 4}};
const PsxGameDispatchLayout kGame = {sizeof(PsxGameDispatchLayout), PSX_DISPATCH_LAYOUT_VERSION, "slice", kRows, 1, 1,
                                     kIndex, nullptr, 0x90000u, 0, kRanges, 1, 0x10000u, 0x80000u, nullptr, 0, 0,
                                     0x80090000u};

TEST_F(InterpTest, SliceDecisionFollowsTheSwitchTheEventAndTheMargin) {
  put(kBlock, {addiu(2, 0, 1), addiu(2, 2, 1), jtype(2, 0x80050000u), kNop});
  const uint64_t fired = g_slice_fired;
  EXPECT_EQ(psx_slice_block_impl(&cpu, kBlock, 100000, 1), 0) << "switch off: nothing, even forced";
  EXPECT_EQ(g_slice_fired, fired);

  g_psx_precise_slice = 1;
  i_mask = 1;  // the vertical blank is the next event
  const uint32_t to_event = cycles_to_next_event();
  ASSERT_GT(to_event, 8u);
  ASSERT_LT(to_event, 0x10000000u);
  set_env("PSX_PRECISE_MARGIN", nullptr);
  EXPECT_EQ(psx_slice_block_impl(&cpu, kBlock, to_event - 4, 0), 0) << "the block ends before the event";
  // A pending interrupt that SR masks (IEc clear) is not deliverable.
  i_stat = 1;
  cpu.cop0[12] = 0x400;
  EXPECT_EQ(psx_slice_block_impl(&cpu, kBlock, to_event - 4, 0), 0);
  i_stat = 0;
  set_env("PSX_PRECISE_MARGIN", "4");
  EXPECT_EQ(psx_slice_block_impl(&cpu, kBlock, to_event - 4, 0), 1) << "with the margin it may reach the event";
  EXPECT_EQ(g_slice_fired, fired + 1);
  EXPECT_EQ(g_slice_entry_deliverable, 0u);
  // Outside the game text every address is a dispatch point: the slice ends
  // at the jump's target.
  EXPECT_EQ(cpu.gpr[2], 2u);
  EXPECT_EQ(cpu.pc, 0x80050000u);
  EXPECT_EQ(g_slice_exit_reason, 1u);
  EXPECT_EQ(g_slice_exit_dispatchable, 1u);
  EXPECT_EQ(g_precise_mode, 0u);
  set_env("PSX_PRECISE_MARGIN", nullptr);
  i_mask = 0;
}

TEST_F(InterpTest, ASliceThatFindsNoDispatchPointStopsAtTheCap) {
  psx_game_register(&kGame);
  g_psx_precise_slice = 1;
  put(kBlock, {itype(4, 0, 0, 0xFFFF), kNop});  // b . in clean game text
  EXPECT_EQ(psx_slice_block_impl(&cpu, kBlock, 2, 1), 1);
  EXPECT_EQ(g_slice_exit_reason, 4u);
  EXPECT_EQ(g_slice_exit_iter, 200000u);
  EXPECT_EQ(cpu.pc, kBlock);
  psx_game_register(nullptr);
}

}  // namespace
