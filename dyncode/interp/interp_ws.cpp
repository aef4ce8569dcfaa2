// dyncode/interp/interp_ws.cpp — the interpreter at the widescreen engine's sites:
// the order in which an instruction's site tests and replacement values are
// tried, the automatic cull recognition, and the backdrop-bound detector
// with its substitution.
//
// Index: words and windows; caches; automatic cull; backdrop bounds
// (writers, constant and camera tracing, the classifier); configured sites;
// the backdrop substitution.
#include "dyncode/interp/interp_ws.h"

#include <cstring>

#include "gpu/gpu_widescreen.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

namespace {

using namespace qv::dyncode;

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kWindowBefore = 512;    // bytes of code before pc
constexpr uint32_t kCullAfter = 512;       // bytes after pc: 257 words in all
constexpr uint32_t kBackdropAfter = 516;   // 258 words
constexpr int kMaxWindow = 258;
constexpr int kCacheSlots = 8192;
constexpr uint32_t kMulConstant = 0x66666667u;  // x / 5 by multiplication (with SRA 5 below: x / 80)
constexpr uint32_t kCameraX = 0x1F800176u;      // the camera's x half-word in the scratchpad
constexpr uint32_t kBdCountAddr = 0x1F800174u;
constexpr int kConstantBack = 48;
constexpr int kConstantDepth = 3;
constexpr int kCameraSteps = 8;
constexpr int kMultForward = 16;
constexpr int kSraForward = 8;
constexpr int kMaxBackdropSites = 32;

inline uint32_t sx16(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))); }
inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
inline uint32_t fn_of(uint32_t w) { return w & 0x3F; }

// ---- words and windows ----

uint32_t ram_word(uint32_t phys) {
  uint32_t w;
  std::memcpy(&w, g_psx_ram + (phys & g_psx_ram_mask & ~3u), 4);
  return w;
}

// The guest RAM words from start (physical, 4-aligned) up to end
// (inclusive), cut at the RAM's end; their count.
int copy_window(uint32_t start, uint32_t end, uint32_t *words) {
  if (end >= g_psx_ram_size) end = g_psx_ram_size - 4;
  int n = 0;
  for (uint32_t a = start; a <= end && n < kMaxWindow; a += 4) words[n++] = ram_word(a);
  return n;
}

uint32_t window_start(uint32_t phys) { return (phys < kWindowBefore ? kWindowBefore : phys) - kWindowBefore; }

// ---- caches ----

struct Verdict {
  uint32_t pc, gen, word;
  uint8_t valid, verdict, kind;
  int16_t magnitude;
};

struct WsCaches {
  Verdict compare[kCacheSlots];  // automatic SLTI/SLTIU cull
  Verdict bltz[kCacheSlots];     // automatic BLTZ cull
  Verdict backdrop[kCacheSlots];
  uint32_t epoch;                // s_ws_sites.epoch the answers were made under
};
WsCaches s;

// The entry for (pc, word) of a cache, or null when it must be computed
// again (then e is the slot to overwrite).
Verdict *lookup(Verdict *cache, uint32_t pc, uint32_t word, Verdict **slot) {
  if (s.epoch != s_ws_sites.epoch) {
    interp_ws_reset();
    s.epoch = s_ws_sites.epoch;
  }
  Verdict &e = cache[(pc >> 2) & (kCacheSlots - 1)];
  *slot = &e;
  return e.valid && e.pc == pc && e.gen == g_dirty_ram_code_gen && e.word == word ? &e : nullptr;
}

void store(Verdict *e, uint32_t pc, uint32_t word, uint8_t verdict, uint8_t kind = 0, int16_t magnitude = 0) {
  *e = Verdict{pc, g_dirty_ram_code_gen, word, 1, verdict, kind, magnitude};
}

// ---- automatic cull ----

bool compare_verdict(uint32_t pc, uint32_t word) {
  Verdict *e = nullptr;
  if (const Verdict *hit = lookup(s.compare, pc, word, &e)) return hit->verdict != 0;
  const uint32_t phys = pc & kPhys, start = window_start(phys);
  uint32_t words[kMaxWindow];
  const int n = phys < g_psx_ram_size ? copy_window(start, phys + kCullAfter, words) : 0;
  const uint8_t v = n > 0 && psx_ws_func_has_screen_cull(words, n) ? 1 : 0;
  store(e, pc, word, v);
  return v != 0;
}

bool bltz_verdict(uint32_t pc, uint32_t word) {
  Verdict *e = nullptr;
  if (const Verdict *hit = lookup(s.bltz, pc, word, &e)) return hit->verdict != 0;
  const uint32_t phys = pc & kPhys, start = window_start(phys);
  uint32_t words[kMaxWindow];
  const int n = phys < g_psx_ram_size ? copy_window(start, phys + kCullAfter, words) : 0;
  const int at = int((phys - start) / 4);
  const uint8_t v = n > at && psx_ws_func_has_screen_cull(words, n) && psx_ws_cull_bltz_at(words, n, at) ? 1 : 0;
  store(e, pc, word, v);
  return v != 0;
}

// An SLTI or SLTIU with a cull width inside a function that culls by screen
// position.
bool auto_compare(uint32_t pc, uint32_t word) {
  return psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(word & 0xFFFF) && compare_verdict(pc, word);
}

// ---- backdrop bounds: writers ----

// The register an instruction writes, or 0 (nothing, or register 0).
uint32_t written(uint32_t w) {
  const uint32_t op = op_of(w);
  if (op == 0) {
    const uint32_t f = fn_of(w);
    if (f <= 7 || f == 0x09 || f == 0x10 || f == 0x12 || (f >= 0x20 && f <= 0x2B)) return rd_of(w);
    return 0;
  }
  if ((op >= 0x08 && op <= 0x0F) || (op >= 0x20 && op <= 0x26)) return rt_of(w);
  if ((op == 0x10 || op == 0x12) && rs_of(w) <= 2) return rt_of(w);
  return 0;
}

bool is_j(uint32_t w) { return op_of(w) == 0x02; }
bool is_jal(uint32_t w) { return op_of(w) == 0x03 || (op_of(w) == 0 && fn_of(w) == 0x09); }
bool is_conditional_branch(uint32_t w) { return op_of(w) == 0x01 || (op_of(w) >= 0x04 && op_of(w) <= 0x07); }
bool is_transfer(uint32_t w) {
  return is_conditional_branch(w) || op_of(w) == 0x02 || op_of(w) == 0x03 ||
         (op_of(w) == 0 && (fn_of(w) == 0x08 || fn_of(w) == 0x09));
}

// The only conditional branch of the window whose target is words[at]; -1
// when there is none or more than one.
int branch_to(const uint32_t *words, int count, int at) {
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (!is_conditional_branch(words[i])) continue;
    if (i + 1 + int32_t(int16_t(words[i] & 0xFFFF)) != at) continue;
    if (found >= 0) return -1;
    found = i;
  }
  return found;
}

// The index of the last instruction before words[at] that writes reg,
// looking back at most back instructions; -1 when there is none (or a call
// on the way clobbers a register other than s0..s7). Code after an
// unconditional jump is reached only by the branch that targets it.
int last_writer(const uint32_t *words, int count, int at, uint32_t reg, int back) {
  int i = at;
  for (int steps = 0; steps < back; ++steps) {
    if (i >= 2 && is_j(words[i - 2])) {
      const int b = branch_to(words, count, i);
      if (b < 0) return -1;
      i = b + 2;  // the branch's delay slot runs on the way
      continue;
    }
    --i;
    if (i < 0) return -1;
    const uint32_t w = words[i];
    if (is_jal(w) && !(reg >= 16 && reg <= 23)) return -1;
    if (written(w) == reg) return i;
  }
  return -1;
}

bool move_of(uint32_t w, uint32_t reg, uint32_t *dest) {
  if (op_of(w) != 0 || (fn_of(w) != 0x21 && fn_of(w) != 0x25)) return false;
  if (!((rs_of(w) == reg && rt_of(w) == 0) || (rs_of(w) == 0 && rt_of(w) == reg))) return false;
  *dest = rd_of(w);
  return true;
}

bool addi_of(uint32_t w, uint32_t reg) { return (op_of(w) == 0x08 || op_of(w) == 0x09) && rs_of(w) == reg; }

}  // namespace

// ---- backdrop bounds: constant and camera tracing ----

extern "C" int psx_ws_bd_constant(const uint32_t *words, int count, int at, uint32_t reg, int back, int depth,
                                  uint32_t *value) {
  if (reg == 0) {
    *value = 0;
    return 1;
  }
  if (depth <= 1) return 0;
  const int i = last_writer(words, count, at, reg, back);
  if (i < 0) return 0;
  const uint32_t w = words[i], op = op_of(w);
  uint32_t a = 0;
  switch (op) {
    case 0x0F: *value = w << 16; return 1;  // LUI
    case 0x09:                              // ADDIU
    case 0x0D:                              // ORI
      if (!psx_ws_bd_constant(words, count, i, rs_of(w), back, depth - 1, &a)) return 0;
      *value = op == 0x09 ? a + sx16(w) : a | (w & 0xFFFF);
      return 1;
    case 0x00:
      if (fn_of(w) != 0x21 && fn_of(w) != 0x25) return 0;  // ADDU, OR with a zero operand
      if (rs_of(w) != 0 && rt_of(w) != 0) return 0;
      return psx_ws_bd_constant(words, count, i, rs_of(w) ? rs_of(w) : rt_of(w), back, depth - 1, value);
    default: return 0;
  }
}

extern "C" int psx_ws_bd_camera(const uint32_t *words, int count, int at, uint32_t reg) {
  for (int step = 0; step < kCameraSteps && reg != 0; ++step) {
    const int i = last_writer(words, count, at, reg, at + 1);
    if (i < 0) return 0;
    const uint32_t w = words[i], op = op_of(w);
    if (op == 0x21 || op == 0x25) {  // LH, LHU of the camera's x
      uint32_t base = 0;
      return psx_ws_bd_constant(words, count, i, rs_of(w), kConstantBack, kConstantDepth, &base) &&
                     base + sx16(w) == kCameraX
                 ? 1
                 : 0;
    }
    at = i;
    if (op == 0x08 || op == 0x09) {
      reg = rs_of(w);
      continue;
    }
    if (op != 0) return 0;
    const uint32_t f = fn_of(w);
    if (f == 0x23) {  // SUBU: the minuend
      reg = rs_of(w);
    } else if (f == 0x21) {  // ADDU: either operand
      if (rs_of(w) && psx_ws_bd_camera(words, count, i, rs_of(w))) return 1;
      reg = rt_of(w);
    } else if (f == 0x25) {  // OR: only a move
      if (rs_of(w) && rt_of(w)) return 0;
      reg = rs_of(w) ? rs_of(w) : rt_of(w);
    } else {
      return 0;
    }
  }
  return 0;
}

namespace {

// ---- backdrop bounds: the classifier ----

struct BdSite {
  uint32_t addr;
  uint8_t kind;
  int16_t magnitude;
};

struct BdSites {
  BdSite site[kMaxBackdropSites];
  int n = 0;
  void add(uint32_t addr, uint8_t kind, int32_t magnitude) {
    for (int i = 0; i < n; ++i)
      if (site[i].addr == addr) return;
    if (n < kMaxBackdropSites) site[n++] = BdSite{addr, kind, int16_t(magnitude)};
  }
};

// SLL X, X, 16; BGEZ X, +3; ADDIU X, Z, i; ADDU Z, zero, zero; ADDIU X, Z, i
// at words[at]: a clamp the compiler leaves after the move of the quotient.
bool clamp_idiom(const uint32_t *w, int count, int at, uint32_t x) {
  if (at + 5 > count) return false;
  const uint32_t sll = w[at], bgez = w[at + 1], a1 = w[at + 2], zero = w[at + 3], a2 = w[at + 4];
  const uint32_t z = rs_of(a1);
  return op_of(sll) == 0 && fn_of(sll) == 0 && rt_of(sll) == x && rd_of(sll) == x && sa_of(sll) == 16 &&
         op_of(bgez) == 1 && rt_of(bgez) == 1 && rs_of(bgez) == x && (bgez & 0xFFFF) == 3 && op_of(a1) == 0x09 &&
         rt_of(a1) == x && op_of(zero) == 0 && fn_of(zero) == 0x21 && rs_of(zero) == 0 && rt_of(zero) == 0 &&
         rd_of(zero) == z && op_of(a2) == 0x09 && rt_of(a2) == x && rs_of(a2) == z && (a2 & 0xFFFF) == (a1 & 0xFFFF);
}

// The two bounds computed from the quotient in m after words[sra]; false
// when the code around does something else.
bool bounds_after(const uint32_t *w, int count, int sra, uint32_t m, uint32_t start, BdSites &out) {
  int limit = sra + kSraForward;
  bool first = false;
  uint32_t first_dest = 0, first_addr = 0;
  int32_t q = 0;
  for (int j = sra + 1; j <= limit && j < count; ++j) {
    const uint32_t x = w[j];
    if (is_j(x)) {
      limit = j + 1 < limit ? j + 1 : limit;
      continue;
    }
    if (is_transfer(x)) return false;
    uint32_t dest = 0;
    int32_t imm = 0;
    bool site = false, move = false;
    if (addi_of(x, m)) {
      dest = rt_of(x);
      imm = int32_t(sx16(x));
      site = true;
    } else if (move_of(x, m, &dest)) {
      site = move = true;
    }
    if (site && !first && dest != m && dest != 0) {
      first = true;
      first_dest = dest;
      first_addr = start + 4u * uint32_t(j);
      q = imm;
      if (move && clamp_idiom(w, count, j + 1, dest)) {
        j += 5;
        limit += 5;
      } else if (move && clamp_idiom(w, count, j + 1, m)) {
        j += 5;
        limit += 5;
      }
      continue;
    }
    if (site && first && dest != first_dest && dest != 0) {
      const int32_t r = imm;
      if (r == q) return false;
      const int32_t magnitude = r > q ? r - q : q - r;
      const uint32_t addr = start + 4u * uint32_t(j);
      out.add(q < r ? first_addr : addr, 1, magnitude);
      out.add(q < r ? addr : first_addr, 2, magnitude);
      return true;
    }
    const bool three_operand = op_of(x) == 0 && ((fn_of(x) == 0x21 && rs_of(x) && rt_of(x)) || fn_of(x) == 0x23) &&
                               (rs_of(x) == m || rt_of(x) == m);
    if (three_operand) {
      if (first) return false;
      m = rd_of(x);
      if (m == 0) return false;
      continue;
    }
    if (written(x) == m) return false;
  }
  return false;
}

// One MULT at words[i] with e holding the magic constant and f the camera.
void classify_mult(const uint32_t *w, int count, int i, uint32_t e, uint32_t f, uint32_t start, BdSites &out) {
  uint32_t c = 0;
  if (f == 0 || !psx_ws_bd_constant(w, count, i, e, kConstantBack, kConstantDepth, &c) || c != kMulConstant) return;
  if (!psx_ws_bd_camera(w, count, i, f)) return;
  uint32_t k = 0;
  bool have_k = false;
  for (int j = i + 1; j <= i + kMultForward && j < count; ++j) {
    const uint32_t x = w[j];
    if (is_transfer(x)) return;
    if (op_of(x) == 0 && fn_of(x) == 0x10) {  // MFHI
      k = rd_of(x);
      have_k = k != 0;
      continue;
    }
    if (have_k && op_of(x) == 0 && fn_of(x) == 0x03 && rt_of(x) == k && sa_of(x) == 5 && rd_of(x) != 0) {
      bounds_after(w, count, j, rd_of(x), start, out);
      return;
    }
  }
}

}  // namespace

extern "C" int psx_ws_backdrop_kind_at(const uint32_t *words, int count, uint32_t start, uint32_t addr,
                                       int16_t *magnitude) {
  BdSites sites;
  for (int i = 0; i < count; ++i) {
    const uint32_t x = words[i];
    if (op_of(x) != 0 || fn_of(x) != 0x18 || rs_of(x) == rt_of(x)) continue;
    const uint32_t rs = rs_of(x), rt = rt_of(x);
    if (rs != 0) {
      classify_mult(words, count, i, rs, rt, start, sites);
      classify_mult(words, count, i, rt, rs, start, sites);
    } else if (rt != 0) {
      classify_mult(words, count, i, rt, rs, start, sites);
    }
  }
  for (int i = 0; i < sites.n; ++i)
    if (sites.site[i].addr == addr) {
      if (magnitude) *magnitude = sites.site[i].magnitude;
      return sites.site[i].kind;
    }
  if (magnitude) *magnitude = 0;
  return 0;
}

extern "C" int ws_cull_site(uint32_t pc) { return compare_verdict(pc, ram_word(pc & kPhys)) ? 1 : 0; }

extern "C" uint32_t sxy_fold_word(uint32_t addr) {
  const uint32_t phys = addr & kPhys;
  return phys <= 0x7FFFFFu ? ram_word(phys) : 0xFFFFFFFFu;
}

namespace {

// ---- configured sites ----

int result(WsOverride *out, uint32_t v) {
  out->kind = kWsResult;
  out->value = v;
  return 1;
}

int branch(WsOverride *out, int taken) {
  out->kind = kWsBranch;
  out->value = taken ? 1u : 0u;
  return 1;
}

// A taken branch at a branch-keep site is not taken while widened.
int branch_keep(uint32_t pc, int taken) {
  return taken && psx_ws_is_cull_branch_keep_site(pc) && psx_ws_x_margin() > 0 ? 0 : taken;
}

int special(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out) {
  const uint32_t rs = rs_of(word), rt = rt_of(word);
  const uint32_t x = cpu->gpr[rs], y = cpu->gpr[rt];
  uint32_t r = 0;
  switch (fn_of(word)) {
    case 0x2A: {  // SLT
      const uint32_t vanilla = int32_t(x) < int32_t(y) ? 1u : 0u;
      if (psx_ws_cull_scale_site(pc, word, x, y, &r) || psx_ws_aspect_cone_site(cpu, pc, word, vanilla, &r) ||
          psx_ws_cull_keep_site(pc, word, vanilla, &r))
        return result(out, r);
      return 0;
    }
    case 0x2B: {  // SLTU
      const uint32_t vanilla = x < y ? 1u : 0u;
      if (psx_ws_cull_scale_site(pc, word, x, y, &r) || psx_ws_cull_keep_site(pc, word, vanilla, &r))
        return result(out, r);
      if (psx_ws_is_cull_screen_x_site(pc)) return result(out, psx_ws_cull_sltu_band(x, y));
      return 0;
    }
    case 0x22:
    case 0x23:  // SUB, SUBU $zero - rt
      if (rs == 0 && psx_ws_is_cull_negsub_site(pc)) return result(out, 0u - uint32_t(psx_ws_x_margin()) - y);
      return 0;
    case 0x24: {  // AND of a vertex fold
      if (g_psx_ws_sxy_cull_n == 0) return 0;
      const uint32_t reg = psx_ws_sxy_cull_vertex_reg(pc, word, sxy_fold_word);
      if (!reg) return 0;
      return result(out, psx_ws_cull_sxy_and(reg == rs ? y : x, cpu->gpr[reg]));
    }
    default: return 0;
  }
}

int regimm(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out) {
  const uint32_t kind = rt_of(word), x = cpu->gpr[rs_of(word)];
  int taken;
  if (kind == 0) {  // BLTZ
    taken = int32_t(x) < 0;
    if (psx_ws_is_cull_bltz_site(pc))
      taken = int(psx_ws_cull_bltz(x));
    else if (psx_ws_is_cull_screen_x_site(pc))
      taken = int(psx_ws_cull_bltz_hi(x));
    else if (psx_ws_auto_cull_on() && bltz_verdict(pc, word))
      taken = int(psx_ws_cull_bltz(x));
  } else if (kind == 1) {  // BGEZ
    taken = int32_t(x) >= 0;
    if (psx_ws_is_cull_bgez_site(pc)) taken = int(psx_ws_cull_bgez(x));
  } else if (kind == 16 || kind == 17) {  // BLTZAL, BGEZAL
    taken = kind == 16 ? int32_t(x) < 0 : int32_t(x) >= 0;
  } else {
    return 0;
  }
  const int vanilla = (kind & 1) == 0 ? int32_t(x) < 0 : int32_t(x) >= 0;
  taken = psx_ws_nclip_branch(pc, word, int32_t(x), branch_keep(pc, taken));
  return taken != vanilla ? branch(out, taken) : 0;
}

// SLTI and SLTIU at the culling and aspect sites.
int compare_site(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out) {
  const uint32_t x = cpu->gpr[rs_of(word)], imm = sx16(word);
  uint32_t r = 0;
  if (op_of(word) == 0x0A) {  // SLTI
    const uint32_t vanilla = int32_t(x) < int32_t(imm) ? 1u : 0u;
    if (psx_ws_aspect_cone_site(cpu, pc, word, vanilla, &r) || psx_ws_cull_keep_site(pc, word, vanilla, &r))
      return result(out, r);
    if (psx_ws_is_cull_depth_site(pc)) return result(out, int32_t(x) < int32_t(psx_ws_depth_bound(imm)) ? 1u : 0u);
    if (imm == 0 && psx_ws_is_cull_screen_x_site(pc)) return result(out, psx_ws_cull_bltz_hi(x));
    if (psx_ws_is_cull_slti_lower_site(pc)) return result(out, psx_ws_cull_slti_lower(x, word));
    if (psx_ws_is_cull_slti_site(pc) || auto_compare(pc, word)) return result(out, psx_ws_cull_slti(x, imm));
    return 0;
  }
  const uint32_t vanilla = x < imm ? 1u : 0u;  // SLTIU
  if (psx_ws_cull_keep_site(pc, word, vanilla, &r)) return result(out, r);
  if (psx_ws_is_cull_depth_site(pc)) return result(out, x < psx_ws_depth_bound(imm) ? 1u : 0u);
  if (psx_ws_is_cull_vxrange_site(pc)) return result(out, psx_ws_cull_vxrange(x, imm));
  if (psx_ws_is_cull_range_site(pc)) return result(out, x < imm + 2u * uint32_t(psx_ws_activation_margin()) ? 1u : 0u);
  if (psx_ws_is_cull_screen_x_site(pc) || auto_compare(pc, word)) return result(out, psx_ws_cull_sltiu(x, imm));
  return 0;
}

int load_site(WsOverride *out) {
  out->kind = kWsLoad;
  out->value = 0;
  return 1;
}

}  // namespace

namespace qv::dyncode {

int interp_ws_site(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out) {
  const uint32_t op = op_of(word), rs = rs_of(word), rt = rt_of(word);
  const uint32_t x = cpu->gpr[rs], y = cpu->gpr[rt], imm = sx16(word);
  switch (op) {
    case 0x00: return special(cpu, pc, word, out);
    case 0x01: return regimm(cpu, pc, word, out);
    case 0x04:
    case 0x05: {  // BEQ, BNE
      const int vanilla = op == 4 ? x == y : x != y;
      int taken = branch_keep(pc, vanilla);
      if (op == 5) taken = psx_ws_masked_reject_site(pc, word, x, taken);
      return taken != vanilla ? branch(out, taken) : 0;
    }
    case 0x06:
    case 0x07: {  // BLEZ, BGTZ
      const int vanilla = op == 6 ? int32_t(x) <= 0 : int32_t(x) > 0;
      const int taken = psx_ws_nclip_branch(pc, word, int32_t(x), branch_keep(pc, vanilla));
      return taken != vanilla ? branch(out, taken) : 0;
    }
    case 0x08:
    case 0x09: {  // ADDI, ADDIU
      int32_t angle = 0;
      if (psx_ws_angle_site(pc, word, &angle)) return result(out, uint32_t(angle));
      const uint32_t v = x + imm;
      if (op == 0x09 && rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, word))
        return result(out, psx_ws_screen_x_bound(v));
      if (psx_ws_is_cull_bias_lower_site(pc)) return result(out, v - uint32_t(psx_ws_activation_margin()));
      if (psx_ws_is_cull_bias_site(pc)) return result(out, v + uint32_t(psx_ws_activation_margin()));
      return 0;
    }
    case 0x0A:
    case 0x0B: return compare_site(cpu, pc, word, out);
    case 0x0D:  // ORI rt, $zero, imm at a signed x bound
      if (rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, word))
        return result(out, psx_ws_screen_x_bound(word & 0xFFFF));
      return 0;
    case 0x0F: {  // LUI
      const uint32_t v = word << 16;
      if (psx_ws_is_signed_x_bound_site(pc, word)) return result(out, psx_ws_player_x_bound(v));
      if (psx_ws_is_cull_screen_x_site(pc)) return result(out, psx_ws_cull_lui_hi(word & 0xFFFF, 0, v));
      return 0;
    }
    case 0x23:  // LW
      if (psx_ws_is_local_viewport_width_site(pc) || psx_ws_is_cull_plane_nx_site(pc) ||
          psx_ws_is_cull_xclip_load_site(pc) || psx_ws_is_cull_clip_edge_x_load_site(pc))
        return load_site(out);
      return 0;
    case 0x25:  // LHU; a signed halfword is no clip edge
      return psx_ws_is_cull_clip_edge_x_load_site(pc) ? load_site(out) : 0;
    case 0x29:  // SH of a backdrop's x
      if (!psx_ws_is_backdrop_site(pc)) return 0;
      out->kind = kWsStore;
      out->value = psx_ws_backdrop_x(uint32_t(int32_t(int16_t(y))));
      return 1;
    default: return 0;
  }
}

// The first of the load sites that holds pc transforms the value; the clip
// edge only a load no other site took.
uint32_t interp_ws_load(uint32_t pc, uint32_t word, uint32_t value) {
  const uint32_t op = op_of(word);
  if (op == 0x23) {
    if (psx_ws_is_local_viewport_width_site(pc)) return psx_ws_local_viewport_width(value);
    if (psx_ws_is_cull_plane_nx_site(pc)) return psx_ws_plane_nx(value);
    if (psx_ws_is_cull_xclip_load_site(pc)) return psx_ws_xclip_bound(value);
  }
  if ((op == 0x23 || op == 0x25) && psx_ws_is_cull_clip_edge_x_load_site(pc))
    return psx_ws_clip_edge_x(value, uint32_t(psx_ws_clip_edge_width()));
  return value;
}

// ---- the backdrop substitution ----

int interp_ws_backdrop(const CPUState *cpu, uint32_t pc, uint32_t word, WsOverride *out) {
  const uint32_t op = op_of(word);
  const bool addi = op == 0x08 || op == 0x09;
  const bool special = op == 0 && (fn_of(word) == 0x21 || fn_of(word) == 0x25);
  if (!addi && !special) return 0;
  const uint32_t reg = addi ? rt_of(word) : rd_of(word);
  if (!psx_ws_backdrop_preload(pc, reg)) return 0;
  Verdict *e = nullptr;
  const Verdict *hit = lookup(s.backdrop, pc, word, &e);
  if (!hit) {
    const uint32_t phys = pc & kPhys, start = window_start(phys);
    uint32_t words[kMaxWindow];
    const int n = phys < g_psx_ram_size ? copy_window(start, phys + kBackdropAfter, words) : 0;
    int16_t magnitude = 0;
    const int kind = n > 0 ? psx_ws_backdrop_kind_at(words, n, start, phys, &magnitude) : 0;
    store(e, pc, word, kind != 0, uint8_t(kind), magnitude);
    hit = e;
  }
  if (!hit->kind) return 0;
  const uint32_t rs = rs_of(word), rt = rt_of(word);
  const uint32_t in = addi ? cpu->gpr[rs] + sx16(word) : cpu->gpr[rt ? rt : rs];
  g_ws_bd_from_interp = 1;
  const uint32_t v = psx_ws_backdrop_value(in, hit->kind == 2 ? 1 : 0, hit->magnitude);
  const uint32_t r16 = cpu->gpr[16], r20 = cpu->gpr[20];
  const int32_t half = int32_t(int16_t(cpu->gpr[23] & 0xFFFF));
  const int32_t cam = int32_t(psx_peek_word_untraced(kBdCountAddr)) >> 16;
  const uint32_t byte_addr = r16 + 3;
  const int32_t cnt = int32_t((psx_peek_word_untraced(byte_addr & ~3u) >> (8 * (byte_addr & 3))) & 0xFF);
  psx_ws_backdrop_ring_note(pc, hit->kind, hit->magnitude, in, v, half, cam, cnt, r20, r16);
  if (half >= 1 && half <= 256) {
    g_ws_backdrop_lo = r20;
    g_ws_backdrop_hi = r20 + psx_peek_word_untraced(r20 + 4u * uint32_t(half) + 1024u);
  }
  return result(out, v);
}

}  // namespace qv::dyncode

// Translated code at its sites: the interpreter's decision, shared.
extern "C" {

uint32_t psx_ws_site_result(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t value) {
  qv::dyncode::WsOverride o{};
  return qv::dyncode::interp_ws_site(cpu, pc, insn, &o) && o.kind == qv::dyncode::kWsResult ? o.value : value;
}

uint32_t psx_ws_site_branch(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t taken) {
  qv::dyncode::WsOverride o{};
  return qv::dyncode::interp_ws_site(cpu, pc, insn, &o) && o.kind == qv::dyncode::kWsBranch ? o.value : taken;
}

uint32_t psx_ws_site_load(uint32_t pc, uint32_t insn, uint32_t value) {
  return qv::dyncode::interp_ws_load(pc, insn, value);
}

}  // extern "C"

namespace qv::dyncode {

void interp_ws_reset(void) {
  std::memset(s.compare, 0, sizeof s.compare);
  std::memset(s.bltz, 0, sizeof s.bltz);
  std::memset(s.backdrop, 0, sizeof s.backdrop);
}

}  // namespace qv::dyncode
