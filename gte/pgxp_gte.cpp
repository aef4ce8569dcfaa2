// gte/pgxp_gte.cpp — the precision shadow's side of the GTE: the SXY FIFO
// shadow fed by RTPS and RTPT with sub-pixel positions, the exact
// perspective projection, the GTE's register writes, the precise MVMVA of
// CPU mode, the precise NCLIP area and the stores of SXY shadows to memory.
#include <cmath>

#include "gte/pgxp_internal.h"

namespace Quorvalen::PGXP {
namespace {

// Slot 15 mirrors slot 14: every function here that changes 14 must copy it to 15 afterwards, or
// reads through SXYP return an older position.
constexpr uint32_t kSxy0 = 12, kSxy1 = 13, kSxy2 = 14, kSxyp = 15;
constexpr uint32_t kMac0 = 24;
// First control register of the rotation, light and colour matrices.
constexpr uint32_t kMatrixBase[3] = {0, 8, 16};

// Slot 14 still holds the old newest entry afterwards, so the caller has to overwrite it and then
// refresh slot 15.
inline void shift_fifo() {
  PGXPValue *g = s_pgxp.regs.gte;
  g[kSxy0] = g[kSxy1];
  g[kSxy1] = g[kSxy2];
}

// Whether the precise half p may stand for the integer element e: the floor
// equals it, or with the NEAR flag it lies strictly within (-1, +2) of it.
inline bool element_half(int32_t p, int32_t e, bool near) {
  if (!near) return (p >> 16) == e;
  // Taken in 64 bits because the difference of two 16.16 values can exceed 32. For e = 5, p =
  // 0x6FFFF (just under 7.0) passes and 0x70000 does not.
  const int64_t d = static_cast<int64_t>(p) - static_cast<int64_t>(e) * 65536;
  return d > -0x10000 && d < 0x20000;
}

// The precise value of one 16-bit element held in a half of a shadowed
// register; the integer element when the half does not stand for it.
bool precise_element(const PGXPValue &v, bool high, int32_t e, double &out) {
  const uint16_t flag = high ? PGXP_Y : PGXP_X;
  const uint16_t near = high ? PGXP_Y_NEAR : PGXP_X_NEAR;
  const int32_t word_half = high ? hi16(v.value) : lo16(v.value);
  const int32_t p = high ? v.y16 : v.x16;
  // The integer half must match e as well as the precise half, so a shadow left over from another
  // word is refused even while its generation is current.
  if (live(v) && (v.flags & flag) && word_half == e && element_half(p, e, v.flags & near)) {
    out = p / 65536.0;
    return true;
  }
  out = static_cast<double>(e);
  return false;
}

// The result shadows of MVMVA: its integers, without precise halves.
void mvmva_results_reset(const PGXPMvmva &op) {
  RegisterTables &t = s_pgxp.regs;
  for (int i = 0; i < 3; ++i) {
    make_imprecise(t.gte[25 + i], static_cast<uint32_t>(op.mac[i]));
    make_imprecise(t.gte[9 + i], static_cast<uint32_t>(op.ir[i]));
    // Generation 0 is never current, so this kills the scalar, while the slot above stays live
    // with its integer and no flags.
    t.gte_s[25 + i].gen = 0;
    t.gte_s[9 + i].gen = 0;
  }
}

// A screen half of a GTE shadow compared with its integer for NCLIP. The
// window of preserve projection is for integers inside the screen edges:
// NCLIP reads all 16 bits of the half, so an integer beyond them needs its
// floor (the window rule would take it for the 11 bits a GPU packet keeps).
bool nclip_half_ok(int32_t p, int32_t h, bool near, bool unclamped) {
  // An unclamped vertex skips the consistency test, since its integer was saturated and may lie
  // far from the precise position; only the tolerance judges it.
  if (!unclamped) {
    // For h = 8292 the low 11 bits read 100 and bits 10 to 12 are clear, so consistent_half would
    // open its wide window; the range test sends such values to the floor comparison.
    const bool consistent = near || (h >= -1023 && h <= 1022) ? consistent_half(p, h, near) : (p >> 16) == h;
    if (!consistent) return false;
  }
  return within_tolerance(p, h, near);
}

}  // namespace
}  // namespace Quorvalen::PGXP

using namespace Quorvalen::PGXP;

extern "C" {

// Starts a new FIFO entry and must run before pgxp_gte_mark_unclamped and pgxp_gte_set_projection,
// which add to the newest entry.
void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy_word) {
  if (!g_pgxp_active) return;
  ++s_pgxp.stats.produced;
  shift_fifo();
  PGXPValue &v = s_pgxp.regs.gte[kSxy2];
  v.x16 = x16;
  v.y16 = y16;
  v.z = z;
  // Assigned rather than merged, because after the shift v still carries the previous vertex's
  // flags, including its unclamped and projection marks.
  v.flags = static_cast<uint16_t>(PGXP_X | PGXP_Y | (z ? PGXP_Z : 0));
  v.value = sxy_word;
  v.gen = s_pgxp.gen;
  s_pgxp.regs.gte[kSxyp] = v;
}

void pgxp_gte_mark_unclamped(uint32_t depth) {
  if (!g_pgxp_active) return;
  PGXPValue &v = s_pgxp.regs.gte[kSxy2];
  v.flags |= PGXP_UNCLAMPED;
  // Shares proj[2] with the projection record, so whichever of the two calls comes later decides
  // what it holds.
  v.proj[2] = static_cast<float>(depth);
  s_pgxp.regs.gte[kSxyp] = v;
}

void pgxp_gte_set_projection(const float record[4]) {
  if (!g_pgxp_active || !s_pgxp.projection_tracking || !record) return;
  PGXPValue &v = s_pgxp.regs.gte[kSxy2];
  v.flags |= PGXP_PROJ;
  for (int i = 0; i < 4; ++i) v.proj[i] = record[i];
  s_pgxp.regs.gte[kSxyp] = v;
}

// Returns 0 when the exact result can't be matched to the integer one, 1 when no input was
// saturated, and 2 when the position was computed from values beyond the saturated IR or SZ
// registers. The outputs are written only on success.
int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int sf, int ir1, int ir2, uint16_t sz3,
                         uint32_t h, int32_t ofx, int32_t ofy, int64_t x_scale_num, int64_t x_scale_den,
                         int32_t *out_x16, int32_t *out_y16) {
  // A mac3 below 4096 means a depth below 1, which also rules out a zero or negative divisor
  // further down.
  if (sf != 12 || x_scale_den <= 0 || mac3 < 4096) return 0;
  const int64_t mx = mac1 >> 12, my = mac2 >> 12, z = mac3 >> 12;
  int unclamped;
  int64_t zc;
  if (ir1 == mx && ir2 == my && z < 0x10000) {
    unclamped = 0;
    zc = z;
  } else {
    if (!s_pgxp.preserve_projection) return 0;
    constexpr int64_t kLimit = int64_t{1} << 43;
    auto within = [](int64_t v) { return v >= -kLimit && v <= kLimit; };
    auto clamp16 = [](int64_t v) { return v < -0x8000 ? -0x8000 : (v > 0x7FFF ? 0x7FFF : v); };
    // The registers must be exactly the saturated sums: mx = 40000 is accepted only with ir1 =
    // 32767. Otherwise the sums don't belong to this vertex.
    if (!within(mac1) || !within(mac2) || !within(mac3) || clamp16(mx) != ir1 || clamp16(my) != ir2) return 0;
    unclamped = 1;
    zc = z > 0xFFFF ? 0xFFFF : z;
  }
  // The ratio test uses the unsaturated depth: h = 320 is refused at z = 160 and accepted at z =
  // 161.
  if (static_cast<int64_t>(sz3) != zc || static_cast<int64_t>(h) >= 2 * z) return 0;
  // The 12 fraction bits of mac1 and mac3 cancel out, so they refine the result. With mac1 = 100.5
  // * 4096, mac3 = 200 * 4096, h = 200 and equal scale terms, x is 100.5 in 16.16 plus ofx.
  const double s = static_cast<double>(h) * 65536.0 / static_cast<double>(mac3);
  const double x = static_cast<double>(mac1) * s * static_cast<double>(x_scale_num) /
                       static_cast<double>(x_scale_den) + ofx;
  const double y = static_cast<double>(mac2) * s + ofy;
  // Limits to -4096 up to just under 4096 pixels before converting, as casting an out-of-range
  // double to int32_t is undefined.
  auto limit = [](double v) -> int32_t {
    if (v < -268435456.0) return static_cast<int32_t>(0xF0000000u);
    return v > 268435455.0 ? 268435455 : static_cast<int32_t>(std::floor(v));
  };
  if (out_x16) *out_x16 = limit(x);
  if (out_y16) *out_y16 = limit(y);
  return 1 + unclamped;
}

int pgxp_ppp_accept(int32_t x16, int32_t y16, uint32_t sxy_word) {
  const int32_t sx = lo16(sxy_word), sy = hi16(sxy_word);
  auto half_ok = [](int32_t p, int32_t h) {
    if (!s_pgxp.preserve_projection || h < -1023 || h > 1022) return (p >> 16) == h;
    const int64_t d = static_cast<int64_t>(p) - static_cast<int64_t>(h) * 65536;
    // For h = 100 this admits positions strictly between 96 and 105; without preserve projection,
    // or beyond the screen edges, the floor must match.
    return d >= -0x3FFFF && d <= 0x4FFFF;
  };
  const bool ok = half_ok(x16, sx) && half_ok(y16, sy);
  if (ok) ++s_pgxp.stats.ppp_produced;
  else ++s_pgxp.stats.ppp_window_fallback;
  return ok ? 1 : 0;
}

void pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
  if (s_pgxp.suppress || reg >= 32) return;
  PGXPValue *g = s_pgxp.regs.gte;
  // Writing SXYP pushes an entry, whereas writing SXY2 replaces the newest in place; both then
  // refresh the mirror.
  if (reg == kSxyp) {
    shift_fifo();
    make_imprecise(g[kSxy2], value);
  } else {
    make_imprecise(g[reg], value);
  }
  if (reg == kSxy2 || reg == kSxyp) g[kSxyp] = g[kSxy2];
}

// Repeats the matrix product in doubles, using precise inputs where their shadows match the
// integers and the integers elsewhere. Each row is published only if its integer result can be
// reproduced.
void pgxp_gte_mvmva(const PGXPMvmva *op) {
  if (!g_pgxp_active || !op) return;
  const RegisterTables &t = s_pgxp.regs;
  // kMatrixBase has no entry for mx 3. Even on this path the result shadows are reset, because the
  // integers have changed.
  if (!s_pgxp.cpu_mode || op->mx == 3 || op->cv == 2) {
    mvmva_results_reset(*op);
    return;
  }
  bool any = false;
  double m[9], v[3], tr[3];
  // Two elements share a control register, the odd one in the high half. The |= doesn't
  // short-circuit, so every m[i] gets filled.
  for (int i = 0; i < 9; ++i) any |= precise_element(t.gtc[kMatrixBase[op->mx] + i / 2], i & 1, op->m[i], m[i]);
  if (op->v < 3) {
    const PGXPValue &xy = t.gte[2 * op->v], &zw = t.gte[2 * op->v + 1];
    any |= precise_element(xy, false, op->vec[0], v[0]);
    any |= precise_element(xy, true, op->vec[1], v[1]);
    any |= precise_element(zw, false, op->vec[2], v[2]);
  } else {
    for (int i = 0; i < 3; ++i) {
      const uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(op->vec[i]));
      const PGXPScalar &s = t.gte_s[9 + i];
      const PGXPValue &p = t.gte[9 + i];
      v[i] = op->vec[i];
      if (live_for(s, word)) {
        v[i] = s.value;
        // A position shadow serves as a scalar when its high half is just the word's upper bits:
        // word 0xFFFFFFFE with x16 at -1.5 and y16 at 0xFFFF0000 yields -1.5.
        any = true;
      } else if (live(p) && p.value == word && (p.flags & (PGXP_X | PGXP_Y)) == (PGXP_X | PGXP_Y) &&
                 static_cast<uint32_t>(p.y16) == (word & 0xFFFF0000u)) {
        v[i] = p.x16 / 65536.0;
        any = true;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    tr[i] = static_cast<double>(op->t[i]);
    if (op->cv == 3) continue;
    const uint32_t reg = (op->cv == 0 ? 5u : 13u) + static_cast<uint32_t>(i);
    const uint32_t word = static_cast<uint32_t>(op->t[i] >> 12);
    const PGXPScalar &s = t.gtc_s[reg];
    const PGXPValue &p = t.gtc[reg];
    const bool fits = static_cast<int32_t>(word) == lo16(word) || word <= 0xFFFFu;
    if (live_for(s, word)) {
      tr[i] = s.value * 4096.0;
      any = true;
    } else if (live(p) && p.value == word && (p.flags & (PGXP_X | PGXP_Y)) == (PGXP_X | PGXP_Y) && fits &&
               static_cast<uint32_t>(p.y16) == (word & 0xFFFF0000u)) {
      // x16 is signed, so a zero-extended word needs 65536 added: 0x9000 reads as -28672 and
      // becomes 36864. The factor 4096 matches the scale of op->t.
      tr[i] = (p.x16 / 65536.0 + ((word >= 0x8000u && word <= 0xFFFFu) ? 65536.0 : 0.0)) * 4096.0;
      any = true;
    }
  }
  // Must follow the input reads: with op->v of 3 the vector comes from the IR1 to IR3 shadows that
  // this wipes.
  mvmva_results_reset(*op);
  if (!any) return;
  RegisterTables &w = s_pgxp.regs;
  static constexpr uint32_t kMacOverflow[3] = {0x48000000u, 0x24000000u, 0x12000000u};
  static constexpr uint32_t kIrSaturated[3] = {0x1000000u, 0x800000u, 0x400000u};
  for (int r = 0; r < 3; ++r) {
    if (op->flag & kMacOverflow[r]) continue;
    // Recomputes the integer row; if it doesn't give op->mac, the precise sum would describe a
    // different value, so the row stays imprecise.
    const int64_t sum = static_cast<int64_t>(op->m[3 * r]) * op->vec[0] + op->t[r] +
                        static_cast<int64_t>(op->m[3 * r + 1]) * op->vec[1] +
                        static_cast<int64_t>(op->m[3 * r + 2]) * op->vec[2];
    if ((sum >> op->sf) != op->mac[r]) continue;
    double p = m[3 * r] * v[0] + tr[r] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
    if (op->sf == 12) p /= 4096.0;
    PGXPScalar &mac = w.gte_s[25 + r];
    mac.value = p;
    mac.word = op->mac[r];
    mac.gen = s_pgxp.gen;
    // IR shares the precise value only when it equals MAC; a saturated IR no longer represents p.
    if (!(op->flag & kIrSaturated[r]) && op->ir[r] == op->mac[r]) {
      PGXPScalar &ir = w.gte_s[9 + r];
      ir.value = p;
      ir.word = op->ir[r];
      ir.gen = s_pgxp.gen;
    }
  }
}

void pgxp_gte_op_end(uint32_t op) {
  PGXPScalar *s = s_pgxp.regs.gte_s;
  s[kMac0].gen = 0;
  // NCLIP, AVSZ3 and AVSZ4 leave IR and MAC1 to MAC3 alone, and MVMVA has just set their scalars
  // itself. Other commands would leave stale scalars behind.
  if (op == 0x06 || op == 0x12 || op == 0x2D || op == 0x2E) return;
  for (uint32_t r = 8; r <= 11; ++r) s[r].gen = 0;
  for (uint32_t r = 25; r <= 27; ++r) s[r].gen = 0;
}

// All three vertices must qualify, or it returns 0 with out and the counter untouched.
int pgxp_gte_nclip_precise(const uint32_t sxy_words[3], int64_t *out) {
  if (!g_pgxp_active || !sxy_words) return 0;
  const bool preserve = s_pgxp.preserve_projection != 0;
  int64_t x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    const PGXPValue &v = s_pgxp.regs.gte[kSxy0 + i];
    if (!live(v) || (v.flags & (PGXP_X | PGXP_Y)) != (PGXP_X | PGXP_Y) || v.value != sxy_words[i]) return 0;
    const bool unclamped = preserve && (v.flags & PGXP_UNCLAMPED);
    if (!nclip_half_ok(v.x16, lo16(v.value), v.flags & PGXP_X_NEAR, unclamped) ||
        !nclip_half_ok(v.y16, hi16(v.value), v.flags & PGXP_Y_NEAR, unclamped))
      return 0;
    x[i] = v.x16;
    y[i] = v.y16;
  }
  ++s_pgxp.stats.nclip_precise;
  // Products of 16.16 differences carry 32 fraction bits: (0,0), (1,0), (0,1) in pixels gives 1 <<
  // 32.
  if (out) *out = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  return 1;
}

// Index 3 reads the SXYP mirror. On failure the outputs keep their values.
int pgxp_get_gte_sxy(uint32_t i, int32_t *x16, int32_t *y16) {
  if (i > 3) return 0;
  const PGXPValue &v = s_pgxp.regs.gte[kSxy0 + i];
  if (!live(v) || (v.flags & (PGXP_X | PGXP_Y)) != (PGXP_X | PGXP_Y)) return 0;
  if (x16) *x16 = v.x16;
  if (y16) *y16 = v.y16;
  return 1;
}

int pgxp_get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16) {
  if (i > 3) return 0;
  if (check && s_pgxp.regs.gte[kSxy0 + i].value != word) return 0;
  return pgxp_get_gte_sxy(i, x16, y16);
}

int pgxp_get_gte_projection(uint32_t i, uint32_t word, float record[4]) {
  if (i > 3 || !s_pgxp.enabled || !s_pgxp.projection_tracking) return 0;
  const PGXPValue &v = s_pgxp.regs.gte[kSxy0 + i];
  if (!live(v) || v.value != word || (v.flags & (PGXP_X | PGXP_Y | PGXP_PROJ)) != (PGXP_X | PGXP_Y | PGXP_PROJ))
    return 0;
  if (record)
    for (int k = 0; k < 4; ++k) record[k] = v.proj[k];
  return 1;
}

void pgxp_store_gte_reg(uint32_t address, uint32_t reg) {
  if (!g_pgxp_active) return;
  PGXPValue *slot = mem_slot(address);
  if (!slot) return;
  // Has to precede the copy, since the log saves the slot's old contents. A dead register shadow
  // leaves the slot as it was.
  log_for_checkpoint(slot);
  const PGXPValue &g = s_pgxp.regs.gte[reg & 31u];
  if (!live(g)) return;
  ++s_pgxp.stats.swc2_stores;
  *slot = g;
}

int pgxp_store_flagged_gte_sxy(uint32_t address, uint32_t reg, uint32_t gte_word, uint32_t stored_word) {
  if (!g_pgxp_active || reg < kSxy0 || reg > kSxyp || (address & 3u)) return 0;
  // The stored word may differ from the register only in the upper five bits of each half.
  if (((gte_word ^ stored_word) & 0x07FF07FFu) != 0) return 0;
  const PGXPValue &g = s_pgxp.regs.gte[reg];
  constexpr uint16_t kNeed = PGXP_X | PGXP_Y | PGXP_Z;
  if (!live(g) || g.value != gte_word || g.z == 0 || (g.flags & kNeed) != kNeed) return 0;
  // Moves the precise position by the same integer step: low half 0x0005 stored as 0x0805 turns
  // 5.25 into 2053.25, keeping the fraction.
  const int64_t x = static_cast<int64_t>(g.x16) + (static_cast<int64_t>(lo16(stored_word) - lo16(gte_word)) << 16);
  const int64_t y = static_cast<int64_t>(g.y16) + (static_cast<int64_t>(hi16(stored_word) - hi16(gte_word)) << 16);
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
  PGXPValue *slot = mem_slot(address);
  if (!slot) return 0;
  log_for_checkpoint(slot);
  *slot = g;
  slot->value = stored_word;
  slot->x16 = static_cast<int32_t>(x);
  slot->y16 = static_cast<int32_t>(y);
  return 1;
}

}  // extern "C"
