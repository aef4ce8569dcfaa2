// tools/translate/mips.cpp — R3000A instruction decoding.
#include "tools/translate/mips.h"

#include <fmt/format.h>

namespace qv::translate {

namespace {

// Turns one 32-bit R3000A word into an Insn and answers what a translator asks about it: how it
// affects control flow, where it jumps, which registers count for timing and how it reads as text.
// decode is the entry point and sends the word through decode_primary, which passes opcode 0 on to
// decode_special. The later functions work from the decoded op and fields and keep no state, so
// they can run in whatever order once decode has filled the Insn. A new op has to be added to the
// decoder and to the switches below that must know it.
Op decode_special(uint32_t funct) {
  switch (funct) {
    case 0x00: return Op::Sll;
    case 0x02: return Op::Srl;
    case 0x03: return Op::Sra;
    case 0x04: return Op::Sllv;
    case 0x06: return Op::Srlv;
    case 0x07: return Op::Srav;
    case 0x08: return Op::Jr;
    case 0x09: return Op::Jalr;
    case 0x0C: return Op::Syscall;
    case 0x0D: return Op::Break;
    case 0x10: return Op::Mfhi;
    case 0x11: return Op::Mthi;
    case 0x12: return Op::Mflo;
    case 0x13: return Op::Mtlo;
    case 0x18: return Op::Mult;
    case 0x19: return Op::Multu;
    case 0x1A: return Op::Div;
    case 0x1B: return Op::Divu;
    case 0x20: return Op::Add;
    case 0x21: return Op::Addu;
    case 0x22: return Op::Sub;
    case 0x23: return Op::Subu;
    case 0x24: return Op::And;
    case 0x25: return Op::Or;
    case 0x26: return Op::Xor;
    case 0x27: return Op::Nor;
    case 0x2A: return Op::Slt;
    case 0x2B: return Op::Sltu;
    default: return Op::Invalid;
  }
}

// Selects by the top six bits, then by whichever field the opcode leaves to tell its instructions
// apart: funct for SPECIAL, rt for REGIMM, rs for the coprocessors. Patterns that match nothing
// become Op::Invalid, so the caller gets a value for every possible word.
Op decode_primary(uint32_t word) {
  const uint32_t opcode = word >> 26;
  const uint32_t rs = (word >> 21) & 31;
  const uint32_t rt = (word >> 16) & 31;
  switch (opcode) {
    case 0x00: return decode_special(word & 0x3F);
    case 0x01:
      switch (rt) {
        case 0x00: return Op::Bltz;
        case 0x01: return Op::Bgez;
        case 0x10: return Op::Bltzal;
        case 0x11: return Op::Bgezal;
        default: return Op::Invalid;
      }
    case 0x02: return Op::J;
    case 0x03: return Op::Jal;
    case 0x04: return Op::Beq;
    case 0x05: return Op::Bne;
    // BLEZ and BGTZ compare one register with zero and need an rt field of 0; with another rt the
    // word is refused instead of being read as a branch.
    case 0x06: return rt == 0 ? Op::Blez : Op::Invalid;
    case 0x07: return rt == 0 ? Op::Bgtz : Op::Invalid;
    case 0x08: return Op::Addi;
    case 0x09: return Op::Addiu;
    case 0x0A: return Op::Slti;
    case 0x0B: return Op::Sltiu;
    case 0x0C: return Op::Andi;
    case 0x0D: return Op::Ori;
    case 0x0E: return Op::Xori;
    case 0x0F: return Op::Lui;
    case 0x10:
      if (rs == 0x00) return Op::Mfc0;
      if (rs == 0x04) return Op::Mtc0;
      // RFE has to be tested before the bit 25 check: rs 0x10 already has that bit set, so in the
      // other order RFE would come out as Cop0Undefined.
      if (rs == 0x10 && (word & 0x3F) == 0x10) return Op::Rfe;
      if (word & (1u << 25)) return Op::Cop0Undefined;
      return Op::Invalid;
    case 0x11: case 0x13:
      // BC1F/BC1T and BC3F/BC3T would be branches on a condition input no
      // coprocessor drives; they stay untranslatable.
      return rs == 0x08 ? Op::Invalid : Op::CopAbsent;
    // These are the load and store opcodes of coprocessors 0, 1 and 3. The ones for coprocessor 2,
    // 0x32 and 0x3A, have ops of their own further down.
    case 0x30: case 0x31: case 0x33: case 0x38: case 0x39: case 0x3B: return Op::CopAbsent;
    case 0x12:
      // Bit 25 is the top bit of the rs field, so each rs from 16 up is a GTE command, and the
      // moves are picked from the values below 16.
      if (word & (1u << 25)) return Op::Cop2;
      if (rs == 0x00) return Op::Mfc2;
      if (rs == 0x02) return Op::Cfc2;
      if (rs == 0x04) return Op::Mtc2;
      if (rs == 0x06) return Op::Ctc2;
      return Op::Invalid;
    case 0x20: return Op::Lb;
    case 0x21: return Op::Lh;
    case 0x22: return Op::Lwl;
    case 0x23: return Op::Lw;
    case 0x24: return Op::Lbu;
    case 0x25: return Op::Lhu;
    case 0x26: return Op::Lwr;
    case 0x28: return Op::Sb;
    case 0x29: return Op::Sh;
    case 0x2A: return Op::Swl;
    case 0x2B: return Op::Sw;
    case 0x2E: return Op::Swr;
    case 0x32: return Op::Lwc2;
    case 0x3A: return Op::Swc2;
    default: return Op::Invalid;
  }
}

}  // namespace

// Fills every field whatever the op is, so a field means something only if the op uses it. For
// 0x27BDFFE8 the opcode is 9 (Addiu), rs and rt are both 29, and the low half 0xFFE8 gives simm
// -24 and uimm 65512.
Insn decode(uint32_t word) {
  Insn in;
  in.word = word;
  in.op = decode_primary(word);
  in.rs = static_cast<uint8_t>((word >> 21) & 31);
  in.rt = static_cast<uint8_t>((word >> 16) & 31);
  in.rd = static_cast<uint8_t>((word >> 11) & 31);
  in.sa = static_cast<uint8_t>((word >> 6) & 31);
  in.uimm = word & 0xFFFF;
  // The cast through int16_t makes bit 15 the sign; without it 0xFFFF would stay 65535 instead of
  // becoming -1.
  in.simm = static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF));
  return in;
}

// Looks only at the opcode and does not decode again, so the text fits only a word for which
// decode gave Op::Invalid. A valid MFC0 passed in would still be described as some other COP0
// move.
std::string invalid_reason(uint32_t word) {
  const uint32_t opcode = word >> 26;
  switch (opcode) {
    case 0x11: case 0x13:
      return "a branch on a condition of a coprocessor the PlayStation does not have";
    case 0x10:
      return "a COP0 move other than MFC0 and MTC0";
    case 0x12:
      return "a COP2 encoding that is neither a move nor a GTE command";
    case 0x00:
      return fmt::format("a SPECIAL function 0x{:02X} that is not in MIPS I", word & 0x3F);
    case 0x01:
      return fmt::format("a REGIMM branch kind 0x{:02X} that is not in MIPS I", (word >> 16) & 31);
    default:
      return fmt::format("opcode 0x{:02X}, which is not in MIPS I", opcode);
  }
}

// The switch has no default, which lets a compiler that warns about unhandled enumerators point at
// an op added without a name. The result is a string literal, so the caller never frees it.
const char *mnemonic(Op op) {
  switch (op) {
    case Op::Invalid: return "invalid";
    case Op::Sll: return "sll";
    case Op::Srl: return "srl";
    case Op::Sra: return "sra";
    case Op::Sllv: return "sllv";
    case Op::Srlv: return "srlv";
    case Op::Srav: return "srav";
    case Op::Jr: return "jr";
    case Op::Jalr: return "jalr";
    case Op::Syscall: return "syscall";
    case Op::Break: return "break";
    case Op::Mfhi: return "mfhi";
    case Op::Mthi: return "mthi";
    case Op::Mflo: return "mflo";
    case Op::Mtlo: return "mtlo";
    case Op::Mult: return "mult";
    case Op::Multu: return "multu";
    case Op::Div: return "div";
    case Op::Divu: return "divu";
    case Op::Add: return "add";
    case Op::Addu: return "addu";
    case Op::Sub: return "sub";
    case Op::Subu: return "subu";
    case Op::And: return "and";
    case Op::Or: return "or";
    case Op::Xor: return "xor";
    case Op::Nor: return "nor";
    case Op::Slt: return "slt";
    case Op::Sltu: return "sltu";
    case Op::Bltz: return "bltz";
    case Op::Bgez: return "bgez";
    case Op::Bltzal: return "bltzal";
    case Op::Bgezal: return "bgezal";
    case Op::J: return "j";
    case Op::Jal: return "jal";
    case Op::Beq: return "beq";
    case Op::Bne: return "bne";
    case Op::Blez: return "blez";
    case Op::Bgtz: return "bgtz";
    case Op::Addi: return "addi";
    case Op::Addiu: return "addiu";
    case Op::Slti: return "slti";
    case Op::Sltiu: return "sltiu";
    case Op::Andi: return "andi";
    case Op::Ori: return "ori";
    case Op::Xori: return "xori";
    case Op::Lui: return "lui";
    case Op::Mfc0: return "mfc0";
    case Op::Mtc0: return "mtc0";
    case Op::Rfe: return "rfe";
    case Op::Mfc2: return "mfc2";
    case Op::Cfc2: return "cfc2";
    case Op::Mtc2: return "mtc2";
    case Op::Ctc2: return "ctc2";
    case Op::Cop2: return "cop2";
    case Op::Cop0Undefined: return "cop0";
    case Op::CopAbsent: return "cop";
    case Op::Lb: return "lb";
    case Op::Lh: return "lh";
    case Op::Lwl: return "lwl";
    case Op::Lw: return "lw";
    case Op::Lbu: return "lbu";
    case Op::Lhu: return "lhu";
    case Op::Lwr: return "lwr";
    case Op::Sb: return "sb";
    case Op::Sh: return "sh";
    case Op::Swl: return "swl";
    case Op::Sw: return "sw";
    case Op::Swr: return "swr";
    case Op::Lwc2: return "lwc2";
    case Op::Swc2: return "swc2";
  }
  return "?";
}

// Everything not listed is Flow::None, including Syscall and Break: they leave the normal path
// too, but has_delay_slot must be false for them because no delay slot follows an exception.
Flow flow_of(Op op) {
  switch (op) {
    case Op::Beq: case Op::Bne: case Op::Blez: case Op::Bgtz: case Op::Bltz: case Op::Bgez:
      return Flow::Branch;
    case Op::Bltzal: case Op::Bgezal: return Flow::BranchLink;
    case Op::J: return Flow::Jump;
    case Op::Jal: return Flow::JumpLink;
    case Op::Jr: return Flow::JumpReg;
    case Op::Jalr: return Flow::JumpRegLink;
    default: return Flow::None;
  }
}

// JR and JALR are left out because their target sits in a register and is known only at run time.
bool has_static_target(Op op) {
  const Flow f = flow_of(op);
  return f == Flow::Branch || f == Flow::BranchLink || f == Flow::Jump || f == Flow::JumpLink;
}

// Does not check the op, so ask has_static_target first; for other instructions the result is just
// the immediate treated as a branch offset.
uint32_t static_target(const Insn &in, uint32_t addr) {
  // A jump replaces the low 28 bits and takes the top four from the delay slot's address, not its
  // own. 0x0C010000 at 0x80010000 gives 0x80040000, while a jump at 0x8FFFFFFC lands in the
  // 0x90000000 region.
  if (in.op == Op::J || in.op == Op::Jal)
    return ((addr + 4) & 0xF0000000u) | ((in.word & 0x03FFFFFFu) << 2);
  // The offset counts words from the delay slot. Casting to unsigned before the shift lets a
  // backward branch wrap correctly: simm -2 at 0x80010010 gives 0x80010014 + 0xFFFFFFF8 =
  // 0x8001000C.
  return addr + 4 + (static_cast<uint32_t>(in.simm) << 2);
}

// Decides from the register fields alone: a register equals itself, and r0 is always zero, so both
// >= 0 and <= 0 hold for it. J and JAL return false here, since flow_of already classes them as
// jumps.
bool is_unconditional_branch(const Insn &in) {
  switch (in.op) {
    case Op::Beq: return in.rs == in.rt;
    case Op::Bgez: case Op::Blez: return in.rs == 0;
    default: return false;
  }
}

// LWC2 is not counted, because its rt names a GTE register and no general register receives the
// value.
bool is_load(Op op) {
  switch (op) {
    case Op::Lb: case Op::Lh: case Op::Lwl: case Op::Lw: case Op::Lbu: case Op::Lhu: case Op::Lwr:
      return true;
    default: return false;
  }
}

// SWC2 is left out for the same reason as LWC2 above: what it stores comes from the GTE.
bool is_store(Op op) {
  switch (op) {
    case Op::Sb: case Op::Sh: case Op::Swl: case Op::Sw: case Op::Swr: return true;
    default: return false;
  }
}

// Register 0 is not filtered out, so bit 0 is set when a used field names r0. For example addu
// r2,r4,r5 gives bits 2, 4 and 5, or 0x34, and a nop, which is sll r0,r0,0, gives 1.
uint32_t step_mask(const Insn &in) {
  auto bit = [](unsigned r) { return 1u << r; };
  switch (in.op) {
    case Op::Sll: case Op::Srl: case Op::Sra:
      return bit(in.rt) | bit(in.rd);
    case Op::Sllv: case Op::Srlv: case Op::Srav:
    case Op::Add: case Op::Addu: case Op::Sub: case Op::Subu:
    case Op::And: case Op::Or: case Op::Xor: case Op::Nor: case Op::Slt: case Op::Sltu:
      return bit(in.rs) | bit(in.rt) | bit(in.rd);
    case Op::Jr: return bit(in.rs);
    case Op::Jalr: return bit(in.rs) | bit(in.rd);
    case Op::Syscall: case Op::Break: case Op::Rfe: case Op::Cop2: case Op::J: case Op::Invalid:
    case Op::Cop0Undefined:
      return 0;
    case Op::CopAbsent:  // loads and stores use their base, moves their general register
      if (in.word >> 26 >= 0x30) return bit(in.rs);
      // Below 0x10 the rs field selects a move, which uses rt; from 0x10 up it is a coprocessor
      // command that touches no general register.
      return in.rs < 0x10 ? bit(in.rt) : 0;
    case Op::Mfhi: case Op::Mflo: return bit(in.rd);
    case Op::Mthi: case Op::Mtlo: return bit(in.rs);
    case Op::Mult: case Op::Multu: case Op::Div: case Op::Divu:
    case Op::Beq: case Op::Bne:
      return bit(in.rs) | bit(in.rt);
    case Op::Bltz: case Op::Bgez: case Op::Blez: case Op::Bgtz: return bit(in.rs);
    // The link register r31 is written implicitly and appears in no field, so it has to be added
    // by hand here and for JAL.
    case Op::Bltzal: case Op::Bgezal: return bit(in.rs) | bit(31);
    case Op::Jal: return bit(31);
    case Op::Addi: case Op::Addiu: case Op::Slti: case Op::Sltiu:
    case Op::Andi: case Op::Ori: case Op::Xori:
      return bit(in.rs) | bit(in.rt);
    case Op::Lui: return bit(in.rt);
    // The rd field of these moves numbers a coprocessor register, so it must not enter the mask.
    case Op::Mfc0: case Op::Mtc0: case Op::Mfc2: case Op::Cfc2: case Op::Mtc2: case Op::Ctc2:
      return bit(in.rt);
    // For lw r8,4(r29) only bit 29 is set; the target r8 is deliberately absent. For LWC2 and SWC2
    // rt is a GTE register and could not be counted anyway.
    case Op::Lb: case Op::Lh: case Op::Lwl: case Op::Lw: case Op::Lbu: case Op::Lhu: case Op::Lwr:
    case Op::Lwc2: case Op::Swc2:
      return bit(in.rs);
    case Op::Sb: case Op::Sh: case Op::Swl: case Op::Sw: case Op::Swr:
      return bit(in.rs) | bit(in.rt);
  }
  return 0;
}

// addr is the run address of the instruction and matters only to branches and jumps, which print
// their absolute target instead of the raw offset.
std::string disassemble(const Insn &in, uint32_t addr) {
  const char *m = mnemonic(in.op);
  switch (in.op) {
    case Op::Invalid: return fmt::format(".word 0x{:08X}", in.word);
    case Op::Sll: case Op::Srl: case Op::Sra:
      // Only the all-zero word prints as nop; other shifts into r0 keep their full form.
      if (in.word == 0) return "nop";
      return fmt::format("{} r{},r{},{}", m, in.rd, in.rt, in.sa);
    // The shifted value rt comes before the amount rs, the reverse of the order used for the
    // arithmetic instructions below.
    case Op::Sllv: case Op::Srlv: case Op::Srav:
      return fmt::format("{} r{},r{},r{}", m, in.rd, in.rt, in.rs);
    case Op::Jr: case Op::Mthi: case Op::Mtlo: return fmt::format("{} r{}", m, in.rs);
    case Op::Jalr: return fmt::format("{} r{},r{}", m, in.rd, in.rs);
    // The code is the 20-bit field between the opcode and funct, bits 6 to 25.
    case Op::Syscall: case Op::Break: return fmt::format("{} 0x{:X}", m, (in.word >> 6) & 0xFFFFF);
    case Op::Mfhi: case Op::Mflo: return fmt::format("{} r{}", m, in.rd);
    case Op::Mult: case Op::Multu: case Op::Div: case Op::Divu:
      return fmt::format("{} r{},r{}", m, in.rs, in.rt);
    case Op::Add: case Op::Addu: case Op::Sub: case Op::Subu: case Op::And: case Op::Or:
    case Op::Xor: case Op::Nor: case Op::Slt: case Op::Sltu:
      return fmt::format("{} r{},r{},r{}", m, in.rd, in.rs, in.rt);
    case Op::Bltz: case Op::Bgez: case Op::Bltzal: case Op::Bgezal: case Op::Blez: case Op::Bgtz:
      return fmt::format("{} r{},0x{:08X}", m, in.rs, static_target(in, addr));
    case Op::Beq: case Op::Bne:
      return fmt::format("{} r{},r{},0x{:08X}", m, in.rs, in.rt, static_target(in, addr));
    case Op::J: case Op::Jal: return fmt::format("{} 0x{:08X}", m, static_target(in, addr));
    // SLTIU belongs here although it compares unsigned, because the CPU sign-extends its immediate
    // as well.
    case Op::Addi: case Op::Addiu: case Op::Slti: case Op::Sltiu:
      return fmt::format("{} r{},r{},{}", m, in.rt, in.rs, in.simm);
    case Op::Andi: case Op::Ori: case Op::Xori:
      return fmt::format("{} r{},r{},0x{:X}", m, in.rt, in.rs, in.uimm);
    case Op::Lui: return fmt::format("{} r{},0x{:X}", m, in.rt, in.uimm);
    // The second operand is a coprocessor register and is printed without the r prefix to keep it
    // apart from a general one.
    case Op::Mfc0: case Op::Mtc0: case Op::Mfc2: case Op::Cfc2: case Op::Mtc2: case Op::Ctc2:
      return fmt::format("{} r{},{}", m, in.rt, in.rd);
    case Op::Rfe: return "rfe";
    case Op::Cop2: return fmt::format("cop2 0x{:07X}", in.word & 0x1FFFFFF);
    case Op::Cop0Undefined: return fmt::format("cop0 0x{:07X}", in.word & 0x1FFFFFF);
    // The low two bits of the opcode are the coprocessor number: 0x31 gives 1, 0x38 gives 0 and
    // 0x13 gives 3.
    case Op::CopAbsent: return fmt::format("coprocessor {} word", (in.word >> 26) & 3);
    case Op::Lb: case Op::Lh: case Op::Lwl: case Op::Lw: case Op::Lbu: case Op::Lhu: case Op::Lwr:
    case Op::Sb: case Op::Sh: case Op::Swl: case Op::Sw: case Op::Swr:
      return fmt::format("{} r{},{}(r{})", m, in.rt, in.simm, in.rs);
    case Op::Lwc2: case Op::Swc2:
      return fmt::format("{} {},{}(r{})", m, in.rt, in.simm, in.rs);
  }
  return m;
}

}  // namespace qv::translate
