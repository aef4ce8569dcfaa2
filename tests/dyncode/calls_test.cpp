// tests/dyncode/calls_test.cpp — calls made by interpreted code: the call
// contract after a native callee, the nested dispatcher call for a word that
// is no code, JALR without a link to ra, the call/return ring and the
// host-stack switches.
#include <gtest/gtest.h>

#include "diag/guest/guest_view.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/interp_calls.h"
#include "dyncode/interp/interp.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_runtime.h"
#include "tests/dyncode/interp_fixture.h"

namespace calls_test {

using namespace qv::dyncode_test;

constexpr uint32_t kCode = 0x800A0000u;  // run-time code
constexpr uint32_t kNative = 0x80090000u;

int g_hook_calls = 0;
int g_hook_sp_delta = 0;

// A function override standing in for a native callee.
int override_hook(CPUState *cpu, uint32_t phys) {
  if (phys != (kNative & 0x1FFFFFFFu)) return 0;
  ++g_hook_calls;
  cpu->gpr[2] = 0x77;
  cpu->gpr[29] += static_cast<uint32_t>(g_hook_sp_delta);
  cpu->pc = 0;  // returned normally
  return 1;
}

// A compiled game function: one row whose code range is unchanged RAM.
void compiled_fn(CPUState *cpu) {
  cpu->gpr[2] = 0x55;
  cpu->pc = 0;
}
const uint8_t kImage[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const GameDispatchEntry kRows[2] = {{kNative, 0, 0, 1, compiled_fn}, {0, 0, 0, 0, nullptr}};
const uint16_t kIndex[1] = {1};
const GameCodeRange kRanges[1] = {{kNative, 8}};
const PsxGameDispatchLayout kGame = {sizeof(PsxGameDispatchLayout), PSX_DISPATCH_LAYOUT_VERSION, "calls", kRows, 1, 1,
                                     kIndex, nullptr, 0x90000u, 0, kRanges, 1, 0x90000u, 8, kImage, 0x90000u, 8,
                                     kNative};

class Calls : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    g_hook_calls = 0;
    g_hook_sp_delta = 0;
    g_callret_lo = g_callret_hi = 0;
  }
  void TearDown() override {
    g_callret_lo = g_callret_hi = 0;
    InterpTest::TearDown();
  }
};

TEST_F(Calls, ANativeCalleeThatKeepsTheContractReturnsIntoTheInterpreter) {
  g_psx_func_override_hook = override_hook;
  put(kCode, {jtype(3, kNative), kNop, addiu(3, 2, 1)});
  uint32_t next = 0;
  EXPECT_EQ(step(kCode, &next), 0) << "interpretation goes on at the return address";
  EXPECT_EQ(next, kCode + 8);
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(cpu.gpr[2], 0x77u);
  EXPECT_EQ(g_psx_call_bail, 0);
}

TEST_F(Calls, ACalleeThatMovesTheStackBreaksTheContract) {
  g_psx_func_override_hook = override_hook;
  g_hook_sp_delta = 8;
  const uint64_t first = g_psx_bail_first;
  put(kCode, {jtype(3, kNative), kNop});
  uint32_t next;
  EXPECT_EQ(step(kCode, &next), 1);
  EXPECT_EQ(g_psx_call_bail, 1);
  EXPECT_EQ(g_psx_bail_first, first + 1);
  EXPECT_EQ(cpu.pc, kCode + 8) << "resumes at the callee's ra";
  g_psx_call_bail = 0;
}

// A JAL into a run-time code page is interpreted inline only when the word
// there could be code; a JALR with rd = 31 asks only whether the page is
// run-time code, and a word that is none is refused there, mid-block.
TEST_F(Calls, OnlyAJalToAWordThatIsNoCodeGoesThroughTheNestedDispatcher) {
  const uint32_t target = 0x800B0000u;  // a run-time code page
  struct Case {
    const char *what;
    uint32_t call;
    uint32_t word;  // at the target
    bool nested;
  };
  const Case cases[] = {
      {"JAL to 0xFFFFFFFF", jtype(3, target), 0xFFFFFFFFu, true},
      {"JAL to 0xFFFFFFFD", jtype(3, target), 0xFFFFFFFDu, true},
      {"JAL to a plausible word", jtype(3, target), addiu(2, 0, 1), false},
      {"JALR ra to 0xFFFFFFFF", rtype(4, 0, 31, 0x09), 0xFFFFFFFFu, false},
      {"JALR ra to a plausible word", rtype(4, 0, 31, 0x09), addiu(2, 0, 1), false},
  };
  g_callret_lo = kCode;
  g_callret_hi = kCode + 0x100;
  for (const Case &c : cases) {
    put(target, {c.word});
    put(kCode, {c.call, kNop});
    cpu.gpr[4] = target;
    g_nl_exit_code = 0;
    const uint64_t seq = g_callret_seq;
    uint32_t next;
    const int r = step(kCode, &next);
    if (c.nested) {
      EXPECT_EQ(g_nl_exit_code, 13u) << c.what << ": a nested dispatcher call was made";
      continue;
    }
    EXPECT_EQ(r, 1) << c.what;
    EXPECT_EQ(cpu.pc, target) << c.what << ": interpreted inline";
    EXPECT_EQ(g_nl_exit_code, 0u) << c.what;
    if ((c.call >> 26) == 0) {
      ASSERT_EQ(g_callret_seq, seq + 1) << c.what;
      EXPECT_EQ(g_callret_ring[seq & 63].outcome, 14u) << c.what;
    }
  }
}

TEST_F(Calls, JalrWithoutRaLinkJumpsWithoutANativeAttempt) {
  g_psx_func_override_hook = override_hook;
  g_callret_lo = kCode;
  g_callret_hi = kCode + 0x100;
  cpu.gpr[4] = kNative;
  put(kCode, {rtype(4, 0, 2, 0x09), kNop});  // JALR v0, a0
  const uint64_t seq = g_callret_seq;
  uint32_t next;
  EXPECT_EQ(step(kCode, &next), 1);
  EXPECT_EQ(cpu.pc, kNative);
  EXPECT_EQ(cpu.gpr[2], kCode + 8);
  EXPECT_EQ(g_hook_calls, 0);
  ASSERT_EQ(g_callret_seq, seq + 1);
  EXPECT_EQ(g_callret_ring[seq & 63].outcome, 14u);
}

TEST_F(Calls, ARingedJalrIntoCompiledCodeThatReturnsClosesWithOutcomeFive) {
  psx_game_register(&kGame);
  dirty_ram_register_text_image(0x90000u, kImage, 8);
  put(kNative, {0, 0});
  g_callret_lo = kCode;
  g_callret_hi = kCode + 0x100;
  cpu.gpr[4] = kNative;
  put(kCode, {rtype(4, 0, 31, 0x09), kNop});  // JALR ra, a0
  const uint64_t seq = g_callret_seq;
  uint32_t next;
  EXPECT_EQ(step(kCode, &next), 0);
  EXPECT_EQ(next, kCode + 8);
  EXPECT_EQ(cpu.gpr[2], 0x55u);
  ASSERT_EQ(g_callret_seq, seq + 1);
  EXPECT_EQ(g_callret_ring[seq & 63].outcome, 5u);
  EXPECT_EQ(g_mixed_depth, 0);
}

TEST_F(Calls, TheHostStackGuardFollowsItsSwitches) {
  psx_game_register(&kGame);
  dirty_ram_register_text_image(0x90000u, kImage, 8);
  put(kNative, {0, 0});
  // A limit far below what this test already uses: with the guard on, the
  // call is not made and the bail unwinds to the dispatcher.
  set_env("PSX_MIXED_STACK_KB", "10");
  EXPECT_EQ(interp_calls_stack_limit_kb(), 64u) << "never below 64 KiB";
  set_env("PSX_MIXED_STACK_KB", nullptr);
  EXPECT_EQ(interp_calls_stack_limit_kb(), 700u);
  set_env("PSX_MIXED_OWNER", "0");
  cpu.gpr[2] = 0;
  EXPECT_EQ(interp_enter_compiled(&cpu, kNative), 1);
  EXPECT_EQ(cpu.gpr[2], 0x55u) << "without the owner switch the call is always made";
  set_env("PSX_MIXED_OWNER", nullptr);
}

}  // namespace

namespace calls_test {

using namespace qv::dyncode_test;

void escaping_fn(CPUState *) { throw qv::runtime::SchedulerEscape{PSX_SCHED_ESCAPE_THREAD}; }
const GameDispatchEntry kEscRows[2] = {{kNative, 0, 0, 1, escaping_fn}, {0, 0, 0, 0, nullptr}};
const PsxGameDispatchLayout kEscGame = {sizeof(PsxGameDispatchLayout), PSX_DISPATCH_LAYOUT_VERSION, "escape",
                                        kEscRows, 1, 1, kIndex, nullptr, 0x90000u, 0, kRanges, 1, 0x90000u, 8,
                                        kImage, 0x90000u, 8, kNative};

// A thread switch escapes through interpreted code and the compiled callee
// it entered: the nesting flags are back to what the dispatcher had.
TEST_F(Calls, AnEscapeThroughInterpretedAndCompiledCodeLeavesNoFlagsBehind) {
  psx_game_register(&kEscGame);
  dirty_ram_register_text_image(0x90000u, kImage, 8);
  put(kNative, {0, 0});
  put(kCode, {jtype(3, kNative), kNop});
  g_exec_phase = 0;
  g_dirty_interp_active = 0;
  const int32_t depth = g_mixed_depth;
  bool escaped = false;
  try {
    (void)dirty_ram_dispatch(&cpu, kCode, 0);
  } catch (const qv::runtime::SchedulerEscape &) {
    escaped = true;
  }
  EXPECT_TRUE(escaped);
  EXPECT_EQ(g_exec_phase, 0);
  EXPECT_EQ(g_dirty_interp_active, 0u);
  EXPECT_EQ(g_mixed_depth, depth);
  g_psx_cyc_bb_defer = 0;  // as the run loop's catch resets it
}

}  // namespace
