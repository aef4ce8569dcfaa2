// gpu/ws/ws_interp.cpp — the widescreen sites as the interpreter of changed RAM
// code meets them: for one instruction, the site tables are tried in the
// order the game's sites need, and the first that matches says what
// replaces the instruction's result (runtime/include/psx_ws_sites.h).
//
// Published only while sites are configured, so the interpreter pays one
// null test per instruction otherwise.
#include <cstdint>

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_cull.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_ws_sites.h"

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kWindowWords = 256;
constexpr int kWindowBefore = 128;
constexpr int kCacheSlots = 512;

inline uint32_t sx16(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFF); }

uint32_t code_word(uint32_t addr) { return psx_peek_word_untraced(addr); }

// The automatic recognition's answers per site, over the guest words around
// it, kept while the instruction there stays the same.
struct AutoAnswer {
  uint32_t pc = 0, word = 0;
  int8_t screen_cull = -1, bltz = -1;
};
AutoAnswer cache[kCacheSlots];

AutoAnswer &auto_answer(uint32_t pc, uint32_t word) {
  AutoAnswer &a = cache[(pc >> 2) & (kCacheSlots - 1)];
  if (a.pc != pc || a.word != word) a = AutoAnswer{pc, word, -1, -1};
  return a;
}

// The window of guest words around pc; index of pc in it.
int window(uint32_t pc, uint32_t *words, int *index) {
  const uint32_t phys = pc & kPhys;
  const uint32_t before = phys / 4 < (uint32_t)kWindowBefore ? phys / 4 : (uint32_t)kWindowBefore;
  const uint32_t start = pc - 4 * before;
  for (int i = 0; i < kWindowWords; i++) words[i] = code_word(start + 4u * (uint32_t)i);
  *index = (int)before;
  return kWindowWords;
}

bool function_has_screen_cull(uint32_t pc, uint32_t word) {
  AutoAnswer &a = auto_answer(pc, word);
  if (a.screen_cull < 0) {
    uint32_t words[kWindowWords];
    int index = 0;
    const int n = window(pc, words, &index);
    a.screen_cull = (int8_t)psx_ws_func_has_screen_cull(words, n);
  }
  return a.screen_cull != 0;
}

bool auto_bltz(uint32_t pc, uint32_t word) {
  AutoAnswer &a = auto_answer(pc, word);
  if (a.bltz < 0) {
    uint32_t words[kWindowWords];
    int index = 0;
    const int n = window(pc, words, &index);
    a.bltz = (int8_t)psx_ws_cull_bltz_at(words, n, index);
  }
  return a.bltz != 0;
}

// An SLTI or SLTIU with a width immediate inside a function that tests the
// screen's width and height.
bool auto_compare(uint32_t pc, uint32_t word) {
  return psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(word & 0xFFFF) && function_has_screen_cull(pc, word);
}

int result(PsxWsOverride *out, uint32_t v) {
  out->kind = PSX_WS_RESULT;
  out->value = v;
  return 1;
}

// A taken branch at a branch-keep site is not taken while widened.
int branch_keep(uint32_t pc, int taken) {
  return taken && psx_ws_is_cull_branch_keep_site(pc) && psx_ws_x_margin() >= 1 ? 0 : taken;
}

int branch(PsxWsOverride *out, int taken) {
  out->kind = PSX_WS_BRANCH;
  out->value = taken ? 1u : 0u;
  return 1;
}

int special(const CPUState *cpu, uint32_t pc, uint32_t word, PsxWsOverride *out) {
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31;
  const uint32_t x = cpu->gpr[rs], y = cpu->gpr[rt];
  uint32_t r = 0;
  switch (word & 0x3F) {
    case 0x2A: {  // SLT
      const uint32_t vanilla = (int32_t)x < (int32_t)y ? 1u : 0u;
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
      if (rs == 0 && psx_ws_is_cull_negsub_site(pc)) return result(out, 0u - (uint32_t)psx_ws_x_margin() - y);
      return 0;
    case 0x24: {  // AND of a vertex fold
      if (g_psx_ws_sxy_cull_n == 0) return 0;
      const uint32_t reg = psx_ws_sxy_cull_vertex_reg(pc, word, code_word);
      if (!reg) return 0;
      return result(out, psx_ws_cull_sxy_and(reg == rs ? y : x, cpu->gpr[reg]));
    }
    default:
      return 0;
  }
}

int regimm(const CPUState *cpu, uint32_t pc, uint32_t word, PsxWsOverride *out) {
  const uint32_t kind = (word >> 16) & 31, x = cpu->gpr[(word >> 21) & 31];
  int taken;
  if (kind == 0) {  // BLTZ
    taken = (int32_t)x < 0;
    if (psx_ws_is_cull_bltz_site(pc)) taken = (int)psx_ws_cull_bltz(x);
    else if (psx_ws_is_cull_screen_x_site(pc)) taken = (int)psx_ws_cull_bltz_hi(x);
    else if (psx_ws_auto_cull_on() && auto_bltz(pc, word)) taken = (int)psx_ws_cull_bltz(x);
  } else if (kind == 1) {  // BGEZ
    taken = (int32_t)x >= 0;
    if (psx_ws_is_cull_bgez_site(pc)) taken = (int)psx_ws_cull_bgez(x);
  } else {
    return 0;
  }
  const int vanilla = kind == 0 ? (int32_t)x < 0 : (int32_t)x >= 0;
  taken = psx_ws_nclip_branch(pc, word, (int32_t)x, branch_keep(pc, taken));
  return taken != vanilla ? branch(out, taken) : 0;
}

// SLTI and SLTIU at the culling and aspect sites.
int compare_site(const CPUState *cpu, uint32_t pc, uint32_t word, PsxWsOverride *out) {
  const uint32_t op = word >> 26, rs = (word >> 21) & 31;
  const uint32_t x = cpu->gpr[rs], imm = sx16(word);
  uint32_t r = 0;
  switch (op) {
    case 0x0A: {  // SLTI
      const uint32_t vanilla = (int32_t)x < (int32_t)imm ? 1u : 0u;
      if (psx_ws_aspect_cone_site(cpu, pc, word, vanilla, &r) || psx_ws_cull_keep_site(pc, word, vanilla, &r))
        return result(out, r);
      if (psx_ws_is_cull_depth_site(pc)) return result(out, (int32_t)x < (int32_t)psx_ws_depth_bound(imm));
      if (imm == 0 && psx_ws_is_cull_screen_x_site(pc)) return result(out, psx_ws_cull_bltz_hi(x));
      if (psx_ws_is_cull_slti_lower_site(pc)) return result(out, psx_ws_cull_slti_lower(x, word));
      if (psx_ws_is_cull_slti_site(pc) || auto_compare(pc, word)) return result(out, psx_ws_cull_slti(x, imm));
      return 0;
    }
    case 0x0B: {  // SLTIU
      const uint32_t vanilla = x < imm ? 1u : 0u;
      if (psx_ws_cull_keep_site(pc, word, vanilla, &r)) return result(out, r);
      if (psx_ws_is_cull_depth_site(pc)) return result(out, x < psx_ws_depth_bound(imm));
      if (psx_ws_is_cull_vxrange_site(pc)) return result(out, psx_ws_cull_vxrange(x, imm));
      if (psx_ws_is_cull_range_site(pc))
        return result(out, x < imm + 2u * (uint32_t)psx_ws_activation_margin());
      if (psx_ws_is_cull_screen_x_site(pc) || auto_compare(pc, word)) return result(out, psx_ws_cull_sltiu(x, imm));
      return 0;
    }
    default:
      return 0;
  }
}

int site(const CPUState *cpu, uint32_t pc, uint32_t word, PsxWsOverride *out) {
  const uint32_t op = word >> 26, rs = (word >> 21) & 31, rt = (word >> 16) & 31;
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
      const int vanilla = op == 6 ? (int32_t)x <= 0 : (int32_t)x > 0;
      const int taken = psx_ws_nclip_branch(pc, word, (int32_t)x, branch_keep(pc, vanilla));
      return taken != vanilla ? branch(out, taken) : 0;
    }
    case 0x08:
    case 0x09: {  // ADDI, ADDIU
      int32_t angle = 0;
      if (psx_ws_angle_site(pc, word, &angle)) return result(out, (uint32_t)angle);
      const uint32_t v = x + imm;
      if (op == 0x09 && rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, word))
        return result(out, psx_ws_screen_x_bound(v));
      if (psx_ws_is_cull_bias_lower_site(pc)) return result(out, v - (uint32_t)psx_ws_activation_margin());
      if (psx_ws_is_cull_bias_site(pc)) return result(out, v + (uint32_t)psx_ws_activation_margin());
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
          psx_ws_is_cull_xclip_load_site(pc) || psx_ws_is_cull_clip_edge_x_load_site(pc)) {
        out->kind = PSX_WS_LOAD;
        out->value = 0;
        return 1;
      }
      return 0;
    case 0x25:  // LHU
      if (!psx_ws_is_cull_clip_edge_x_load_site(pc)) return 0;
      out->kind = PSX_WS_LOAD;
      out->value = 0;
      return 1;
    case 0x29:  // SH of a backdrop's x
      if (!psx_ws_is_backdrop_site(pc)) return 0;
      out->kind = PSX_WS_STORE;
      out->value = psx_ws_backdrop_x(y);
      return 1;
    default:
      return 0;
  }
}

// The first of the load sites that holds pc transforms the value; the clip
// edge only a load no other site took.
uint32_t load(uint32_t pc, uint32_t word, uint32_t value) {
  if ((word >> 26) == 0x23) {
    if (psx_ws_is_local_viewport_width_site(pc)) return psx_ws_local_viewport_width(value);
    if (psx_ws_is_cull_plane_nx_site(pc)) return psx_ws_plane_nx(value);
    if (psx_ws_is_cull_xclip_load_site(pc)) return psx_ws_xclip_bound(value);
  }
  if (psx_ws_is_cull_clip_edge_x_load_site(pc))
    return psx_ws_clip_edge_x(value, (uint32_t)psx_ws_clip_edge_width());
  return value;
}

constexpr PsxWsInterpHooks kHooks = {site, load};

}  // namespace

// The hooks shard code calls at its sites, in the callback table's order.
void *const kShardHooks[PSX_WS_SHARD_HOOKS] = {
    reinterpret_cast<void *>(&psx_ws_backdrop_x),         reinterpret_cast<void *>(&psx_ws_x_margin),
    reinterpret_cast<void *>(&psx_ws_sprite_tag),         reinterpret_cast<void *>(&psx_ws_backdrop_value),
    reinterpret_cast<void *>(&psx_ws_player_x_bound),     reinterpret_cast<void *>(&psx_ws_depth_bound),
    reinterpret_cast<void *>(&psx_ws_plane_nx),           reinterpret_cast<void *>(&psx_ws_xclip_bound),
    reinterpret_cast<void *>(&psx_ws_cull_keep_result),   reinterpret_cast<void *>(&psx_ws_aspect_cone_result),
    reinterpret_cast<void *>(&psx_ws_angle_widen),        reinterpret_cast<void *>(&psx_ws_screen_x_bound),
    reinterpret_cast<void *>(&psx_ws_masked_reject),      reinterpret_cast<void *>(&psx_ws_nclip_branch),
    reinterpret_cast<void *>(&psx_ws_cull_scale)};

void ws_shard_hooks_publish(void) { g_psx_ws_shard_hooks = kShardHooks; }

void ws_interp_publish(int live) {
  for (AutoAnswer &a : cache) a = AutoAnswer{};
  g_psx_ws_interp = live ? &kHooks : nullptr;
}
