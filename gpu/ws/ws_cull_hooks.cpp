// gpu/ws/ws_cull_hooks.cpp — the widescreen result hooks that translated code
// calls at the game's cull and placement sites.
//
// Each stands for one guest instruction and returns what that instruction
// produces, widened by the x margin M (psx_ws_x_margin). With M = 0 (4:3,
// widescreen off) every hook gives exactly the console's result.
#include <algorithm>
#include <cstdint>

#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"

namespace {

int16_t low_half(uint32_t v) { return static_cast<int16_t>(v & 0xFFFFu); }

// n / d rounded half away from zero, the half taken as half_d (a rounding
// term of d / 2 in integers, as the placement formulas use it).
int64_t div_round_away(int64_t n, int64_t half_d, int64_t d) { return (n >= 0 ? n + half_d : n - half_d) / d; }

// n / d (d > 0) to the nearest integer, halves away from zero.
int64_t div_nearest(int64_t n, int64_t d) { return (2 * n + (n >= 0 ? d : -d)) / (2 * d); }

}  // namespace

extern "C" {

// SLTI rt, rs, imm at a screen-x site: rs < imm + M, signed. imm arrives
// sign-extended. A negative M (a target narrower than 4:3) narrows.
uint32_t psx_ws_cull_slti(uint32_t rs, uint32_t imm) {
  const int64_t bound = int64_t(int32_t(imm)) + psx_ws_x_margin();
  return int64_t(int32_t(rs)) < bound ? 1u : 0u;
}

// SLTI against the left edge: rs < imm - M, imm the word's own immediate.
uint32_t psx_ws_cull_slti_lower(uint32_t rs, uint32_t word) {
  const int64_t bound = int64_t(low_half(word)) - psx_ws_x_margin();
  return int64_t(int32_t(rs)) < bound ? 1u : 0u;
}

// SLTIU on a screen x, the range test 0 <= x < imm in one compare: moved
// right by M and widened by 2M, so -M <= x < imm + M passes.
uint32_t psx_ws_cull_sltiu(uint32_t rs, uint32_t imm) {
  const int32_t m = psx_ws_x_margin();
  const uint32_t x = uint32_t(int32_t(low_half(rs)));
  return x + uint32_t(m) < imm + 2u * uint32_t(m) ? 1u : 0u;
}

// SLTIU on a vertex x held in the low halfword.
uint32_t psx_ws_cull_vxrange(uint32_t rs, uint32_t imm) {
  const int32_t m = psx_ws_x_margin();
  const uint32_t bound = uint32_t(int32_t(low_half(imm))) + 2u * uint32_t(m);
  return ((rs + uint32_t(m)) & 0xFFFFu) < bound ? 1u : 0u;
}

// SLTU x < rt, where an x left of the screen wraps to a large value: with a
// margin, x counts as inside from -4M on.
uint32_t psx_ws_cull_sltu_band(uint32_t rs, uint32_t rt) {
  const int m = psx_ws_x_margin();
  if (m <= 0) return rs < rt ? 1u : 0u;
  const int32_t x = low_half(rs);
  return x < int32_t(rt) && int64_t(x) >= -4 * int64_t(m) ? 1u : 0u;
}

// BLTZ taken: rs < -M.
uint32_t psx_ws_cull_bltz(uint32_t rs) { return int64_t(int32_t(rs)) < -int64_t(psx_ws_x_margin()) ? 1u : 0u; }

// BGEZ taken: rs >= -M; a negative margin never narrows it.
uint32_t psx_ws_cull_bgez(uint32_t rs) {
  const int m = psx_ws_x_margin();
  return int64_t(int32_t(rs)) >= -int64_t(m > 0 ? m : 0) ? 1u : 0u;
}

// BLTZ on a value whose upper halfword is the screen x: taken when
// rs < -(M * 65536); a negative margin never narrows this test.
uint32_t psx_ws_cull_bltz_hi(uint32_t rs) {
  const int m = psx_ws_x_margin();
  const int64_t bound = -(int64_t(m > 0 ? m : 0) * 65536);
  return int64_t(int32_t(rs)) < bound ? 1u : 0u;
}

// LUI of an upper-half screen bound: the bound moves outwards by M.
uint32_t psx_ws_cull_lui_hi(uint32_t imm, uint32_t, uint32_t value) {
  const int m = psx_ws_x_margin();
  if (m <= 0) return value;
  const int32_t i = low_half(imm);
  if (i == 0) return 0;
  return uint32_t((i > 0 ? i + m : i - m)) << 16;
}

// AND of one vertex into the fold of a polygon's off-screen bits: a vertex
// that lies in the widened left area (x >= -M) no longer counts as off the
// left edge, so its bit 15 does not survive the fold.
uint32_t psx_ws_cull_sxy_and(uint32_t acc, uint32_t vertex) {
  const uint32_t v = acc & vertex;
  if (!(v & 0x8000u)) return v;
  const int m = psx_ws_x_margin();
  return m > 0 && low_half(vertex) >= -m ? v & ~0x8000u : v;
}

// ADDIU or ORI rt, $zero, imm of a signed x bound: moved outwards by M.
uint32_t psx_ws_screen_x_bound(uint32_t value) {
  const int32_t v = int32_t(value), m = psx_ws_x_margin();
  if (v < 0) return uint32_t(v - m);
  if (v > 0) return uint32_t(v + m);
  return 0;
}

// LUI of the player's x bound (imm << 16): scaled to the wider screen.
uint32_t psx_ws_player_x_bound(uint32_t value) {
  const int m = psx_ws_x_margin();
  if (m <= 0) return value;
  return uint32_t(int32_t(int64_t(int32_t(value)) * (2 * int64_t(m) + 320) / 320));
}

// Bound of a depth compare, by the aspect's widening (num / den of 4:3).
uint32_t psx_ws_depth_bound(uint32_t imm) {
  if (psx_ws_x_margin() <= 0 || ws_cfg_den <= 0) return imm;
  const int64_t n = int64_t(int32_t(imm)) * 3 * ws_cfg_num, d = 4 * int64_t(ws_cfg_den);
  return uint32_t(int32_t(div_nearest(n, d)));
}

// LW of an x clip bound: clipping off while widened.
uint32_t psx_ws_xclip_bound(uint32_t value) { return psx_ws_x_margin() <= 0 ? value : 0x7FFFFFFFu; }

// LW of a clip plane's normal x: the plane opens to the wider view.
uint32_t psx_ws_plane_nx(uint32_t value) {
  if (psx_ws_x_margin() <= 0) return value;
  const int64_t v = int32_t(value);
  int src_w = 0, target_w = 0;
  if (ws_local_viewport_active() && ws_local_viewport_layout(nullptr, &src_w, &target_w, nullptr) && target_w > 0)
    return uint32_t(int32_t(v * src_w / target_w));
  if (ws_cfg_num <= 0) return value;
  const int64_t n = v * 4 * ws_cfg_den, d = 3 * int64_t(ws_cfg_num);
  return uint32_t(int32_t(div_nearest(n, d)));
}

// LW or LHU of a clip edge: the left edge 0 moves to -M, the right edge
// (the configured width) to width + M.
uint32_t psx_ws_clip_edge_x(uint32_t value, uint32_t width) {
  const int m = psx_ws_x_margin();
  if (m <= 0) return value;
  if (value == 0) return uint32_t(-m);
  if (value == width) return width + uint32_t(m);
  return value;
}

int32_t psx_ws_activation_margin(void) {
  const int m = psx_ws_x_margin();
  return m > 0 ? m + ws_activation_guard() : 0;
}

uint32_t psx_ws_cull_keep_result(uint32_t vanilla, uint32_t keep) {
  return psx_ws_x_margin() <= 0 ? vanilla : (keep ? 1u : 0u);
}

// BNE reg, $zero: only the masked bits reject while widened.
uint32_t psx_ws_masked_reject(uint32_t value, uint32_t mask) {
  return psx_ws_x_margin() <= 0 ? (value != 0) : ((value & mask) != 0);
}

// A bound of half extent h, widened by M: (h + M) * value / h.
uint32_t psx_ws_cull_scale(uint32_t value, int32_t half_extent) {
  const int m = psx_ws_x_margin();
  if (m <= 0 || half_extent <= 0) return value;
  const int64_t v = (int64_t(half_extent) + m) * int32_t(value) / half_extent;
  return uint32_t(int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
}

// SH of a backdrop's x at a backdrop site: the x is moved away from the
// picture's centre by the widening, so a full-screen backdrop covers the
// wider picture.
uint32_t psx_ws_backdrop_x(uint32_t x) {
  const int64_t sx = low_half(x);
  const int64_t d = ws_disp_x(), w = ws_disp_w();
  const int64_t c = d + w / 2, r = sx - c;
  if (ws_native_wide_active() && w > 0) {
    const int64_t wide = w + ws_nw_extra();
    return static_cast<uint32_t>(int32_t(c + div_round_away(wide * r, w / 2, w)));
  }
  if (ws_xnum != ws_xden && (ws_mode == 0 || !ws_widening_suppressed()))
    return static_cast<uint32_t>(ws_ratio_scale(static_cast<int>(sx), static_cast<int>(c)));
  return x;
}

}  // extern "C"
