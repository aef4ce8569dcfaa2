// tools/translate/mips.h — R3000A instruction decoding for the translator.
//
// Only what the PlayStation CPU runs is accepted: MIPS I integer
// instructions, COP0 moves and RFE, COP2 (GTE) moves, loads, stores and
// commands. Everything else decodes to Op::Invalid and carries a reason.
#pragma once

#include <cstdint>
#include <string>

namespace qv::translate {

enum class Op : uint8_t {
  Invalid,
  // SPECIAL
  Sll, Srl, Sra, Sllv, Srlv, Srav, Jr, Jalr, Syscall, Break,
  Mfhi, Mthi, Mflo, Mtlo, Mult, Multu, Div, Divu,
  Add, Addu, Sub, Subu, And, Or, Xor, Nor, Slt, Sltu,
  // REGIMM
  Bltz, Bgez, Bltzal, Bgezal,
  // I-type and jumps
  J, Jal, Beq, Bne, Blez, Bgtz,
  Addi, Addiu, Slti, Sltiu, Andi, Ori, Xori, Lui,
  // coprocessors
  Mfc0, Mtc0, Rfe, Mfc2, Cfc2, Mtc2, Ctc2, Cop2,
  Cop0Undefined,  // a COP0 command other than RFE (bit 25 set): the console does nothing
  CopAbsent,      // COP1, COP3 and the loads and stores of COP0, COP1 and COP3: nothing answers them
  // memory
  Lb, Lh, Lwl, Lw, Lbu, Lhu, Lwr, Sb, Sh, Swl, Sw, Swr, Lwc2, Swc2,
};

struct Insn {
  uint32_t word = 0;
  Op op = Op::Invalid;
  uint8_t rs = 0, rt = 0, rd = 0, sa = 0;
  int32_t simm = 0;   // sign-extended 16-bit immediate
  uint32_t uimm = 0;  // zero-extended 16-bit immediate
};

Insn decode(uint32_t word);

// Why a word does not decode ("not an R3000A instruction", "COP1 ...").
std::string invalid_reason(uint32_t word);

const char *mnemonic(Op op);

// Short disassembly for comments in generated code ("addiu r29,r29,-24").
std::string disassemble(const Insn &in, uint32_t addr);

enum class Flow : uint8_t {
  None,         // ordinary instruction
  Branch,       // conditional branch with delay slot (target = pc + 4 + off*4)
  BranchLink,   // BLTZAL / BGEZAL
  Jump,         // J
  JumpLink,     // JAL
  JumpReg,      // JR
  JumpRegLink,  // JALR
};

Flow flow_of(Op op);
inline bool has_delay_slot(Op op) { return flow_of(op) != Flow::None; }
// Branch or J/JAL target; only for instructions with a static target.
uint32_t static_target(const Insn &in, uint32_t addr);
bool has_static_target(Op op);
// A branch that is always taken (BEQ r,r / BGEZ r0 and friends).
bool is_unconditional_branch(const Insn &in);

bool is_load(Op op);       // LB..LWR (general register target, timed inside its helper)
bool is_store(Op op);      // SB..SWR
// Bit n set for every general register the instruction reads or writes
// (the step mask of the cycle model; loads give their base register only).
uint32_t step_mask(const Insn &in);

}  // namespace qv::translate
