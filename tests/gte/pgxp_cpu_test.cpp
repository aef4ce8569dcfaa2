// The precision shadow through CPU instructions: loads, stores, ALU rules
// with and without CPU mode, whole-register values, multiply and divide,
// and the coprocessor-2 transfers.
#include "tests/gte/pgxp_test_util.h"

namespace pgxp_cpu_test {

using namespace pgxp_test;

namespace {

constexpr uint16_t XY = PGXP_X | PGXP_Y;
constexpr uint32_t kWord = 0x80000500;  // a RAM word the tests store to and load from

struct LoadCase {
  const char *what;
  uint32_t op;
  uint32_t offset;  // added to kWord
  uint32_t loaded;
  uint16_t flags;
  int32_t x16, y16;
};

}  // namespace

TEST_F(PgxpTest, LoadsCopyWholeWordsAndPreciseHalves) {
  // The slot: x = 10.25, y = -20.5 (near its integer), depth 700.
  const uint32_t w = sxy(10, -20);
  const LoadCase kCases[] = {
      {"LW copies the slot", LW, 0, w, XY | PGXP_Z | PGXP_Y_NEAR, 0x000A4000, -0x00148000},
      {"LW of a word changed in the high half keeps x", LW, 0, sxy(10, -19), PGXP_X, 0x000A4000, -0x00148000},
      {"LWL of the whole word", LWL, 3, w, XY | PGXP_Z | PGXP_Y_NEAR, 0x000A4000, -0x00148000},
      {"LWR of the whole word", 0x26, 0, w, XY | PGXP_Z | PGXP_Y_NEAR, 0x000A4000, -0x00148000},
      {"LWL of part of the word", LWL, 1, w, 0, 0, 0},
      {"LH of the low half", LH, 0, 10, XY, 0x000A4000, 0},
      {"LH of the high half: x is the slot's y", LH, 2, 0xFFFFFFEC, XY | PGXP_X_NEAR, -0x00148000,
       static_cast<int32_t>(0xFFFF0000u)},
      {"LHU of the high half", LHU, 2, 0xFFEC, XY | PGXP_X_NEAR, -0x00148000, 0},
      {"LH of a half that changed", LH, 0, 11, PGXP_Y, 0, 0},
      {"LB", LB, 0, 10, 0, 0, 0},
  };
  for (const LoadCase &k : kCases) {
    SCOPED_TRACE(k.what);
    *slot(kWord) = value(w, 0x000A4000, -0x00148000, XY | PGXP_Z | PGXP_Y_NEAR, 700);
    state().regs.gpr_s[6] = {1.0, static_cast<int32_t>(k.loaded), state().gen};
    load(k.op, 6, kWord + k.offset, k.loaded);
    EXPECT_TRUE(live(gpr(6)));
    EXPECT_EQ(gpr(6).value, k.loaded);
    EXPECT_EQ(gpr(6).flags, k.flags);
    if (k.flags & PGXP_X) {
      EXPECT_EQ(gpr(6).x16, k.x16);
    }
    if (k.flags & PGXP_Y) {
      EXPECT_EQ(gpr(6).y16, k.y16);
    }
    EXPECT_FALSE(live(state().regs.gpr_s[6])) << "a load ends the register's real value";
  }
  // A halfword of an unclamped coordinate is not taken; nor is anything
  // without a slot.
  *slot(kWord) = value(w, 0x000A4000, -0x00148000, XY | PGXP_UNCLAMPED);
  load(LH, 6, kWord, 10);
  EXPECT_EQ(gpr(6).flags, PGXP_Y);
  load(LW, 6, 0x1F801810, w);
  EXPECT_EQ(gpr(6).flags, 0);
  // Register 0 is never written.
  load(LW, 0, kWord, w);
  EXPECT_FALSE(live(gpr(0)));
}

TEST_F(PgxpTest, ByteAndHalfStoresMergeIntoTheSlot) {
  const uint32_t w = sxy(10, 20);
  // SB into the high half keeps x.
  *slot(kWord) = value(w, 0x000A4000, 0x00148000, XY | PGXP_Z, 700);
  cpu.gpr[8] = 0x77;
  store(SB, 8, kWord + 2);
  EXPECT_EQ(slot(kWord)->value, 0x0077000Au);
  EXPECT_EQ(slot(kWord)->flags, PGXP_X);
  EXPECT_EQ(slot(kWord)->z, 0);
  EXPECT_EQ(slot(kWord)->x16, 0x000A4000);
  // SB into the low half keeps y.
  *slot(kWord) = value(w, 0x000A4000, 0x00148000, XY | PGXP_Z | PGXP_X_NEAR, 700);
  store(SB, 8, kWord + 1);
  EXPECT_EQ(slot(kWord)->value, 0x0014770Au);
  EXPECT_EQ(slot(kWord)->flags, PGXP_Y);
  // SB into a dead slot changes nothing.
  slot(kWord)->gen = 0;
  store(SB, 8, kWord);
  EXPECT_EQ(slot(kWord)->value, 0x0014770Au);

  // SH of a register whose precise x stands for the halfword.
  cpu.gpr[9] = 33;
  gpr(9) = value(33, 0x00214000, 0, XY | PGXP_X_NEAR);
  *slot(kWord) = value(w, 0x000A4000, 0x00148000, XY | PGXP_Z, 700);
  store(SH, 9, kWord + 2);
  EXPECT_EQ(slot(kWord)->value, sxy(10, 33));
  EXPECT_EQ(slot(kWord)->flags, XY | PGXP_Y_NEAR);
  EXPECT_EQ(slot(kWord)->y16, 0x00214000);
  EXPECT_EQ(slot(kWord)->x16, 0x000A4000);
  EXPECT_EQ(slot(kWord)->z, 0);
  // SH into a dead slot starts a slot of its own.
  slot(kWord)->gen = 0;
  store(SH, 9, kWord);
  EXPECT_TRUE(live(*slot(kWord)));
  EXPECT_EQ(slot(kWord)->value, 33u);
  EXPECT_EQ(slot(kWord)->flags, PGXP_X | PGXP_X_NEAR);
  EXPECT_EQ(slot(kWord)->x16, 0x00214000);
  // SH of a register without a precise value: the half stays imprecise.
  cpu.gpr[10] = 44;
  gpr(10) = value(44, 0, 0, 0);
  store(SH, 10, kWord + 2);
  EXPECT_EQ(slot(kWord)->value, sxy(33, 44));
  EXPECT_EQ(slot(kWord)->flags, PGXP_X | PGXP_X_NEAR);
  // A partial word store leaves nothing known.
  store(0x2E, 10, kWord + 1);  // SWR
  EXPECT_FALSE(live(*slot(kWord)));
}

TEST_F(PgxpTest, WordStoresCopyTheRegister) {
  cpu.gpr[8] = sxy(10, 20);
  gpr(8) = value(sxy(10, 20), 0x000A4000, 0x00148000, XY | PGXP_Z, 700);
  store(SW, 8, kWord);
  EXPECT_EQ(std::memcmp(slot(kWord), &gpr(8), sizeof(PGXPValue)), 0);
  store(SWL, 8, kWord + 7);  // the whole word at kWord + 4
  EXPECT_EQ(slot(kWord + 4)->x16, 0x000A4000);
  // A register whose shadow is for another word is reconciled on the way.
  cpu.gpr[8] = sxy(10, 21);
  store(SW, 8, kWord);
  EXPECT_EQ(slot(kWord)->flags, PGXP_X);
  EXPECT_EQ(gpr(8).flags, PGXP_X);
  // Register 0 stores an imprecise zero.
  store(SW, 0, kWord);
  EXPECT_TRUE(live(*slot(kWord)));
  EXPECT_EQ(slot(kWord)->flags, 0);
  EXPECT_EQ(slot(kWord)->value, 0u);
}

TEST_F(PgxpTest, StoresTakeTheRealValueInCpuMode) {
  pgxp_set_cpu_mode(1);
  struct Case {
    const char *what;
    uint32_t op;
    double real;
    uint32_t word;
    uint16_t flags;
    int32_t precise;
  };
  const Case kCases[] = {
      {"SW of 10.75", SW, 10.75, 10, XY, 0x000AC000},
      {"SW rounded up from 9.75", SW, 9.75, 10, XY | PGXP_X_NEAR, 0x0009C000},
      {"SW of -3.5", SW, -3.5, static_cast<uint32_t>(-4), XY, -0x00038000},
      {"SW of a value two units off: the shadow's copy stays", SW, 12.0, 10, 0, 0},
      {"SW of a word beyond 16 bits", SW, 70000.5, 70000, 0, 0},
      {"SH of 10.75", SH, 10.75, 10, PGXP_X, 0x000AC000},
      {"SH rounded up from 9.75", SH, 9.75, 10, PGXP_X | PGXP_X_NEAR, 0x0009C000},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    slot(kWord)->gen = 0;
    cpu.gpr[8] = k.word;
    gpr(8) = value(k.word, 0, 0, 0);
    state().regs.gpr_s[8] = {k.real, static_cast<int32_t>(k.word), state().gen};
    store(k.op, 8, kWord);
    EXPECT_EQ(slot(kWord)->flags, k.flags);
    if (k.flags & PGXP_X) {
      EXPECT_EQ(slot(kWord)->x16, k.precise);
    }
    if (k.op == SW && k.flags) {
      EXPECT_EQ(static_cast<uint32_t>(slot(kWord)->y16), k.word & 0xFFFF0000u);
    }
  }
}

namespace {

struct AluCase {
  const char *what;
  bool cpu_mode;
  uint32_t instr;
  uint32_t result;
  uint32_t a, b;  // operand values (hook arguments)
  uint16_t flags;
  int32_t x16, y16;
};

}  // namespace

// Register 8 holds the screen word (x 10.25, y 20.5) with depth 700;
// register 9 holds (x 4.5, y 0).
TEST_F(PgxpTest, AluRulesCarryPreciseHalves) {
  const uint32_t w8 = sxy(10, 20), w9 = sxy(4, 0);
  auto i = [](uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return itype(op, rs, rt, imm); };
  auto r = [](uint32_t fn, uint32_t rs, uint32_t rt, uint32_t rd) { return rtype(fn, rs, rt, rd); };
  const AluCase kCases[] = {
      {"ADDIU 0 copies", false, i(ADDIU, 8, 4, 0), w8, w8, 0, XY | PGXP_Z, 0x000A4000, 0x00148000},
      {"ADDIU 8 outside CPU mode is imprecise", false, i(ADDIU, 8, 4, 8), w8 + 8, w8, 8, 0, 0, 0},
      {"ADDIU 8 in CPU mode moves x", true, i(ADDIU, 8, 4, 8), w8 + 8, w8, 8, XY | PGXP_Z, 0x00124000,
       0x00148000},
      {"ADDIU -16 in CPU mode, low half borrowing", true, i(ADDIU, 8, 4, 0xFFF0), w8 - 16, w8, 0xFFFFFFF0, 0, 0, 0},
      {"ORI of zero: five", false, i(ORI, 0, 4, 5), 5, 0, 5, XY, 0x00050000, 0},
      {"ANDI 0x7FF keeps x moved", false, i(ANDI, 8, 4, 0x7FF), 10, w8, 0x7FF, XY, 0x000A4000, 0},
      {"LUI", false, i(LUI, 0, 4, 0x1234), 0x12340000, 0, 0x1234, XY, 0, 0x12340000},
      {"SLTI is imprecise", false, i(0x0A, 8, 4, 5), 0, w8, 5, 0, 0, 0},
      {"ADDU with rt 0 copies rs", false, r(F_ADDU, 8, 0, 4), w8, w8, 0, XY | PGXP_Z, 0x000A4000, 0x00148000},
      {"ADDU with rs 0 copies rt", false, r(F_ADDU, 0, 8, 4), w8, 0, w8, XY | PGXP_Z, 0x000A4000, 0x00148000},
      {"SUBU with rs 0 outside CPU mode", false, r(F_SUBU, 0, 8, 4), 0 - w8, 0, w8, 0, 0, 0},
      {"OR with rs 0 copies rt", false, r(F_OR, 0, 8, 4), w8, 0, w8, XY | PGXP_Z, 0x000A4000, 0x00148000},
      {"ADDU of both in CPU mode adds halves", true, r(F_ADDU, 8, 9, 4), w8 + w9, w8, w9, XY | PGXP_Z, 0x000EC000,
       0x00148000},
      {"SUBU of both in CPU mode", true, r(F_SUBU, 8, 9, 4), w8 - w9, w8, w9, XY | PGXP_Z, 0x0005C000, 0x00148000},
      {"SUBU borrowing between halves", true, r(F_SUBU, 9, 8, 4), w9 - w8, w9, w8, 0, 0, 0},
      {"ADDU of both outside CPU mode", false, r(F_ADDU, 8, 9, 4), w8 + w9, w8, w9, 0, 0, 0},
      {"OR changing the low 11 bits keeps only y", false, r(F_OR, 8, 9, 4), w8 | w9, w8, w9, PGXP_Y, 0, 0x00148000},
      {"SRA 16 in CPU mode moves y to x", true, rtype(F_SRA, 0, 8, 4, 16), 20, w8, 16, XY, 0x00148000, 0},
      {"SRA 16 outside CPU mode", false, rtype(F_SRA, 0, 8, 4, 16), 20, w8, 16, 0, 0, 0},
      {"SLL 16 in CPU mode moves x to y", true, rtype(F_SLL, 0, 8, 4, 16), w8 << 16, w8, 16, XY, 0, 0x000A4000},
      {"SLL 3 is imprecise", true, rtype(F_SLL, 0, 8, 4, 3), w8 << 3, w8, 3, 0, 0, 0},
      // A variable shift by rs = 0x30 shifts by its low five bits: 16.
      {"SRAV by 0x30 in CPU mode moves y to x", true, rtype(0x07, 9, 8, 4), 20, w8, 0x30, XY, 0x00148000, 0},
  };
  for (const AluCase &k : kCases) {
    SCOPED_TRACE(k.what);
    pgxp_set_cpu_mode(k.cpu_mode);
    cpu.gpr[8] = w8;
    gpr(8) = value(w8, 0x000A4000, 0x00148000, XY | PGXP_Z, 700);
    cpu.gpr[9] = w9;
    gpr(9) = value(w9, 0x00048000, 0, XY);
    gpr(4) = value(0xDEAD, 1, 1, PGXP_PROJ);
    cpu.gpr[4] = k.result;
    psx_pgxp_alu(&cpu, k.instr, k.result, k.a, k.b);
    EXPECT_TRUE(live(gpr(4)));
    EXPECT_EQ(gpr(4).value, k.result);
    EXPECT_EQ(gpr(4).flags, k.flags);
    if (k.flags & PGXP_X) {
      EXPECT_EQ(gpr(4).x16, k.x16);
    }
    if (k.flags & PGXP_Y) {
      EXPECT_EQ(gpr(4).y16, k.y16);
    }
  }
}

TEST_F(PgxpTest, AndiKeepsACoordinateOnlyWhileItsElevenBitsPass) {
  // x = -5.75 in a word whose low half is 0xFFFA (the shadow's floor).
  const uint32_t w = sxy(-6, 20);
  cpu.gpr[8] = w;
  gpr(8) = value(w, -0x0005C000, 0x00140000, XY);
  alu_i(ANDI, 4, 8, 0x7FF, w & 0x7FF);
  EXPECT_EQ(gpr(4).flags, XY);
  EXPECT_EQ(gpr(4).x16, 0x07FA4000);  // 2042.25: the removed bits moved it by 2048
  alu_i(ANDI, 4, 8, 0x3FF, w & 0x3FF);  // bit 10 of the coordinate is lost
  EXPECT_EQ(gpr(4).flags, PGXP_Y);
}

// (y << 16) | (x & 0xFFFF), as a game packs a vertex word: each half keeps
// the precise value of the operand that supplied it.
TEST_F(PgxpTest, OrPacksTwoCoordinatesIntoOneWord) {
  cpu.gpr[8] = 10;
  gpr(8) = value(10, 0x000A4000, 0, XY);
  cpu.gpr[9] = 0x00140000;
  gpr(9) = value(0x00140000, 0, 0x00148000, XY);
  alu_r(F_OR, 4, 8, 9, 0x0014000A);
  EXPECT_EQ(gpr(4).flags, XY);
  EXPECT_EQ(gpr(4).x16, 0x000A4000);
  EXPECT_EQ(gpr(4).y16, 0x00148000);
}

TEST_F(PgxpTest, BitwiseDepthFollowsTheOperandThatCarriesIt) {
  // rs has no depth, rt has one: rt is tried first and gives both halves.
  cpu.gpr[8] = sxy(10, 20);
  gpr(8) = value(sxy(10, 20), 0x000A4000, 0x00148000, XY);
  cpu.gpr[9] = sxy(10, 20);
  gpr(9) = value(sxy(10, 20), 0x000A8000, 0x00140000, XY | PGXP_Z, 500);
  alu_r(F_OR, 4, 8, 9, sxy(10, 20));
  EXPECT_EQ(gpr(4).flags, XY | PGXP_Z);
  EXPECT_EQ(gpr(4).x16, 0x000A8000);
  EXPECT_EQ(gpr(4).z, 500);
  // Both with a depth: no depth.
  gpr(8).flags |= PGXP_Z;
  gpr(8).z = 400;
  alu_r(F_OR, 4, 8, 9, sxy(10, 20));
  EXPECT_EQ(gpr(4).flags, XY);
  EXPECT_EQ(gpr(4).x16, 0x000A4000);
}

TEST_F(PgxpTest, HiAndLoMoveInCpuModeOnly) {
  cpu.gpr[8] = 12;
  gpr(8) = value(12, 0x000C8000, 0, XY);
  alu_r(0x11, 0, 8, 0, 12);  // MTHI
  EXPECT_EQ(gpr(32).flags, 0);
  alu_r(0x10, 4, 0, 0, 12);  // MFHI
  EXPECT_EQ(gpr(4).flags, 0);
  pgxp_set_cpu_mode(1);
  alu_r(0x13, 0, 8, 0, 12);  // MTLO
  EXPECT_EQ(gpr(33).flags, XY);
  alu_r(F_MFLO, 4, 0, 0, 12);
  EXPECT_EQ(gpr(4).flags, XY);
  EXPECT_EQ(gpr(4).x16, 0x000C8000);
}

// The real value of a whole register in CPU mode: derived from a 16-bit
// precise shadow, carried through arithmetic, produced by multiply and
// divide.
TEST_F(PgxpTest, RealValuesThroughArithmetic) {
  pgxp_set_cpu_mode(1);
  const PGXPScalar &s4 = state().regs.gpr_s[4];
  // 10.25 in a register holding 10 (y16 the word's high half).
  cpu.gpr[8] = 10;
  gpr(8) = value(10, 0x000A4000, 0, XY);
  alu_i(ADDIU, 4, 8, 6, 16);
  ASSERT_TRUE(live(s4));
  EXPECT_EQ(s4.value, 16.25);
  EXPECT_EQ(s4.word, 16);
  // Shifts scale it; a shift that loses bits does not.
  shift(F_SLL, 4, 4, 2, 64);
  EXPECT_EQ(s4.value, 65.0);
  shift(F_SRA, 4, 4, 3, 8);
  EXPECT_EQ(s4.value, 8.125);
  cpu.gpr[5] = 0x40000001;
  shift(F_SLL, 4, 5, 2, 4);
  EXPECT_FALSE(live(s4));
  // A word not fitting 16 bits has no derived value.
  cpu.gpr[9] = 0x12345;
  gpr(9) = value(0x12345, 0x23450000, 0x10000, XY);
  alu_i(ADDIU, 4, 9, 1, 0x12346);
  EXPECT_FALSE(live(s4));

  // Multiply: the product of the real values when LO holds the product.
  cpu.gpr[10] = 3;
  gpr(10) = value(3, 0x00030000, 0, 0);  // no precise value: counts as 3
  psx_pgxp_muldiv(&cpu, rtype(F_MULT, 8, 10, 0), 0, 30, 10, 3);
  const PGXPScalar &lo = state().regs.gpr_s[33];
  ASSERT_TRUE(live(lo));
  EXPECT_EQ(lo.value, 30.75);
  EXPECT_FALSE(live(state().regs.gpr_s[32])) << "HI never has a real value";
  alu_r(F_MFLO, 4, 0, 0, 30);
  EXPECT_EQ(s4.value, 30.75);
  // Divide: not truncated.
  psx_pgxp_muldiv(&cpu, rtype(F_DIV, 8, 10, 0), 1, 3, 10, 3);
  EXPECT_NEAR(lo.value, 10.25 / 3.0, 1e-12);
  // Neither operand precise: nothing.
  psx_pgxp_muldiv(&cpu, rtype(F_MULT, 10, 10, 0), 0, 9, 3, 3);
  EXPECT_FALSE(live(lo));
  // MULTU of an operand at or above 2^31: nothing, even in CPU mode.
  cpu.gpr[11] = 0x80000000u;
  psx_pgxp_muldiv(&cpu, rtype(F_MULTU, 8, 11, 0), 5, 0, 10, 0x80000000u);
  EXPECT_FALSE(live(lo));
  EXPECT_EQ(gpr(33).value, 0u);
  EXPECT_EQ(gpr(32).value, 5u);
  // Division by zero: nothing.
  psx_pgxp_muldiv(&cpu, rtype(F_DIV, 8, 0, 0), 10, 0xFFFFFFFFu, 10, 0);
  EXPECT_FALSE(live(lo));

  // Outside CPU mode no register has a real value.
  pgxp_set_cpu_mode(0);
  alu_i(ADDIU, 4, 8, 6, 16);
  EXPECT_FALSE(live(s4));
}

TEST_F(PgxpTest, Cop2TransfersMoveShadowsBetweenRegisterFiles) {
  const uint32_t w = sxy(10, 20);
  cpu.gpr[8] = w;
  gpr(8) = value(w, 0x000A4000, 0x00148000, XY | PGXP_Z, 700);
  // MTC2 to SXY2 also gives SXYP.
  psx_pgxp_cop2(&cpu, cop2_move(MTC2, 8, 14), w, 0);
  EXPECT_EQ(gte(14).x16, 0x000A4000);
  EXPECT_EQ(gte(15).x16, 0x000A4000);
  // MFC2 back into another register.
  psx_pgxp_cop2(&cpu, cop2_move(MFC2, 9, 14), w, 0);
  EXPECT_EQ(gpr(9).flags, XY | PGXP_Z);
  // MFC2 to register 0 writes nothing.
  psx_pgxp_cop2(&cpu, cop2_move(MFC2, 0, 14), w, 0);
  EXPECT_FALSE(live(gpr(0)));
  // CTC2 and CFC2 carry shadows in CPU mode only.
  psx_pgxp_cop2(&cpu, cop2_move(6, 8, 5), w, 0);
  EXPECT_EQ(state().regs.gtc[5].flags, 0);
  psx_pgxp_cop2(&cpu, cop2_move(2, 9, 5), w, 0);
  EXPECT_EQ(gpr(9).flags, 0);
  pgxp_set_cpu_mode(1);
  state().regs.gpr_s[8] = {10.25, static_cast<int32_t>(w), state().gen};
  psx_pgxp_cop2(&cpu, cop2_move(6, 8, 5), w, 0);
  EXPECT_EQ(state().regs.gtc[5].flags, XY | PGXP_Z);
  EXPECT_TRUE(live(state().regs.gtc_s[5]));
  psx_pgxp_cop2(&cpu, cop2_move(2, 9, 5), w, 0);
  EXPECT_EQ(gpr(9).x16, 0x000A4000);
  EXPECT_EQ(state().regs.gpr_s[9].value, 10.25);
  // MTC2 of IR1 takes the real value of a 16-bit word.
  cpu.gpr[10] = 10;
  state().regs.gpr_s[10] = {10.25, 10, state().gen};
  psx_pgxp_cop2(&cpu, cop2_move(MTC2, 10, 9), 10, 0);
  EXPECT_EQ(state().regs.gte_s[9].value, 10.25);

  // LWC2 from memory into SXYP (and so SXY2); SWC2 back to another word.
  *slot(kWord) = value(w, 0x000A8000, 0x00140000, XY);
  psx_pgxp_cop2(&cpu, itype(LWC2, 0, 15, 0), w, kWord);
  EXPECT_EQ(gte(15).x16, 0x000A8000);
  EXPECT_EQ(gte(14).x16, 0x000A8000);
  PGXPStoreRecord *ring = nullptr;
  uint32_t cap = 0;
  const uint64_t seq = pgxp_store_ring(&ring, &cap);
  psx_pgxp_cop2(&cpu, itype(SWC2, 0, 14, 0), w, kWord + 8);
  EXPECT_EQ(slot(kWord + 8)->x16, 0x000A8000);
  EXPECT_EQ(ring[seq & (cap - 1)].op, 58);
  EXPECT_EQ(ring[seq & (cap - 1)].reg, 14);
  // LWC2 from a word without a slot.
  psx_pgxp_cop2(&cpu, itype(LWC2, 0, 12, 0), w, 0x1F801810);
  EXPECT_EQ(gte(12).flags, 0);
  EXPECT_TRUE(live(gte(12)));
}

TEST_F(PgxpTest, HooksDoNothingWhileInactive) {
  pgxp_set_enabled(0);
  const uint32_t w = sxy(10, 20);
  *slot(kWord) = value(w, 0x000A4000, 0x00148000, XY);
  const PGXPValue before = *slot(kWord);
  cpu.gpr[8] = 0x1234;
  load(LW, 4, kWord, w);
  store(SW, 8, kWord);
  alu_i(ADDIU, 4, 8, 0, 0x1234);
  psx_pgxp_muldiv(&cpu, rtype(F_MULT, 8, 8, 0), 0, 1, 1, 1);
  psx_pgxp_cop2(&cpu, cop2_move(MTC2, 8, 14), 0x1234, 0);
  EXPECT_EQ(std::memcmp(slot(kWord), &before, sizeof before), 0);
  EXPECT_FALSE(live(gpr(4)));
  EXPECT_FALSE(live(gte(14)));
}

}  // namespace pgxp_cpu_test
