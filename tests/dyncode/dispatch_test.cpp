// tests/dyncode/dispatch_test.cpp — the dirty-RAM dispatch: per-frame site
// counting, refusals on the first and a later instruction, words that are no
// code, the stop address, the instruction guard and span runs.
#include <gtest/gtest.h>

#include <string>

#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_internal.h"
#include "dyncode/interp/interp_logs.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_interrupts.h"
#include "tests/dyncode/interp_fixture.h"

namespace dispatch_test {

using namespace qv::dyncode_test;

constexpr uint32_t kCode = 0x800A0000u;  // above the overlay floor: run-time code

TEST_F(InterpTest, DispatchSitesAreCountedPerFrame) {
  g_site_dd954 = DirtyRamSiteRecord{{}, 0, 0, 0xFFFFFFFFu, 0};
  *psx_host_frame_counter() = 40;
  for (int i = 0; i < 3; ++i) (void)dirty_ram_dispatch(&cpu, 0x8001A954u, 0);
  *psx_host_frame_counter() = 41;
  (void)dirty_ram_dispatch(&cpu, 0x8001A954u, 0);
  EXPECT_EQ(g_site_dd954.cur_count, 1u);
  EXPECT_EQ(g_site_dd954.cur_frame, 41u);
  EXPECT_EQ(g_site_dd954.seq, 1u);
  EXPECT_EQ(g_site_dd954.history[0].frame, 40u);
  EXPECT_EQ(g_site_dd954.history[0].count, 3u);
  EXPECT_EQ(g_site_dd954.max_per_frame, 3u);
}

TEST_F(InterpTest, RefusalOnTheFirstInstructionDeclinesOnALaterOneEndsWithPcZero) {
  put(kCode, {0xFFFFFFFFu});
  EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 0) << "the dispatcher's own fallback decides";
  put(kCode, {addiu(2, 0, 5), 0xFFFFFFFFu});
  cpu.gpr[31] = 0x80012340u;
  EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(cpu.pc, 0u);
  EXPECT_EQ(cpu.gpr[2], 5u);
  EXPECT_EQ(g_dirty_ram_last_unsupported_pc, kCode + 4);
  EXPECT_EQ(g_dirty_ram_last_unsupported_insn, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(g_dirty_ram_last_unsupported_reason), "primary opcode");
  EXPECT_EQ(g_dirty_ram_last_unsupported_entry, kCode);
  EXPECT_EQ(g_dirty_ram_last_unsupported_entry_ra, 0x80012340u);
}

TEST_F(InterpTest, CleanRamOutsideTheWindowIsNotRun) {
  // Below the overlay floor, outside the game text, on a clean page.
  const uint32_t clean = 0x80050000u;
  put(clean, {addiu(2, 0, 1)});
  EXPECT_EQ(dirty_ram_dispatch(&cpu, clean, 0), 0);
  EXPECT_EQ(dirty_ram_is_dirty(clean & 0x1FFFFFFFu), 0) << "the page is not marked";
}

TEST_F(InterpTest, AStopAddressEndsTheRunThere) {
  put(kCode, {addiu(2, 0, 1), addiu(2, 2, 1), addiu(2, 2, 1), addiu(2, 2, 1)});
  EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, kCode + 8), 1);
  EXPECT_EQ(cpu.pc, kCode + 8);
  EXPECT_EQ(cpu.gpr[2], 2u);
}

TEST_F(InterpTest, ARunEndsWhereControlLeavesRunTimeCode) {
  // JR to a clean page: the dispatcher takes over there.
  cpu.gpr[4] = 0x80050000u;
  put(kCode, {addiu(2, 0, 9), rtype(4, 0, 0, 0x08), kNop});
  EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(cpu.pc, 0x80050000u);
  EXPECT_EQ(cpu.gpr[2], 9u);
  EXPECT_EQ(g_dirty_interp_chain_target, 0x80050000u);
}

// The interpreter's newest records: every entry into interpreted code is a
// block record and every transfer a flow record; an instruction is recorded
// only inside the gate, which is shut until a client opens it.
TEST_F(InterpTest, TheLogsHoldTheNewestBlockTransferAndGatedInstruction) {
  dirty_ram_logs_reset();
  *psx_host_frame_counter() = 77;
  cpu.gpr[4] = 0x80050000u;
  cpu.gpr[16] = 3;
  const uint32_t set_s0 = addiu(16, 0, 7);
  put(kCode, {set_s0, addiu(2, 0, 9), rtype(4, 0, 0, 0x08), kNop});
  ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(g_dirty_ram_block_log_seq, 1u);
  EXPECT_EQ(g_dirty_ram_block_log.seq, 0u);
  EXPECT_EQ(g_dirty_ram_block_log.target, kCode);
  EXPECT_EQ(g_dirty_ram_block_log.a0, 0x80050000u);
  EXPECT_EQ(g_dirty_ram_block_log.frame, 77u);
  EXPECT_EQ(g_dirty_ram_flow_log_seq, 1u);
  EXPECT_EQ(g_dirty_ram_flow_log.pc, kCode + 8) << "the JR";
  EXPECT_EQ(g_dirty_ram_flow_log.target, 0x80050000u);
  EXPECT_EQ(g_dirty_ram_insn_log_seq, 0u) << "the gate is shut";

  g_insn_gate_lo = kCode;
  g_insn_gate_hi = kCode + 4;
  cpu.gpr[16] = 3;
  ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(g_dirty_ram_block_log_seq, 2u);
  EXPECT_EQ(g_dirty_ram_insn_log_seq, 1u) << "only the instruction inside the gate";
  EXPECT_EQ(g_dirty_ram_insn_log.pc, kCode);
  EXPECT_EQ(g_dirty_ram_insn_log.insn, set_s0);
  EXPECT_EQ(g_dirty_ram_insn_log.before_s0, 3u);
  EXPECT_EQ(g_dirty_ram_insn_log.after_s0, 7u);
  EXPECT_EQ(g_dirty_ram_insn_log.next_pc, kCode + 4);
  EXPECT_EQ(g_dirty_ram_insn_log.transferred, 0u);
  g_insn_log_frozen = 1;
  ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(g_dirty_ram_insn_log_seq, 1u) << "a frozen log records nothing";
  g_insn_log_frozen = 0;
  dirty_ram_logs_reset();
}

// Control transfers of a far entry go on being interpreted only into other
// dirty pages; the first 64 KiB and clean pages end the run at the target
// (the dispatcher takes over there). A near entry ends at every transfer.
TEST_F(InterpTest, FarEntriesFollowTransfersIntoDirtyPagesOnly) {
  constexpr uint32_t kOther = kCode + 0x1000u;  // another run-time code page
  constexpr uint32_t kNear = 0x80001000u;       // kernel RAM
  struct Case {
    const char *what;
    uint32_t entry, first_target;
    uint32_t pc;   // where the run ended
    uint32_t v0;   // increments run
  };
  const Case kCases[] = {
      {"far entry into another dirty page: goes on", kCode, kOther, 0x80050000u, 2},
      {"far entry into the first 64 KiB: ends", kCode, kNear + 0x100u, kNear + 0x100u, 1},
      {"far entry into a clean page: ends", kCode, 0x80050000u, 0x80050000u, 1},
      {"near entry into a dirty page: ends", kNear, kOther, kOther, 1},
  };
  for (const Case &c : kCases) {
    put(c.entry, {addiu(2, 0, 1), jtype(2, c.first_target), kNop});
    put(kOther, {addiu(2, 2, 1), jtype(2, 0x80050000u), kNop});
    put(kNear + 0x100u, {addiu(2, 2, 1), jtype(2, 0x80050000u), kNop});
    ASSERT_NE(dirty_ram_is_dirty(kOther & 0x1FFFFFFFu), 0) << c.what;
    cpu.gpr[2] = 0;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, c.entry, 0), 1) << c.what;
    EXPECT_EQ(cpu.pc, c.pc) << c.what;
    EXPECT_EQ(cpu.gpr[2], c.v0) << c.what;
  }
}

// A span's entry polls for interrupts like any other entry: an enabled
// interrupt pending there is taken before the span's first instruction.
TEST_F(InterpTest, ASpanEntryTakesAPendingInterruptFirst) {
  install_interrupt_handler();
  const uint32_t lo = kCode + 0x200u;
  put(lo, {addiu(2, 0, 7), addiu(2, 2, 1), addiu(2, 2, 1)});
  i_mask = 1;
  i_stat = 1;
  cpu.cop0[12] = 0x401;
  EXPECT_EQ(dirty_ram_run_span(&cpu, lo, lo + 12, 1000), 1);
  EXPECT_EQ(word(kHandlerEpc), lo) << "taken at the entry, not where the span ended";
  EXPECT_EQ(i_stat, 0u);
  EXPECT_EQ(cpu.gpr[2], 9u);
  i_mask = 0;
}

TEST_F(InterpTest, EndlessLoopsYieldAtTheInstructionGuard) {
  put(kCode, {itype(4, 0, 0, 0xFFFF), kNop});  // b . (with its delay slot)
  const uint64_t yields = g_dirty_ram_guard_yields;
  EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
  EXPECT_EQ(g_dirty_ram_guard_yields, yields + 1);
  EXPECT_EQ(cpu.pc, kCode);
  EXPECT_EQ(std::string(g_dirty_ram_last_unsupported_reason), "instruction guard");
}

TEST_F(InterpTest, SpanRunsReachTheirEndOrSayWhyNot) {
  const uint32_t lo = kCode, hi = kCode + 0x40;
  struct Case {
    const char *what;
    std::initializer_list<uint32_t> code;
    uint32_t start, end;
    int ok;
    uint32_t reason;
  };
  const Case cases[] = {
      {"straight to the end", {addiu(2, 0, 1), addiu(2, 2, 1)}, lo, lo + 8, 1, 0},
      {"a call out of the span comes back", {jtype(3, 0x80050000u), kNop, addiu(2, 0, 3)}, lo, lo + 12, 1, 0},
      {"a jump out without a call", {jtype(2, 0x80050000u), kNop}, lo, hi, 0, 2},
      {"pc 0 through a register jump", {rtype(0, 0, 0, 0x08), kNop}, lo, hi, 0, 1},
      {"a refused first instruction", {0xFFFFFFFFu}, lo, hi, 0, 5},
      {"start not below end", {kNop}, hi, lo, 0, 6},
      {"misaligned start", {kNop}, lo + 2, hi, 0, 6},
  };
  for (const Case &c : cases) {
    put(lo, c.code);
    EXPECT_EQ(dirty_ram_run_span(&cpu, c.start, c.end, 1000000), c.ok) << c.what;
    DirtyRamSpanFailure f{};
    dirty_ram_span_last_failure(&f);
    if (!c.ok) {
      EXPECT_EQ(f.reason, c.reason) << c.what;
    }
    uint32_t span_lo = 1, span_hi = 1;
    dirty_ram_span_get(&span_lo, &span_hi);
    EXPECT_EQ(span_hi, 0u) << c.what << ": the span is cleared";
  }
  EXPECT_EQ(dirty_ram_run_span(nullptr, lo, hi, 10), 0);
}

}  // namespace
