// tests/gte/pgxp_test_util.h — fixture and instruction encoders for the
// precision shadow's tests: the shadow enabled on a quiet neighbourhood, and
// the hooks called as translated code calls them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gte/gte.h"
#include "gte/gte_internal.h"
#include "gte/pgxp.h"
#include "gte/pgxp_internal.h"
#include "tests/gte/gte_test_standins.h"

namespace pgxp_test {

// MIPS encodings.
inline uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  // The immediate is cut to 16 bits, so a negative offset such as 0xFFFFFFFC encodes as 0xFFFC and
  // does not spill into rt. Registers are not masked and must be 0 to 31.
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
inline uint32_t rtype(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t shamt = 0) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (shamt << 6) | funct;
}
inline uint32_t cop2_move(uint32_t sub, uint32_t rt, uint32_t rd) { return (0x12u << 26) | (sub << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t LB = 0x20, LH = 0x21, LWL = 0x22, LW = 0x23, LHU = 0x25, SB = 0x28, SH = 0x29, SW = 0x2B,
                   SWL = 0x2A, LWC2 = 0x32, SWC2 = 0x3A, ADDIU = 0x09, ANDI = 0x0C, ORI = 0x0D, LUI = 0x0F;
constexpr uint32_t F_SLL = 0x00, F_SRA = 0x03, F_MFLO = 0x12, F_MULT = 0x18, F_MULTU = 0x19, F_DIV = 0x1A,
                   F_ADDU = 0x21, F_SUBU = 0x23, F_OR = 0x25;
constexpr uint32_t MFC2 = 0, MTC2 = 4;

// Masking x keeps the sign bits of a negative x out of y's half: sxy(-1, 2) is 0x0002FFFF.
inline uint32_t sxy(int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu); }

// The shadow's state.
inline Quorvalen::PGXP::PgxpModuleState &state() { return Quorvalen::PGXP::s_pgxp; }
inline PGXPValue &gpr(uint32_t r) { return state().regs.gpr[r]; }
inline PGXPValue &gte(uint32_t r) { return state().regs.gte[r]; }
inline PGXPValue *slot(uint32_t address) { return Quorvalen::PGXP::mem_slot(address); }
inline bool live(const PGXPValue &v) { return Quorvalen::PGXP::live(v); }
inline bool live(const PGXPScalar &s) { return Quorvalen::PGXP::live(s); }
inline const PgxpStats &stats() { return state().stats; }

// A slot value for tables.
inline PGXPValue value(uint32_t word, int32_t x16, int32_t y16, uint16_t flags, uint16_t z = 0) {
  PGXPValue v{};
  v.x16 = x16;
  v.y16 = y16;
  v.z = z;
  v.flags = flags;
  v.value = word;
  // The value carries the shadow's generation at the moment of the call; a value kept across a
  // change of generation still has the old number.
  v.gen = state().gen;
  return v;
}

}  // namespace pgxp_test

// Nothing here computes what an instruction does: the test passes the result or loaded word, the
// helper puts it into cpu.gpr, and the hook gets the encoding with the same values.
class PgxpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gte_test::reset_standins();
    pgxp_set_enabled(1);
    std::memset(&cpu, 0, sizeof cpu);
  }
  void TearDown() override { gte_test::reset_standins(); }

  // The hooks, as translated code calls them after each instruction.
  void load(uint32_t op, uint32_t rt, uint32_t address, uint32_t loaded) {
    // Register 0 must stay zero, so the write is skipped, but the hook still sees the instruction.
    if (rt) cpu.gpr[rt] = loaded;
    psx_pgxp_load(&cpu, pgxp_test::itype(op, 0, rt, 0), address, loaded);
  }
  void store(uint32_t op, uint32_t rt, uint32_t address) {
    // The hook gets the whole register, also for SB and SH; nothing is narrowed here.
    psx_pgxp_store(&cpu, pgxp_test::itype(op, 0, rt, 0), address, cpu.gpr[rt]);
  }
  void alu_i(uint32_t op, uint32_t rt, uint32_t rs, uint32_t imm, uint32_t result) {
    // The operand is read before the result is written, because rt may equal rs: adding 8 to a
    // register holding 0x100 must pass a = 0x100, not 0x108.
    const uint32_t a = cpu.gpr[rs];
    // The logical immediates (0x0E is XORI) are zero-extended and the others sign-extended: 0xFFFF
    // becomes 0x0000FFFF for ORI and 0xFFFFFFFF for ADDIU.
    const uint32_t b = (op == pgxp_test::ANDI || op == pgxp_test::ORI || op == 0x0E)
                           ? (imm & 0xFFFFu)
                           : static_cast<uint32_t>(static_cast<int16_t>(imm));
    if (rt) cpu.gpr[rt] = result;
    psx_pgxp_alu(&cpu, pgxp_test::itype(op, rs, rt, imm), result, a, b);
  }
  void alu_r(uint32_t funct, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t result) {
    const uint32_t a = cpu.gpr[rs], b = cpu.gpr[rt];
    if (rd) cpu.gpr[rd] = result;
    psx_pgxp_alu(&cpu, pgxp_test::rtype(funct, rs, rt, rd), result, a, b);
  }
  void shift(uint32_t funct, uint32_t rd, uint32_t rt, uint32_t amount, uint32_t result) {
    const uint32_t a = cpu.gpr[rt];
    if (rd) cpu.gpr[rd] = result;
    // The amount goes in twice, as the shamt field and as operand b, so it must be 0 to 31.
    psx_pgxp_alu(&cpu, pgxp_test::rtype(funct, 0, rt, rd, amount), result, a, amount);
  }
  // A precise screen position for SXY2 (as RTPS leaves it), then stored to
  // memory by SWC2.
  void projected_word_at(uint32_t address, uint32_t word, int32_t x16, int32_t y16, uint16_t z) {
    // The push comes first, since the store then takes its word from register 14, which is SXY2.
    pgxp_gte_push_sxy(x16, y16, z, word);
    pgxp_store_gte_reg(address, 14);
  }

  CPUState cpu;
};
