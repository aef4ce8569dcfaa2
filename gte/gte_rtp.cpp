// gte/gte_rtp.cpp — RTPS and RTPT: perspective transformation of one or three
// vertices, with the console's saturation rules, the UNR reciprocal division,
// and this system's widescreen, dome and field-of-view scaling of X.
#include "gte/gte_internal.h"

#include "diag/log.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_session.h"
#include "runtime/include/qv_assert.h"

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quorvalen::GTE {

namespace {

// Seed table of the GTE's Newton-Raphson (UNR) reciprocal: entry i is
// max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101); entry 256 repeats 255.
constexpr std::array<uint8_t, 257> make_div_table() {
  std::array<uint8_t, 257> t{};
  for (int i = 0; i <= 256; ++i) {
    const int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(v > 0 ? v : 0);
  }
  return t;
}
constexpr std::array<uint8_t, 257> s_gte_div_table = make_div_table();

// The seeds as the division uses them, entry + 0x101.
constexpr std::array<uint16_t, 257> make_div_seeds() {
  std::array<uint16_t, 257> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>(s_gte_div_table[i] + 0x101);
  return t;
}
constexpr std::array<uint16_t, 257> s_gte_div_seeds = make_div_seeds();

constexpr uint32_t kDivOverflow = 0x1FFFF;

// Leading zeros of a byte (8 for 0). The division normalises SZ3 through it:
// the bit-scan instruction of baseline x86-64 is slow on current cores, and
// the table stays in the first-level cache.
constexpr std::array<uint8_t, 256> make_clz8() {
  std::array<uint8_t, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) {
    int n = 8;
    for (size_t v = i; v; v >>= 1) --n;
    t[i] = static_cast<uint8_t>(n);
  }
  return t;
}
constexpr std::array<uint8_t, 256> s_clz8 = make_clz8();

// Projection quotient H / SZ3 in 16.16, as the hardware divides; the caller
// has checked h < 2 x sz3, so sz3 is at least 1.
inline uint32_t unr_divide(uint32_t h, uint32_t sz3) {
  QV_ASSERT_HOT(sz3 >= 1 && sz3 <= 0xFFFF && h < 2 * sz3);
  const uint32_t hi = sz3 >> 8;
  const uint32_t z = hi ? s_clz8[hi] : 8u + s_clz8[sz3];  // leading zeros as 16 bits
  const uint64_t n = static_cast<uint64_t>(h) << z;
  uint32_t d = sz3 << z;
  // Normalised to bit 15, so the seed index runs 0..256.
  QV_ASSERT_HOT(d >= 0x8000 && d <= 0xFFFF);
  const uint32_t u = s_gte_div_seeds[(d - 0x7FC0) >> 7];
  d = (0x2000080u - d * u) >> 8;
  d = (0x80u + d * u) >> 8;
  const uint64_t q = (n * d + 0x8000u) >> 16;
  return q > kDivOverflow ? kDivOverflow : static_cast<uint32_t>(q);
}

// Counts a vertex tested against the far threshold.
inline void note_depth(int32_t sz3) {
  if (s_gte.replay_sandbox) return;
  if (sz3 < s_gte.ws_sz_min) s_gte.ws_sz_min = sz3;
  if (sz3 > s_gte.ws_sz_max) s_gte.ws_sz_max = sz3;
  ++s_gte.ws_sz_n;
  if (sz3 >= s_gte.ws_far_threshold) ++s_gte.ws_sz_far;
}

inline bool is_dome_site(uint32_t caller_ra) {
  const uint32_t site = (caller_ra - 8) & 0x1FFFFFFFu;  // the JAL, one delay slot before the return
  for (int i = 0; i < s_gte.ws_dome_call_sites_n; ++i)
    if (s_gte.ws_dome_call_sites[i] == site) return true;
  return false;
}

void dome_probe_note(uint32_t key, int32_t sz3) {
  DomeProbeSlot *free_slot = nullptr;
  for (DomeProbeSlot &slot : s_gte.dome_probe) {
    if (slot.count != 0 && slot.key == key) {
      free_slot = &slot;
      break;
    }
    if (slot.count == 0 && !free_slot) free_slot = &slot;
  }
  if (!free_slot) return;
  ++free_slot->count;
  free_slot->key = key;
  if (sz3 > free_slot->max_sz) free_slot->max_sz = sz3;
}

struct XRatio {
  int64_t num = 1, den = 1;
};

// Widescreen, dome and suppression rules for the horizontal offset px of one
// vertex. Returns the ratio applied (1/1 when none).
XRatio scale_x(int64_t &px, int32_t sz3) {
  XRatio r;
  GteModuleState &g = s_gte;
  bool tested = false;
  int native_43 = -1;  // asked at most once per vertex
  auto present_native_43 = [&] {
    if (native_43 < 0) native_43 = gpu_ws_present_native_43() ? 1 : 0;
    return native_43 != 0;
  };
  auto dome_step = [&] {
    if (present_native_43()) return;
    if (!tested) note_depth(sz3);
    if (sz3 >= g.ws_far_threshold) {
      r = {g.ws_dome_num, g.ws_dome_den};
      px = px * r.num / r.den;
    }
  };

  const bool wide = g.ws_xnum != g.ws_xden && !present_native_43();
  if (wide && !(g.ws_dome_call_sites_n > 0 && is_dome_site(g.caller_ra))) {
    if (!g.ws_suppress) {
      r = {g.ws_xnum, g.ws_xden};
      px = px * r.num / r.den;
      return r;
    }
    note_depth(sz3);
    tested = true;
    if (sz3 < g.ws_far_threshold) {
      r = {g.ws_xnum, g.ws_xden};
      px = px * r.num / r.den;
    } else if (g.ws_dome_on) {
      dome_step();
    }
    return r;
  }
  if (g.ws_dome_on && g.ws_dome_num != g.ws_dome_den) dome_step();
  return r;
}

inline int32_t clamp32(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace

uint32_t gte_h_scaled(uint32_t h) {
  const GteModuleState &g = s_gte;
  if (g.h_scale_num == g.h_scale_den) return h;
  if (h == 0) return 0;
  if (g_psx_session.netplay_active()) {
    if (!s_gte.fov_netplay_warned) {
      s_gte.fov_netplay_warned = true;
      psx_log(QV_LOG "fov_scale ignored while netplay is active\n");
    }
    return h;
  }
  const int64_t v = static_cast<int64_t>(h) * g.h_scale_num / g.h_scale_den;
  return static_cast<uint32_t>(v < 1 ? 1 : (v > 0xFFFF ? 0xFFFF : v));
}

namespace {

// What the vertices of one command share: the camera and screen registers,
// widened once, and the settings, which cannot change within a command.
struct Projection {
  int64_t rt[3][3];
  int64_t tr[3];  // (TR + the pass's view when it does not rotate) x 4096
  int32_t ofx, ofy;
  int32_t dqa, dqb;
  uint32_t h;     // H as the registers hold it
  uint32_t hs;    // H scaled by the field of view
  int s;          // 12 with sf, else 0
  bool lm;
  bool sums_fit;  // TR leaves room for three products: no 44-bit check can fire
  bool x_rules;   // a widescreen ratio or the dome expansion is configured
  bool probe;     // the dome probe counts this command
  bool notify;    // outside the replay sandbox: the shadow hears of it
  bool precise;   // the shadow projects precisely itself
  bool push;      // the shadow takes the sub-pixel positions
  bool tracking;
  bool postfx;    // publish the post-effect projection
  bool geometry;  // record positions for geometry correction
  // Render pass: a camera transform of the sums (rotate R or matrix D), its
  // own projection, and its homogeneous record.
  bool pose_rotate, pose_matrix, pose_projective, pose_double, pose_record;
};

// Whether the shadow projects this command's vertices precisely itself.
bool shadow_projects_precisely(bool notify) { return notify && shadow_hooks().preserve_projection; }

void begin_projection(Projection &p, uint32_t cmd, uint32_t h, const int32_t tr[3], bool precise) {
  const GteModuleState &g = s_gte;
  p.s = (cmd & kCmdSf) ? 12 : 0;
  p.lm = (cmd & kCmdLm) != 0;
  p.h = h;
  p.hs = g.h_scale_num == g.h_scale_den ? h : gte_h_scaled(h);
  p.pose_rotate = p.pose_matrix = p.pose_projective = p.pose_double = p.pose_record = false;
  int64_t view[3] = {0, 0, 0};
  if (__builtin_expect(g.projection_extras & kExtraRenderPose, 0)) {
    const GTERenderPose &pose = g.render_pose;
    const bool projective = pose.projective != 0 && gpu_render_projective_enabled();
    p.pose_matrix = projective && pose.use_matrix != 0;
    p.pose_rotate = g.render_rotate && !p.pose_matrix;
    p.pose_projective = pose.projective != 0;
    p.pose_double = projective && p.s == 12 && !p.lm;
    p.pose_record = p.pose_double && pgxp_projection_tracking();
    if (!g.render_rotate && !p.pose_matrix)
      for (int i = 0; i < 3; ++i) view[i] = i == 0 ? g.render_view.x : (i == 1 ? g.render_view.y : g.render_view.z);
  }
  // |TR x 4096| <= 0x7FF00000000 plus three products of at most 2^30 stays
  // below 2^43.
  p.sums_fit = true;
  for (int i = 0; i < 3; ++i) {
    const int64_t t = static_cast<int64_t>(tr[i]) + view[i];
    p.tr[i] = t * 4096;
    if (t >= 0x7FF00000 || t <= -0x7FF00000) p.sums_fit = false;
  }
  p.x_rules = g.ws_xnum != g.ws_xden || g.ws_dome_on;
  p.notify = !g.replay_sandbox;
  p.probe = g.dome_probe_on && p.notify;
  p.precise = precise;
  p.push = p.notify && shadow_hooks().push_sxy;
  p.tracking = p.precise && p.s == 12 && !p.lm && pgxp_projection_tracking();
  p.postfx = p.notify && (g.projection_extras & kExtraPostfx);
  p.geometry = p.notify && !g.speculative_depth && (g.projection_extras & kExtraGeometry) && pgxp_position_fallback();
}

Projection projection_from_state(const GTEState *st, uint32_t cmd) {
  Projection p;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p.rt[i][j] = st->rt[i][j];
  p.ofx = st->ofx;
  p.ofy = st->ofy;
  p.dqa = st->dqa;
  p.dqb = st->dqb;
  begin_projection(p, cmd, st->h, st->tr, shadow_projects_precisely(!s_gte.replay_sandbox));
  return p;
}

Projection projection_from_words(const uint32_t *c, uint32_t cmd, bool precise) {
  Projection p;
  // RT11..RT33, two to a word, low half first.
  p.rt[0][0] = static_cast<int16_t>(c[0]);
  p.rt[0][1] = static_cast<int16_t>(c[0] >> 16);
  p.rt[0][2] = static_cast<int16_t>(c[1]);
  p.rt[1][0] = static_cast<int16_t>(c[1] >> 16);
  p.rt[1][1] = static_cast<int16_t>(c[2]);
  p.rt[1][2] = static_cast<int16_t>(c[2] >> 16);
  p.rt[2][0] = static_cast<int16_t>(c[3]);
  p.rt[2][1] = static_cast<int16_t>(c[3] >> 16);
  p.rt[2][2] = static_cast<int16_t>(c[4]);
  p.ofx = static_cast<int32_t>(c[24]);
  p.ofy = static_cast<int32_t>(c[25]);
  p.dqa = static_cast<int16_t>(c[27]);
  p.dqb = static_cast<int32_t>(c[28]);
  const int32_t tr[3] = {static_cast<int32_t>(c[5]), static_cast<int32_t>(c[6]), static_cast<int32_t>(c[7])};
  begin_projection(p, cmd, static_cast<uint16_t>(c[26]), tr, precise);
  return p;
}

// The registers a projection writes, kept in locals for the whole command and
// stored once: the FIFOs shift through every vertex.
struct ProjectionRegs {
  uint32_t flag;
  uint32_t sxy0, sxy1, sxy2;
  uint32_t sz0, sz1, sz2, sz3;
  int32_t mac[4];
  int16_t ir[4];
};

ProjectionRegs load_regs(const GTEState *st) {
  ProjectionRegs r;
  r.flag = st->flag;
  r.sxy0 = st->sxy[0];
  r.sxy1 = st->sxy[1];
  r.sxy2 = st->sxy[2];
  r.sz0 = st->sz[0];
  r.sz1 = st->sz[1];
  r.sz2 = st->sz[2];
  r.sz3 = st->sz[3];
  for (int i = 0; i < 4; ++i) {
    r.mac[i] = st->mac[i];
    r.ir[i] = st->ir[i];
  }
  return r;
}

void store_regs(GTEState *st, const ProjectionRegs &r) {
  st->flag = r.flag;
  st->sxy[0] = r.sxy0;
  st->sxy[1] = r.sxy1;
  st->sxy[2] = st->sxy[3] = r.sxy2;
  st->sz[0] = static_cast<uint16_t>(r.sz0);
  st->sz[1] = static_cast<uint16_t>(r.sz1);
  st->sz[2] = static_cast<uint16_t>(r.sz2);
  st->sz[3] = static_cast<uint16_t>(r.sz3);
  for (int i = 0; i < 4; ++i) {
    st->mac[i] = r.mac[i];
    st->ir[i] = r.ir[i];
  }
}

// Hands the vertex just projected to the precise path of the shadow.
__attribute__((noinline)) void precise_handoff(const Projection &p, const ProjectionRegs &r, int64_t x, int64_t y,
                                               int64_t z, int64_t zs, int32_t xc, int32_t yc, const XRatio &ratio) {
  const uint16_t z16 = static_cast<uint16_t>(r.sz3);
  int32_t ppx = 0, ppy = 0;
  const int res = pgxp_project_precise(x, y, z, p.s, r.ir[1], r.ir[2], z16, p.hs, p.ofx, p.ofy, ratio.num,
                                       ratio.den, &ppx, &ppy);
  if (res == 2) {
    pgxp_gte_push_sxy(ppx, ppy, z16, r.sxy2);
    pgxp_gte_mark_unclamped(static_cast<uint32_t>(zs));
  } else if (res == 1 && pgxp_ppp_accept(ppx, ppy, r.sxy2)) {
    pgxp_gte_push_sxy(ppx, ppy, z16, r.sxy2);
  } else {
    pgxp_gte_push_sxy(xc, yc, z16, r.sxy2);
  }
  if (p.tracking) {
    // Homogeneous record: X and Y before the division, Z, and H / 2.
    const double zf = static_cast<double>(zs);
    const double rx = static_cast<double>(ratio.num) / static_cast<double>(ratio.den);
    const float rec[4] = {static_cast<float>(p.ofx / 65536.0 * zf + static_cast<double>(r.mac[1]) * p.hs * rx),
                          static_cast<float>(p.ofy / 65536.0 * zf + static_cast<double>(r.mac[2]) * p.hs),
                          static_cast<float>(zf), static_cast<float>(p.hs * 0.5)};
    pgxp_gte_set_projection(rec);
  }
}

// The render pass's camera: rotation of the camera-space sums about the
// view, or its full transform in double precision; the result is checked
// against 44 bits again.
__attribute__((noinline)) void pose_transform(const Projection &p, int64_t sum[3], uint32_t &flag) {
  const GteModuleState &g = s_gte;
  const GTERenderPose &pose = g.render_pose;
  int64_t out[3];
  if (p.pose_matrix) {
    for (int i = 0; i < 3; ++i)
      out[i] = std::llround(pose.m[i][0] * static_cast<double>(sum[0]) + pose.m[i][1] * static_cast<double>(sum[1]) +
                            pose.m[i][2] * static_cast<double>(sum[2]) + 4096.0 * pose.t[i]);
  } else {
    const int32_t view[3] = {g.render_view.x, g.render_view.y, g.render_view.z};
    for (int i = 0; i < 3; ++i) {
      const __int128 r = static_cast<__int128>(pose.rot[i][0]) * sum[0] + static_cast<__int128>(pose.rot[i][1]) * sum[1] +
                         static_cast<__int128>(pose.rot[i][2]) * sum[2];
      out[i] = static_cast<int64_t>(r >> 12) + static_cast<int64_t>(view[i]) * 4096;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (outside44(out[i])) check44(flag, i, out[i]);
    sum[i] = out[i];
  }
}

// The render pass's own projection: its focal lengths and offsets replace
// the UNR quotient (and the widescreen scaling), in double precision for a
// vertex well in front of a projective pass.
__attribute__((noinline)) void pass_projection(const Projection &p, int64_t ir1, int64_t ir2, uint32_t sz3, int64_t x,
                                               int64_t y, int64_t z, int64_t &xs, int64_t &ys) {
  const GTERenderPose &pose = s_gte.render_pose;
  int64_t a = ir1 * pose.fx / static_cast<int64_t>(sz3);
  int64_t b = ir2 * pose.fy / static_cast<int64_t>(sz3);
  if (pose.divisor != 0) {
    a = a * p.hs / pose.divisor;
    b = b * p.hs / pose.divisor;
  }
  xs = static_cast<int64_t>(p.ofx) + pose.ox + a;
  ys = static_cast<int64_t>(p.ofy) + pose.oy + b;
  if (z > 0xFFF && p.pose_double) {
    const double k = pose.divisor != 0 ? static_cast<double>(p.hs) / pose.divisor : 1.0;
    const double zf = static_cast<double>(z);
    xs = static_cast<int64_t>(p.ofx) + pose.ox + std::llround(pose.fx * static_cast<double>(x) / zf * k);
    ys = static_cast<int64_t>(p.ofy) + pose.oy + std::llround(pose.fy * static_cast<double>(y) / zf * k);
  }
}

// The homogeneous record of a vertex of a projective pass, in camera units.
__attribute__((noinline)) void pass_projection_record(const Projection &p, int64_t x, int64_t y, int64_t z) {
  const GTERenderPose &pose = s_gte.render_pose;
  const double k = pose.divisor != 0 ? static_cast<double>(p.hs) / pose.divisor : 1.0;
  const double xf = x / 4096.0, yf = y / 4096.0, zf = z / 4096.0;
  const float rec[4] = {static_cast<float>((static_cast<double>(pose.ox) + p.ofx) / 65536.0 * zf + k * pose.fx / 65536.0 * xf),
                        static_cast<float>((static_cast<double>(pose.oy) + p.ofy) / 65536.0 * zf + k * pose.fy / 65536.0 * yf),
                        static_cast<float>(zf), 1.0f};
  pgxp_gte_set_projection(rec);
}

// A screen position (Xs, Ys in 16.16, SX and SY their integer parts) off
// the screen or beyond 32 bits: flags 16 to 13, SX and SY saturated to
// -0x400..0x3FF.
inline void screen_limits(int64_t xs, int64_t ys, int64_t &sx, int64_t &sy, uint32_t &flag) {
  if (xs > 0x7FFFFFFFLL || ys > 0x7FFFFFFFLL) flag |= 1u << 16;
  if (xs < -0x80000000LL || ys < -0x80000000LL) flag |= 1u << 15;
  if (sx < -0x400 || sx > 0x3FF) {
    flag |= 1u << 14;
    sx = sx < 0 ? -0x400 : 0x3FF;
  }
  if (sy < -0x400 || sy > 0x3FF) {
    flag |= 1u << 13;
    sy = sy < 0 ? -0x400 : 0x3FF;
  }
}

// Camera space: TR + RT . V, 44-bit accumulator. The first two additions
// wrap and flag; the third keeps the whole sum, and the final sums (after
// the render pass's transform, when there is one) are flagged against 44
// bits without wrapping.
__attribute__((always_inline)) inline void camera_sums(const Projection &p, int64_t vx, int64_t vy, int64_t vz,
                                                       int64_t sum[3], uint32_t &flag) {
  if (__builtin_expect(p.sums_fit, 1)) {
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) sum[i] = p.tr[i] + p.rt[i][0] * vx + p.rt[i][1] * vy + p.rt[i][2] * vz;
  } else {
    for (int i = 0; i < 3; ++i) {
      int64_t a = add44(flag, i, p.tr[i], p.rt[i][0] * vx);
      a = add44(flag, i, a, p.rt[i][1] * vy);
      sum[i] = a + p.rt[i][2] * vz;
    }
  }
  if (__builtin_expect(p.pose_rotate || p.pose_matrix, 0)) {
    pose_transform(p, sum, flag);
  } else if (__builtin_expect(!p.sums_fit, 0)) {
    for (int i = 0; i < 3; ++i)
      if (outside44(sum[i])) check44(flag, i, sum[i]);
  }
}

// SZ3 from Z >> 12, saturated to 0..0xFFFF with its flags, pushed through
// the Z FIFO.
__attribute__((always_inline)) inline uint32_t push_depth(ProjectionRegs &r, int64_t zs, uint32_t &flag) {
  uint32_t sz3;
  if (__builtin_expect(static_cast<uint64_t>(zs) <= 0x7FFF, 1)) {
    sz3 = static_cast<uint32_t>(zs);
  } else {
    if (zs < -0x8000 || zs > 0x7FFF) flag |= 1u << 22;
    if (zs < 0 || zs > 0xFFFF) flag |= 1u << 18;
    sz3 = static_cast<uint32_t>(zs < 0 ? 0 : (zs > 0xFFFF ? 0xFFFF : zs));
  }
  r.sz0 = r.sz1;
  r.sz1 = r.sz2;
  r.sz2 = r.sz3;
  r.sz3 = sz3;
  return sz3;
}

// Depth cue from the last vertex: MAC0 = DQA x quotient + DQB, IR0 its
// 0..0x1000 saturation.
__attribute__((always_inline)) inline void depth_cue(const Projection &p, ProjectionRegs &r, uint32_t n,
                                                     uint32_t &flag) {
  const int64_t m0 = static_cast<int64_t>(p.dqa) * n + p.dqb;
  r.mac[0] = static_cast<int32_t>(m0);
  if (m0 > 0x7FFFFFFFLL) {
    flag |= (1u << 16) | (1u << 12);
    r.ir[0] = 0x1000;
  } else if (m0 < -0x80000000LL) {
    flag |= (1u << 15) | (1u << 12);
    r.ir[0] = 0;
  } else {
    const int64_t i0 = m0 >> 12;
    if (i0 < 0 || i0 > 0x1000) flag |= 1u << 12;
    r.ir[0] = static_cast<int16_t>(i0 < 0 ? 0 : (i0 > 0x1000 ? 0x1000 : i0));
  }
}

__attribute__((always_inline)) inline void project(const Projection &p, ProjectionRegs &r, int64_t vx, int64_t vy,
                                                   int64_t vz, bool last) {
  const int s = p.s;
  uint32_t flag = r.flag;

  int64_t sum[3];
  camera_sums(p, vx, vy, vz, sum, flag);
  const int64_t x = sum[0], y = sum[1], z = sum[2];
  r.mac[1] = static_cast<int32_t>(x >> s);
  r.mac[2] = static_cast<int32_t>(y >> s);
  r.mac[3] = static_cast<int32_t>(z >> s);
  const int16_t ir1 = sat_ir(flag, 1, r.mac[1], p.lm);  // IR1 and IR2 saturate MAC1 and MAC2
  const int16_t ir2 = sat_ir(flag, 2, r.mac[2], p.lm);
  r.ir[1] = ir1;
  r.ir[2] = ir2;

  // Hardware quirk: IR3 saturates on MAC3 (the shifted sum's low 32 bits),
  // but its flag follows Z >> 12 whatever sf says.
  const int64_t zs = z >> 12;
  {
    const int64_t m3 = static_cast<int32_t>(z >> s);
    const int64_t lo = p.lm ? 0 : -0x8000;
    r.ir[3] = static_cast<int16_t>(m3 < lo ? lo : (m3 > 0x7FFF ? 0x7FFF : m3));
  }
  const uint32_t sz3 = push_depth(r, zs, flag);

  uint32_t n;
  if (__builtin_expect(p.hs < 2 * sz3, 1)) {
    n = unr_divide(p.hs, sz3);
  } else {
    n = kDivOverflow;
    flag |= 1u << 17;
  }

  int64_t px = static_cast<int64_t>(ir1) * n;
  XRatio ratio;
  if (__builtin_expect(p.x_rules, 0)) ratio = scale_x(px, static_cast<int32_t>(sz3));

  if (__builtin_expect(p.probe, 0) && static_cast<int32_t>(sz3) >= s_gte.dome_probe_thr)
    dome_probe_note(s_gte.caller_ra, static_cast<int32_t>(sz3));

  if (__builtin_expect(p.postfx, 0)) postfx_publish(static_cast<int32_t>(p.h), p.ofx, p.ofy);

  // Screen position in 16.16.
  int64_t xs = p.ofx + px;
  int64_t ys = p.ofy + static_cast<int64_t>(ir2) * n;
  bool pass_vertex = false;
  if (__builtin_expect(p.pose_projective, 0) && sz3 != 0) {
    pass_projection(p, ir1, ir2, sz3, x, y, z, xs, ys);
    pass_vertex = true;
  }
  int64_t sx = xs >> 16, sy = ys >> 16;
  // One test for the common case: both on screen (and so within 32 bits).
  if (__builtin_expect((static_cast<uint64_t>(sx + 0x400) | static_cast<uint64_t>(sy + 0x400)) > 0x7FF, 0)) {
    screen_limits(xs, ys, sx, sy, flag);
  }
  r.sxy0 = r.sxy1;
  r.sxy1 = r.sxy2;
  r.sxy2 = (static_cast<uint32_t>(sy) << 16) | (static_cast<uint32_t>(sx) & 0xFFFFu);

  if (last) depth_cue(p, r, n, flag);
  r.flag = flag;

  // The sub-pixel position, clamped only to +-2^28, to the precision shadow.
  if (p.precise || p.push || pass_vertex) {
    const int32_t xc = clamp32(xs, -0x10000000LL, 0x0FFFFFFFLL);
    const int32_t yc = clamp32(ys, -0x10000000LL, 0x0FFFFFFFLL);
    if (__builtin_expect(p.precise && !pass_vertex, 0)) precise_handoff(p, r, x, y, z, zs, xc, yc, ratio);
    else if (p.notify) pgxp_gte_push_sxy(xc, yc, static_cast<uint16_t>(sz3), r.sxy2);
  }
  if (__builtin_expect(p.geometry, 0))
    geometry_record(static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(xs),
                    static_cast<int32_t>(ys));
  if (__builtin_expect(p.pose_record, 0) && p.notify) pass_projection_record(p, x, y, z);
}

inline void project_vector(const Projection &p, ProjectionRegs &r, const GTEVector &v, bool last) {
  project(p, r, v.x, v.y, v.z, last);
}

inline void finish(ProjectionRegs &r) {
  if (r.flag & kFlagErrorMask) r.flag |= 0x80000000u;
}

}  // namespace

void gte_rtps_internal(GTEState *st, const GTEVector *v, bool last, uint32_t cmd) {
  ProjectionRegs r = load_regs(st);
  project_vector(projection_from_state(st, cmd), r, *v, last);
  store_regs(st, r);
}

uint32_t gte_rtps(GTEState *st, uint32_t cmd) {
  ProjectionRegs r = load_regs(st);
  r.flag = 0;
  project_vector(projection_from_state(st, cmd), r, st->v[0], true);
  finish(r);
  store_regs(st, r);
  return r.flag;
}

uint32_t gte_rtpt(GTEState *st, uint32_t cmd) {
  ProjectionRegs r = load_regs(st);
  r.flag = 0;
  const Projection p = projection_from_state(st, cmd);
  project_vector(p, r, st->v[0], false);
  project_vector(p, r, st->v[1], false);
  project_vector(p, r, st->v[2], true);
  finish(r);
  store_regs(st, r);
  return r.flag;
}

// ---- RTPS and RTPT straight on the COP2 words -------------------------------
//
// Outside the replay sandbox the projections run on the CPUState words without
// the decoded copy, which costs more than the command. Most commands meet the
// plain case below; the others take the general vertex code above.

namespace {

inline uint32_t sext16_word(uint32_t w) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
}

// The canonical form of the words a projection does not produce. They are
// nearly always canonical already and are then left unwritten: rewriting
// them would make the next command's wide loads of V and RT wait for the
// stores. A word is its low half sign-extended when adding 0x8000 leaves its
// high half clear.
inline void canonical_rest(uint32_t *d, uint32_t *c) {
  const uint32_t lzcr = count_leading_sign_bits(d[30]);
  const uint32_t high = ((d[1] + 0x8000u) | (d[3] + 0x8000u) | (d[5] + 0x8000u) | d[7] | (c[4] + 0x8000u) |
                         (c[12] + 0x8000u) | (c[20] + 0x8000u) | (c[26] + 0x8000u) | (c[27] + 0x8000u) |
                         (c[29] + 0x8000u) | (c[30] + 0x8000u)) >> 16;
  if (__builtin_expect((high | (d[31] ^ lzcr)) == 0, 1)) return;
  d[1] = sext16_word(d[1]);
  d[3] = sext16_word(d[3]);
  d[5] = sext16_word(d[5]);
  d[7] &= 0xFFFFu;
  d[31] = lzcr;
  c[4] = sext16_word(c[4]);
  c[12] = sext16_word(c[12]);
  c[20] = sext16_word(c[20]);
  c[26] = sext16_word(c[26]);
  c[27] = sext16_word(c[27]);
  c[29] = sext16_word(c[29]);
  c[30] = sext16_word(c[30]);
}

// Stores what a projection produces and the canonical form of the rest.
inline void store_words(uint32_t *d, uint32_t *c, const ProjectionRegs &r) {
  d[12] = r.sxy0;
  d[13] = r.sxy1;
  d[14] = d[15] = r.sxy2;
  d[16] = r.sz0;
  d[17] = r.sz1;
  d[18] = r.sz2;
  d[19] = r.sz3;
  for (int i = 0; i < 4; ++i) {
    d[24 + i] = static_cast<uint32_t>(r.mac[i]);
    d[8 + i] = static_cast<uint32_t>(static_cast<int32_t>(r.ir[i]));
  }
  d[28] = d[29] = pack_ir_colour(r.ir[1], r.ir[2], r.ir[3]);
  c[31] = r.flag;
  canonical_rest(d, c);
}

inline ProjectionRegs load_fifos(const uint32_t *d) {
  ProjectionRegs r{};
  r.sxy0 = d[12];
  r.sxy1 = d[13];
  r.sxy2 = d[14];
  r.sz0 = d[16] & 0xFFFFu;
  r.sz1 = d[17] & 0xFFFFu;
  r.sz2 = d[18] & 0xFFFFu;
  r.sz3 = d[19] & 0xFFFFu;
  return r;
}

// Every case: widescreen and dome rules, the dome probe, the shadow's precise
// projection, camera translations that can leave 44 bits.
__attribute__((noinline)) void project_words_general(CPUState *cpu, uint32_t cmd, int vertices, bool precise) {
  uint32_t *d = cpu->cop2_data;
  uint32_t *c = cpu->cop2_ctrl;
  const Projection p = projection_from_words(c, cmd, precise);
  ProjectionRegs r = load_fifos(d);
  for (int i = 0; i < vertices; ++i) {
    const uint32_t xy = d[2 * i];
    project(p, r, static_cast<int16_t>(xy), static_cast<int16_t>(xy >> 16), static_cast<int16_t>(d[2 * i + 1]),
            i == vertices - 1);
  }
  finish(r);
  store_words(d, c, r);
}

// The plain case: no widescreen or dome rule, no dome probe, no precise
// projection by the shadow, and a camera translation small enough that no
// camera-space sum can leave 44 bits. The arithmetic and flags are those of
// project(), with the settings folded away, sf and lm constant and each
// vertex's place in the command known. RT and V are read as the 16-bit halves
// of their words: on this little-endian host RT11..RT33 are nine consecutive
// halves, and V0, V1, V2 start every eight bytes.
inline int64_t half(const uint32_t *words, int i) {
  int16_t h;
  std::memcpy(&h, reinterpret_cast<const unsigned char *>(words) + 2 * i, sizeof h);
  return h;
}

// MAC1-3 and IR1-3 of the last vertex, the only ones the command keeps.
struct PlainLast {
  int32_t mac[3];
  int16_t ir[3];
};

// (TR x 4096 + d) >> 12 is TR + (d >> 12), which needs no wide sum: with
// |TR| < 0x7FF00000 and |d| < 3 x 2^30 it stays within 32 bits.
inline int64_t shifted_sum(int64_t d, uint32_t tr) {
  return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(d >> 12) + tr));
}

// Z of one vertex: SZ3 with its flags, and MAC3 and IR3 for the last vertex.
// SZ3 and the IR3 flag follow Z >> 12 whatever sf says.
template <bool kSf, bool kLm, bool kLast>
__attribute__((always_inline)) inline uint32_t plain_depth(const uint32_t *c, const uint32_t *v, uint32_t &flag,
                                                           PlainLast &last) {
  constexpr int64_t lo = kLm ? 0 : -0x8000;  // lower limit of IR1-IR3
  const int64_t dz = half(c, 6) * half(v, 0) + half(c, 7) * half(v, 1) + half(c, 8) * half(v, 2);
  const int64_t zs = shifted_sum(dz, c[7]);
  if (kLast) {
    // IR3 saturates MAC3 (32 bits) without a flag of its own.
    const int64_t mz = static_cast<int32_t>(kSf ? zs : (static_cast<int64_t>(static_cast<int32_t>(c[7])) << 12) + dz);
    last.mac[2] = static_cast<int32_t>(mz);
    last.ir[2] = static_cast<int16_t>(mz < lo ? lo : (mz > 0x7FFF ? 0x7FFF : mz));
  }
  if (__builtin_expect(static_cast<uint64_t>(zs) <= 0x7FFF, 1)) return static_cast<uint32_t>(zs);
  if (zs < -0x8000 || zs > 0x7FFF) flag |= 1u << 22;
  if (zs < 0 || zs > 0xFFFF) flag |= 1u << 18;
  return static_cast<uint32_t>(zs < 0 ? 0 : (zs > 0xFFFF ? 0xFFFF : zs));
}

__attribute__((always_inline)) inline uint32_t plain_quotient(uint32_t hs, uint32_t sz3, uint32_t &flag) {
  if (__builtin_expect(hs < 2 * sz3, 1)) return unr_divide(hs, sz3);
  flag |= 1u << 17;
  return kDivOverflow;
}

// The screen position in 16.16 of IR1 and IR2 (already saturated) and the
// quotient n, with its flags, packed as SXY. Both on screen (SX and SY within
// -0x400..0x3FF) is one test, and then the halves of SXY are plain bit fields
// of Xs and Ys.
template <bool kPush>
__attribute__((always_inline)) inline uint32_t plain_sxy(const uint32_t *c, int64_t ir1, int64_t ir2, uint32_t sz3,
                                                         uint32_t n, uint32_t &flag) {
  const int64_t xs = static_cast<int32_t>(c[24]) + ir1 * static_cast<int64_t>(n);
  const int64_t ys = static_cast<int32_t>(c[25]) + ir2 * static_cast<int64_t>(n);
  uint32_t sxy;
  if (__builtin_expect((static_cast<uint64_t>(xs + 0x4000000) | static_cast<uint64_t>(ys + 0x4000000)) <= 0x7FFFFFF,
                       1)) {
    sxy = (static_cast<uint32_t>(ys) & 0xFFFF0000u) | (static_cast<uint32_t>(xs) >> 16);
  } else {
    int64_t sx = xs >> 16, sy = ys >> 16;
    screen_limits(xs, ys, sx, sy, flag);
    sxy = (static_cast<uint32_t>(sy) << 16) | (static_cast<uint32_t>(sx) & 0xFFFFu);
  }

  if (kPush)
    pgxp_gte_push_sxy(clamp32(xs, -0x10000000LL, 0x0FFFFFFFLL), clamp32(ys, -0x10000000LL, 0x0FFFFFFFLL),
                      static_cast<uint16_t>(sz3), sxy);
  return sxy;
}

// X and Y of one vertex, IR1 and IR2 with their flags, and the screen
// position from the quotient n.
template <bool kSf, bool kLm, bool kLast, bool kPush>
__attribute__((always_inline)) inline uint32_t plain_screen(const uint32_t *c, const uint32_t *v, uint32_t sz3,
                                                            uint32_t n, uint32_t &flag, PlainLast &last) {
  constexpr int64_t lo = kLm ? 0 : -0x8000;  // lower limit of IR1-IR3
  const int64_t vx = half(v, 0), vy = half(v, 1), vz = half(v, 2);
  const int64_t dx = half(c, 0) * vx + half(c, 1) * vy + half(c, 2) * vz;
  const int64_t dy = half(c, 3) * vx + half(c, 4) * vy + half(c, 5) * vz;
  int64_t mx, my;  // MAC1 and MAC2: the sums shifted by sf, their low 32 bits
  if constexpr (kSf) {
    mx = shifted_sum(dx, c[5]);
    my = shifted_sum(dy, c[6]);
  } else {
    mx = static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(c[5])) << 12) + dx);
    my = static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(c[6])) << 12) + dy);
  }
  // IR1 and IR2 saturate MAC1 and MAC2 with their flags; one unsigned test each.
  int64_t ir1 = mx, ir2 = my;
  if (__builtin_expect(static_cast<uint64_t>(ir1 - lo) > static_cast<uint64_t>(0x7FFF - lo), 0)) {
    flag |= 1u << 24;
    ir1 = ir1 < lo ? lo : 0x7FFF;
  }
  if (__builtin_expect(static_cast<uint64_t>(ir2 - lo) > static_cast<uint64_t>(0x7FFF - lo), 0)) {
    flag |= 1u << 23;
    ir2 = ir2 < lo ? lo : 0x7FFF;
  }
  if (kLast) {
    last.mac[0] = static_cast<int32_t>(mx);
    last.mac[1] = static_cast<int32_t>(my);
    last.ir[0] = static_cast<int16_t>(ir1);
    last.ir[1] = static_cast<int16_t>(ir2);
  }

  return plain_sxy<kPush>(c, ir1, ir2, sz3, n, flag);
}

// TR x 4096 plus three products stays inside 44 bits when |TR| < 0x7FF00000.
inline bool translation_fits(uint32_t w) { return w + 0x7FEFFFFFu <= 0xFFDFFFFEu; }

#if defined(__SSE2__)
// ---- The in-range projection with sf, in SSE2 lanes -------------------------
//
// Most vertices a game projects land where no IR1-IR3, SZ3 or 44-bit flag can
// fire. For them the camera-space sums (TR x 4096 + RT . V) >> 12 of X, Y and Z
// are one vector each: PMADDWD forms RT row . (VX, VY) and RT row . (VZ, 0) in
// 32-bit lanes, and the shift by 12 is taken of each part with the carry of
// their low 12 bits, so no lane needs the 34 bits of the whole sum. One range
// test of all the sums decides whether the command takes this path at all;
// otherwise it runs the scalar code, which computes every flag.

// RT rows as PMADDWD operands, and TR with the bias of camera_sum added.
// Lane 3 of each is not part of any sum.
struct CameraRows {
  __m128i xy;     // (RTi1, RTi2) of rows 1-3
  __m128i z;      // (RTi3, 0)
  __m128i trans;  // TRX, TRY, TRZ, each + 16
};

inline __m128i load_bytes(const uint32_t *words, int offset) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(reinterpret_cast<const unsigned char *>(words) + offset));
}

// RT11..RT33 are nine consecutive halves from CTRL 0: row i's first pair
// starts at byte 6i, its third element at byte 6i + 4.
inline CameraRows camera_rows(const uint32_t *c) {
  const __m128 at0 = _mm_castsi128_ps(load_bytes(c, 0));   // bytes 0, 4, 8, 12
  const __m128 at2 = _mm_castsi128_ps(load_bytes(c, 2));   // 2, 6, 10, 14
  const __m128 at4 = _mm_castsi128_ps(load_bytes(c, 4));   // 4, 8, 12, 16
  const __m128 at10 = _mm_castsi128_ps(load_bytes(c, 10)); // 10, 14, 18, 22
  const __m128i xy = _mm_castps_si128(_mm_shuffle_ps(at0, at2, _MM_SHUFFLE(1, 1, 3, 0)));  // 0, 12, 6
  const __m128i z = _mm_castps_si128(_mm_shuffle_ps(at4, at10, _MM_SHUFFLE(0, 0, 3, 0)));  // 4, 16, 10
  return {_mm_shuffle_epi32(xy, _MM_SHUFFLE(3, 1, 2, 0)),
          _mm_and_si128(_mm_shuffle_epi32(z, _MM_SHUFFLE(3, 1, 2, 0)), _mm_set1_epi32(0xFFFF)),
          _mm_add_epi32(load_bytes(c, 20), _mm_set1_epi32(16))};
}

// Lanes 0-2: the sums of X, Y and Z of vertex v (VXY, VZ words) shifted by 12,
// TR added as a 32-bit wrap, as shifted_sum gives them. A lane of
// RTi1 x VX + RTi2 x VY lies in [-2^31 + 2^16, 2^31], so it is shifted less
// 2^16 (the 16 comes back through trans); the high half of VZ meets a zero
// half of the matrix.
__attribute__((always_inline)) inline __m128i camera_sum(const CameraRows &m, const uint32_t *v) {
  const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(v));
  const __m128i p = _mm_madd_epi16(m.xy, _mm_shuffle_epi32(w, 0x00));
  const __m128i q = _mm_madd_epi16(m.z, _mm_shuffle_epi32(w, 0x55));
  const __m128i low12 = _mm_set1_epi32(0xFFF);
  const __m128i high =
      _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(p, _mm_set1_epi32(0x10000)), 12), _mm_srai_epi32(q, 12));
  const __m128i carry = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(p, low12), _mm_and_si128(q, low12)), 12);
  return _mm_add_epi32(_mm_add_epi32(high, carry), m.trans);
}

// Non-zero in lanes 0-2 where a sum leaves the range that sets no flag: IR1
// and IR2 within their saturation limits, SZ3 within 0..0x7FFF.
template <bool kLm>
__attribute__((always_inline)) inline __m128i out_of_range(__m128i sums) {
  constexpr int lo = kLm ? 0 : -0x8000;
  const __m128i low = _mm_set_epi32(INT32_MIN, 0, lo, lo);
  return _mm_or_si128(_mm_cmpgt_epi32(sums, _mm_set1_epi32(0x7FFF)), _mm_cmpgt_epi32(low, sums));
}

template <int kLane>
inline int32_t lane(__m128i v) {
  return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, kLane));
}

// IRGB from IR1-IR3 in lanes 0-2 (each within -0x8000..0x7FFF): IR / 0x80
// within 0..31, five bits each.
inline uint32_t pack_ir_colour_lanes(__m128i ir) {
  __m128i c = _mm_packs_epi32(_mm_srai_epi32(ir, 7), _mm_setzero_si128());
  c = _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), _mm_set1_epi16(31));
  c = _mm_madd_epi16(c, _mm_set_epi16(0, 0, 0, 0, 0, 1024, 32, 1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(c, _mm_srli_si128(c, 4))));
}

// RTPS or RTPT with sf when every sum is in range: writes the FIFOs, returns
// the last vertex's MAC1-3 (equal to IR1-3) in lanes 0-2 and its quotient in
// n. Returns false, having touched nothing, when a sum is out of range.
template <int kVertices, bool kLm, bool kPush>
__attribute__((always_inline)) inline bool project_in_range(uint32_t *d, const uint32_t *c, uint32_t hs,
                                                            uint32_t &flag, __m128i &last, uint32_t &n) {
  const CameraRows m = camera_rows(c);
  __m128i sums[kVertices];
  __m128i bad = _mm_setzero_si128();
#pragma GCC unroll 3
  for (int i = 0; i < kVertices; ++i) {
    sums[i] = camera_sum(m, d + 2 * i);
    bad = _mm_or_si128(bad, out_of_range<kLm>(sums[i]));
  }
  if (__builtin_expect((_mm_movemask_ps(_mm_castsi128_ps(bad)) & 7) != 0, 0)) return false;

  uint32_t sz[kVertices], q[kVertices], sxy[kVertices];
#pragma GCC unroll 3
  for (int i = 0; i < kVertices; ++i) {
    sz[i] = static_cast<uint32_t>(lane<2>(sums[i]));
    q[i] = plain_quotient(hs, sz[i], flag);
  }
#pragma GCC unroll 3
  for (int i = 0; i < kVertices; ++i)
    sxy[i] = plain_sxy<kPush>(c, lane<0>(sums[i]), lane<1>(sums[i]), sz[i], q[i], flag);
  last = sums[kVertices - 1];
  n = q[kVertices - 1];
  if constexpr (kVertices == 1) {
    d[12] = d[13];
    d[13] = d[14];
    d[14] = d[15] = sxy[0];
    d[16] = d[17] & 0xFFFFu;
    d[17] = d[18] & 0xFFFFu;
    d[18] = d[19] & 0xFFFFu;
    d[19] = sz[0];
  } else {
    d[12] = sxy[0];
    d[13] = sxy[1];
    d[14] = d[15] = sxy[2];
    d[16] = d[19] & 0xFFFFu;
    d[17] = sz[0];
    d[18] = sz[1];
    d[19] = sz[2];
  }
  return true;
}
#endif

// RTPS or RTPT vertex by vertex with every flag: writes the FIFOs, the last
// vertex's MAC1-3 and IR1-3 into last and its quotient into n.
template <int kVertices, bool kSf, bool kLm, bool kPush>
__attribute__((always_inline)) inline void project_each(uint32_t *d, const uint32_t *c, uint32_t hs, uint32_t &flag,
                                                        PlainLast &last, uint32_t &n) {
  if constexpr (kVertices == 1) {
    const uint32_t sz = plain_depth<kSf, kLm, true>(c, d, flag, last);
    n = plain_quotient(hs, sz, flag);
    const uint32_t sxy = plain_screen<kSf, kLm, true, kPush>(c, d, sz, n, flag, last);
    d[12] = d[13];
    d[13] = d[14];
    d[14] = d[15] = sxy;
    d[16] = d[17] & 0xFFFFu;
    d[17] = d[18] & 0xFFFFu;
    d[18] = d[19] & 0xFFFFu;
    d[19] = sz;
  } else {
    // The three depths first, then the three divisions, whose long chains of
    // dependent multiplications then run side by side, then X and Y.
    const uint32_t sza = plain_depth<kSf, kLm, false>(c, d, flag, last);
    const uint32_t szb = plain_depth<kSf, kLm, false>(c, d + 2, flag, last);
    const uint32_t sze = plain_depth<kSf, kLm, true>(c, d + 4, flag, last);
    const uint32_t na = plain_quotient(hs, sza, flag);
    const uint32_t nb = plain_quotient(hs, szb, flag);
    n = plain_quotient(hs, sze, flag);
    const uint32_t sxya = plain_screen<kSf, kLm, false, kPush>(c, d, sza, na, flag, last);
    const uint32_t sxyb = plain_screen<kSf, kLm, false, kPush>(c, d + 2, szb, nb, flag, last);
    const uint32_t sxye = plain_screen<kSf, kLm, true, kPush>(c, d + 4, sze, n, flag, last);
    d[12] = sxya;
    d[13] = sxyb;
    d[14] = d[15] = sxye;
    d[16] = d[19] & 0xFFFFu;
    d[17] = sza;
    d[18] = szb;
    d[19] = sze;
  }
}

// Depth cue from the last vertex's quotient n: MAC0 = DQA x n + DQB into m0,
// and IR0 = MAC0 >> 12 within 0..0x1000, returned.
__attribute__((always_inline)) inline uint32_t depth_cue(const uint32_t *c, uint32_t n, uint32_t &flag, int64_t &m0) {
  m0 = half(c, 54) * static_cast<int64_t>(n) + static_cast<int32_t>(c[28]);
  if (__builtin_expect(static_cast<uint64_t>(m0) <= 0x1000FFF, 1)) return static_cast<uint32_t>(m0 >> 12);
  if (m0 > 0x7FFFFFFFLL) {
    flag |= (1u << 16) | (1u << 12);
    return 0x1000;
  }
  if (m0 < -0x80000000LL) {
    flag |= (1u << 15) | (1u << 12);
    return 0;
  }
  flag |= 1u << 12;
  return m0 < 0 ? 0 : 0x1000;
}

// FLAG with its summary bit, the canonical form of the words a projection
// does not produce, and the shadow's end of command.
__attribute__((always_inline)) inline void finish_command(uint32_t *d, uint32_t *c, uint32_t flag, uint32_t cmd) {
  if (flag & kFlagErrorMask) flag |= 0x80000000u;
  c[31] = flag;
  canonical_rest(d, c);
  if (s_gte.shadow.op_end) pgxp_gte_op_end(cmd & 63u);
}

// The command vertex by vertex, with every flag, or by the general path when
// the camera translation is too large for the plain sums.
template <int kVertices, bool kSf, bool kLm, bool kPush>
__attribute__((noinline)) void project_plain_each(CPUState *cpu, uint32_t cmd) {
  uint32_t *d = cpu->cop2_data;
  uint32_t *c = cpu->cop2_ctrl;
  if (__builtin_expect(!(translation_fits(c[5]) && translation_fits(c[6]) && translation_fits(c[7])), 0)) {
    project_words_general(cpu, cmd, kVertices, false);
    if (s_gte.shadow.op_end) pgxp_gte_op_end(cmd & 63u);
    psx_ws_note_gte_project(kVertices);
    return;
  }
  uint32_t flag = 0;
  uint32_t n;
  int64_t m0;
  PlainLast last;
  project_each<kVertices, kSf, kLm, kPush>(d, c, static_cast<uint16_t>(c[26]), flag, last, n);
  const uint32_t ir0 = depth_cue(c, n, flag, m0);
  d[24] = static_cast<uint32_t>(m0);
  d[8] = ir0;
  for (int i = 0; i < 3; ++i) {
    d[25 + i] = static_cast<uint32_t>(last.mac[i]);
    d[9 + i] = static_cast<uint32_t>(static_cast<int32_t>(last.ir[i]));
  }
  d[28] = d[29] = pack_ir_colour(last.ir[0], last.ir[1], last.ir[2]);
  finish_command(d, c, flag, cmd);
  psx_ws_note_gte_project(kVertices);
}

// The whole command, told to the shadow and the widescreen engine. Chosen only
// while projection_extras is 0, so no shadow projects precisely and H is not
// scaled. With sf, a command whose sums are all in range takes the vector
// path (such sums never come near the 44-bit limits, whatever TR is); the
// others go vertex by vertex.
template <int kVertices, bool kSf, bool kLm, bool kPush>
void project_plain(CPUState *cpu, uint32_t cmd) {
#if defined(__SSE2__)
  if constexpr (kSf) {
    uint32_t *d = cpu->cop2_data;
    uint32_t *c = cpu->cop2_ctrl;
    uint32_t flag = 0;
    uint32_t n;
    __m128i last;
    if (__builtin_expect(
            project_in_range<kVertices, kLm, kPush>(d, c, static_cast<uint16_t>(c[26]), flag, last, n), 1)) {
      int64_t m0;
      const uint32_t ir0 = depth_cue(c, n, flag, m0);
      // MAC0-MAC3 and IR0-IR3: the sums are the last vertex's MAC1-3 and IR1-3.
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 24),
                       _mm_or_si128(_mm_slli_si128(last, 4), _mm_cvtsi32_si128(static_cast<int32_t>(m0))));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8),
                       _mm_or_si128(_mm_slli_si128(last, 4), _mm_cvtsi32_si128(static_cast<int32_t>(ir0))));
      d[28] = d[29] = pack_ir_colour_lanes(last);
      finish_command(d, c, flag, cmd);
      psx_ws_note_gte_project(kVertices);
      return;
    }
  }
#endif
  project_plain_each<kVertices, kSf, kLm, kPush>(cpu, cmd);
}

template <bool kPush>
constexpr PlainProjection kPlain[8] = {
    project_plain<1, false, false, kPush>, project_plain<1, false, true, kPush>,
    project_plain<1, true, false, kPush>,  project_plain<1, true, true, kPush>,
    project_plain<3, false, false, kPush>, project_plain<3, false, true, kPush>,
    project_plain<3, true, false, kPush>,  project_plain<3, true, true, kPush>};

template <bool kPush>
constexpr PlainProjection kPlainScalar[8] = {
    project_plain_each<1, false, false, kPush>, project_plain_each<1, false, true, kPush>,
    project_plain_each<1, true, false, kPush>,  project_plain_each<1, true, true, kPush>,
    project_plain_each<3, false, false, kPush>, project_plain_each<3, false, true, kPush>,
    project_plain_each<3, true, false, kPush>,  project_plain_each<3, true, true, kPush>};

}  // namespace

const PlainProjection *plain_projections(bool push) { return push ? kPlain<true> : kPlain<false>; }
const PlainProjection *plain_projections_scalar(bool push) { return push ? kPlainScalar<true> : kPlainScalar<false>; }

void gte_project_general(CPUState *cpu, uint32_t cmd) {
  const uint32_t op = cmd & 63u;
  const int vertices = op == 0x30 ? 3 : 1;
  psx_ws_note_gte_project(static_cast<uint32_t>(vertices));
  project_words_general(cpu, cmd, vertices, shadow_projects_precisely(true));
  if (shadow_hooks().op_end) pgxp_gte_op_end(op);
  if (__builtin_expect(s_gte.projection_extras & kExtraFgSource, 0)) {
    // Each projected vertex with the routine that projected it.
    const uint32_t source = cpu->gpr[31] & 0x1FFFFFFFu;
    const uint32_t *d = cpu->cop2_data;
    for (int i = 0; i < vertices; ++i) {
      const int16_t v[3] = {static_cast<int16_t>(d[2 * i]), static_cast<int16_t>(d[2 * i] >> 16),
                            static_cast<int16_t>(d[2 * i + 1])};
      fg_source_note(d[14 - (vertices - 1) + i], source, v, cpu);
    }
  }
}

}  // namespace Quorvalen::GTE
