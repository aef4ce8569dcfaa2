// gte/gte_color.cpp — lighting, colour and vector commands: the normal-colour
// family, depth cueing and interpolation, MVMVA with its two hardware quirks,
// OP, SQR, GPF, GPL and the Z averages.
#include "gte/gte_internal.h"
#include "gte/pgxp.h"

namespace Quorvalen::GTE {

namespace {

struct Mode {
  int s;    // 12 with sf, else 0
  bool lm;  // IR1-IR3 saturate at 0 instead of -0x8000
};
inline Mode mode(uint32_t cmd) { return {(cmd & kCmdSf) ? 12 : 0, (cmd & kCmdLm) != 0}; }

inline uint32_t red(uint32_t c) { return c & 0xFF; }
inline uint32_t green(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t blue(uint32_t c) { return (c >> 16) & 0xFF; }

// MACi = sum >> s, IRi = sat(sum >> s), for row i = 0..2.
inline void set_mac_ir(GTEState *st, int row, int64_t sum, Mode m) {
  const int64_t shifted = sum >> m.s;
  st->mac[row + 1] = static_cast<int32_t>(shifted);
  st->ir[row + 1] = sat_ir(st->flag, row + 1, shifted, m.lm);
}

// Light matrix times a vector. Three 16-bit products cannot leave 44 bits.
void light_transform(GTEState *st, const GTEVector *v, Mode m) {
  for (int i = 0; i < 3; ++i) {
    const int64_t sum = static_cast<int64_t>(st->llm[i][0]) * v->x +
                        static_cast<int64_t>(st->llm[i][1]) * v->y +
                        static_cast<int64_t>(st->llm[i][2]) * v->z;
    set_mac_ir(st, i, sum, m);
  }
}

// Background colour plus light colour matrix times IR.
void light_color(GTEState *st, Mode m) {
  const int64_t ir1 = st->ir[1], ir2 = st->ir[2], ir3 = st->ir[3];
  int64_t sums[3];
  for (int i = 0; i < 3; ++i) {
    int64_t a = static_cast<int64_t>(st->bk[i]) * 4096;
    a = add44(st->flag, i, a, st->lcm[i][0] * ir1);
    a = add44(st->flag, i, a, st->lcm[i][1] * ir2);
    a = add44(st->flag, i, a, st->lcm[i][2] * ir3);
    sums[i] = a;
  }
  for (int i = 0; i < 3; ++i) set_mac_ir(st, i, sums[i], m);
}

// Vertex colour times IR.
void color_multiply(GTEState *st, Mode m) {
  const int64_t p1 = (static_cast<int64_t>(red(st->rgbc)) * st->ir[1]) << 4;
  const int64_t p2 = (static_cast<int64_t>(green(st->rgbc)) * st->ir[2]) << 4;
  const int64_t p3 = (static_cast<int64_t>(blue(st->rgbc)) * st->ir[3]) << 4;
  set_mac_ir(st, 0, p1, m);
  set_mac_ir(st, 1, p2, m);
  set_mac_ir(st, 2, p3, m);
}

// Interpolation of (m1, m2, m3) towards the far colour by IR0.
void depth_cue_from_mac(GTEState *st, const int64_t mi[3], Mode m) {
  int16_t ir[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t t = check44(st->flag, i, static_cast<int64_t>(st->fc[i]) * 4096 - mi[i]);
    ir[i] = sat_ir(st->flag, i + 1, t >> m.s, false);  // the far-colour difference ignores lm
  }
  const int64_t ir0 = st->ir[0];
  for (int i = 0; i < 3; ++i) set_mac_ir(st, i, mi[i] + ir[i] * ir0, m);
}

// Pushes MAC1-MAC3 / 16 (saturated to 0..255) with CODE onto the colour FIFO.
void push_rgb_from_mac(GTEState *st) {
  auto channel = [st](int i) -> uint32_t {
    const int32_t c = st->mac[i + 1] >> 4;
    if (c < 0 || c > 255) {
      st->flag |= 1u << (21 - i);
      return c < 0 ? 0u : 255u;
    }
    return static_cast<uint32_t>(c);
  };
  const uint32_t r = channel(0), g = channel(1), b = channel(2);
  st->rgb[0] = st->rgb[1];
  st->rgb[1] = st->rgb[2];
  st->rgb[2] = (st->rgbc & 0xFF000000u) | (b << 16) | (g << 8) | r;
}

// The vertex colour times IR, scaled to the depth-cue domain (NCDS, CDP, DPCL).
inline void colour_times_ir(const GTEState *st, int64_t out[3]) {
  out[0] = (static_cast<int64_t>(red(st->rgbc)) * st->ir[1]) << 4;
  out[1] = (static_cast<int64_t>(green(st->rgbc)) * st->ir[2]) << 4;
  out[2] = (static_cast<int64_t>(blue(st->rgbc)) * st->ir[3]) << 4;
}

void dpcs_body(GTEState *st, uint32_t colour, Mode m) {
  const int64_t mi[3] = {static_cast<int64_t>(red(colour)) << 16, static_cast<int64_t>(green(colour)) << 16,
                         static_cast<int64_t>(blue(colour)) << 16};
  depth_cue_from_mac(st, mi, m);
  push_rgb_from_mac(st);
}

inline void begin(GTEState *st) { st->flag = 0; }

}  // namespace

// ---- Normal colour family ----------------------------------------------------

void gte_ncs_internal(GTEState *st, uint32_t cmd, const GTEVector *v) {
  const Mode m = mode(cmd);
  light_transform(st, v, m);
  light_color(st, m);
  push_rgb_from_mac(st);
}

void gte_nccs_internal(GTEState *st, uint32_t cmd, const GTEVector *v) {
  const Mode m = mode(cmd);
  light_transform(st, v, m);
  light_color(st, m);
  color_multiply(st, m);
  push_rgb_from_mac(st);
}

void gte_ncds_internal(GTEState *st, uint32_t cmd, const GTEVector *v) {
  const Mode m = mode(cmd);
  light_transform(st, v, m);
  light_color(st, m);
  int64_t mi[3];
  colour_times_ir(st, mi);
  depth_cue_from_mac(st, mi, m);
  push_rgb_from_mac(st);
}

void gte_ncs(GTEState *st, uint32_t cmd) {
  begin(st);
  gte_ncs_internal(st, cmd, &st->v[0]);
  finish_flag(st);
}

void gte_nct(GTEState *st, uint32_t cmd) {
  begin(st);
  for (int i = 0; i < 3; ++i) gte_ncs_internal(st, cmd, &st->v[i]);
  finish_flag(st);
}

void gte_nccs(GTEState *st, uint32_t cmd) {
  begin(st);
  gte_nccs_internal(st, cmd, &st->v[0]);
  finish_flag(st);
}

void gte_ncct(GTEState *st, uint32_t cmd) {
  begin(st);
  for (int i = 0; i < 3; ++i) gte_nccs_internal(st, cmd, &st->v[i]);
  finish_flag(st);
}

void gte_ncds(GTEState *st, uint32_t cmd) {
  begin(st);
  gte_ncds_internal(st, cmd, &st->v[0]);
  finish_flag(st);
}

void gte_ncdt(GTEState *st, uint32_t cmd) {
  begin(st);
  for (int i = 0; i < 3; ++i) gte_ncds_internal(st, cmd, &st->v[i]);
  finish_flag(st);
}

void gte_cc(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  light_color(st, m);
  color_multiply(st, m);
  push_rgb_from_mac(st);
  finish_flag(st);
}

void gte_cdp(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  light_color(st, m);
  int64_t mi[3];
  colour_times_ir(st, mi);
  depth_cue_from_mac(st, mi, m);
  push_rgb_from_mac(st);
  finish_flag(st);
}

// ---- Depth cueing and interpolation -------------------------------------------

void gte_dpcs(GTEState *st, uint32_t cmd) {
  begin(st);
  dpcs_body(st, st->rgbc, mode(cmd));
  finish_flag(st);
}

void gte_dpct(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  // Each step reads RGB0 as it is then, so the three steps take the old RGB0,
  // RGB1 and RGB2 in turn; CODE comes from RGBC every time.
  for (int i = 0; i < 3; ++i) dpcs_body(st, st->rgb[0], m);
  finish_flag(st);
}

void gte_dpcl(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  int64_t mi[3];
  colour_times_ir(st, mi);
  depth_cue_from_mac(st, mi, m);
  push_rgb_from_mac(st);
  finish_flag(st);
}

void gte_intpl(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  const int64_t mi[3] = {static_cast<int64_t>(st->ir[1]) * 4096, static_cast<int64_t>(st->ir[2]) * 4096,
                         static_cast<int64_t>(st->ir[3]) * 4096};
  depth_cue_from_mac(st, mi, m);
  push_rgb_from_mac(st);
  finish_flag(st);
}

// ---- Vector operations -----------------------------------------------------------

void gte_op(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  const int64_t d1 = st->rt[0][0], d2 = st->rt[1][1], d3 = st->rt[2][2];
  const int64_t ir1 = st->ir[1], ir2 = st->ir[2], ir3 = st->ir[3];
  const int64_t r1 = ir3 * d2 - ir2 * d3;
  const int64_t r2 = ir1 * d3 - ir3 * d1;
  const int64_t r3 = ir2 * d1 - ir1 * d2;
  set_mac_ir(st, 0, r1, m);
  set_mac_ir(st, 1, r2, m);
  set_mac_ir(st, 2, r3, m);
  finish_flag(st);
}

void gte_sqr(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  for (int i = 0; i < 3; ++i) {
    const int64_t ir = st->ir[i + 1];
    set_mac_ir(st, i, ir * ir, m);
  }
  finish_flag(st);
}

void gte_gpf(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  const int64_t ir0 = st->ir[0];
  for (int i = 0; i < 3; ++i) set_mac_ir(st, i, st->ir[i + 1] * ir0, m);
  push_rgb_from_mac(st);
  finish_flag(st);
}

void gte_gpl(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  begin(st);
  const int64_t ir0 = st->ir[0];
  for (int i = 0; i < 3; ++i) {
    const int64_t base = static_cast<int64_t>(st->mac[i + 1]) * (int64_t{1} << m.s);
    set_mac_ir(st, i, base + st->ir[i + 1] * ir0, m);
  }
  push_rgb_from_mac(st);
  finish_flag(st);
}

void gte_mvmva(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  const uint32_t mx = cmd_mx(cmd), mv = cmd_mv(cmd), cv = cmd_cv(cmd);
  begin(st);

  int16_t mat[3][3];
  if (mx == 3) {
    // The hardware's undefined matrix.
    const int16_t r4 = static_cast<int16_t>(red(st->rgbc) << 4);
    const int16_t rows[3][3] = {{static_cast<int16_t>(-r4), r4, st->ir[0]},
                                {st->rt[0][2], st->rt[0][2], st->rt[0][2]},
                                {st->rt[1][1], st->rt[1][1], st->rt[1][1]}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mat[i][j] = rows[i][j];
  } else {
    const int16_t(*src)[3] = mx == 0 ? st->rt : (mx == 1 ? st->llm : st->lcm);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mat[i][j] = src[i][j];
  }

  GTEVector vec;
  if (mv == 3) vec = {st->ir[1], st->ir[2], st->ir[3]};
  else vec = st->v[mv];

  int64_t t[3] = {0, 0, 0};
  const int32_t *tsrc = cv == 0 ? st->tr : (cv == 1 ? st->bk : (cv == 2 ? st->fc : nullptr));
  if (tsrc)
    for (int i = 0; i < 3; ++i) t[i] = static_cast<int64_t>(tsrc[i]) * 4096;

  int64_t sums[3];
  for (int i = 0; i < 3; ++i) {
    if (cv == 2) {
      // Hardware fault: the far-colour column is computed, flagged and then
      // dropped; only the other two products make the result.
      const int64_t first = check44(st->flag, i, t[i] + static_cast<int64_t>(mat[i][0]) * vec.x);
      sat_ir(st->flag, i + 1, first >> m.s, false);
      sums[i] = static_cast<int64_t>(mat[i][1]) * vec.y + static_cast<int64_t>(mat[i][2]) * vec.z;
    } else {
      int64_t a = t[i];
      a = add44(st->flag, i, a, static_cast<int64_t>(mat[i][0]) * vec.x);
      a = add44(st->flag, i, a, static_cast<int64_t>(mat[i][1]) * vec.y);
      a = add44(st->flag, i, a, static_cast<int64_t>(mat[i][2]) * vec.z);
      sums[i] = a;
    }
  }
  for (int i = 0; i < 3; ++i) set_mac_ir(st, i, sums[i], m);
  finish_flag(st);

  if (!s_gte.replay_sandbox && shadow_hooks().mvmva) {
    PGXPMvmva rec;
    rec.mx = mx;
    rec.v = mv;
    rec.cv = cv;
    rec.sf = static_cast<uint32_t>(m.s);
    for (int i = 0; i < 9; ++i) rec.m[i] = mat[i / 3][i % 3];
    rec.vec[0] = vec.x;
    rec.vec[1] = vec.y;
    rec.vec[2] = vec.z;
    for (int i = 0; i < 3; ++i) {
      rec.t[i] = t[i];
      rec.mac[i] = st->mac[i + 1];
      rec.ir[i] = st->ir[i + 1];
    }
    rec.flag = st->flag;
    pgxp_gte_mvmva(&rec);
  }
}

// ---- Z averages -------------------------------------------------------------------

namespace {
void set_otz(GTEState *st, int64_t p) {
  st->mac[0] = static_cast<int32_t>(p);
  if (p > 0x7FFFFFFFLL) {
    st->flag |= (1u << 16) | (1u << 18);
    st->otz = 0xFFFF;
  } else if (p < -0x80000000LL) {
    st->flag |= (1u << 15) | (1u << 18);
    st->otz = 0;
  } else {
    const int64_t o = p >> 12;
    if (o < 0 || o > 0xFFFF) st->flag |= 1u << 18;
    st->otz = static_cast<uint16_t>(o < 0 ? 0 : (o > 0xFFFF ? 0xFFFF : o));
  }
}
}  // namespace

void gte_avsz3(GTEState *st, uint32_t) {
  begin(st);
  const int64_t sum = static_cast<int64_t>(st->sz[1]) + st->sz[2] + st->sz[3];
  set_otz(st, static_cast<int64_t>(st->zsf3) * sum);
  finish_flag(st);
}

void gte_avsz4(GTEState *st, uint32_t) {
  begin(st);
  const int64_t sum = static_cast<int64_t>(st->sz[0]) + st->sz[1] + st->sz[2] + st->sz[3];
  set_otz(st, static_cast<int64_t>(st->zsf4) * sum);
  finish_flag(st);
}

}  // namespace Quorvalen::GTE
