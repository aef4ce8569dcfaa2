// The exceptions of refused instructions (reserved instruction, coprocessor
// unusable): the R3000A's entry, the handler run nested like a SYSCALL's,
// and the stop when no handler is in place.
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_runtime.h"
#include "tests/runtime/fake_guest.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_files.h"

namespace {

class RefusedInstruction : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    guest.activate();
  }
  FakeGuest guest;
};

// The handler of these tests: notes Cause and EPC, then returns by RFE past
// the refused instruction (or, for one in a delay slot, to where its branch
// went: here r31).
uint32_t s_cause, s_epc;
void handler_skips(CPUState *c) {
  EXPECT_EQ(psx_get_in_exception(), 1);
  s_cause = c->cop0[PSX_COP0_CAUSE];
  s_epc = c->cop0[PSX_COP0_EPC];
  const uint32_t target = (s_cause & 0x80000000u) ? c->gpr[31] : s_epc + 4;
  psx_rfe_mark_escape();
  c->cop0[PSX_COP0_SR] = psx_sr_rfe(c->cop0[PSX_COP0_SR]);
  c->pc = target;
}

TEST_F(RefusedInstruction, EntryAsTheConsoleMakesItAndTheHandlerRunsNested) {
  struct Case {
    const char *what;
    uint32_t code, coprocessor, slot, sr, handler, cause, epc, resume;
  };
  const Case kCases[] = {
      {"TLBR", PSX_EXC_RESERVED_INSTRUCTION, 0, 0, 0x00000401, 0x80000080, 10u << 2, 0x80001230, 0x80001234},
      {"MFC1", PSX_EXC_COP_UNUSABLE, 1, 0, 0x00000401, 0x80000080, (1u << 28) | (11u << 2), 0x80001230,
       0x80001234},
      {"MTC2 in a delay slot", PSX_EXC_COP_UNUSABLE, 2, 1, 0x00000401, 0x80000080,
       0x80000000u | (2u << 28) | (11u << 2), 0x8000122C, 0x80005678},
      {"SWC3, BEV set", PSX_EXC_COP_UNUSABLE, 3, 0, 0x00400401, 0xBFC00180, (3u << 28) | (11u << 2), 0x80001230,
       0x80001234},
  };
  cpu.write_word(0x80000080, 0x3C1A0000);
  guest.code[0x80000080] = handler_skips;
  guest.code[0xBFC00180] = handler_skips;
  for (const Case &c : kCases) {
    guest.trail.clear();
    cpu.gpr[31] = 0x80005678;
    cpu.cop0[PSX_COP0_SR] = c.sr;
    cpu.cop0[PSX_COP0_CAUSE] = 0x30000400;  // a stale coprocessor number; a pending software interrupt
    psx_instruction_exception(&cpu, 0x80001230, c.code, c.coprocessor, c.slot);
    EXPECT_EQ(guest.trail, std::vector<uint32_t>{c.handler}) << c.what;
    EXPECT_EQ(s_cause, c.cause | 0x400u) << c.what << ": other Cause bits kept";
    EXPECT_EQ(s_epc, c.epc) << c.what;
    EXPECT_EQ(cpu.pc, c.resume) << c.what;
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], c.sr) << c.what << ": RFE popped what the entry pushed";
    EXPECT_EQ(psx_get_in_exception(), 0) << c.what;
  }
}

TEST_F(RefusedInstruction, WithoutAHandlerTheProgramStops) {
  const qv::test::TestFolder folder("WithoutAHandlerTheProgramStops");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CrashScratch scratch;
  EXPECT_EXIT((scratch.enter(), psx_instruction_exception(&cpu, 0x80001230, PSX_EXC_COP_UNUSABLE, 1, 0)),
              ::testing::ExitedWithCode(1), "COPROCESSOR 1 UNUSABLE with no handler @ PC=0x80001230");
  EXPECT_EXIT((scratch.enter(), psx_instruction_exception(&cpu, 0x80001230, PSX_EXC_RESERVED_INSTRUCTION, 0, 0)),
              ::testing::ExitedWithCode(1), "RESERVED INSTRUCTION with no handler @ PC=0x80001230");
}

}  // namespace
