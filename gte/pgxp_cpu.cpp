// gte/pgxp_cpu.cpp — the precision shadow through the CPU's instructions: the
// five hooks translated code calls after loads, stores, ALU operations,
// multiplies and divides, and coprocessor-2 transfers. They carry a screen
// coordinate the GTE computed precisely through the game's own copying,
// packing and offsetting until it lands in a GPU packet; in CPU mode they
// follow arithmetic too, with a real value per register (PGXPScalar).
#include <cmath>

#include "gte/pgxp_internal.h"

namespace Quorvalen::PGXP {
namespace {

// Field extractors for an instruction word. For example 0x8C620004 gives opcode 0x23 (LW), rs 3
// and rt 2.
inline uint32_t f_op(uint32_t i) { return i >> 26; }
inline uint32_t f_rs(uint32_t i) { return (i >> 21) & 31u; }
inline uint32_t f_rt(uint32_t i) { return (i >> 16) & 31u; }
inline uint32_t f_rd(uint32_t i) { return (i >> 11) & 31u; }
inline uint32_t f_funct(uint32_t i) { return i & 63u; }


// Opcodes and functions.
enum : uint32_t {
  kOpSpecial = 0x00, kOpAddi = 0x08, kOpAddiu = 0x09, kOpSlti = 0x0A, kOpSltiu = 0x0B, kOpAndi = 0x0C,
  kOpOri = 0x0D, kOpXori = 0x0E, kOpLui = 0x0F, kOpCop2 = 0x12, kOpLb = 0x20, kOpLh = 0x21, kOpLwl = 0x22,
  kOpLw = 0x23, kOpLbu = 0x24, kOpLhu = 0x25, kOpLwr = 0x26, kOpSb = 0x28, kOpSh = 0x29, kOpSwl = 0x2A,
  kOpSw = 0x2B, kOpSwr = 0x2E, kOpLwc2 = 0x32, kOpSwc2 = 0x3A,
};
enum : uint32_t {
  kFnSll = 0x00, kFnSrl = 0x02, kFnSra = 0x03, kFnSllv = 0x04, kFnSrlv = 0x06, kFnSrav = 0x07, kFnMfhi = 0x10,
  kFnMthi = 0x11, kFnMflo = 0x12, kFnMtlo = 0x13, kFnMult = 0x18, kFnMultu = 0x19, kFnDiv = 0x1A, kFnDivu = 0x1B,
  kFnAdd = 0x20, kFnAddu = 0x21, kFnSub = 0x22, kFnSubu = 0x23, kFnAnd = 0x24, kFnOr = 0x25, kFnXor = 0x26,
  kFnNor = 0x27,
};

// Register 0 reads as zero and has no shadow of its own, so it gets the shared constant entry. The
// cast only serves the pointer type: do not write through the result for register 0.
PGXPValue *gpr_src(uint32_t r) { return r ? &s_pgxp.regs.gpr[r] : const_cast<PGXPValue *>(&kNoShadow); }

// A depth of 0 counts as no depth, even when the flag is set.
inline bool has_nonzero_z(const PGXPValue &v) { return live(v) && (v.flags & PGXP_Z) && v.z != 0; }

// The real value of register r holding v: its scalar, or a shadow whose two
// precise halves describe a 16-bit value exactly.
bool derived(uint32_t r, uint32_t v, double &out) {
  const PGXPScalar &s = s_pgxp.regs.gpr_s[r];
  // The scalar comes first because it can hold values that the two 16-bit halves cannot.
  if (r != 0 && live_for(s, v)) {
    out = s.value;
    return true;
  }
  const PGXPValue &p = s_pgxp.regs.gpr[r];
  if (r == 0 || !live(p) || p.value != v || (p.flags & (PGXP_X | PGXP_Y)) != (PGXP_X | PGXP_Y)) return false;
  // The word must be a 16-bit value, either sign-extended or zero-extended, and y16 must be
  // exactly that extension. Otherwise the word may be two packed coordinates, which are not one
  // number.
  const bool fits = static_cast<int32_t>(v) == lo16(v) || v <= 0xFFFFu;
  if (!fits || static_cast<uint32_t>(p.y16) != (v & 0xFFFF0000u)) return false;
  // x16 is a signed 16.16 number, so 0x00648000 gives 100.5. For a zero-extended word such as
  // 0xFFF0 the half reads as -16, and adding 65536 gives the 65520 the register really holds;
  // 0xFFFFFFF0 stays -16.
  out = p.x16 / 65536.0 + ((v >= 0x8000u && v <= 0xFFFFu) ? 65536.0 : 0.0);
  return true;
}

// The integer word is kept beside the real value because the scalar stands for that word alone;
// live_for is later handed the word the register then holds.
inline void set_scalar(PGXPScalar &s, double d, uint32_t word) {
  s.value = d;
  s.word = static_cast<int32_t>(word);
  s.gen = s_pgxp.gen;
}

// A half of a shadow that may stand for the same half of an operand.
inline bool offers_low(const PGXPValue &p, uint32_t operand) {
  // Only the low 16 bits are compared, so a half can still serve when the other has changed. A
  // shadow of 0x00500064 offers its low half to the operand 0x00300064, but not its high half.
  return live(p) && (p.flags & PGXP_X) && !(p.flags & PGXP_UNCLAMPED) && ((p.value ^ operand) & 0xFFFFu) == 0;
}
inline bool offers_high(const PGXPValue &p, uint32_t operand) {
  return live(p) && (p.flags & PGXP_Y) && !(p.flags & PGXP_UNCLAMPED) && ((p.value ^ operand) & 0xFFFF0000u) == 0;
}

// ---- Loads ------------------------------------------------------------------------

void load(uint32_t instr, uint32_t address, uint32_t value) {
  const uint32_t rt = f_rt(instr);
  if (rt == 0) return;
  // Memory slots carry no scalars, so whatever real value the register had ends with the load, on
  // every path below.
  s_pgxp.regs.gpr_s[rt].gen = 0;
  PGXPValue &dst = s_pgxp.regs.gpr[rt];
  const uint32_t op = f_op(instr);
  const uint32_t align = address & 3u;
  // On this little-endian machine LWL at byte 3 and LWR at byte 0 move all four bytes, just like
  // LW. At other alignments they merge with the old register contents and fall through to the
  // imprecise case at the end.
  if (op == kOpLw || (op == kOpLwl && align == 3) || (op == kOpLwr && align == 0)) {
    PGXPValue *slot = mem_slot(address);
    if (!slot) {
      make_imprecise(dst, value);
      return;
    }
    log_for_checkpoint(slot);
    copy_reconcile(dst, slot, value);
    return;
  }
  if (op == kOpLh || op == kOpLhu) {
    make_imprecise(dst, value);
    // The upper half after a halfword load is pure sign or zero fill and therefore exact, whatever
    // memory offers. That is why Y is set before the slot is looked at.
    dst.y16 = static_cast<int32_t>(value & 0xFFFF0000u);
    dst.flags = PGXP_Y;
    const PGXPValue *slot = mem_slot(address);
    if (!slot || !live(*slot) || (slot->flags & PGXP_UNCLAMPED)) return;
    const bool high = (address & 2u) != 0;
    // The slot's half must still equal the 16 bits just read, or its precision belongs to an older
    // word.
    const uint32_t half = high ? slot->value >> 16 : slot->value & 0xFFFFu;
    if (!(slot->flags & (high ? PGXP_Y : PGXP_X)) || half != (value & 0xFFFFu)) return;
    // Either half of memory lands in the low half of the register. A Y coordinate read from
    // address + 2 becomes the register's X, and its NEAR flag is renamed to match.
    dst.x16 = high ? slot->y16 : slot->x16;
    dst.flags = PGXP_X | PGXP_Y;
    if (slot->flags & (high ? PGXP_Y_NEAR : PGXP_X_NEAR)) dst.flags |= PGXP_X_NEAR;
    return;
  }
  make_imprecise(dst, value);
}

// ---- Stores ----------------------------------------------------------------------

// The precise value a stored half gets from the register it came from.
void store_half_precise(PGXPValue &slot, uint32_t rt, uint32_t value, bool high) {
  const uint32_t hw = value & 0xFFFFu;
  const int32_t h = lo16(hw);
  const uint16_t flag = high ? PGXP_Y : PGXP_X;
  const uint16_t near = high ? PGXP_Y_NEAR : PGXP_X_NEAR;
  int32_t &target = high ? slot.y16 : slot.x16;
  if (rt == 0) return;
  const PGXPScalar &sc = s_pgxp.regs.gpr_s[rt];
  if (s_pgxp.cpu_mode && live_for(sc, value) && (static_cast<uint32_t>(sc.word) & 0xFFFFu) == hw) {
    // The real value may differ from the stored integer by more than -1 and less than 2; beyond
    // that it is not taken as the same coordinate. With 100.75 stored as 100, target becomes
    // 6602752, which is 100.75 * 65536. With 99.9 stored as 100, the floor is 99, so the half is
    // also marked NEAR.
    const double d = sc.value - h;
    if (d > -1.0 && d < 2.0) {
      const double fl = std::floor(sc.value * 65536.0);
      target = static_cast<int32_t>(fl);
      slot.flags |= flag;
      if (std::floor(sc.value) != static_cast<double>(h)) slot.flags |= near;
      return;
    }
  }
  // Without a usable scalar the register's shadow is tried. A halfword store writes the low half
  // of the register, so the source is X even when the target is the slot's Y. If neither fits, the
  // flag stays clear, as the caller left it.
  const PGXPValue &r = s_pgxp.regs.gpr[rt];
  if (live(r) && (r.flags & PGXP_X) && !(r.flags & PGXP_UNCLAMPED) && (r.value & 0xFFFFu) == hw) {
    target = r.x16;
    slot.flags |= flag;
    if (r.flags & PGXP_X_NEAR) slot.flags |= near;
  }
}

void store(uint32_t instr, uint32_t address, uint32_t value) {
  PGXPValue *slot = mem_slot(address);
  if (!slot) return;
  log_for_checkpoint(slot);
  const uint32_t op = f_op(instr);
  const uint32_t rt = f_rt(instr);
  const uint32_t align = address & 3u;
  const bool high = (address & 2u) != 0;
  switch (op) {
    case kOpSb: {
      // One byte cannot revive a dead slot, since the rest of the word is unknown. In a live slot
      // the value follows memory, so the other half keeps matching: 0xAB at byte 1 turns
      // 0x12345678 into 0x1234AB78.
      if (!live(*slot)) return;
      const uint32_t shift = 8u * align;
      slot->value = (slot->value & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
      slot->z = 0;
      slot->flags &= high ? 0xFF91u : 0xFFA2u;
      return;
    }
    case kOpSh: {
      const uint32_t shift = high ? 16u : 0u;
      const uint32_t hw = value & 0xFFFFu;
      if (live(*slot)) {
        slot->value = (slot->value & ~(0xFFFFu << shift)) | (hw << shift);
        slot->flags &= high ? 0xFF91u : 0xFFA2u;
      } else {
        // A store into a dead slot starts a new entry with no precise half. The half not written
        // holds 0 in value, which need not match memory, and its flag stays clear until a second
        // SH fills it. Two SH can build a full coordinate pair this way.
        slot->x16 = slot->y16 = 0;
        slot->value = hw << shift;
        slot->flags = 0;
        slot->gen = s_pgxp.gen;
      }
      slot->z = 0;
      store_half_precise(*slot, rt, value, high);
      // 41 is kOpSh in decimal; 43 and 58 further down are kOpSw and kOpSwc2. A SWL or SWR that
      // stores a whole word is recorded as 43.
      note_store(41, static_cast<uint8_t>(rt), rt ? &s_pgxp.regs.gpr[rt] : nullptr, address, hw, slot);
      return;
    }
    default: break;
  }
  if (op == kOpSw || (op == kOpSwl && align == 3) || (op == kOpSwr && align == 0)) {
    // Copied before copy_reconcile runs, so the ring shows the source as it was before the store.
    const PGXPValue before = rt ? s_pgxp.regs.gpr[rt] : kNoShadow;
    copy_reconcile(*slot, gpr_src(rt), value);
    const PGXPScalar &sc = s_pgxp.regs.gpr_s[rt];
    // A real value replaces the copied shadow only when the word is a sign-extended 16-bit number.
    // A wider word may be a packed pair, and x16 could not hold it as one number. For 100.75 held
    // as 100, x16 becomes 6602752 and y16 becomes 0.
    if (s_pgxp.cpu_mode && rt != 0 && live_for(sc, value) && static_cast<int32_t>(value) == lo16(value)) {
      const double d = sc.value - static_cast<int32_t>(value);
      if (d > -1.0 && d < 2.0) {
        slot->x16 = static_cast<int32_t>(std::floor(sc.value * 65536.0));
        slot->y16 = static_cast<int32_t>(value & 0xFFFF0000u);
        slot->z = 0;
        slot->flags = PGXP_X | PGXP_Y;
        if (std::floor(sc.value) != static_cast<double>(static_cast<int32_t>(value))) slot->flags |= PGXP_X_NEAR;
        slot->value = value;
        slot->gen = s_pgxp.gen;
      }
    }
    note_store(43, static_cast<uint8_t>(rt), rt ? &before : nullptr, address, value, slot);
    return;
  }
  slot->gen = 0;  // a partial word store: what the word now holds is not known here
}

// ---- ALU --------------------------------------------------------------------------

// AND, OR, XOR, NOR and their immediate forms: each half of the result keeps
// a precise value from an operand whose same half carried one, moved by the
// integer change the operation made, as long as the 11 bits a screen
// coordinate uses came through unchanged.
void alu_bitwise(PGXPValue &dst, uint32_t r, PGXPValue *a_sh, uint32_t a, PGXPValue *b_sh, uint32_t b) {
  // Both operands are copied before dst is written, because the destination may be the same
  // register as either of them.
  const PGXPValue A = a_sh ? *a_sh : kNoShadow;
  const PGXPValue B = b_sh ? *b_sh : kNoShadow;
  make_imprecise(dst, r);
  const PGXPValue *order[2] = {&A, b_sh ? &B : nullptr};
  uint32_t vals[2] = {a, b};
  // The loops below take the first operand that fits, so an operand with depth goes first when the
  // other has none.
  if (b_sh && has_nonzero_z(B) && !has_nonzero_z(A)) {
    order[0] = &B;
    order[1] = &A;
    vals[0] = b;
    vals[1] = a;
  }
  int low_from = -1, high_from = -1;
  // A half that came out as zero is exact, whatever the operands were, so it needs no donor.
  if ((r & 0xFFFFu) == 0) {
    dst.x16 = 0;
    dst.flags |= PGXP_X;
  } else {
    for (int k = 0; k < 2 && order[k]; ++k) {
      const PGXPValue &p = *order[k];
      const uint32_t v = vals[k];
      if (!live(p) || (p.flags & PGXP_UNCLAMPED) || !(p.flags & PGXP_X) || ((p.value ^ v) & 0xFFFFu) ||
          !consistent_half(p.x16, lo16(v), p.flags & PGXP_X_NEAR) || ((v ^ r) & 0x7FFu))
        continue;
      // Only the integer change is added, so the fraction survives. With v = 0x0064, x16 =
      // 0x00648000 (100.5) and an OR of 0x0800, r - v is 0x0800 and x16 becomes 0x08648000
      // (2148.5). The sum is done unsigned because it may wrap.
      dst.x16 = static_cast<int32_t>(static_cast<uint32_t>(p.x16) + ((r - v) << 16));
      dst.flags |= PGXP_X | (p.flags & PGXP_X_NEAR);
      low_from = k;
      break;
    }
  }
  if ((r >> 16) == 0) {
    dst.y16 = 0;
    dst.flags |= PGXP_Y;
  } else {
    for (int k = 0; k < 2 && order[k]; ++k) {
      const PGXPValue &p = *order[k];
      const uint32_t v = vals[k];
      if (!live(p) || (p.flags & PGXP_UNCLAMPED) || !(p.flags & PGXP_Y) || ((p.value ^ v) & 0xFFFF0000u) ||
          !consistent_half(p.y16, hi16(v), p.flags & PGXP_Y_NEAR) || ((v ^ r) & 0x07FF0000u))
        continue;
      dst.y16 = static_cast<int32_t>(static_cast<uint32_t>(p.y16) + (((r >> 16) - (v >> 16)) << 16));
      dst.flags |= PGXP_Y | (p.flags & PGXP_Y_NEAR);
      high_from = k;
      break;
    }
  }
  // Depth belongs to one vertex, so it is kept only if both halves came from the same operand and
  // the other has no depth of its own. A half set by the zero case has no donor, so such a result
  // carries no depth.
  if (low_from >= 0 && low_from == high_from && (dst.flags & PGXP_X) && (dst.flags & PGXP_Y)) {
    const PGXPValue &p = *order[low_from];
    const PGXPValue *other = order[1 - low_from];
    if (has_nonzero_z(p) && !(other && has_nonzero_z(*other))) {
      dst.z = p.z;
      dst.flags |= PGXP_Z;
    }
  }
}

// ADD, ADDU, SUB, SUBU with both registers (CPU mode): the halves add
// separately when no carry or borrow crosses between them.
void alu_add_sub(PGXPValue &dst, uint32_t r, const PGXPValue &A, uint32_t a, const PGXPValue &B, uint32_t b,
                 bool sub, bool add_form) {
  // Adding the low halves as plain integers exposes a carry or borrow. Adding 0xFFFFFFFF to
  // 0x00000064 gives 0x10063, above 0xFFFF, so the result falls back to imprecise; the real value
  // from alu_scalar may still follow such a sum.
  const int32_t low = sub ? static_cast<int32_t>(a & 0xFFFFu) - static_cast<int32_t>(b & 0xFFFFu)
                          : static_cast<int32_t>(a & 0xFFFFu) + static_cast<int32_t>(b & 0xFFFFu);
  const uint32_t exact = sub ? a - b : a + b;
  const bool a_low = offers_low(A, a), b_low = offers_low(B, b);
  const bool a_high = offers_high(A, a), b_high = offers_high(B, b);
  if (r != exact || low < 0 || low > 0xFFFF || !(a_low || a_high || b_low || b_high)) {
    make_imprecise(dst, r);
    return;
  }
  // A half without precision is replaced by its integer with a zero fraction. 100.5 plus a plain 3
  // is 0x00648000 + 0x00030000 = 0x00678000, or 103.5.
  const uint32_t ax = a_low ? static_cast<uint32_t>(A.x16) : (a & 0xFFFFu) << 16;
  const uint32_t bx = b_low ? static_cast<uint32_t>(B.x16) : (b & 0xFFFFu) << 16;
  const uint32_t ay = a_high ? static_cast<uint32_t>(A.y16) : a & 0xFFFF0000u;
  const uint32_t by = b_high ? static_cast<uint32_t>(B.y16) : b & 0xFFFF0000u;
  // Built in a local because A and B are references and may be the same entry as dst.
  PGXPValue out;
  make_imprecise(out, r);
  out.x16 = static_cast<int32_t>(sub ? ax - bx : ax + bx);
  out.y16 = static_cast<int32_t>(sub ? ay - by : ay + by);
  out.flags = PGXP_X | PGXP_Y;
  if (a_low) out.flags |= A.flags & PGXP_X_NEAR;
  if (b_low) out.flags |= B.flags & PGXP_X_NEAR;
  if (a_high) out.flags |= A.flags & PGXP_Y_NEAR;
  if (b_high) out.flags |= B.flags & PGXP_Y_NEAR;
  auto depth_from = [](const PGXPValue &p, uint32_t v, const PGXPValue &other) {
    return live(p) && (p.flags & (PGXP_X | PGXP_Y | PGXP_UNCLAMPED)) == (PGXP_X | PGXP_Y) && p.value == v &&
           has_nonzero_z(p) && !has_nonzero_z(other);
  };
  // Depth passes on only from a fully precise operand whose partner has none. In a subtraction
  // only the left operand can give it, since a negated coordinate is no longer that vertex.
  if (depth_from(A, a, B)) {
    out.z = A.z;
    out.flags |= PGXP_Z;
  } else if (add_form && depth_from(B, b, A)) {
    out.z = B.z;
    out.flags |= PGXP_Z;
  }
  // Assigning out replaces the whole entry, so the old proj values are put into it first and dst
  // keeps them.
  out.proj[0] = dst.proj[0];
  out.proj[1] = dst.proj[1];
  out.proj[2] = dst.proj[2];
  out.proj[3] = dst.proj[3];
  dst = out;
}

// ADDI and ADDIU with a non-zero immediate (CPU mode).
void alu_add_immediate(PGXPValue &dst, uint32_t r, uint32_t rs, uint32_t a, int32_t imm) {
  const PGXPValue &A = s_pgxp.regs.gpr[rs];
  // The immediate is signed here, so 0x0064 - 4 stays in range at 96, while 0x0064 - 0x65 would
  // borrow from the upper half and is given up.
  const int32_t low = static_cast<int32_t>(a & 0xFFFFu) + imm;
  const bool a_low = rs && offers_low(A, a), a_high = rs && offers_high(A, a);
  if (r != a + static_cast<uint32_t>(imm) || low < 0 || low > 0xFFFF || !(a_low || a_high)) {
    make_imprecise(dst, r);
    return;
  }
  // rs and rt are often the same register, so the source is copied before make_imprecise
  // overwrites it.
  const PGXPValue src = A;
  make_imprecise(dst, r);
  const uint32_t base = a_low ? static_cast<uint32_t>(src.x16) : (a & 0xFFFFu) << 16;
  // Adding -4 to 100.5 gives 0x00648000 + 0xFFFC0000, which wraps to 0x00608000, or 96.5.
  dst.x16 = static_cast<int32_t>(base + (static_cast<uint32_t>(imm) << 16));
  const bool y_same = (src.flags & PGXP_Y) && ((src.value ^ a) & 0xFFFF0000u) == 0;
  dst.y16 = y_same ? src.y16 : static_cast<int32_t>(a & 0xFFFF0000u);
  dst.flags = PGXP_X | PGXP_Y;
  if ((src.flags & PGXP_X) && ((src.value ^ a) & 0xFFFFu) == 0) dst.flags |= src.flags & PGXP_X_NEAR;
  if (y_same) dst.flags |= src.flags & PGXP_Y_NEAR;
  if ((src.flags & (PGXP_X | PGXP_Y | PGXP_Z | PGXP_UNCLAMPED)) == (PGXP_X | PGXP_Y | PGXP_Z) && src.value == a &&
      src.z != 0) {
    dst.z = src.z;
    dst.flags |= PGXP_Z;
  }
  if (imm < 0 && (src.flags & PGXP_UNCLAMPED)) {
    dst.flags = PGXP_X | PGXP_Y;
    dst.y16 = static_cast<int32_t>(a & 0xFFFF0000u);
  }
}

void alu_shift(PGXPValue &dst, uint32_t funct, uint32_t rt, uint32_t r, uint32_t a, uint32_t amount) {
  const PGXPValue src = s_pgxp.regs.gpr[rt];
  make_imprecise(dst, r);
  // Only a shift by exactly 16 moves one half whole into the other, so other amounts keep just the
  // integer. For 0x00500064, SLL by 16 moves X into Y, and an SRA by 16 brings it back as X with
  // the sign fill above it.
  if (!s_pgxp.cpu_mode || amount != 16 || rt == 0 || !live(src)) return;
  if (funct == kFnSll || funct == kFnSllv) {
    if ((src.flags & (PGXP_X | PGXP_UNCLAMPED)) == PGXP_X && ((src.value ^ a) & 0xFFFFu) == 0) {
      dst.y16 = src.x16;
      dst.flags |= PGXP_Y;
      if (src.flags & PGXP_X_NEAR) dst.flags |= PGXP_Y_NEAR;
    }
    // The bits shifted in are zeros, so the low half is exact even if the source had no precise X.
    dst.x16 = 0;
    dst.flags |= PGXP_X;
  } else {
    if ((src.flags & (PGXP_Y | PGXP_UNCLAMPED)) == PGXP_Y && ((src.value ^ a) & 0xFFFF0000u) == 0) {
      dst.x16 = src.y16;
      dst.flags |= PGXP_X;
      if (src.flags & PGXP_Y_NEAR) dst.flags |= PGXP_X_NEAR;
    }
    // The upper half is taken from the result, which already holds the zero fill of SRL or the
    // sign fill of SRA.
    dst.y16 = static_cast<int32_t>(r & 0xFFFF0000u);
    dst.flags |= PGXP_Y;
  }
}

// The real value of the result (CPU mode); false when there is none.
bool alu_scalar(uint32_t instr, uint32_t r, uint32_t a, uint32_t b, double &d) {
  const uint32_t op = f_op(instr), rs = f_rs(instr), rt = f_rt(instr);
  const int64_t sr = static_cast<int32_t>(r);
  if (op == kOpAddi || op == kOpAddiu) {
    const int32_t imm = static_cast<int16_t>(instr & 0xFFFFu);
    double da;
    // The sum is checked in 64 bits, so a wrapped result gets no real value: 0x7FFFFFFF + 1 does
    // not equal the negative word in r. Register 0 is refused because a plain constant carries no
    // fraction.
    if (rs == 0 || static_cast<int64_t>(static_cast<int32_t>(a)) + imm != sr || !derived(rs, a, da)) return false;
    d = da + imm;
    return true;
  }
  if (op != kOpSpecial) return false;
  const uint32_t fn = f_funct(instr);
  switch (fn) {
    case kFnAdd: case kFnAddu: case kFnSub: case kFnSubu: {
      const bool sub = fn == kFnSub || fn == kFnSubu;
      const int64_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
      if ((sub ? ia - ib : ia + ib) != sr) return false;
      double da, db;
      const bool ha = derived(rs, a, da), hb = derived(rt, b, db);
      // One operand with a real value is enough and the other joins as its integer. With none, the
      // result would only repeat the integer, so no scalar is made.
      if (!ha && !hb) return false;
      if (!ha) da = static_cast<double>(ia);
      if (!hb) db = static_cast<double>(ib);
      d = sub ? da - db : da + db;
      return true;
    }
    // OR with register 0 is a plain move and passes the value on; any other OR mixes bits and has
    // no real value.
    case kFnOr:
      if (rs == 0) return derived(rt, b, d);
      if (rt == 0) return derived(rs, a, d);
      return false;
    case kFnSll: case kFnSllv: {
      const uint32_t amt = b & 31u;
      // The 64-bit check refuses a shift that loses high bits. Where it passes, the fraction grows
      // with the value: 100.5 shifted left by 4 gives 1608, while the guest word is 1600.
      if ((static_cast<int64_t>(static_cast<int32_t>(a)) << amt) != sr || !derived(rt, a, d)) return false;
      d = std::ldexp(d, static_cast<int>(amt));
      return true;
    }
    case kFnSrl: case kFnSrlv: case kFnSra: case kFnSrav: {
      const uint32_t amt = b & 31u;
      // A logical shift turns a negative word into a large positive one, which the signed real
      // value would no longer match.
      if ((fn == kFnSrl || fn == kFnSrlv) && (a & 0x80000000u)) return false;
      if (!derived(rt, a, d)) return false;
      // The fraction the guest drops is kept: 101 shifted right by one is 50 in the register and
      // 50.5 here, if the source had a real value.
      d = std::ldexp(d, -static_cast<int>(amt));
      return true;
    }
    case kFnMfhi: case kFnMflo: {
      const PGXPScalar &s = s_pgxp.regs.gpr_s[fn == kFnMfhi ? kHi : kLo];
      if (!live_for(s, r)) return false;
      d = s.value;
      return true;
    }
    default: return false;
  }
}

// The shadow of a register-register ALU result (and MFHI/MFLO, MTHI/MTLO).
void alu_special(PGXPValue &dst, uint32_t fn, uint32_t rs, uint32_t rt, uint32_t r, uint32_t a, uint32_t b,
                 bool cpu) {
  PgxpModuleState &s = s_pgxp;
  switch (fn) {
    case kFnSll: case kFnSrl: case kFnSra: case kFnSllv: case kFnSrlv: case kFnSrav:
      alu_shift(dst, fn, rt, r, a, b & 31u);  // a variable shift passes rs whole; it shifts by its low five bits
      break;
    case kFnMfhi: case kFnMflo:
      if (cpu) copy_reconcile(dst, &s.regs.gpr[fn == kFnMfhi ? kHi : kLo], r);
      else make_imprecise(dst, r);
      break;
    case kFnMthi: case kFnMtlo:
      if (cpu && rs != 0) copy_reconcile(dst, &s.regs.gpr[rs], r);
      else make_imprecise(dst, r);
      break;
    case kFnAdd: case kFnAddu: case kFnSub: case kFnSubu: {
      const bool sub = fn == kFnSub || fn == kFnSubu;
      // Adding register 0 is a move, so the whole shadow is carried over even outside CPU mode.
      // Subtracting from register 0 is a negation and must not take this shortcut.
      if (rt == 0) copy_reconcile(dst, gpr_src(rs), r);
      else if (rs == 0 && !sub) copy_reconcile(dst, gpr_src(rt), r);
      else if (cpu) alu_add_sub(dst, r, *gpr_src(rs), a, *gpr_src(rt), b, sub, !sub);
      else make_imprecise(dst, r);
      break;
    }
    case kFnAnd: case kFnXor: case kFnNor:
      alu_bitwise(dst, r, gpr_src(rs), a, gpr_src(rt), b);
      break;
    case kFnOr:
      if (rs == 0) copy_reconcile(dst, gpr_src(rt), r);
      else alu_bitwise(dst, r, gpr_src(rs), a, gpr_src(rt), b);
      break;
    default: make_imprecise(dst, r); break;
  }
}

// The shadow of an immediate ALU result.
void alu_immediate(PGXPValue &dst, uint32_t instr, uint32_t op, uint32_t rs, uint32_t r, uint32_t a, uint32_t b,
                   bool cpu) {
  switch (op) {
    case kOpAddi: case kOpAddiu: {
      const int32_t imm = static_cast<int16_t>(instr & 0xFFFFu);
      if (imm == 0) copy_reconcile(dst, gpr_src(rs), r);
      else if (cpu) alu_add_immediate(dst, r, rs, a, imm);
      else make_imprecise(dst, r);
      break;
    }
    case kOpAndi: case kOpOri: case kOpXori:
      // An immediate has no shadow, so the second donor is null and precision can come from rs
      // alone.
      alu_bitwise(dst, r, gpr_src(rs), a, nullptr, b);
      // Completes a constant built by LUI and ORI: when the low half of rs was 0, the immediate is
      // the exact new low half. LUI 0x0050 then ORI 0x0064 gives X = 100.0, while alu_bitwise
      // carries Y = 80.0 over.
      if (op == kOpOri && !(dst.flags & PGXP_X) && (a & 0xFFFFu) == 0) {
        dst.x16 = static_cast<int32_t>((instr & 0xFFFFu) << 16);
        dst.flags |= PGXP_X;
      }
      break;
    case kOpLui:
      make_imprecise(dst, r);
      dst.y16 = static_cast<int32_t>(r & 0xFFFF0000u);
      dst.flags = PGXP_X | PGXP_Y;
      break;
    default: make_imprecise(dst, r); break;
  }
}

void alu(uint32_t instr, uint32_t r, uint32_t a, uint32_t b) {
  PgxpModuleState &s = s_pgxp;
  const uint32_t op = f_op(instr), rs = f_rs(instr), rt = f_rt(instr);
  const uint32_t fn = f_funct(instr);
  uint32_t dest;
  // MTHI and MTLO write the extra slots for HI and LO, other function codes write rd, and
  // immediate forms write rt. Register 0 discards its result, so it must never receive a shadow.
  if (op == kOpSpecial) dest = fn == kFnMthi ? kHi : (fn == kFnMtlo ? kLo : f_rd(instr));
  else dest = rt;
  if (dest == 0) return;
  PGXPValue &dst = s.regs.gpr[dest];
  const bool cpu = s.cpu_mode != 0;
  if (op == kOpSpecial) alu_special(dst, fn, rs, rt, r, a, b, cpu);
  else alu_immediate(dst, instr, op, rs, r, a, b, cpu);

  PGXPScalar &sd = s.regs.gpr_s[dest];
  if (!cpu) {
    // Nothing follows real values outside CPU mode; a stale one must not
    // come back when CPU mode is switched on (a projective scope does).
    sd.gen = 0;
    return;
  }
  // The destination's old scalar must stay until alu_scalar has run: in an in-place ADDIU it is
  // also the source value.
  double d;
  if (op == kOpSpecial && (fn == kFnMthi || fn == kFnMtlo)) {
    if (rs != 0 && derived(rs, a, d)) set_scalar(sd, d, r);
    else sd.gen = 0;
  } else if (alu_scalar(instr, r, a, b, d)) {
    set_scalar(sd, d, r);
  } else {
    sd.gen = 0;
  }
}

// ---- Multiply and divide ----------------------------------------------------------

void muldiv(uint32_t instr, uint32_t hi, uint32_t lo, uint32_t rs_v, uint32_t rt_v) {
  PgxpModuleState &s = s_pgxp;
  // HI and LO are made imprecise and lose their scalars first, so an early return below cannot
  // leave values from an older multiply or divide.
  make_imprecise(s.regs.gpr[kHi], hi);
  make_imprecise(s.regs.gpr[kLo], lo);
  s.regs.gpr_s[kHi].gen = s.regs.gpr_s[kLo].gen = 0;
  const uint32_t fn = f_funct(instr);
  const bool is_unsigned = fn == kFnMultu || fn == kFnDivu;
  // An unsigned operand with its top bit set would read as negative in the signed arithmetic
  // below, so it gets no real value.
  if (!s.cpu_mode || (is_unsigned && ((rs_v | rt_v) & 0x80000000u))) return;
  double da, db;
  const bool ha = derived(f_rs(instr), rs_v, da), hb = derived(f_rt(instr), rt_v, db);
  if (!ha && !hb) return;
  const int64_t ia = static_cast<int32_t>(rs_v), ib = static_cast<int32_t>(rt_v);
  if (!ha) da = static_cast<double>(ia);
  if (!hb) db = static_cast<double>(ib);
  if (fn == kFnMult || fn == kFnMultu) {
    // Only LO gets a real value, and only if the product fits in it as a signed word. 100.5 * 3
    // stores 301.5 beside the integer 300, while 0x10000 * 0x10000 stores none.
    if (ia * ib == static_cast<int64_t>(static_cast<int32_t>(lo))) set_scalar(s.regs.gpr_s[kLo], da * db, lo);
  } else if (fn == kFnDiv || fn == kFnDivu) {
    // A zero divisor and 0x80000000 / -1 have no quotient that fits the register. db is tested
    // separately, since a real value can be 0.0 while its integer word is not.
    if (rt_v != 0 && db != 0.0 && !(rs_v == 0x80000000u && rt_v == 0xFFFFFFFFu))
      set_scalar(s.regs.gpr_s[kLo], da / db, lo);
  }
}

// ---- Coprocessor 2 ------------------------------------------------------------------

// SXY2 and SXYP are one register to the guest: a write of either is a write
// of both (the FIFO shift of an SXYP write comes from the GTE's register path).
inline void mirror_sxy(uint32_t reg) {
  if (reg == 14) s_pgxp.regs.gte[15] = s_pgxp.regs.gte[14];
  else if (reg == 15) s_pgxp.regs.gte[14] = s_pgxp.regs.gte[15];
}

void cop2(uint32_t instr, uint32_t value, uint32_t address) {
  PgxpModuleState &s = s_pgxp;
  RegisterTables &t = s.regs;
  const uint32_t op = f_op(instr), rt = f_rt(instr), rd = f_rd(instr);
  const bool cpu = s.cpu_mode != 0;
  if (op == kOpCop2) {
    switch (f_rs(instr)) {
      case 4:  // MTC2
        copy_reconcile(t.gte[rd], gpr_src(rt), value);
        // The old scalar is dropped first, so if the new one is refused below, no stale value
        // stays behind.
        t.gte_s[rd].gen = 0;
        // Real values are followed only into data registers 8 to 11, the GTE's IR0 to IR3. These
        // hold signed 16-bit numbers, so a wider word is refused.
        if (cpu && rd >= 8 && rd <= 11 && rt != 0 && live_for(t.gpr_s[rt], value) &&
            static_cast<int32_t>(value) == lo16(value))
          t.gte_s[rd] = t.gpr_s[rt];
        mirror_sxy(rd);
        return;
      case 6:  // CTC2
        // Control registers are followed in CPU mode only. The other branch clears both records,
        // so nothing noted in CPU mode is found after the register was rewritten outside it.
        if (cpu && rt != 0) {
          copy_reconcile(t.gtc[rd], &t.gpr[rt], value);
          if (live_for(t.gpr_s[rt], value)) t.gtc_s[rd] = t.gpr_s[rt];
          else t.gtc_s[rd].gen = 0;
        } else {
          make_imprecise(t.gtc[rd], value);
          t.gtc_s[rd].gen = 0;
        }
        return;
      case 0:  // MFC2
        if (rt == 0) return;
        // The shadow moves in either mode, since this is how a projected coordinate reaches the
        // CPU registers; only the scalar depends on CPU mode.
        copy_reconcile(t.gpr[rt], &t.gte[rd], value);
        if (cpu && live_for(t.gte_s[rd], value)) t.gpr_s[rt] = t.gte_s[rd];
        else t.gpr_s[rt].gen = 0;
        return;
      case 2:  // CFC2
        if (rt == 0) return;
        if (cpu) {
          copy_reconcile(t.gpr[rt], &t.gtc[rd], value);
          if (live_for(t.gtc_s[rd], value)) t.gpr_s[rt] = t.gtc_s[rd];
          else t.gpr_s[rt].gen = 0;
        } else {
          make_imprecise(t.gpr[rt], value);
          t.gpr_s[rt].gen = 0;
        }
        return;
      default: return;
    }
  }
  if (op == kOpLwc2) {
    PGXPValue *slot = mem_slot(address);
    if (slot) log_for_checkpoint(slot);
    copy_reconcile(t.gte[rt], slot, value);
    t.gte_s[rt].gen = 0;
    mirror_sxy(rt);
    return;
  }
  if (op == kOpSwc2) {
    PGXPValue *slot = mem_slot(address);
    if (!slot) return;
    log_for_checkpoint(slot);
    const PGXPValue before = t.gte[rt];
    // The direct way from a GTE register into a packet in memory. SWC2 writes whole words, so the
    // partial cases of store do not arise.
    copy_reconcile(*slot, &t.gte[rt], value);
    note_store(58, static_cast<uint8_t>(rt), &before, address, value, slot);
  }
}

}  // namespace
}  // namespace Quorvalen::PGXP

using namespace Quorvalen::PGXP;

extern "C" {

// Called with the word the load produced. The flag test comes first, so an inactive shadow costs
// one check and changes nothing.
void psx_pgxp_load(CPUState *, uint32_t instr, uint32_t address, uint32_t value) {
  if (__builtin_expect(!g_pgxp_active, 1)) return;
  load(instr, address, value);
}

void psx_pgxp_store(CPUState *, uint32_t instr, uint32_t address, uint32_t value) {
  if (__builtin_expect(!g_pgxp_active, 1)) return;
  store(instr, address, value);
}

// Operands a and b must be the words read before the result was written back, since they are
// compared with the source shadows. For shifts, a is the word of rt and b holds the amount.
void psx_pgxp_alu(CPUState *, uint32_t instr, uint32_t result, uint32_t a, uint32_t b) {
  if (__builtin_expect(!g_pgxp_active, 1)) return;
  alu(instr, result, a, b);
}

// Here rs and rt are the operand words, not register numbers; the numbers are taken from instr.
void psx_pgxp_muldiv(CPUState *, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt) {
  if (__builtin_expect(!g_pgxp_active, 1)) return;
  muldiv(instr, hi, lo, rs, rt);
}

// The address matters for LWC2 and SWC2 only; register moves ignore it.
void psx_pgxp_cop2(CPUState *, uint32_t instr, uint32_t value, uint32_t address) {
  if (__builtin_expect(!g_pgxp_active, 1)) return;
  cop2(instr, value, address);
}

}  // extern "C"
