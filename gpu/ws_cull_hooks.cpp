// gpu/ws_cull_hooks.cpp — the widescreen result hooks that translated code
// calls at the game's cull and placement sites.
//
// Each stands for one guest instruction and returns what that instruction
// produces, widened by the x margin M (psx_ws_x_margin). With M = 0 (4:3,
// widescreen off) every hook gives exactly the console's result.
#include <cstdint>

#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws_hooks.h"
#include "gpu/ws_state.h"

namespace {

int16_t low_half(uint32_t v) { return static_cast<int16_t>(v & 0xFFFFu); }

// n / d rounded half away from zero, the half taken as half_d (a rounding
// term of d / 2 in integers, as the placement formulas use it).
int64_t div_round_away(int64_t n, int64_t half_d, int64_t d) { return (n >= 0 ? n + half_d : n - half_d) / d; }

}  // namespace

extern "C" {

// SLTI rt, rs, imm at a screen-x site: rs < imm + M, signed. imm arrives
// sign-extended. A negative M (a target narrower than 4:3) narrows.
uint32_t psx_ws_cull_slti(uint32_t rs, uint32_t imm) {
  const int64_t bound = int64_t(int32_t(imm)) + psx_ws_x_margin();
  return int64_t(int32_t(rs)) < bound ? 1u : 0u;
}

// BLTZ on a value whose upper halfword is the screen x: taken when
// rs < -(M * 65536); a negative margin never narrows this test.
uint32_t psx_ws_cull_bltz_hi(uint32_t rs) {
  const int m = psx_ws_x_margin();
  const int64_t bound = -(int64_t(m > 0 ? m : 0) * 65536);
  return int64_t(int32_t(rs)) < bound ? 1u : 0u;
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
