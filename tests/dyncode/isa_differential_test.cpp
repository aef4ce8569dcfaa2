// tests/dyncode/isa_differential_test.cpp — every function of the
// instruction programs (guest/isa) runs once translated and once interpreted
// with the same arguments; the whole observable state must come out the same.
//
// Left out on purpose: ADD, ADDI and SUB with operands that overflow,
// misaligned accesses and BREAK, where translated code stops at a trap and
// the interpreter raises the exception into the guest; and the two callees
// of the call tests, which run only as called (through t_jal and t_jalr).
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>

#include "tests/dyncode/differential.h"

namespace isa_differential_test {

extern "C" const PsxGameDispatchLayout guest_isa_psx_game_layout;

namespace {

using namespace qv::dyncode_test;

// ---- The instruction programs ---------------------------------------------------

const U kEdges[] = {0u, 1u, 31u, 33u, 0x8000u, 0x12345678u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

bool overflows(int64_t v) { return v != static_cast<int64_t>(static_cast<int32_t>(v)); }

TEST(InterpDifferential, InstructionProgramsMatchTranslatedCode) {
  Differential d(&guest_isa_psx_game_layout, QV_ISA_EXE, QV_ISA_ELF);
  ASSERT_EQ(d.m.error(), "");
  std::mt19937 rng(7);
  for (size_t a = 0; a < 4096; ++a) d.ram0[(kBuf & 0x1FFFFF) + a] = static_cast<uint8_t>(rng());

  using Args = std::array<U, 4>;
  std::vector<std::pair<std::string, Args>> calls;
  const char *const kPairs[] = {
      "t_addu", "t_subu", "t_and", "t_or", "t_xor", "t_nor", "t_slt", "t_sltu", "t_sllv", "t_srlv", "t_srav",
      "t_sll0", "t_sll1", "t_sll31", "t_srl1", "t_srl31", "t_sra1", "t_sra31", "t_addiu_m1", "t_addiu_p7fff",
      "t_slti_m1", "t_slti_p1", "t_sltiu_m1", "t_sltiu_p1", "t_andi_ffff", "t_ori_8000", "t_xori_ffff", "t_lui",
      "t_r0_dest", "t_mult", "t_multu", "t_div", "t_divu", "t_mthilo", "t_beq", "t_bne", "t_blez", "t_bgtz",
      "t_bltz", "t_bgez", "t_bltzal", "t_bgezal", "t_branch_reads_first", "t_j", "t_jal", "t_jalr",
      "t_jr_reads_first", "t_cop0_move", "t_twice_plus_one", "t_gte_irgb", "t_gte_read9", "t_gte_sqr",
      "t_gte_data0", "t_gte_data1", "t_gte_data7", "t_gte_data9", "t_gte_ctrl0", "t_gte_ctrl4", "t_gte_data15",
      "t_gte_ctrl20", "t_gte_ctrl31", "t_gte_slot", "t_gte_sxyp", "t_gte_irgb_write", "t_gte_read31", "t_inner"};
  for (const char *fn : kPairs)
    for (U a : kEdges)
      for (U b : kEdges) calls.push_back({fn, {a, b, a ^ b, 3}});
  // ADD, ADDI and SUB only where translated code does not stop at the trap.
  for (U a : kEdges)
    for (U b : kEdges) {
      const int64_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
      if (!overflows(x + y)) calls.push_back({"t_add", {a, b, 0, 0}});
      if (!overflows(x - y)) calls.push_back({"t_sub", {a, b, 0, 0}});
      if (!overflows(x + 1)) calls.push_back({"t_addi_p1", {a, b, 0, 0}});
      if (!overflows(x - 1)) calls.push_back({"t_addi_m1", {a, b, 0, 0}});
    }
  for (U k = 0; k < 8; ++k) {
    for (const char *fn : {"t_lb", "t_lbu", "t_lwl", "t_lwr", "t_sb", "t_swl", "t_swr", "t_unaligned_copy"})
      calls.push_back({fn, {kBuf + k, fn == std::string("t_unaligned_copy") ? kBuf + 0x20 + k : 0xDEADBEEFu, 0, 0}});
    for (const char *fn : {"t_lh", "t_lhu", "t_sh"}) calls.push_back({fn, {kBuf + 2 * k, 0xCAFEF00Du, 0, 0}});
    for (const char *fn : {"t_lw", "t_sw", "t_lw_offsets", "t_load_pair", "t_gte_lwc2", "t_gte_swc2"})
      calls.push_back({fn, {kBuf + 4 + 4 * k, 0x12345678u + k, 0, 0}});
  }
  for (U n : {1u, 2u, 5u})
    for (const char *fn : {"t_loop", "t_entry_loop", "t_call_loop", "t_outer", "t_fall_a", "t_fall_b"})
      calls.push_back({fn, {n, 0, 0, 0}});
  for (U n : {0u, 1u}) calls.push_back({"t_jump_table", {n, 0, 0, 0}});
  for (U n : {1u, 2u}) calls.push_back({"t_syscall", {n, 0, 0, 0}});
  for (U sr : {0u, 1u, 5u, 0x3Cu, 0x401u}) calls.push_back({"t_rfe", {sr, 0, 0, 0}});
  // The timing sequences, with a device register or the scratchpad as their
  // address outside RAM (the interrupt controller for the one that writes it).
  for (U n : {1u, 3u})
    for (const char *fn :
         {"t_tm_loads", "t_tm_credit", "t_tm_muldiv", "t_tm_bytes", "t_tm_status", "t_tm_device", "t_tm_moves"})
      calls.push_back({fn, {kBuf, 0x1F800100u, n, 0}});
  for (U n : {1u, 70u}) calls.push_back({"t_tm_attention", {kBuf, 0x1F801070u, n, 0}});
  // (Its second address is RAM: a copy's destination.)
  for (U n : {1u, 40u}) calls.push_back({"t_tm_loops", {kBuf, kBuf + 0x200u, n, 0}});
  for (U n : {1u, 2u, 9u, 200u}) calls.push_back({"t_tm_nest", {kBuf, 0, n, 0}});
  for (U n : {1u, 24u}) calls.push_back({"t_tm_mulloop", {kBuf, 0x1F800100u, n, 0}});

  // Every function of the programs is covered, but for the traps and the
  // refused coprocessor instructions (the interpreter refuses COP1 and COP0
  // operations it does not know instead of raising the exception).
  std::set<std::string> covered;
  for (const auto &c : calls) covered.insert(c.first);
  for (const auto &s : d.m.elf().symbols)
    if (s.is_function() && s.name.rfind("t_", 0) == 0 && s.name != "t_break" && s.name != "t_jal_callee" &&
        s.name != "t_jalr_callee" && s.name != "t_cop1" && s.name != "t_tlbr" && s.name != "t_gte_disabled") {
      EXPECT_TRUE(covered.count(s.name)) << s.name << " is not run both ways";
    }

  int failures = 0;
  Observed t, i;
  std::set<std::string> reported;
  for (const auto &c : calls) {
    CPUState start = base_state();
    for (int r = 0; r < 4; ++r) start.gpr[4 + r] = c.second[r];
    start.gpr[2] = 0x5A5A;
    const U fn = d.m.sym(c.first);
    ASSERT_NE(fn, 0u) << c.first;
    d.run(fn, start, false, t);
    d.run(fn, start, true, i);
    const std::string diff = compare(t, i);
    if (!diff.empty() && ++failures && reported.insert(c.first).second)
      ADD_FAILURE() << c.first << "(" << hex(c.second[0]) << ", " << hex(c.second[1]) << "): " << diff;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace

}  // namespace isa_differential_test
