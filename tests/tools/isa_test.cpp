// tests/tools/isa_test.cpp — the guest instruction programs of guest/isa,
// translated and run on the runtime, against values computed here. The
// same tests run over two translations: with the labels discovery finds and
// with a resume label on every instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "diag/crash/fatal.h"
#include "psx_cycles.h"
#include "tests/support/register_shadow.h"
#include "tests/support/temp_files.h"
#include "tests/tools/guest_runner.h"

namespace isa_test {

extern "C" const PsxGameDispatchLayout QV_GUEST_LAYOUT;

namespace {

using qv::testing::GuestMachine;
using U = uint32_t;

constexpr U kBuf = 0x80100000u;  // scratch RAM past the program

const U kEdges[] = {0u, 1u, 2u, 31u, 32u, 33u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x12345678u,
                    0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};

GuestMachine *g_machine = nullptr;

// Printed when a trap stops the program, so that death tests can see the
// guest state at the trap.
void report_state(const char *message) {
  if (!g_machine) return;
  std::fprintf(stderr, "REPORT %s | pc=0x%08X v0=0x%08X word=0x%08X\n", message, g_machine->cpu.pc,
               g_machine->cpu.gpr[2], g_machine->read32(kBuf));
}

class Isa : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_machine = &m;
    psx_fatal_set_report(report_state);
    ASSERT_EQ(m.error(), "");
  }
  void TearDown() override { g_machine = nullptr; }
  // The stops write their crash note and report into the current folder.
  qv::test::TestFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  GuestMachine m{&QV_GUEST_LAYOUT, QV_GUEST_EXE, QV_GUEST_ELF};
  U v0() const { return m.cpu.gpr[2]; }
  U v1() const { return m.cpu.gpr[3]; }
};

std::string hex(U v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

TEST_F(Isa, RegisterAluMatchesTheR3000A) {
  struct Case {
    const char *fn;
    std::function<U(U, U)> ref;
  };
  const Case cases[] = {
      {"t_addu", [](U a, U b) { return a + b; }},
      {"t_subu", [](U a, U b) { return a - b; }},
      {"t_and", [](U a, U b) { return a & b; }},
      {"t_or", [](U a, U b) { return a | b; }},
      {"t_xor", [](U a, U b) { return a ^ b; }},
      {"t_nor", [](U a, U b) { return ~(a | b); }},
      {"t_slt", [](U a, U b) { return U(int32_t(a) < int32_t(b)); }},
      {"t_sltu", [](U a, U b) { return U(a < b); }},
      {"t_sllv", [](U a, U b) { return a << (b & 31); }},
      {"t_srlv", [](U a, U b) { return a >> (b & 31); }},
      {"t_srav", [](U a, U b) { return U(int32_t(a) >> (b & 31)); }},
  };
  for (const Case &c : cases)
    for (U a : kEdges)
      for (U b : kEdges) {
        ASSERT_TRUE(m.call(m.sym(c.fn), a, b)) << m.error();
        EXPECT_EQ(v0(), c.ref(a, b)) << c.fn << " " << hex(a) << ", " << hex(b);
      }
}

TEST_F(Isa, ImmediateAluAndShiftsMatchTheR3000A) {
  struct Case {
    const char *fn;
    std::function<U(U)> ref;
  };
  const Case cases[] = {
      {"t_sll0", [](U a) { return a; }},
      {"t_sll1", [](U a) { return a << 1; }},
      {"t_sll31", [](U a) { return a << 31; }},
      {"t_srl1", [](U a) { return a >> 1; }},
      {"t_srl31", [](U a) { return a >> 31; }},
      {"t_sra1", [](U a) { return U(int32_t(a) >> 1); }},
      {"t_sra31", [](U a) { return U(int32_t(a) >> 31); }},
      {"t_addiu_m1", [](U a) { return a - 1; }},
      {"t_addiu_p7fff", [](U a) { return a + 0x7FFF; }},
      {"t_slti_m1", [](U a) { return U(int32_t(a) < -1); }},
      {"t_slti_p1", [](U a) { return U(int32_t(a) < 1); }},
      {"t_sltiu_m1", [](U a) { return U(a < 0xFFFFFFFFu); }},
      {"t_sltiu_p1", [](U a) { return U(a < 1); }},
      {"t_andi_ffff", [](U a) { return a & 0xFFFF; }},
      {"t_ori_8000", [](U a) { return a | 0x8000; }},
      {"t_xori_ffff", [](U a) { return a ^ 0xFFFF; }},
      {"t_lui", [](U) { return 0x80012345u; }},
      {"t_r0_dest", [](U) { return 0u; }},
  };
  for (const Case &c : cases)
    for (U a : kEdges) {
      ASSERT_TRUE(m.call(m.sym(c.fn), a, 0x11111111u)) << m.error();
      EXPECT_EQ(v0(), c.ref(a)) << c.fn << " " << hex(a);
    }
  EXPECT_EQ(m.cpu.gpr[0], 0u);
}

struct Trap3 {
  const char *fn;
  U a, b;
  int64_t exact;  // the mathematical result
};

bool overflows(int64_t v) { return v != int64_t(int32_t(v)); }

const Trap3 kTrapping[] = {
    {"t_add", 1, 2, 3},
    {"t_add", 0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFE},
    {"t_add", 0x80000000, 0x7FFFFFFF, -1},
    {"t_add", 0x7FFFFFFF, 1, 0x80000000ll},
    {"t_add", 0x80000000, 0x80000000, -0x100000000ll},
    {"t_sub", 5, 7, -2},
    {"t_sub", 0x80000000, 1, -0x80000001ll},
    {"t_sub", 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000ll},
    {"t_sub", 0, 0x80000000, 0x80000000ll},
    {"t_addi_p1", 0x7FFFFFFE, 0, 0x7FFFFFFF},
    {"t_addi_p1", 0x7FFFFFFF, 0, 0x80000000ll},
    {"t_addi_m1", 0x80000001, 0, -0x80000000ll},
    {"t_addi_m1", 0x80000000, 0, -0x80000001ll},
};

TEST_F(Isa, TrappingArithmeticWithoutOverflowWritesTheSum) {
  for (const Trap3 &c : kTrapping) {
    if (overflows(c.exact)) continue;
    ASSERT_TRUE(m.call(m.sym(c.fn), c.a, c.b)) << m.error();
    EXPECT_EQ(v0(), U(c.exact)) << c.fn << " " << hex(c.a) << ", " << hex(c.b);
  }
}

TEST_F(Isa, OverflowReachesTheTrapWithTheDestinationUntouched) {
  for (const Trap3 &c : kTrapping) {
    if (!overflows(c.exact)) continue;
    const std::string site = std::string(c.fn) + "_site";
    const std::string expect = "REPORT OVERFLOW @ PC=" + hex(m.sym(site)) + " \\| pc=" + hex(m.sym(site)) +
                               " v0=0x00005A5A";
    EXPECT_EXIT(m.call(m.sym(c.fn), c.a, c.b), ::testing::ExitedWithCode(1), expect)
        << c.fn << " " << hex(c.a) << ", " << hex(c.b);
  }
}

TEST_F(Isa, MultiplyAndDivideMatchTheR3000A) {
  struct Case {
    const char *fn;
    std::function<void(U, U, U &, U &)> ref;  // lo, hi
  };
  const Case cases[] = {
      {"t_mult",
       [](U a, U b, U &lo, U &hi) {
         const uint64_t p = uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b)));
         lo = U(p);
         hi = U(p >> 32);
       }},
      {"t_multu",
       [](U a, U b, U &lo, U &hi) {
         const uint64_t p = uint64_t(a) * b;
         lo = U(p);
         hi = U(p >> 32);
       }},
      {"t_div",
       [](U a, U b, U &lo, U &hi) {
         if (b == 0) {
           lo = int32_t(a) < 0 ? 1u : 0xFFFFFFFFu;
           hi = a;
         } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
           lo = 0x80000000u;
           hi = 0;
         } else {
           lo = U(int32_t(a) / int32_t(b));
           hi = U(int32_t(a) % int32_t(b));
         }
       }},
      {"t_divu",
       [](U a, U b, U &lo, U &hi) {
         lo = b ? a / b : 0xFFFFFFFFu;
         hi = b ? a % b : a;
       }},
  };
  for (const Case &c : cases)
    for (U a : kEdges)
      for (U b : kEdges) {
        U lo = 0, hi = 0;
        c.ref(a, b, lo, hi);
        ASSERT_TRUE(m.call(m.sym(c.fn), a, b)) << m.error();
        EXPECT_EQ(v0(), lo) << c.fn << " LO " << hex(a) << ", " << hex(b);
        EXPECT_EQ(v1(), hi) << c.fn << " HI " << hex(a) << ", " << hex(b);
      }
}

TEST_F(Isa, DivideEdgeCases) {
  struct Case {
    const char *fn;
    U a, b, lo, hi;
  };
  const Case cases[] = {
      {"t_div", 7, 0, 0xFFFFFFFF, 7},
      {"t_div", 0, 0, 0xFFFFFFFF, 0},
      {"t_div", 0xFFFFFFF9, 0, 1, 0xFFFFFFF9},
      {"t_div", 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
      {"t_div", 0xFFFFFFF9, 2, 0xFFFFFFFD, 0xFFFFFFFF},
      {"t_divu", 7, 0, 0xFFFFFFFF, 7},
      {"t_divu", 0x80000000, 0xFFFFFFFF, 0, 0x80000000},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(m.call(m.sym(c.fn), c.a, c.b)) << m.error();
    EXPECT_EQ(v0(), c.lo) << c.fn << " " << hex(c.a) << " / " << hex(c.b);
    EXPECT_EQ(v1(), c.hi) << c.fn << " " << hex(c.a) << " % " << hex(c.b);
  }
  ASSERT_TRUE(m.call(m.sym("t_mthilo"), 0x11, 0x22)) << m.error();
  EXPECT_EQ(v0(), 0x11u);
  EXPECT_EQ(v1(), 0x22u);
}

TEST_F(Isa, LoadsExtendAsTheirWidthSays) {
  m.write32(kBuf, 0x80FF7F01u);      // bytes 01 7F FF 80
  m.write32(kBuf + 4, 0x7FFF8000u);  // halves 8000 7FFF
  struct Case {
    const char *fn;
    U addr, expect;
  };
  const Case cases[] = {
      {"t_lb", kBuf, 0x01},          {"t_lb", kBuf + 1, 0x7F},     {"t_lb", kBuf + 2, 0xFFFFFFFF},
      {"t_lb", kBuf + 3, 0xFFFFFF80}, {"t_lbu", kBuf + 2, 0xFF},    {"t_lbu", kBuf + 3, 0x80},
      {"t_lh", kBuf + 4, 0xFFFF8000}, {"t_lh", kBuf + 6, 0x7FFF},   {"t_lhu", kBuf + 4, 0x8000},
      {"t_lhu", kBuf + 2, 0x80FF},    {"t_lw", kBuf, 0x80FF7F01},   {"t_lw", kBuf + 4, 0x7FFF8000},
      {"t_lw", 0xA0100000u, 0x80FF7F01},  // the uncached alias reads the same RAM
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(m.call(m.sym(c.fn), c.addr, 0xDEADBEEF)) << m.error();
    EXPECT_EQ(v0(), c.expect) << c.fn << " " << hex(c.addr);
  }
  ASSERT_TRUE(m.call(m.sym("t_lw_offsets"), kBuf + 4, 0)) << m.error();
  EXPECT_EQ(v0(), 0u);
  EXPECT_EQ(v1(), 0x80FF7F01u);
  m.write32(kBuf + 8, 0x12345678u);
  ASSERT_TRUE(m.call(m.sym("t_load_pair"), kBuf + 4, 0)) << m.error();
  EXPECT_EQ(v0(), 0x12345678u);
}

TEST_F(Isa, StoresWriteTheirWidth) {
  struct Case {
    const char *fn;
    U off, value, word;  // word at kBuf afterwards, starting from 0xAABBCCDD
  };
  const Case cases[] = {
      {"t_sb", 0, 0x12345678, 0xAABBCC78}, {"t_sb", 3, 0x12345678, 0x78BBCCDD},
      {"t_sh", 0, 0x12345678, 0xAABB5678}, {"t_sh", 2, 0x12345678, 0x5678CCDD},
      {"t_sw", 0, 0x12345678, 0x12345678},
  };
  for (const Case &c : cases) {
    m.write32(kBuf, 0xAABBCCDDu);
    ASSERT_TRUE(m.call(m.sym(c.fn), kBuf + c.off, c.value)) << m.error();
    EXPECT_EQ(m.read32(kBuf), c.word) << c.fn << " +" << c.off;
  }
}

TEST_F(Isa, UnalignedWordLoadsAndStoresAtAllFourAlignments) {
  const U mem = 0x44332211u, reg = 0xAABBCCDDu;
  m.write32(kBuf, mem);
  for (U k = 0; k < 4; ++k) {
    const U lwl[] = {(reg & 0x00FFFFFF) | (mem << 24), (reg & 0xFFFF) | (mem << 16), (reg & 0xFF) | (mem << 8), mem};
    const U lwr[] = {mem, (reg & 0xFF000000) | (mem >> 8), (reg & 0xFFFF0000) | (mem >> 16),
                     (reg & 0xFFFFFF00) | (mem >> 24)};
    ASSERT_TRUE(m.call(m.sym("t_lwl"), kBuf + k, reg)) << m.error();
    EXPECT_EQ(v0(), lwl[k]) << "lwl +" << k;
    ASSERT_TRUE(m.call(m.sym("t_lwr"), kBuf + k, reg)) << m.error();
    EXPECT_EQ(v0(), lwr[k]) << "lwr +" << k;
  }
  const U val = 0x11223344u, old = 0xAABBCCDDu;
  for (U k = 0; k < 4; ++k) {
    const U swl[] = {(old & 0xFFFFFF00) | (val >> 24), (old & 0xFFFF0000) | (val >> 16),
                     (old & 0xFF000000) | (val >> 8), val};
    const U swr[] = {val, (val << 8) | (old & 0xFF), (val << 16) | (old & 0xFFFF), (val << 24) | (old & 0xFFFFFF)};
    m.write32(kBuf, old);
    ASSERT_TRUE(m.call(m.sym("t_swl"), kBuf + k, val)) << m.error();
    EXPECT_EQ(m.read32(kBuf), swl[k]) << "swl +" << k;
    m.write32(kBuf, old);
    ASSERT_TRUE(m.call(m.sym("t_swr"), kBuf + k, val)) << m.error();
    EXPECT_EQ(m.read32(kBuf), swr[k]) << "swr +" << k;
  }
  // The LWL/LWR and SWL/SWR pairs move a word across any alignment.
  for (U k = 0; k < 4; ++k) {
    for (U i = 0; i < 16; i += 4) m.write32(kBuf + i, 0x03020100u + 0x04040404u * (i / 4));
    m.write32(kBuf + 0x20, 0);
    m.write32(kBuf + 0x24, 0);
    ASSERT_TRUE(m.call(m.sym("t_unaligned_copy"), kBuf + k, kBuf + 0x20 + k)) << m.error();
    const U expect = (k + 0) | ((k + 1) << 8) | ((k + 2) << 16) | ((k + 3) << 24);
    EXPECT_EQ(v0(), expect) << "+" << k;
    EXPECT_EQ(m.read32(kBuf + 0x20) >> (8 * k), expect & (0xFFFFFFFFu >> (8 * k))) << "+" << k;
  }
}

TEST_F(Isa, MisalignedAccessesReachTheTrapAndNotTheBus) {
  m.write32(kBuf, 0x44332211u);
  struct Case {
    const char *fn;
    U off;
  };
  const Case cases[] = {{"t_lw", 1}, {"t_lw", 2}, {"t_lh", 1}, {"t_lhu", 3}, {"t_sw", 2}, {"t_sh", 1}, {"t_sw", 3}};
  for (const Case &c : cases) {
    const U site = m.sym(std::string(c.fn) + "_site");
    // v0 keeps the old register value (a1), memory its old word, pc 0.
    const std::string expect = "REPORT ADEL: addr=" + hex(kBuf + c.off) + " PC=" + hex(site) +
                               ".* \\| pc=0x00000000 v0=0x(DEADBEEF|00000000) word=0x44332211";
    EXPECT_EXIT(m.call(m.sym(c.fn), kBuf + c.off, 0xDEADBEEF), ::testing::ExitedWithCode(1), expect)
        << c.fn << " +" << c.off;
  }
}

TEST_F(Isa, BranchesTakeTheirConditionAndAlwaysRunTheDelaySlot) {
  struct Case {
    const char *fn;
    std::function<bool(U, U)> taken;
  };
  const Case cases[] = {
      {"t_beq", [](U a, U b) { return a == b; }},
      {"t_bne", [](U a, U b) { return a != b; }},
      {"t_blez", [](U a, U) { return int32_t(a) <= 0; }},
      {"t_bgtz", [](U a, U) { return int32_t(a) > 0; }},
      {"t_bltz", [](U a, U) { return int32_t(a) < 0; }},
      {"t_bgez", [](U a, U) { return int32_t(a) >= 0; }},
  };
  for (const Case &c : cases)
    for (U a : kEdges)
      for (U b : {0u, 1u, 0x80000000u, a}) {
        ASSERT_TRUE(m.call(m.sym(c.fn), a, b)) << m.error();
        EXPECT_EQ(v0(), c.taken(a, b) ? 1u : 17u) << c.fn << " " << hex(a) << ", " << hex(b);
      }
  ASSERT_TRUE(m.call(m.sym("t_branch_reads_first"), 5)) << m.error();
  EXPECT_EQ(v0(), 17u);
}

TEST_F(Isa, LinkingBranchesAndJumpsLeaveTheReturnAddress) {
  for (const char *fn : {"t_bltzal", "t_bgezal"}) {
    const U site = m.sym(std::string(fn) + "_site");
    for (U a : kEdges) {
      const bool taken = std::string(fn) == "t_bltzal" ? int32_t(a) < 0 : int32_t(a) >= 0;
      ASSERT_TRUE(m.call(m.sym(fn), a)) << m.error();
      EXPECT_EQ(v0(), taken ? 257u : 17u) << fn << " " << hex(a);
      EXPECT_EQ(v1(), site + 8) << fn << " " << hex(a);
    }
  }
  ASSERT_TRUE(m.call(m.sym("t_j"))) << m.error();
  EXPECT_EQ(v0(), 1u);
  ASSERT_TRUE(m.call(m.sym("t_jal"))) << m.error();
  EXPECT_EQ(v0(), 108u);
  EXPECT_EQ(v1(), m.sym("t_jal_site") + 8);
  ASSERT_TRUE(m.call(m.sym("t_jalr"))) << m.error();
  EXPECT_EQ(v0(), 108u);
  EXPECT_EQ(v1(), m.sym("t_jalr_site") + 8);
  ASSERT_TRUE(m.call(m.sym("t_jr_reads_first"))) << m.error();
  EXPECT_EQ(v0(), 3u);
}

TEST_F(Isa, LoopsCallsAndComputedJumps) {
  ASSERT_TRUE(m.call(m.sym("t_loop"), 10)) << m.error();
  EXPECT_EQ(v0(), 55u);
  ASSERT_TRUE(m.call(m.sym("t_loop"), 1)) << m.error();
  EXPECT_EQ(v0(), 1u);
  m.cpu.gpr[2] = 0;
  ASSERT_TRUE(m.call(m.sym("t_entry_loop"), 3)) << m.error();
  EXPECT_EQ(v0(), 3u);
  const U sp = m.cpu.gpr[29];
  ASSERT_TRUE(m.call(m.sym("t_call_loop"), 5)) << m.error();
  EXPECT_EQ(v0(), 25u);
  EXPECT_EQ(m.cpu.gpr[29], sp);
  ASSERT_TRUE(m.call(m.sym("t_jump_table"), 0)) << m.error();
  EXPECT_EQ(v0(), 100u);
  ASSERT_TRUE(m.call(m.sym("t_jump_table"), 1)) << m.error();
  EXPECT_EQ(v0(), 200u);
}

TEST_F(Isa, SharedCodeAndFallThroughRunLikeTheConsole) {
  ASSERT_TRUE(m.call(m.sym("t_outer"), 5)) << m.error();
  EXPECT_EQ(v0(), 8u);
  m.cpu.gpr[2] = 10;
  ASSERT_TRUE(m.call(m.sym("t_inner"))) << m.error();
  EXPECT_EQ(v0(), 12u);
  ASSERT_TRUE(m.call(m.sym("t_fall_a"), 1)) << m.error();
  EXPECT_EQ(v0(), 12u);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
}

TEST_F(Isa, SyscallContinuesAfterACriticalSection) {
  m.cpu.cop0[PSX_COP0_SR] = 0x401;
  ASSERT_TRUE(m.call(m.sym("t_syscall"), 1)) << m.error();
  EXPECT_EQ(v0(), 1u);
  EXPECT_EQ(v1(), 5u);
  EXPECT_EQ(m.cpu.cop0[PSX_COP0_SR], 0x400u);
  ASSERT_TRUE(m.call(m.sym("t_syscall"), 2)) << m.error();
  EXPECT_EQ(m.cpu.cop0[PSX_COP0_SR], 0x401u);
}

TEST_F(Isa, BreakStopsWithItsCodeAndAddress) {
  // "break 0x123" puts 0x123 in the upper ten bits of the 20-bit code field.
  EXPECT_EXIT(m.call(m.sym("t_break")), ::testing::ExitedWithCode(1),
              "BREAK @ PC=" + hex(m.sym("t_break_site")) + ", code=0x48C00");
}

TEST_F(Isa, RefusedCoprocessorInstructionsRaiseTheConsolesException) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(m.call(m.sym("t_cop1")), ::testing::ExitedWithCode(1),
              "EXCEPTION 11 COP1 @ PC=" + hex(m.sym("t_cop1_site")));
  EXPECT_EXIT(m.call(m.sym("t_gte_disabled"), 0u, 5u), ::testing::ExitedWithCode(1),
              "EXCEPTION 11 COP2 SLOT @ PC=" + hex(m.sym("t_gte_disabled_site") + 4));
  // A COP0 command the CPU does not have does nothing, whatever SR says.
  m.cpu.cop0[PSX_COP0_SR] = 0;
  ASSERT_TRUE(m.call(m.sym("t_tlbr"))) << m.error();
  // Usable, they run: COP1 does nothing, the GTE takes the move.
  m.cpu.gpr[2] = 0x5A5A;
  m.cpu.cop0[PSX_COP0_SR] = PSX_SR_CU1;
  ASSERT_TRUE(m.call(m.sym("t_cop1"))) << m.error();
  EXPECT_EQ(v0(), 0x5A5Au);
  ASSERT_TRUE(m.call(m.sym("t_gte_disabled"), PSX_SR_CU2, 0x1234u)) << m.error();
  ASSERT_TRUE(m.call(m.sym("t_gte_read9"))) << m.error();
  EXPECT_EQ(v0(), 0x1234u);
}

TEST_F(Isa, RfePopsTheInterruptStack) {
  struct Case {
    U sr_in, sr_out;
  };
  const Case cases[] = {{0x3F, 0x3F}, {0x0C, 0x03}, {0x404, 0x401}, {0x30, 0x3C}, {0x40000010, 0x40000014}};
  for (const Case &c : cases) {
    ASSERT_TRUE(m.call(m.sym("t_rfe"), c.sr_in)) << m.error();
    EXPECT_EQ(v0(), c.sr_out) << hex(c.sr_in);
  }
  ASSERT_TRUE(m.call(m.sym("t_cop0_move"), 0x12345678)) << m.error();
  EXPECT_EQ(v0(), 0x12345678u);
  EXPECT_EQ(m.cpu.cop0[PSX_COP0_EPC], 0x12345678u);
}

// A status read in a load's shadow and a GTE read that waits for its
// command each make their register a pending load and leave the latency
// index for the next step to OR the register into: t0's load leaves index
// 8, MFC0 v0 makes it 8 | 2 = 10; t1's load restarts it at 9, MFC2 v1 makes
// it 9 | 3 = 11 (which the cache miss of the return may restart). The
// credits the index no longer names stay where they are (3 each for t0 and
// t1, after the two instructions each paid for), v1 holds the 7 cycles it
// waited for NCLIP, and a snapshot takes the timing as it stands.
TEST_F(Isa, CoprocessorMovesInALoadsShadowLeaveTimingASnapshotKeeps) {
  m.write32(kBuf, 5);
  m.write32(kBuf + 4, 7);
  ASSERT_TRUE(m.call(m.sym("t_tm_moves"), kBuf)) << m.error();
  EXPECT_EQ(v0(), m.cpu.cop0[PSX_COP0_SR]);
  uint8_t credits[33] = {};
  credits[3] = 7;
  credits[8] = 3;
  credits[9] = 3;
  for (int r = 1; r < 32; ++r) EXPECT_EQ(m.cpu.load_latency[r], credits[r]) << "register " << r;
  uint8_t buf[48];
  ASSERT_EQ(psx_pipeline_timing_snapshot_write(&m.cpu, buf, sizeof buf), 48u);
  EXPECT_EQ(psx_pipeline_timing_snapshot_validate(buf, sizeof buf), 1);
}

TEST_F(Isa, Cop2MovesGoThroughTheGteWhereTheGteShapesTheValue) {
  struct Case {
    const char *fn;
    U a0, expect;
  };
  const Case cases[] = {
      {"t_gte_data0", 0x12345678, 0x12345678},  // plain word
      {"t_gte_data1", 0x12348000, 0xFFFF8000},  // VZ0: sign-extended by the GTE
      {"t_gte_data7", 0x12345678, 0x5678},      // OTZ: 16 bits
      {"t_gte_data9", 0x00018000, 0xFFFF8000},  // IR1
      {"t_gte_ctrl0", 0x12345678, 0x12345678},
      {"t_gte_ctrl4", 0x00018000, 0xFFFF8000},  // RT33: sign-extended
      {"t_gte_data15", 0x12345678, 0x12345678},  // SXYP reads as the SXY2 it pushed
      {"t_gte_ctrl20", 0x12348765, 0xFFFF8765},  // LB3: sign-extended
      {"t_gte_ctrl31", 0x00002000, 0x80002000},  // FLAG: an error bit sets bit 31
      {"t_gte_ctrl31", 0xFFFFFFFF, 0xFFFFF000},  // FLAG: bits 0-11 never stick
      {"t_gte_ctrl31", 0x00001000, 0x00001000},  // FLAG: bit 12 is no error
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(m.call(m.sym(c.fn), c.a0)) << m.error();
    EXPECT_EQ(v0(), c.expect) << c.fn;
  }
  // IRGB is built by the GTE from IR1..IR3 when they are written.
  ASSERT_TRUE(m.call(m.sym("t_gte_irgb"), 0x80, 0x100, 0xF80)) << m.error();
  EXPECT_EQ(v0(), 0x1u | (0x2u << 5) | (0x1Fu << 10));
  // MFC2 of IR1 reads through the GTE.
  m.cpu.cop2_data[9] = 0x00018000u;
  ASSERT_TRUE(m.call(m.sym("t_gte_read9"))) << m.error();
  EXPECT_EQ(v0(), 0xFFFF8000u);
  // LWC2 writes like MTC2; SWC2 stores what MFC2 would read.
  m.write32(kBuf, 0x0001FFFEu);
  ASSERT_TRUE(m.call(m.sym("t_gte_lwc2"), kBuf)) << m.error();
  EXPECT_EQ(v0(), 0xFFFFFFFEu);
  ASSERT_TRUE(m.call(m.sym("t_gte_swc2"), kBuf, 0x12345678)) << m.error();
  EXPECT_EQ(m.read32(kBuf), 0x5678u);
  ASSERT_TRUE(m.call(m.sym("t_gte_sqr"), 3, 4, 5)) << m.error();
  EXPECT_EQ(v0(), 9u);
  EXPECT_EQ(v1(), 25u);
  // SXYP pushes the screen FIFO; SXY2 does not.
  ASSERT_TRUE(m.call(m.sym("t_gte_sxyp"), 0x00010002, 0x00030004)) << m.error();
  EXPECT_EQ(v0(), 0x00010002u);
  EXPECT_EQ(v1(), 0x00030004u);
  EXPECT_EQ(m.cpu.cop2_data[15], 0x00030004u) << "SXYP mirrors SXY2";
  // IRGB sets IR1-IR3 to its fields times 0x80; ORGB and LZCR ignore writes.
  ASSERT_TRUE(m.call(m.sym("t_gte_irgb_write"), 0xFFFF83E1, 0x1234, 0x55)) << m.error();
  EXPECT_EQ(v0(), 0x1Fu << 7) << "IR2";
  EXPECT_EQ(v1(), 0x03E1u) << "ORGB, as IR1-IR3 give it";
  EXPECT_EQ(m.cpu.cop2_data[9], 0x1u << 7) << "IR1";
  EXPECT_EQ(m.cpu.cop2_data[11], 0x0u) << "IR3";
  EXPECT_EQ(m.cpu.cop2_data[28], 0x03E1u) << "IRGB keeps 15 bits";
  ASSERT_TRUE(m.call(m.sym("t_gte_read31"))) << m.error();
  EXPECT_EQ(v0(), 17u) << "LZCR counts LZCS's leading sign bits";
  // The same IRGB write from the delay slot of the accessor's JR RA.
  ASSERT_TRUE(m.call(m.sym("t_gte_slot"), 0x7FFF)) << m.error();
  ASSERT_TRUE(m.call(m.sym("t_gte_read9"))) << m.error();
  EXPECT_EQ(v0(), 0xF80u);
}

// Every move that writes a general register, HI, LO or a GTE control
// register leaves the precision shadow describing what that register now
// holds: CTC2 and CFC2 carry a register's shadow through the GTE's control
// registers in CPU mode, MTHI and MTLO through HI and LO, and outside CPU
// mode CFC2 and MFC0 leave the register an integer without precise halves.
TEST_F(Isa, PrecisionShadowFollowsEveryRegisterMove) {
  constexpr U kWord = 0x00140030u;  // y 20, x 48
  constexpr uint16_t kXY = PGXP_X | PGXP_Y;
  struct Case {
    const char *what;
    const char *fn;
    int cpu_mode;
    U precise_reg;       // seeded with a precise shadow for kWord
    U read_reg;          // the register looked at afterwards
    uint16_t flags;      // its shadow's flags then (always live, for kWord)
  };
  const Case cases[] = {
      {"CTC2 then CFC2 in CPU mode carry a0's shadow into v0", "t_gte_ctrl0", 1, 4, 2, kXY},
      {"CFC2 outside CPU mode replaces v0's stale shadow", "t_gte_ctrl0", 0, 2, 2, 0},
      {"MTHI then MFHI in CPU mode carry a0's shadow", "t_mthilo", 1, 4, 2, kXY},
      {"MTLO then MFLO in CPU mode carry a1's shadow", "t_mthilo", 1, 5, 3, kXY},
      {"MFC0 replaces v0's stale shadow", "t_cop0_move", 1, 2, 2, 0},
  };
  ASSERT_EQ(pgxp_set_enabled(1), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    pgxp_invalidate_all();
    pgxp_set_cpu_mode(c.cpu_mode);
    qv::test::seed_precise_register(c.precise_reg, kWord);
    ASSERT_TRUE(m.call(m.sym(c.fn), kWord, kWord)) << m.error();
    qv::test::expect_register_shadow(c.read_reg, kWord, c.flags);
  }
  pgxp_set_cpu_mode(0);
  pgxp_set_enabled(0);
}

}  // namespace

}  // namespace isa_test
