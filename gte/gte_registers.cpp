// gte/gte_registers.cpp — the GTE register file, register moves and command
// execution.
//
// Every command unpacks the 64 COP2 words of the CPUState into a local
// GTEState, runs on named fields and packs all 64 words back in canonical
// form; nothing tracks which registers an operation touched.
#include "gte/gte_internal.h"

#include "diag/crash/fatal.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_runtime.h"

#include <cstdio>
#include <cstring>

namespace Quorvalen::GTE {

GteModuleState s_gte;

namespace {

// Data register numbers.
enum : uint32_t {
  kVXY0 = 0, kVZ0 = 1, kVZ1 = 3, kVZ2 = 5, kRGBC = 6, kOTZ = 7, kIR0 = 8, kIR1 = 9, kIR2 = 10,
  kIR3 = 11, kSXY0 = 12, kSXY1 = 13, kSXY2 = 14, kSXYP = 15, kSZ0 = 16, kSZ3 = 19, kRGB0 = 20,
  kRES1 = 23, kMAC0 = 24, kIRGB = 28, kORGB = 29, kLZCS = 30, kLZCR = 31,
};
// Control register numbers.
enum : uint32_t { kRT33 = 4, kTRX = 5, kL33 = 12, kRBK = 13, kLB3 = 20, kRFC = 21,
                  kOFX = 24, kOFY = 25, kH = 26, kDQA = 27, kDQB = 28, kZSF3 = 29, kZSF4 = 30,
                  kFLAG = 31 };

// Control registers stored sign-extended from 16 bits: RT33, L33, LB3, H, DQA,
// ZSF3, ZSF4.
constexpr uint32_t kCtrlSignExtendMask = 0x6C101010u;

inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline uint32_t lo16(int16_t a) { return static_cast<uint16_t>(a); }
inline uint32_t pair(int16_t lo, int16_t hi) { return lo16(lo) | (lo16(hi) << 16); }

inline uint32_t flag_from_write(uint32_t value) {
  uint32_t f = value & 0x7FFFF000u;
  if (value & kFlagErrorMask) f |= 0x80000000u;
  return f;
}

// The vectors, colours, IR, MAC and the matrices with their translations:
// all the vector commands read (the rest of the GTEState stays unset).
__attribute__((always_inline)) inline void unpack_vector_file(const CPUState *cpu, GTEState *st) {
  const uint32_t *d = cpu->cop2_data;
  const uint32_t *c = cpu->cop2_ctrl;
  // Little-endian words hold the 16-bit pairs in GTEState order: V0 is the
  // low six bytes of VXY0/VZ0, a matrix the first 18 bytes of its five words.
  for (int i = 0; i < 3; ++i) std::memcpy(&st->v[i], &d[2 * i], sizeof st->v[i]);
  st->rgbc = d[kRGBC];
  for (int i = 0; i < 4; ++i) st->ir[i] = static_cast<int16_t>(d[kIR0 + i]);
  std::memcpy(st->rgb, &d[kRGB0], sizeof st->rgb);
  std::memcpy(st->mac, &d[kMAC0], sizeof st->mac);
  std::memcpy(st->rt, &c[0], sizeof st->rt);
  std::memcpy(st->tr, &c[kTRX], sizeof st->tr);
  std::memcpy(st->llm, &c[8], sizeof st->llm);
  std::memcpy(st->bk, &c[kRBK], sizeof st->bk);
  std::memcpy(st->lcm, &c[16], sizeof st->lcm);
  std::memcpy(st->fc, &c[kRFC], sizeof st->fc);
  st->flag = c[kFLAG] & 0x7FFFF000u;
}

// The whole register file: the vector file, the FIFOs, OTZ, RES1, the
// leading-zero count and the projection settings.
void unpack(const CPUState *cpu, GTEState *st) {
  unpack_vector_file(cpu, st);
  const uint32_t *d = cpu->cop2_data;
  const uint32_t *c = cpu->cop2_ctrl;
  st->otz = static_cast<uint16_t>(d[kOTZ]);
  std::memcpy(st->sxy, &d[kSXY0], 3 * sizeof(uint32_t));
  st->sxy[3] = d[kSXY2];
  for (int i = 0; i < 4; ++i) st->sz[i] = static_cast<uint16_t>(d[kSZ0 + i]);
  st->res1 = d[kRES1];
  st->lzcs = d[kLZCS];
  st->lzcr = count_leading_sign_bits(st->lzcs);
  st->ofx = static_cast<int32_t>(c[kOFX]);
  st->ofy = static_cast<int32_t>(c[kOFY]);
  st->h = static_cast<uint16_t>(c[kH]);
  st->dqa = static_cast<int16_t>(c[kDQA]);
  st->dqb = static_cast<int32_t>(c[kDQB]);
  st->zsf3 = static_cast<int16_t>(c[kZSF3]);
  st->zsf4 = static_cast<int16_t>(c[kZSF4]);
}

void pack(const GTEState *st, CPUState *cpu) {
  uint32_t *d = cpu->cop2_data;
  uint32_t *c = cpu->cop2_ctrl;
  for (int i = 0; i < 3; ++i) {
    d[2 * i] = pair(st->v[i].x, st->v[i].y);
    d[2 * i + 1] = sext16(lo16(st->v[i].z));
  }
  d[kRGBC] = st->rgbc;
  d[kOTZ] = st->otz;
  for (int i = 0; i < 4; ++i) d[kIR0 + i] = sext16(lo16(st->ir[i]));
  std::memcpy(&d[kSXY0], st->sxy, sizeof st->sxy);
  for (int i = 0; i < 4; ++i) d[kSZ0 + i] = st->sz[i];
  std::memcpy(&d[kRGB0], st->rgb, sizeof st->rgb);
  d[kRES1] = st->res1;
  std::memcpy(&d[kMAC0], st->mac, sizeof st->mac);
  const uint32_t colour = pack_ir_colour(st->ir[1], st->ir[2], st->ir[3]);
  d[kIRGB] = colour;
  d[kORGB] = colour;
  d[kLZCS] = st->lzcs;
  d[kLZCR] = st->lzcr;

  // Commands never change the control registers but FLAG: the paired and
  // 32-bit words repack to what they were, so only the narrow ones are
  // written back, sign-extended.
  c[4] = sext16(lo16(st->rt[2][2]));
  c[12] = sext16(lo16(st->llm[2][2]));
  c[20] = sext16(lo16(st->lcm[2][2]));
  c[kH] = sext16(st->h);
  c[kDQA] = sext16(lo16(st->dqa));
  c[kZSF3] = sext16(lo16(st->zsf3));
  c[kZSF4] = sext16(lo16(st->zsf4));
  c[kFLAG] = st->flag;
}

// The commands whose whole effect is MAC1-MAC3, IR1-IR3, the colour FIFO and
// FLAG (OP, DPCS, INTPL, MVMVA, NCDS, CDP, NCDT, NCCS, CC, NCS, NCT, SQR, DPCL,
// DPCT, GPF, GPL, NCCT), by opcode bit.
constexpr uint64_t kVectorOps = (1ull << 0x0C) | (1ull << 0x10) | (1ull << 0x11) | (1ull << 0x12) |
                                (1ull << 0x13) | (1ull << 0x14) | (1ull << 0x16) | (1ull << 0x1B) |
                                (1ull << 0x1C) | (1ull << 0x1E) | (1ull << 0x20) | (1ull << 0x28) |
                                (1ull << 0x29) | (1ull << 0x2A) | (1ull << 0x3D) | (1ull << 0x3E) |
                                (1ull << 0x3F);

// The narrow words in the form MFC2 and CFC2 read them: VZ0-VZ2, IR0 and the
// control halves sign-extended, OTZ and SZ0-SZ3 16 bits wide, SXYP mirroring
// SXY2, LZCR counted from LZCS.
__attribute__((always_inline)) inline void canonical_narrow_words(uint32_t *d, uint32_t *c) {
  d[kVZ0] = sext16(d[kVZ0]);
  d[kVZ1] = sext16(d[kVZ1]);
  d[kVZ2] = sext16(d[kVZ2]);
  d[kOTZ] &= 0xFFFFu;
  d[kIR0] = sext16(d[kIR0]);
  d[kSXYP] = d[kSXY2];
  for (uint32_t r = kSZ0; r <= kSZ3; ++r) d[r] &= 0xFFFFu;
  d[kLZCR] = count_leading_sign_bits(d[kLZCS]);
  c[kRT33] = sext16(c[kRT33]);
  c[kL33] = sext16(c[kL33]);
  c[kLB3] = sext16(c[kLB3]);
  c[kH] = sext16(c[kH]);
  c[kDQA] = sext16(c[kDQA]);
  c[kZSF3] = sext16(c[kZSF3]);
  c[kZSF4] = sext16(c[kZSF4]);
}

// Their results, and the canonical form of the words they leave alone.
void pack_vector_file(const GTEState *st, CPUState *cpu) {
  uint32_t *d = cpu->cop2_data;
  uint32_t *c = cpu->cop2_ctrl;
  for (int i = 1; i < 4; ++i) d[kIR0 + i] = sext16(lo16(st->ir[i]));
  std::memcpy(&d[kMAC0], st->mac, sizeof st->mac);
  std::memcpy(&d[kRGB0], st->rgb, sizeof st->rgb);
  d[kIRGB] = d[kORGB] = pack_ir_colour(st->ir[1], st->ir[2], st->ir[3]);
  c[kFLAG] = st->flag;
  canonical_narrow_words(d, c);
}

// Rewrites every derived or narrow word in place; FLAG is left alone.
void canonicalize(CPUState *cpu) {
  uint32_t *d = cpu->cop2_data;
  uint32_t *c = cpu->cop2_ctrl;
  for (uint32_t r = kIR1; r <= kIR3; ++r) d[r] = sext16(d[r]);
  const uint32_t colour = pack_ir_colour(static_cast<int16_t>(d[kIR1]), static_cast<int16_t>(d[kIR2]),
                                         static_cast<int16_t>(d[kIR3]));
  d[kIRGB] = colour;
  d[kORGB] = colour;
  canonical_narrow_words(d, c);
}

[[noreturn]] void unknown_opcode(const CPUState *cpu, uint32_t cmd) {
  char msg[160];
  std::snprintf(msg, sizeof msg,
                "unknown GTE opcode 0x%02X (command 0x%07X) in guest function 0x%08X, return address 0x%08X",
                cmd & 63u, cmd & 0x1FFFFFFu, g_psx_last_fn_entry, cpu->gpr[31]);
  psx_fatal_halt(msg);
}

void run_opcode(GTEState *st, const CPUState *cpu, uint32_t cmd) {
  switch (cmd & 63u) {
    case 0x01: gte_rtps(st, cmd); break;
    case 0x06: gte_nclip(st, cmd); break;
    case 0x0C: gte_op(st, cmd); break;
    case 0x10: gte_dpcs(st, cmd); break;
    case 0x11: gte_intpl(st, cmd); break;
    case 0x12: gte_mvmva(st, cmd); break;
    case 0x13: gte_ncds(st, cmd); break;
    case 0x14: gte_cdp(st, cmd); break;
    case 0x16: gte_ncdt(st, cmd); break;
    case 0x1B: gte_nccs(st, cmd); break;
    case 0x1C: gte_cc(st, cmd); break;
    case 0x1E: gte_ncs(st, cmd); break;
    case 0x20: gte_nct(st, cmd); break;
    case 0x28: gte_sqr(st, cmd); break;
    case 0x29: gte_dpcl(st, cmd); break;
    case 0x2A: gte_dpct(st, cmd); break;
    case 0x2D: gte_avsz3(st, cmd); break;
    case 0x2E: gte_avsz4(st, cmd); break;
    case 0x30: gte_rtpt(st, cmd); break;
    case 0x3D: gte_gpf(st, cmd); break;
    case 0x3E: gte_gpl(st, cmd); break;
    case 0x3F: gte_ncct(st, cmd); break;
    default: unknown_opcode(cpu, cmd);
  }
}

// The entry of s_gte.plain for an RTPS or RTPT command word: bit 4 of the
// opcode tells RTPT (0x30) from RTPS (0x01).
inline uint32_t plain_index(uint32_t cmd) {
  return ((cmd >> 2) & 4u) | ((cmd >> 18) & 2u) | ((cmd >> 10) & 1u);
}

// NCLIP reads only the screen FIFOs and H and writes MAC0 and FLAG: a partial
// copy is enough, then the usual canonical form. Kept out of gte_execute so
// that the projections there need no frame for its register file.
__attribute__((noinline)) void nclip_direct(CPUState *cpu, uint32_t cmd) {
  GTEState st;
  st.sxy[0] = cpu->cop2_data[kSXY0];
  st.sxy[1] = cpu->cop2_data[kSXY1];
  st.sxy[2] = st.sxy[3] = cpu->cop2_data[kSXY2];
  for (int i = 0; i < 4; ++i) st.sz[i] = static_cast<uint16_t>(cpu->cop2_data[kSZ0 + i]);
  st.h = static_cast<uint16_t>(cpu->cop2_ctrl[kH]);
  gte_nclip(&st, cmd);
  if (shadow_hooks().op_end) pgxp_gte_op_end(0x06);
  canonicalize(cpu);
  cpu->cop2_data[kMAC0] = static_cast<uint32_t>(st.mac[0]);
  cpu->cop2_ctrl[kFLAG] = st.flag;
}

// Everything but the common projections: the render-pass projection hook, the
// replay sandbox and the other commands on the decoded register file.
__attribute__((noinline)) void execute_other(CPUState *cpu, uint32_t cmd, uint32_t op, bool charge_latency) {
  const bool projection = op == 0x01 || op == 0x30;

  // A render-pass projection hook may swap RT and TR for this one command.
  uint32_t saved_rt_tr[8];
  int hook_changed = 0;
  if (projection && g_psx_projection_command) {
    std::memcpy(saved_rt_tr, cpu->cop2_ctrl, sizeof saved_rt_tr);
    hook_changed = g_psx_projection_command(cpu, cmd, charge_latency);
  }

  s_gte.caller_ra = cpu->gpr[31];
  if (projection && !s_gte.replay_sandbox) {
    shadow_hooks();
    if (s_gte.projection_extras == 0) s_gte.plain[plain_index(cmd)](cpu, cmd);
    else gte_project_general(cpu, cmd);
  } else if (op == 0x06) {
    nclip_direct(cpu, cmd);
  } else if ((kVectorOps >> op) & 1) {
    GTEState st;
    unpack_vector_file(cpu, &st);
    run_opcode(&st, cpu, cmd);
    if (shadow_hooks().op_end) pgxp_gte_op_end(op);
    pack_vector_file(&st, cpu);
  } else {
    GTEState st;
    unpack(cpu, &st);
    run_opcode(&st, cpu, cmd);
    if (shadow_hooks().op_end) pgxp_gte_op_end(op);
    pack(&st, cpu);
  }

  if (hook_changed) std::memcpy(cpu->cop2_ctrl, saved_rt_tr, sizeof saved_rt_tr);
}

// RTPS and RTPT in the plain case go straight to their projection and NCLIP
// to its partial copy; everything else passes through execute_other.
inline void execute(CPUState *cpu, uint32_t cmd, bool charge_latency) {
  const uint32_t op = cmd & 63u;
  if ((op == 0x30 || op == 0x01) && __builtin_expect(!g_psx_projection_command && !s_gte.projection_extras, 1)) {
    // The routine that issued the command: dome sites and the dome probe key on it.
    s_gte.caller_ra = cpu->gpr[31];
    s_gte.plain[plain_index(cmd)](cpu, cmd);
  } else if (op == 0x06) {
    s_gte.caller_ra = cpu->gpr[31];
    nclip_direct(cpu, cmd);
  } else {
    execute_other(cpu, cmd, op, charge_latency);
  }
  if (charge_latency) psx_gte_set(cpu, psx_gte_cmd_latency(cmd));
}

}  // namespace

// ---- Register moves on a decoded register file -----------------------------

void gte_mtc2(GTEState *st, uint8_t reg, uint32_t value) {
  switch (reg) {
    case 0: case 2: case 4:
      st->v[reg / 2].x = static_cast<int16_t>(value);
      st->v[reg / 2].y = static_cast<int16_t>(value >> 16);
      break;
    case 1: case 3: case 5: st->v[reg / 2].z = static_cast<int16_t>(value); break;
    case kRGBC: st->rgbc = value; break;
    case kOTZ: st->otz = static_cast<uint16_t>(value); break;
    case kIR0: case kIR1: case kIR2: case kIR3: st->ir[reg - kIR0] = static_cast<int16_t>(value); break;
    case kSXY0: case kSXY1: st->sxy[reg - kSXY0] = value; break;
    case kSXY2: st->sxy[2] = st->sxy[3] = value; break;
    case kSXYP:
      st->sxy[0] = st->sxy[1];
      st->sxy[1] = st->sxy[2];
      st->sxy[2] = st->sxy[3] = value;
      break;
    case 16: case 17: case 18: case 19: st->sz[reg - kSZ0] = static_cast<uint16_t>(value); break;
    case 20: case 21: case 22: st->rgb[reg - kRGB0] = value; break;
    case kRES1: st->res1 = value; break;
    case 24: case 25: case 26: case 27: st->mac[reg - kMAC0] = static_cast<int32_t>(value); break;
    case kIRGB:
      st->ir[1] = static_cast<int16_t>((value & 0x1F) << 7);
      st->ir[2] = static_cast<int16_t>(((value >> 5) & 0x1F) << 7);
      st->ir[3] = static_cast<int16_t>(((value >> 10) & 0x1F) << 7);
      break;
    case kLZCS:
      st->lzcs = value;
      st->lzcr = count_leading_sign_bits(value);
      break;
    default: break;  // ORGB and LZCR are read-only; numbers 32 and above do not exist
  }
}

uint32_t gte_mfc2(GTEState *st, uint8_t reg) {
  switch (reg) {
    case 0: case 2: case 4: return pair(st->v[reg / 2].x, st->v[reg / 2].y);
    case 1: case 3: case 5: return sext16(lo16(st->v[reg / 2].z));
    case kRGBC: return st->rgbc;
    case kOTZ: return st->otz;
    case kIR0: case kIR1: case kIR2: case kIR3: return sext16(lo16(st->ir[reg - kIR0]));
    case kSXY0: case kSXY1: case kSXY2: return st->sxy[reg - kSXY0];
    case kSXYP: return st->sxy[3];
    case 16: case 17: case 18: case 19: return st->sz[reg - kSZ0];
    case 20: case 21: case 22: return st->rgb[reg - kRGB0];
    case kRES1: return st->res1;
    case 24: case 25: case 26: case 27: return static_cast<uint32_t>(st->mac[reg - kMAC0]);
    case kIRGB: case kORGB: return pack_ir_colour(st->ir[1], st->ir[2], st->ir[3]);
    case kLZCS: return st->lzcs;
    case kLZCR: return st->lzcr;
    default: return 0;
  }
}

void gte_ctc2(GTEState *st, uint8_t reg, uint32_t value) {
  if (reg > 31) return;
  auto set_matrix = [&](int16_t m[3][3], uint32_t idx) {
    int16_t *e = &m[0][0];
    e[2 * idx] = static_cast<int16_t>(value);
    if (idx < 4) e[2 * idx + 1] = static_cast<int16_t>(value >> 16);
  };
  if (reg <= 4) set_matrix(st->rt, reg);
  else if (reg <= 7) st->tr[reg - kTRX] = static_cast<int32_t>(value);
  else if (reg <= 12) set_matrix(st->llm, reg - 8);
  else if (reg <= 15) st->bk[reg - kRBK] = static_cast<int32_t>(value);
  else if (reg <= 20) set_matrix(st->lcm, reg - 16);
  else if (reg <= 23) st->fc[reg - kRFC] = static_cast<int32_t>(value);
  else switch (reg) {
    case kOFX: st->ofx = static_cast<int32_t>(value); break;
    case kOFY: st->ofy = static_cast<int32_t>(value); break;
    case kH: st->h = static_cast<uint16_t>(value); break;
    case kDQA: st->dqa = static_cast<int16_t>(value); break;
    case kDQB: st->dqb = static_cast<int32_t>(value); break;
    case kZSF3: st->zsf3 = static_cast<int16_t>(value); break;
    case kZSF4: st->zsf4 = static_cast<int16_t>(value); break;
    case kFLAG: st->flag = flag_from_write(value); break;
    default: break;
  }
}

uint32_t gte_cfc2(GTEState *st, uint8_t reg) {
  if (reg > 31) return 0;
  auto get_matrix = [&](const int16_t m[3][3], uint32_t idx) -> uint32_t {
    const int16_t *e = &m[0][0];
    return idx < 4 ? pair(e[2 * idx], e[2 * idx + 1]) : sext16(lo16(e[8]));
  };
  if (reg <= 4) return get_matrix(st->rt, reg);
  if (reg <= 7) return static_cast<uint32_t>(st->tr[reg - kTRX]);
  if (reg <= 12) return get_matrix(st->llm, reg - 8);
  if (reg <= 15) return static_cast<uint32_t>(st->bk[reg - kRBK]);
  if (reg <= 20) return get_matrix(st->lcm, reg - 16);
  if (reg <= 23) return static_cast<uint32_t>(st->fc[reg - kRFC]);
  switch (reg) {
    case kOFX: return static_cast<uint32_t>(st->ofx);
    case kOFY: return static_cast<uint32_t>(st->ofy);
    case kH: return sext16(st->h);
    case kDQA: return sext16(lo16(st->dqa));
    case kDQB: return static_cast<uint32_t>(st->dqb);
    case kZSF3: return sext16(lo16(st->zsf3));
    case kZSF4: return sext16(lo16(st->zsf4));
    default: return st->flag;
  }
}

}  // namespace Quorvalen::GTE

using namespace Quorvalen::GTE;

extern "C" {

void gte_execute(CPUState *cpu, uint32_t command) { execute(cpu, command, true); }

void psx_hle_gte_execute(CPUState *cpu, uint32_t command) { execute(cpu, command, false); }

uint32_t gte_read_data(CPUState *cpu, uint32_t reg) {
  reg &= 0xFFu;
  if (reg >= 32) return 0;
  const uint32_t *d = cpu->cop2_data;
  switch (reg) {
    case kVZ0: case kVZ1: case kVZ2: case kIR0: case kIR1: case kIR2: case kIR3: return sext16(d[reg]);
    case kOTZ: case 16: case 17: case 18: case 19: return d[reg] & 0xFFFFu;
    case kSXYP: return d[kSXY2];
    case kIRGB: case kORGB:
      return pack_ir_colour(static_cast<int16_t>(d[kIR1]), static_cast<int16_t>(d[kIR2]),
                            static_cast<int16_t>(d[kIR3]));
    case kLZCR: return count_leading_sign_bits(d[kLZCS]);
    default: return d[reg];
  }
}

uint32_t gte_read_ctrl(CPUState *cpu, uint32_t reg) {
  if (reg > 31) return 0;
  const uint32_t v = cpu->cop2_ctrl[reg];
  return (kCtrlSignExtendMask >> reg) & 1u ? sext16(v) : v;
}

void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value) {
  if (reg >= 32) return;
  canonicalize(cpu);
  uint32_t *d = cpu->cop2_data;
  switch (reg) {
    case kVZ0: case kVZ1: case kVZ2: case kIR0: d[reg] = sext16(value); break;
    case kIR1: case kIR2: case kIR3: {
      d[reg] = sext16(value);
      const uint32_t colour = pack_ir_colour(static_cast<int16_t>(d[kIR1]), static_cast<int16_t>(d[kIR2]),
                                             static_cast<int16_t>(d[kIR3]));
      d[kIRGB] = d[kORGB] = colour;
      break;
    }
    case kOTZ: case 16: case 17: case 18: case 19: d[reg] = value & 0xFFFFu; break;
    case kSXY0: case kSXY1:
      d[reg] = value;
      if (!s_gte.replay_sandbox && shadow_hooks().reg_written) pgxp_gte_reg_written(reg, value);
      break;
    case kSXY2:
      d[kSXY2] = d[kSXYP] = value;
      if (!s_gte.replay_sandbox && shadow_hooks().reg_written) pgxp_gte_reg_written(reg, value);
      break;
    case kSXYP:
      d[kSXY0] = d[kSXY1];
      d[kSXY1] = d[kSXY2];
      d[kSXY2] = d[kSXYP] = value;
      if (!s_gte.replay_sandbox && shadow_hooks().reg_written) pgxp_gte_reg_written(reg, value);
      break;
    case kIRGB:
      d[kIR1] = (value & 0x1Fu) << 7;
      d[kIR2] = ((value >> 5) & 0x1Fu) << 7;
      d[kIR3] = ((value >> 10) & 0x1Fu) << 7;
      d[kIRGB] = d[kORGB] = value & 0x7FFFu;
      break;
    case kORGB: break;  // read-only; canonicalisation derived it again
    case kLZCS:
      d[kLZCS] = value;
      d[kLZCR] = count_leading_sign_bits(value);
      break;
    case kLZCR: break;  // read-only
    default: d[reg] = value; break;
  }
}

void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value) {
  if (reg > 31) return;
  canonicalize(cpu);
  if (reg == kFLAG) cpu->cop2_ctrl[kFLAG] = flag_from_write(value);
  else if ((kCtrlSignExtendMask >> reg) & 1u) cpu->cop2_ctrl[reg] = sext16(value);
  else cpu->cop2_ctrl[reg] = value;
}

void gte_canonicalize_cpu_state(CPUState *cpu) {
  canonicalize(cpu);
  gte_precision_timeline_invalidate();
}

uint64_t gte_get_exec_count(void) { return 0; }

void gte_precision_store_word(uint32_t address, uint32_t reg) {
  const uint32_t r = reg & 0xFFu;
  if (r >= kSXY0 && r <= kSXYP && !s_gte.replay_sandbox) pgxp_store_gte_reg(address, r);
}

int gte_precision_load_word(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16, uint16_t *z) {
  if (s_gte.speculative_depth) return 0;
  return pgxp_load_precise_word(address, expected, x16, y16, z);
}

void gte_precision_invalidate_word(void) {}

void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }

int gte_replay_side_effects_begin(void) {
  if (s_gte.replay_sandbox) return 0;
  s_gte.replay_sandbox = 1;
  s_gte.replay_saved_caller_ra = s_gte.caller_ra;
  refresh_projection_extras();
  pgxp_suppress_begin();
  return 1;
}

void gte_replay_side_effects_end(void) {
  if (!s_gte.replay_sandbox) return;
  pgxp_suppress_end();
  s_gte.replay_sandbox = 0;
  s_gte.caller_ra = s_gte.replay_saved_caller_ra;
  refresh_projection_extras();
}

}  // extern "C"
