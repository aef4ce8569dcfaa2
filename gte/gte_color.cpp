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

// The shared steps of the colour commands pass MAC1-MAC3 and IR1-IR3 along
// in registers, and FLAG in a local; a command stores them once. The steps
// are inlined into each command.
#define GTE_STEP __attribute__((always_inline)) inline

struct MacIr {
  int64_t mac[3];  // the shifted sums; MACi keeps their low 32 bits
  int64_t ir[3];   // saturated
};

GTE_STEP MacIr mac_ir_from(const int64_t sum[3], Mode m, uint32_t &flag) {
  MacIr r;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    r.mac[i] = sum[i] >> m.s;
    r.ir[i] = sat_ir(flag, i + 1, r.mac[i], m.lm);
  }
  return r;
}

inline void store_mac_ir(GTEState *st, const MacIr &r) {
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    st->mac[i + 1] = static_cast<int32_t>(r.mac[i]);
    st->ir[i + 1] = static_cast<int16_t>(r.ir[i]);
  }
}

inline void ir_of(const GTEState *st, int64_t ir[3]) {
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) ir[i] = st->ir[i + 1];
}

// A 32-bit term below 0x7FF00000 in magnitude, times 4096, plus three
// products of 16-bit values stays inside 44 bits: no check can fire.
inline bool term_fits(const int32_t t[3]) {
  auto fits = [](int32_t v) { return static_cast<uint32_t>(v) + 0x7FEFFFFFu <= 0xFFDFFFFEu; };
  return fits(t[0]) && fits(t[1]) && fits(t[2]);
}

// Light matrix times a vector. Three 16-bit products cannot leave 44 bits.
GTE_STEP MacIr light_transform(const GTEState *st, const GTEVector *v, Mode m, uint32_t &flag) {
  int64_t sum[3];
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i)
    sum[i] = static_cast<int64_t>(st->llm[i][0]) * v->x + static_cast<int64_t>(st->llm[i][1]) * v->y +
             static_cast<int64_t>(st->llm[i][2]) * v->z;
  return mac_ir_from(sum, m, flag);
}

// Background colour plus light colour matrix times IR.
GTE_STEP MacIr light_color(const GTEState *st, const int64_t ir[3], Mode m, uint32_t &flag) {
  int64_t sum[3];
  if (__builtin_expect(term_fits(st->bk), 1)) {
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
      sum[i] = static_cast<int64_t>(st->bk[i]) * 4096 + st->lcm[i][0] * ir[0] + st->lcm[i][1] * ir[1] +
               st->lcm[i][2] * ir[2];
  } else {
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      int64_t a = static_cast<int64_t>(st->bk[i]) * 4096;
      a = add44(flag, i, a, st->lcm[i][0] * ir[0]);
      a = add44(flag, i, a, st->lcm[i][1] * ir[1]);
      a = add44(flag, i, a, st->lcm[i][2] * ir[2]);
      sum[i] = a;
    }
  }
  return mac_ir_from(sum, m, flag);
}

// The vertex colour times IR, scaled to the depth-cue domain (NCDS, CDP, DPCL)
// and to MAC (NCCS, CC).
inline void colour_times_ir(uint32_t rgbc, const int64_t ir[3], int64_t out[3]) {
  out[0] = (static_cast<int64_t>(red(rgbc)) * ir[0]) << 4;
  out[1] = (static_cast<int64_t>(green(rgbc)) * ir[1]) << 4;
  out[2] = (static_cast<int64_t>(blue(rgbc)) * ir[2]) << 4;
}

// Vertex colour times IR.
GTE_STEP MacIr color_multiply(uint32_t rgbc, const int64_t ir[3], Mode m, uint32_t &flag) {
  int64_t p[3];
  colour_times_ir(rgbc, ir, p);
  return mac_ir_from(p, m, flag);
}

// Interpolation of (m1, m2, m3) towards the far colour by IR0. Every caller's
// mi stays below 2^27 in magnitude, so with a fitting FC no check can fire.
GTE_STEP MacIr depth_cue_from_mac(const GTEState *st, const int64_t mi[3], Mode m, uint32_t &flag) {
  int64_t ir[3];
  const bool fits = term_fits(st->fc);
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const int64_t t = static_cast<int64_t>(st->fc[i]) * 4096 - mi[i];
    if (__builtin_expect(!fits, 0)) check44(flag, i, t);
    ir[i] = sat_ir(flag, i + 1, t >> m.s, false);  // the far-colour difference ignores lm
  }
  const int64_t ir0 = st->ir[0];
  int64_t sum[3];
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) sum[i] = mi[i] + ir[i] * ir0;
  return mac_ir_from(sum, m, flag);
}

// Pushes MAC1-MAC3 / 16 (saturated to 0..255) with CODE onto the colour FIFO.
GTE_STEP void push_rgb_from_mac(GTEState *st, const MacIr &r, uint32_t &flag) {
  auto channel = [&](int i) -> uint32_t {
    const int32_t c = static_cast<int32_t>(r.mac[i]) >> 4;
    if (__builtin_expect(static_cast<uint32_t>(c) > 255, 0)) {
      flag |= 1u << (21 - i);
      return c < 0 ? 0u : 255u;
    }
    return static_cast<uint32_t>(c);
  };
  const uint32_t r8 = channel(0), g8 = channel(1), b8 = channel(2);
  st->rgb[0] = st->rgb[1];
  st->rgb[1] = st->rgb[2];
  st->rgb[2] = (st->rgbc & 0xFF000000u) | (b8 << 16) | (g8 << 8) | r8;
}

// Depth cue of a colour's bytes (DPCS, DPCT); returns the pushed step's MAC/IR.
GTE_STEP MacIr dpcs_body(GTEState *st, uint32_t colour, Mode m, uint32_t &flag) {
  const int64_t mi[3] = {static_cast<int64_t>(red(colour)) << 16, static_cast<int64_t>(green(colour)) << 16,
                         static_cast<int64_t>(blue(colour)) << 16};
  const MacIr r = depth_cue_from_mac(st, mi, m, flag);
  push_rgb_from_mac(st, r, flag);
  return r;
}

// The end of a command: MAC/IR stored, FLAG with its summary bit.
inline void finish(GTEState *st, const MacIr &r, uint32_t flag) {
  store_mac_ir(st, r);
  st->flag = flag;
  finish_flag(st);
}

inline void begin(GTEState *st) { st->flag = 0; }

}  // namespace

// ---- Normal colour family ----------------------------------------------------

namespace {
// One vertex of a normal-colour command: the normal through the light matrix
// and the light colours, then the command's own colour step (which may be
// none), the colour FIFO, MAC/IR and FLAG.
template <class ColourStep>
__attribute__((always_inline)) inline void normal_colour(GTEState *st, uint32_t cmd, const GTEVector *v,
                                                         ColourStep colour_step) {
  const Mode m = mode(cmd);
  uint32_t flag = st->flag;
  MacIr r = light_transform(st, v, m, flag);
  r = colour_step(light_color(st, r.ir, m, flag), m, flag);
  push_rgb_from_mac(st, r, flag);
  store_mac_ir(st, r);
  st->flag = flag;
}
}  // namespace

void gte_ncs_internal(GTEState *st, uint32_t cmd, const GTEVector *v) {
  normal_colour(st, cmd, v, [](const MacIr &r, const Mode &, uint32_t &) { return r; });
}

void gte_nccs_internal(GTEState *st, uint32_t cmd, const GTEVector *v) {
  normal_colour(st, cmd, v, [st](const MacIr &r, const Mode &m, uint32_t &flag) {
    return color_multiply(st->rgbc, r.ir, m, flag);
  });
}

void gte_ncds_internal(GTEState *st, uint32_t cmd, const GTEVector *v) {
  normal_colour(st, cmd, v, [st](const MacIr &r, const Mode &m, uint32_t &flag) {
    int64_t mi[3];
    colour_times_ir(st->rgbc, r.ir, mi);
    return depth_cue_from_mac(st, mi, m, flag);
  });
}

namespace {
// A lighting command over V0, or over V0, V1 and V2 in turn.
template <void (*kPerVertex)(GTEState *, uint32_t, const GTEVector *), int kVertices>
__attribute__((always_inline)) inline void lit_vertices(GTEState *st, uint32_t cmd) {
  begin(st);
#pragma GCC unroll 3
  for (int i = 0; i < kVertices; ++i) kPerVertex(st, cmd, &st->v[i]);
  finish_flag(st);
}
}  // namespace

void gte_ncs(GTEState *st, uint32_t cmd) { lit_vertices<gte_ncs_internal, 1>(st, cmd); }
void gte_nct(GTEState *st, uint32_t cmd) { lit_vertices<gte_ncs_internal, 3>(st, cmd); }
void gte_nccs(GTEState *st, uint32_t cmd) { lit_vertices<gte_nccs_internal, 1>(st, cmd); }
void gte_ncct(GTEState *st, uint32_t cmd) { lit_vertices<gte_nccs_internal, 3>(st, cmd); }
void gte_ncds(GTEState *st, uint32_t cmd) { lit_vertices<gte_ncds_internal, 1>(st, cmd); }
void gte_ncdt(GTEState *st, uint32_t cmd) { lit_vertices<gte_ncds_internal, 3>(st, cmd); }

void gte_cc(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  uint32_t flag = 0;
  int64_t ir[3];
  ir_of(st, ir);
  MacIr r = light_color(st, ir, m, flag);
  r = color_multiply(st->rgbc, r.ir, m, flag);
  push_rgb_from_mac(st, r, flag);
  finish(st, r, flag);
}

void gte_cdp(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  uint32_t flag = 0;
  int64_t ir[3];
  ir_of(st, ir);
  MacIr r = light_color(st, ir, m, flag);
  int64_t mi[3];
  colour_times_ir(st->rgbc, r.ir, mi);
  r = depth_cue_from_mac(st, mi, m, flag);
  push_rgb_from_mac(st, r, flag);
  finish(st, r, flag);
}

// ---- Depth cueing and interpolation -------------------------------------------

void gte_dpcs(GTEState *st, uint32_t cmd) {
  uint32_t flag = 0;
  const MacIr r = dpcs_body(st, st->rgbc, mode(cmd), flag);
  finish(st, r, flag);
}

void gte_dpct(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  uint32_t flag = 0;
  // Each step reads RGB0 as it is then, so the three steps take the old RGB0,
  // RGB1 and RGB2 in turn; CODE comes from RGBC every time.
  MacIr r = dpcs_body(st, st->rgb[0], m, flag);
  r = dpcs_body(st, st->rgb[0], m, flag);
  r = dpcs_body(st, st->rgb[0], m, flag);
  finish(st, r, flag);
}

void gte_dpcl(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  uint32_t flag = 0;
  int64_t ir[3], mi[3];
  ir_of(st, ir);
  colour_times_ir(st->rgbc, ir, mi);
  const MacIr r = depth_cue_from_mac(st, mi, m, flag);
  push_rgb_from_mac(st, r, flag);
  finish(st, r, flag);
}

void gte_intpl(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  uint32_t flag = 0;
  const int64_t mi[3] = {static_cast<int64_t>(st->ir[1]) * 4096, static_cast<int64_t>(st->ir[2]) * 4096,
                         static_cast<int64_t>(st->ir[3]) * 4096};
  const MacIr r = depth_cue_from_mac(st, mi, m, flag);
  push_rgb_from_mac(st, r, flag);
  finish(st, r, flag);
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
  uint32_t flag = 0;
  const int64_t ir0 = st->ir[0];
  int64_t sum[3];
  for (int i = 0; i < 3; ++i) sum[i] = st->ir[i + 1] * ir0;
  const MacIr r = mac_ir_from(sum, m, flag);
  push_rgb_from_mac(st, r, flag);
  finish(st, r, flag);
}

void gte_gpl(GTEState *st, uint32_t cmd) {
  const Mode m = mode(cmd);
  uint32_t flag = 0;
  const int64_t ir0 = st->ir[0];
  int64_t sum[3];
  for (int i = 0; i < 3; ++i)
    sum[i] = static_cast<int64_t>(st->mac[i + 1]) * (int64_t{1} << m.s) + st->ir[i + 1] * ir0;
  const MacIr r = mac_ir_from(sum, m, flag);
  push_rgb_from_mac(st, r, flag);
  finish(st, r, flag);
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
