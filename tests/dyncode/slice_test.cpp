// tests/dyncode/slice_test.cpp — the precise-slice decision and the slice
// run: the switch, the margin against the next device event, a masked
// interrupt, the exit at a dispatch point and the instruction cap.
#include <gtest/gtest.h>

#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/precise_slice.h"
#include "dyncode/interp/interp.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "tests/dyncode/interp_fixture.h"

namespace slice_test {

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

// What the memory bus saw of the interpreter while the slice stored a word:
// whether the interpreter counted as active (-1: no store seen).
int g_store_saw_interp_active = -1;
void (*g_bus_write_word)(uint32_t, uint32_t) = nullptr;
void watching_write_word(uint32_t addr, uint32_t value) {
  g_store_saw_interp_active = static_cast<int>(g_dirty_interp_active);
  g_bus_write_word(addr, value);
}

TEST_F(InterpTest, SliceDecisionFollowsTheSwitchTheEventAndTheMargin) {
  constexpr uint32_t kData = 0x80100000u;
  put(kBlock, {addiu(2, 0, 1), addiu(2, 2, 1), itype(0x2B, 4, 2, 0) /* sw v0, 0(a0) */, jtype(2, 0x80050000u), kNop});
  cpu.gpr[4] = kData;
  g_bus_write_word = cpu.write_word;
  cpu.write_word = watching_write_word;
  g_store_saw_interp_active = -1;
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
  EXPECT_EQ(word(kData), 2u);
  EXPECT_EQ(cpu.pc, 0x80050000u);
  EXPECT_EQ(g_slice_exit_reason, 1u);
  EXPECT_EQ(g_slice_exit_dispatchable, 1u);
  EXPECT_EQ(g_precise_mode, 0u);
  // Inside the slice the interpreter counts as active (the exception entry
  // and the thread switch read it); afterwards it is as it was.
  EXPECT_EQ(g_store_saw_interp_active, 1) << "the store ran inside the slice";
  EXPECT_EQ(g_dirty_interp_active, 0u);
  cpu.write_word = g_bus_write_word;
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

// A function override at 0x80090000, where the kernel handler below jumps:
// it notes whether it runs inside an exception and what a forced slice
// request answers there, then returns from the exception by RFE past the
// refused instruction.
int g_seen_in_exception = -1, g_slice_answer = -1;
int handler_override(CPUState *c, uint32_t phys) {
  if (phys != 0x00090000u) return 0;
  g_seen_in_exception = psx_get_in_exception();
  g_slice_answer = psx_slice_block_impl(c, kBlock, 100000, 1);
  psx_rfe_mark_escape();
  c->cop0[PSX_COP0_SR] = psx_sr_rfe(c->cop0[PSX_COP0_SR]);
  c->gpr[31] = c->cop0[PSX_COP0_EPC] + 4;  // an override returns to ra
  return 1;
}

// Inside an exception no slice is made, even when one is forced.
TEST_F(InterpTest, NoSliceInsideAnException) {
  use_dispatcher();
  g_psx_func_override_hook = handler_override;
  g_psx_precise_slice = 1;
  put(0x80000080u, {0x3C1A8009u, 0x275A0000u, 0x03400008u, kNop});  // k0 = 0x80090000; jr k0
  const uint64_t fired = g_slice_fired;
  psx_instruction_exception(&cpu, kBlock, PSX_EXC_RESERVED_INSTRUCTION, 0, 0);
  EXPECT_EQ(g_seen_in_exception, 1) << "the handler ran";
  EXPECT_EQ(g_slice_answer, 0);
  EXPECT_EQ(g_slice_fired, fired);
  EXPECT_EQ(cpu.pc, kBlock + 4);
}

// A slice that services an interrupt records the pump instruction count:
// the dirty-RAM code then counts its gap from that service, not from its own
// last one long before.
TEST_F(InterpTest, ASliceServiceIsThePumpsLastService) {
  install_interrupt_handler();
  g_dirty_ram_insns_run += 100000;  // long since the dirty-RAM code serviced interrupts
  g_psx_precise_slice = 1;
  i_mask = 1;
  i_stat = 1;
  cpu.cop0[12] = 0x401;
  put(kBlock, {addiu(2, 0, 1), jtype(2, 0x80050000u), kNop});
  const uint64_t taken = g_slice_irq_taken;
  ASSERT_EQ(psx_slice_block_impl(&cpu, kBlock, 2, 0), 1);
  EXPECT_EQ(g_slice_irq_taken, taken + 1);
  EXPECT_EQ(word(kHandlerEpc), kBlock) << "serviced at the block's start";
  const uint64_t pumps = g_dirty_pump_count;
  const uint32_t code = 0x800A0000u;
  put(code, {addiu(3, 0, 1), jtype(2, 0x80050000u), kNop});
  EXPECT_EQ(dirty_ram_dispatch(&cpu, code, 0), 1);
  EXPECT_EQ(g_dirty_pump_count, pumps) << "no gap of 4,096 instructions since the slice's service";
  i_mask = 0;
}

}  // namespace
