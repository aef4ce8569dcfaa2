// tests/dyncode/interp_edge_test.cpp — the interpreter's edge cases:
// division results, no overflow trap, the kernel-only load delay (and LWL
// merging in its slot), address errors, the Cause write mask, refusals and
// the inert step-interpreter interface.
#include <gtest/gtest.h>

#include <string>

#include "dyncode/interp/interp.h"
#include "runtime/include/psx_runtime.h"
#include "tests/support/register_shadow.h"
#include "tests/support/temp_files.h"
#include "tests/dyncode/interp_fixture.h"

namespace interp_edge_test {

using namespace qv::dyncode_test;

constexpr uint32_t kGame = 0x80020000u;    // game RAM above the first 64 KiB
constexpr uint32_t kKernel = 0x80001000u;  // kernel RAM
constexpr uint32_t kData = 0x80100000u;

TEST_F(InterpTest, DivideAndAddGiveTheR3000AResultsWithoutTraps) {
  struct Case {
    const char *what;
    uint32_t funct, a, b, lo, hi;
  };
  const Case cases[] = {
      {"DIV 0x80000000 / -1", 0x1A, 0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0},
      {"DIV -5 / 0", 0x1A, static_cast<uint32_t>(-5), 0, 1, static_cast<uint32_t>(-5)},
      {"DIV 5 / 0", 0x1A, 5, 0, 0xFFFFFFFFu, 5},
      {"DIV -7 / 2 truncates", 0x1A, static_cast<uint32_t>(-7), 2, static_cast<uint32_t>(-3),
       static_cast<uint32_t>(-1)},
      {"DIVU 7 / 0", 0x1B, 7, 0, 0xFFFFFFFFu, 7},
      {"DIVU 0xFFFFFFFF / 16", 0x1B, 0xFFFFFFFFu, 16, 0x0FFFFFFFu, 15},
  };
  for (const Case &c : cases) {
    cpu.gpr[4] = c.a;
    cpu.gpr[5] = c.b;
    put(kGame, {rtype(4, 5, 0, c.funct)});
    uint32_t next;
    EXPECT_EQ(step(kGame, &next), 0) << c.what;
    EXPECT_EQ(cpu.lo, c.lo) << c.what;
    EXPECT_EQ(cpu.hi, c.hi) << c.what;
  }
  cpu.gpr[4] = 0x7FFFFFFFu;
  cpu.gpr[5] = 1;
  put(kGame, {rtype(4, 5, 2, 0x20)});  // ADD v0, a0, a1
  uint32_t next;
  EXPECT_EQ(step(kGame, &next), 0);
  EXPECT_EQ(next, kGame + 4) << "no overflow exception";
  EXPECT_EQ(cpu.gpr[2], 0x80000000u);
}

TEST_F(InterpTest, OnlyKernelCodeSeesTheLoadDelaySlot) {
  psx_host_write_word(kData, 0x11111111u);
  for (uint32_t base : {kKernel, kGame}) {
    cpu.gpr[2] = 0x22222222u;
    cpu.gpr[4] = kData;
    // LW v0, 0(a0); ADDU v1, v0, zero; ADDU a1, v0, zero
    put(base, {lw(2, 4, 0), addu(3, 2, 0), addu(5, 2, 0)});
    run_until(base, base + 12);
    if (base == kKernel) {
      EXPECT_EQ(cpu.gpr[3], 0x22222222u) << "the delay slot reads the old register";
    } else {
      EXPECT_EQ(cpu.gpr[3], 0x11111111u) << "game code sees the loaded value at once";
    }
    EXPECT_EQ(cpu.gpr[5], 0x11111111u);
  }
}

TEST_F(InterpTest, LwlInTheDelaySlotMergesWithTheLoadedValue) {
  psx_host_write_word(kData, 0xAABBCCDDu);
  psx_host_write_word(kData + 4, 0x11223344u);
  cpu.gpr[4] = kData;
  cpu.gpr[5] = 0x55555555u;
  // LW a1, 0(a0); LWL a1, 5(a0): bytes 0..1 of the second word over the loaded value.
  put(kKernel, {lw(5, 4, 0), itype(0x22, 4, 5, 5)});
  run_until(kKernel, kKernel + 8);
  EXPECT_EQ(cpu.gpr[5], 0x3344CCDDu);
}

// A kernel handler of the guest's own: the RAM vector stub jumps to it; it
// notes Cause, BadVaddr, SR and EPC at kSeen, clears the software
// interrupts and returns to EPC by RFE.
constexpr uint32_t kHandler = 0x80002000u;
constexpr uint32_t kSeen = 0x80000200u;
struct Seen {
  uint32_t cause, badvaddr, sr, epc;
};

class InterpHandlerTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    use_dispatcher();
    put(0x80000080u, {0x3C1A8000u, 0x275A0000u | (kHandler & 0xFFFFu), 0x03400008u, kNop});  // k0 = handler; jr k0
    put(kHandler, {
                      0x401A7000u,  // mfc0 k0, EPC
                      0x401B6800u,  // mfc0 k1, Cause
                      0xAC1B0200u,  // sw k1, 0x200(zero)
                      0x401B4000u,  // mfc0 k1, BadVaddr
                      0xAC1B0204u,  // sw k1, 0x204(zero)
                      0x401B6000u,  // mfc0 k1, SR
                      0xAC1B0208u,  // sw k1, 0x208(zero)
                      0xAC1A020Cu,  // sw k0, 0x20C(zero)
                      0x40806800u,  // mtc0 zero, Cause
                      0x03400008u,  // jr k0
                      0x42000010u,  // rfe
                  });
    put(kSeen, {0xDEADDEADu, 0xDEADDEADu, 0xDEADDEADu, 0xDEADDEADu});
  }
  Seen seen() const { return {word(kSeen), word(kSeen + 4), word(kSeen + 8), word(kSeen + 12)}; }
};

// The address error reaches the guest's handler, entered as the R3000A
// enters it: in a delay slot EPC names the branch and Cause.BD is set, and
// the branch does not go on past the handler's return. The handler here
// returns to EPC, so execution continues there.
TEST_F(InterpHandlerTest, MisalignedAccessesRaiseTheAddressErrorIntoTheHandler) {
  struct Case {
    const char *what;
    uint32_t insn;
    bool in_slot;  // behind JR a2 (a2 = kGame + 0x40)
    uint32_t exc, badvaddr;
  };
  const Case cases[] = {
      {"LH from an odd address", itype(0x21, 4, 2, 1), false, 4, kData + 1},
      {"LW off by two", itype(0x23, 4, 2, 2), false, 4, kData + 2},
      {"LHU off by one", itype(0x25, 4, 2, 1), false, 4, kData + 1},
      {"SH to an odd address", itype(0x29, 4, 2, 3), false, 5, kData + 3},
      {"SW off by three", itype(0x2B, 4, 2, 3), false, 5, kData + 3},
      {"JR to an odd target", rtype(5, 0, 0, 0x08), false, 4, kData + 2},
      {"LW off by two in a delay slot", itype(0x23, 4, 2, 2), true, 4, kData + 2},
      {"SW off by one in a delay slot", itype(0x2B, 4, 2, 1), true, 5, kData + 1},
  };
  for (const Case &c : cases) {
    cpu.gpr[2] = 0x5555u;
    cpu.gpr[4] = kData;
    cpu.gpr[5] = kData + 2;
    cpu.gpr[6] = kGame + 0x40;
    cpu.cop0[12] = 0x0000003Du;  // interrupts on; the previous and old pairs user with interrupts on
    cpu.cop0[13] = 0x80000000u;  // a stale BD
    psx_host_write_word(kData, 0x12345678u);
    psx_host_write_word(kData + 4, 0x9ABCDEF0u);
    if (c.in_slot) put(kGame, {rtype(6, 0, 0, 0x08), c.insn});
    else put(kGame, {c.insn, kNop});
    uint32_t next;
    EXPECT_EQ(step(kGame, &next), 1) << c.what;
    const Seen s = seen();
    EXPECT_EQ((s.cause >> 2) & 31, c.exc) << c.what << ": ExcCode";
    EXPECT_EQ(s.cause >> 31, c.in_slot ? 1u : 0u) << c.what << ": BD";
    EXPECT_EQ(s.badvaddr, c.badvaddr) << c.what;
    EXPECT_EQ(s.sr & 0x3F, 0x34u) << c.what << ": the mode stack pushed";
    EXPECT_EQ(s.epc, kGame) << c.what << ": EPC names the instruction, or its branch";
    EXPECT_EQ(cpu.pc, kGame) << c.what << ": where the handler returned";
    EXPECT_EQ(cpu.cop0[12], 0x0000003Du) << c.what << ": RFE popped what the entry pushed";
    EXPECT_EQ(cpu.gpr[2], 0x5555u) << c.what << ": the load wrote nothing";
    EXPECT_EQ(word(kData), 0x12345678u) << c.what << ": the store wrote nothing";
    EXPECT_EQ(word(kData + 4), 0x9ABCDEF0u) << c.what;
  }

  // Without a handler (BEV clear, nothing at the RAM vector) the program
  // stops with the core's note instead of running empty RAM from the vector.
  const qv::test::TestFolder folder("MisalignedAccessesRaiseTheAddressErrorIntoTheHandler");  // the stop's files
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other cases leave threads running
  const struct {
    uint32_t insn;
    const char *note;
  } unhandled[] = {
      {itype(0x21, 4, 2, 1), "ADDRESS ERROR \\(load 0x80100001\\) with no handler @ PC=0x80020000"},
      {itype(0x2B, 4, 2, 3), "ADDRESS ERROR \\(store 0x80100003\\) with no handler @ PC=0x80020000"},
  };
  for (const auto &u : unhandled) {
    put(0x80000080u, {0});
    cpu.gpr[4] = kData;
    cpu.cop0[12] = 0x00000001u;
    put(kGame, {u.insn, kNop});
    uint32_t next;
    EXPECT_EXIT(step(kGame, &next), ::testing::ExitedWithCode(1), u.note);
  }
}

// An MTC0 that leaves an enabled software interrupt pending: outside a slot
// the interrupt is taken before the next instruction (EPC the next address);
// in a slot it is taken on the slot instruction (EPC the branch, BD set), so
// the handler's return runs the branch again.
TEST_F(InterpHandlerTest, AnInterruptAnMtc0RaisesReachesTheHandler) {
  struct Case {
    const char *what;
    bool in_slot;
    int result;
    uint32_t epc, bd;
  };
  const Case cases[] = {
      {"MTC0 Cause", false, 0, kGame + 4, 0},
      {"MTC0 Cause in a delay slot", true, 1, kGame, 1},
  };
  for (const Case &c : cases) {
    cpu.gpr[4] = 0x100;  // software interrupt 0
    cpu.gpr[6] = kGame + 0x40;
    cpu.cop0[12] = 0x00000101u;  // IM0, IEc
    cpu.cop0[13] = 0;
    const uint32_t mtc0 = itype(0x10, 4, 4, 13 << 11);  // MTC0 a0, Cause
    if (c.in_slot) put(kGame, {rtype(6, 0, 0, 0x08), mtc0});
    else put(kGame, {mtc0, kNop});
    uint32_t next;
    EXPECT_EQ(step(kGame, &next), c.result) << c.what;
    const Seen s = seen();
    EXPECT_EQ(s.cause & 0x7C, 0u) << c.what << ": an interrupt";
    EXPECT_EQ(s.cause & 0x100, 0x100u) << c.what << ": the software interrupt is pending";
    EXPECT_EQ(s.cause >> 31, c.bd) << c.what << ": BD";
    EXPECT_EQ(s.epc, c.epc) << c.what;
    EXPECT_EQ(s.sr & 0x3F, 0x04u) << c.what << ": interrupts off in the handler";
    if (c.result) EXPECT_EQ(cpu.pc, kGame) << c.what << ": the handler's return runs the branch again";
    else EXPECT_EQ(next, kGame + 4) << c.what;
    EXPECT_EQ(cpu.cop0[12] & 0x3F, 0x01u) << c.what << ": RFE popped what the entry pushed";
  }
}

// The GTE's instructions while SR.CU2 is clear raise coprocessor unusable
// (code 11, coprocessor 2 in Cause bits 28-29) instead of reaching the GTE.
// In a delay slot EPC names the branch and Cause.BD is set, and the branch
// does not go on. (The vector here holds a lone LUI, so no handler returns;
// the address-error test below runs one.)
TEST_F(InterpTest, GteInstructionsWhileTheGteIsOffRaiseCoprocessorUnusable) {
  put(0x80000080u, {0x3C1A0000u});  // a kernel vector is in place
  struct Case {
    const char *what;
    uint32_t insn;
  };
  const Case cases[] = {
      {"MTC2", 0x48844800u}, {"CFC2", 0x48442000u}, {"NCLIP", 0x4A000006u}, {"LWC2", 0xC8890000u},
      {"SWC2", 0xE8890000u},
  };
  for (const Case &c : cases) {
    cpu.gpr[4] = kData;
    cpu.cop0[12] = 0x00000401u;
    cpu.cop0[13] = 0;
    cpu.cop2_data[9] = 0x123;
    put(kGame, {c.insn, kNop});
    uint32_t next;
    EXPECT_EQ(step(kGame, &next), 1) << c.what;
    EXPECT_EQ(cpu.cop0[14], kGame) << c.what << ": EPC";
    EXPECT_EQ(cpu.cop0[13], (2u << 28) | (11u << 2)) << c.what << ": Cause";
    EXPECT_EQ(cpu.cop0[12], 0x00000401u) << c.what << ": the mode stack is as the handler left it";
    EXPECT_EQ(cpu.cop2_data[9], 0x123u) << c.what << ": the GTE saw nothing";
  }
  cpu.gpr[5] = kGame + 0x40;
  cpu.cop0[12] = 0;
  put(kGame, {rtype(5, 0, 0, 0x08) /* jr a1 */, 0x48844800u});
  uint32_t next;
  EXPECT_EQ(step(kGame, &next), 1);
  EXPECT_EQ(cpu.cop0[14], kGame) << "EPC names the branch";
  EXPECT_EQ(cpu.cop0[13] >> 31, 1u) << "BD";
  EXPECT_NE(cpu.pc, kGame + 0x40u) << "the handler, not the branch, decides where execution goes on";
  // With the GTE on, the same move reaches it.
  cpu.cop0[12] = PSX_SR_CU2;
  cpu.gpr[4] = 0x77;
  put(kGame, {0x48844800u, kNop});
  EXPECT_EQ(step(kGame, &next), 0);
  EXPECT_EQ(cpu.cop2_data[9], 0x77u);
}

// COP0 commands other than RFE do nothing, as on the console; LWC0 and SWC0
// raise coprocessor unusable (coprocessor 0) while SR.CU0 is clear and do
// nothing while it is set.
TEST_F(InterpHandlerTest, Cop0CommandsDoNothingAndItsLoadsAndStoresNeedCu0) {
  struct Case {
    const char *what;
    uint32_t insn;
    uint32_t sr;
    bool in_slot;
    bool raises;
  };
  constexpr uint32_t kCu0 = 0x10000000u;
  const Case cases[] = {
      {"an undefined COP0 command", 0x43E00000u, 0x01, false, false},
      {"TLBWI", 0x42000002u, 0x01, false, false},
      {"LWC0 without CU0", 0xC0800000u, 0x01, false, true},
      {"LWC0 with CU0", 0xC0800000u, kCu0 | 0x01, false, false},
      {"SWC0 without CU0", 0xE0800000u, 0x01, false, true},
      {"SWC0 with CU0", 0xE0800000u, kCu0 | 0x01, false, false},
      {"SWC0 without CU0 in a delay slot", 0xE0800000u, 0x01, true, true},
  };
  for (const Case &c : cases) {
    cpu.gpr[4] = kData;
    cpu.gpr[6] = kGame + 0x40;
    cpu.cop0[12] = c.sr;
    cpu.cop0[13] = 0;
    psx_host_write_word(kData, 0x12345678u);
    put(kSeen, {0xDEADDEADu});
    if (c.in_slot) put(kGame, {rtype(6, 0, 0, 0x08), c.insn});
    else put(kGame, {c.insn, kNop});
    g_unsupported_seen = 0;
    uint32_t next;
    const int r = step(kGame, &next);
    EXPECT_EQ(g_unsupported_seen, 0u) << c.what << ": not refused";
    EXPECT_EQ(word(kData), 0x12345678u) << c.what << ": nothing stored";
    if (!c.raises) {
      EXPECT_EQ(r, c.in_slot ? 1 : 0) << c.what;
      EXPECT_EQ(next, kGame + 4) << c.what;
      EXPECT_EQ(seen().cause, 0xDEADDEADu) << c.what << ": no exception";
      continue;
    }
    EXPECT_EQ(r, 1) << c.what;
    const Seen s = seen();
    EXPECT_EQ((s.cause >> 2) & 31, 11u) << c.what << ": coprocessor unusable";
    EXPECT_EQ((s.cause >> 28) & 3, 0u) << c.what << ": coprocessor 0";
    EXPECT_EQ(s.cause >> 31, c.in_slot ? 1u : 0u) << c.what << ": BD";
    EXPECT_EQ(s.epc, kGame) << c.what;
  }
}

TEST_F(InterpTest, CauseTakesOnlyTheSoftwareInterruptBits) {
  cpu.gpr[4] = 0xFFFFFFFFu;
  cpu.cop0[13] = 0x0000007Cu;
  put(kGame, {itype(0x10, 4, 4, 13 << 11)});  // MTC0 a0, Cause
  uint32_t next;
  EXPECT_EQ(step(kGame, &next), 0) << "SR has interrupts off: nothing is taken";
  EXPECT_EQ(cpu.cop0[13], 0x0000037Cu);
}

TEST_F(InterpTest, RefusalsAreReportedNotRun) {
  struct Case {
    const char *what;
    uint32_t insn;
    const char *reason;
  };
  const Case cases[] = {
      {"LWC1", 0xC4000000u, "primary opcode"},
      {"COP1", 0x44000000u, "primary opcode"},
      {"REGIMM rt 2", itype(1, 4, 2, 4), "REGIMM rt"},
      {"COP0 rs 1", 0x40200000u, "COP0 op"},
      {"COP2 rs 1", 0x48200000u, "COP2 op"},
  };
  cpu.cop0[12] = PSX_SR_CU2;  // COP2 encodings are refused only while the GTE is usable
  for (const Case &c : cases) {
    g_unsupported_seen = 0;
    put(kGame, {c.insn});
    uint32_t next;
    EXPECT_EQ(step(kGame, &next), 1) << c.what;
    EXPECT_EQ(g_unsupported_seen, 1u) << c.what;
    EXPECT_EQ(g_unsupported_pc, kGame) << c.what;
    EXPECT_EQ(g_unsupported_insn, c.insn) << c.what;
    EXPECT_EQ(std::string(g_unsupported_reason), c.reason) << c.what;
  }
  // SPECIAL 0x0F is no MIPS I function: a no-op.
  g_unsupported_seen = 0;
  put(kGame, {rtype(4, 5, 2, 0x0F)});
  cpu.gpr[2] = 7;
  uint32_t next;
  EXPECT_EQ(step(kGame, &next), 0);
  EXPECT_EQ(next, kGame + 4);
  EXPECT_EQ(g_unsupported_seen, 0u);
  EXPECT_EQ(cpu.gpr[2], 7u);
}

TEST_F(InterpTest, ATransferInADelaySlotIsRefusedButTheBranchStillGoes) {
  // BEQ zero, zero, +8 with J in its slot.
  put(kGame, {itype(4, 0, 0, 2), jtype(2, 0x80030000u)});
  uint32_t next;
  EXPECT_EQ(step(kGame, &next), 1);
  EXPECT_EQ(cpu.pc, kGame + 12);
  EXPECT_EQ(g_unsupported_seen, 1u);
  EXPECT_EQ(g_unsupported_pc, kGame + 4);
  EXPECT_EQ(std::string(g_unsupported_reason), "control-transfer in delay slot");
}

TEST_F(InterpTest, LinkingBranchesWriteRaWhetherOrNotTaken) {
  cpu.gpr[4] = 1;  // BLTZAL not taken
  put(kGame, {itype(1, 4, 0x10, 4), kNop});
  uint32_t next;
  EXPECT_EQ(step(kGame, &next), 1);
  EXPECT_EQ(cpu.pc, kGame + 8);
  EXPECT_EQ(cpu.gpr[31], kGame + 8);
}

// Every move that writes a general register, HI, LO or a GTE control
// register leaves the precision shadow describing what that register now
// holds, as translated code does: CTC2 and CFC2 carry a shadow through the
// GTE's control registers in CPU mode, MTHI and MTLO through HI and LO, and
// CFC2 outside CPU mode and MFC0 leave the register without precise halves.
TEST_F(InterpTest, PrecisionShadowFollowsEveryRegisterMove) {
  constexpr uint32_t kWord = 0x00140030u;
  constexpr uint16_t kXY = PGXP_X | PGXP_Y;
  const uint32_t ctc2_a0 = 0x48C40000u, cfc2_v0 = 0x48420000u, mtc0_a0_epc = 0x40847000u, mfc0_v0_epc = 0x40027000u;
  struct Case {
    const char *what;
    uint32_t first, second;  // the moves, in order
    int cpu_mode;
    uint32_t precise_reg, read_reg;
    uint16_t flags;
  };
  const Case cases[] = {
      {"CTC2 then CFC2 in CPU mode", ctc2_a0, cfc2_v0, 1, 4, 2, kXY},
      {"CFC2 outside CPU mode", ctc2_a0, cfc2_v0, 0, 2, 2, 0},
      {"MTHI then MFHI in CPU mode", rtype(4, 0, 0, 0x11), rtype(0, 0, 2, 0x10), 1, 4, 2, kXY},
      {"MTLO then MFLO in CPU mode", rtype(5, 0, 0, 0x13), rtype(0, 0, 3, 0x12), 1, 5, 3, kXY},
      {"MFC0", mtc0_a0_epc, mfc0_v0_epc, 1, 2, 2, 0},
  };
  cpu.cop0[12] = PSX_SR_CU2;
  ASSERT_EQ(pgxp_set_enabled(1), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    pgxp_invalidate_all();
    pgxp_set_cpu_mode(c.cpu_mode);
    qv::test::seed_precise_register(c.precise_reg, kWord);
    cpu.gpr[4] = cpu.gpr[5] = kWord;
    put(kGame, {c.first, kNop, kNop, c.second, kNop});
    run_until(kGame, kGame + 20);
    EXPECT_EQ(cpu.gpr[c.read_reg], kWord);
    qv::test::expect_register_shadow(c.read_reg, kWord, c.flags);
  }
  pgxp_set_cpu_mode(0);
  pgxp_set_enabled(0);
}

TEST_F(InterpTest, TheStepInterpreterInterfaceIsInert) {
  interp_init();
  EXPECT_EQ(interp_step(&cpu), 0);
  EXPECT_EQ(interp_run(&cpu, 100), 0);
  EXPECT_EQ(interp_hit_breakpoint(kGame), 0);
  EXPECT_EQ(interp_break_add(kGame), 0xFFFFFFFFu);
  EXPECT_EQ(interp_break_remove(kGame), 0);
  interp_trace_enable(1);
  EXPECT_EQ(interp_trace_count(), 0u);
  EXPECT_EQ(interp_trace_get(0, nullptr, nullptr), 0);
}

}  // namespace
