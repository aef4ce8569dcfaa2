// gpu/gpu_precise.cpp — precise and perspective set-up of each triangle:
// sub-pixel vertices from the precision geometry, per-vertex depth for the
// renderers that want it, perspective weights for texture correction, the
// frame-generation sources of the OpenGL renderer, and the recovery of
// vertices the game clamped to the 11-bit screen range.
#include "gpu/gpu_prim_internal.h"

#include "gpu/gpu_backend.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_state.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_mod_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using qv::gpu::s_gpu;

int s_texture_correction_enabled = 0;
int s_native_wide_projection_correction = 0;
uint64_t s_texcorr[5];  // calls, corrected, correction off, no source, no depth
uint64_t s_native_wide_projection_vertices = 0;

namespace {
enum { kTcCalls, kTcCorrected, kTcOff, kTcNoSource, kTcNoDepth };

inline bool source_known() { return s_gpu.gp0_cmd_source_addr != GP0_SOURCE_UNKNOWN; }

uint32_t word_address(int index) { return s_gpu.gp0_cmd_source_addr + 4u * (uint32_t)index; }

// Restores the true x of a vertex the game clamped to -1024 or 1023 in
// native-wide drawing, from the precision store.
bool recover_wide_x(int index, uint32_t w, int rx, int ry, int32_t *px) {
  if (!s_native_wide_projection_correction || ws_mode != 2 || ws_native_scene() || gpu_ws_present_native_43() ||
      ws_nw_configured_offset() <= 0 || (rx != -1024 && rx != 1023) || !source_known())
    return false;
  int32_t x = 0, y = 0;
  uint16_t z = 0;
  if (!gte_precision_load_word(word_address(index), w, &x, &y, &z) || z == 0) return false;
  if ((y >> 16) != ry || x < -0x0FFFFFFF || x > 0x0FFFFFFE) return false;
  if (rx == -1024 ? (x >> 16) >= -1024 : (x >> 16) <= 1023) return false;
  *px = x;
  s_native_wide_projection_vertices++;
  return true;
}

// Hands the renderer the frame-generation source chosen for each vertex.
void frame_generation_sources(const uint32_t words[3], const int *xs, const int *ys) {
  GTEFgSource cand[3][2];
  int count[3], choice[3];
  for (int k = 0; k < 3; k++) count[k] = gte_fg_source_lookup(words[k], cand[k]);
  gpu_fg_choose_sources(count, cand, choice);
  uint32_t keys[3] = {0, 0, 0};
  int32_t view[9] = {}, h[3] = {}, fx[3], fy[3];
  for (int k = 0; k < 3; k++) {
    fx[k] = xs[k];
    fy[k] = ys[k];
    if (choice[k] < 0) continue;
    const GTEFgSource &c = cand[k][choice[k]];
    keys[k] = c.hash;
    view[3 * k] = c.view_x;
    view[3 * k + 1] = c.view_y;
    view[3 * k + 2] = c.view_z;
    h[k] = c.h;
  }
  g_gpu_services.gl_fg_source(keys, view, h, fx, fy);
}
}  // namespace

// Single candidates are taken; two candidates are told apart by the source
// identifier of the triangle's unambiguous vertices, in vertex order, else by
// the view-space z nearer to the first unambiguous vertex's (candidate 0 on
// a tie). Resolved vertices never serve as references.
void gpu_fg_choose_sources(const int count[3], const GTEFgSource cand[3][2], int choice[3]) {
  int first_single = -1;
  for (int k = 0; k < 3; k++) {
    choice[k] = count[k] == 1 ? 0 : -1;
    if (count[k] == 1 && first_single < 0) first_single = k;
  }
  for (int k = 0; k < 3; k++) {
    if (count[k] != 2 || first_single < 0) continue;
    for (int r = 0; r < 3 && choice[k] < 0; r++) {
      if (count[r] != 1) continue;
      if (cand[k][0].source == cand[r][0].source) choice[k] = 0;
      else if (cand[k][1].source == cand[r][0].source) choice[k] = 1;
    }
    if (choice[k] < 0) {
      const int64_t z = cand[first_single][0].view_z;
      const int64_t d0 = std::llabs((int64_t)cand[k][0].view_z - z), d1 = std::llabs((int64_t)cand[k][1].view_z - z);
      choice[k] = d1 < d0 ? 1 : 0;
    }
  }
}

namespace {
// A triangle's three vertex words as the command buffer holds them, with the
// 11-bit screen coordinates they carry.
struct RawTriangle {
  int index[3];
  uint32_t w[3];
  int rx[3], ry[3];
};

// The precise form of a triangle, built vertex by vertex: 16.16 positions,
// depths (0: none), and the record the precision diagnostics keep.
struct PreciseTriangle {
  int32_t X[3], Y[3];
  float depth[3] = {0, 0, 0};
  int found = 0;     // vertices the precision geometry knew
  bool any = false;  // some vertex is more precise than its word
  PGXPTriRecord rec{};
};

RawTriangle read_raw_triangle(int i0, int i1, int i2) {
  RawTriangle t{{i0, i1, i2}, {}, {}, {}};
  for (int k = 0; k < 3; k++) {
    t.w[k] = s_gpu.gp0_cmd_buf[t.index[k]];
    parse_vertex(t.w[k], &t.rx[k], &t.ry[k]);
  }
  return t;
}

// What the OpenGL renderer learns of each triangle: whether it spans more
// than the screen range (a clamped wide triangle it may recover), and the
// frame-generation sources of its vertices while frame generation runs.
void note_opengl_triangle(const RawTriangle &t, const int *xs, const int *ys) {
  const int dx = std::max({t.rx[0], t.rx[1], t.rx[2]}) - std::min({t.rx[0], t.rx[1], t.rx[2]});
  const int dy = std::max({t.ry[0], t.ry[1], t.ry[2]}) - std::min({t.ry[0], t.ry[1], t.ry[2]});
  g_gpu_services.gl_note_wide_triangle_recovery(s_native_wide_projection_correction && ws_mode == 2 &&
                                                !gpu_ws_present_native_43() && (dx > 1023 || dy > 511));
  const int fg = g_gpu_services.gl_frame_generation() ? 1 : 0;
  if (fg != (gte_fg_source_enabled() ? 1 : 0)) gte_fg_source_set(fg);
  if (gte_fg_source_enabled()) frame_generation_sources(t.w, xs, ys);
}

// Looks vertex k up in the precision geometry: its 16.16 position into
// *px/*py when known, its depth (the unclamped one past 0xFFFF), and the
// source code and flags of the record.
void look_up_precise_vertex(const RawTriangle &t, int k, int32_t *px, int32_t *py, PreciseTriangle *p,
                            uint8_t *flags) {
  const uint32_t addr = source_known() ? word_address(t.index[k]) : GP0_SOURCE_UNKNOWN;
  uint16_t z = 0;
  const int source = pgxp_get_precise_vertex(addr, t.w[k], t.rx[k], t.ry[k], px, py, &z);
  if (source) {
    p->found++;
    p->any = true;
  } else if (z) {
    *flags |= PGXP_VERTEX_DEPTH_ONLY;
  }
  p->rec.source_code[k] = (uint8_t)source;
  p->depth[k] = (float)z;
  if (z == 0xFFFF) {
    const float unclamped = pgxp_get_unclamped_depth(addr, t.w[k]);
    if (unclamped > 0) {
      p->depth[k] = unclamped;
      *flags |= PGXP_VERTEX_UNCLAMPED;
    }
  }
}

// Vertex k in its precise form: the precision geometry's position (when
// geometry correction is on) or the word's, the true x of a clamped wide
// vertex, moved by the drawing offset the caller applied to xs/ys.
void make_precise_vertex(const RawTriangle &t, int k, bool geometry, const int *xs, const int *ys,
                         PreciseTriangle *p) {
  int32_t px = t.rx[k] * 65536, py = t.ry[k] * 65536;
  uint8_t flags = 0;
  if (geometry) look_up_precise_vertex(t, k, &px, &py, p, &flags);
  if (recover_wide_x(t.index[k], t.w[k], t.rx[k], t.ry[k], &px)) {
    p->any = true;
    flags |= PGXP_VERTEX_WIDE_X;
  }
  p->X[k] = (xs[k] - t.rx[k]) * 65536 + px;
  p->Y[k] = (ys[k] - t.ry[k]) * 65536 + py;
  PGXPTriRecord &rec = p->rec;
  rec.raw_x[k] = (int16_t)t.rx[k];
  rec.raw_y[k] = (int16_t)t.ry[k];
  rec.precise_x16[k] = p->X[k];
  rec.precise_y16[k] = p->Y[k];
  rec.word[k] = t.w[k];
  const float d = p->depth[k];
  rec.depth[k] = (uint16_t)(d > 0 ? (d < 65535.f ? d : 65535.f) : 0.f);
  rec.flags[k] = flags;
}

void note_precise_triangle(PreciseTriangle *p) {
  pgxp_note_triangle(p->found);
  p->rec.frame = psx_host_frame32();
  p->rec.source = s_gpu.gp0_cmd_source_addr;
  p->rec.opcode = (uint8_t)(s_gpu.gp0_cmd_buf[0] >> 24);
  pgxp_note_triangle_detail(&p->rec);
}

// Hands the renderer the precise triangle, with its depths when it wants
// them and all three are known, or tells it there is none.
void hand_precise_triangle(const PreciseTriangle &p, bool depth_wanted) {
  if (depth_wanted && p.depth[0] != 0 && p.depth[1] != 0 && p.depth[2] != 0) {
    gr_set_precise_triangle(1, p.X[0], p.Y[0], p.X[1], p.Y[1], p.X[2], p.Y[2]);
    gr_set_depth_triangle(1, p.depth[0], p.depth[1], p.depth[2]);
  } else if (p.any) {
    gr_set_precise_triangle(1, p.X[0], p.Y[0], p.X[1], p.Y[1], p.X[2], p.Y[2]);
  } else {
    gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
  }
}
}  // namespace

void prepare_precise_triangle(int i0, int i1, int i2, const int *xs, const int *ys) {
  const RawTriangle t = read_raw_triangle(i0, i1, i2);
  if (gr_backend() == GPU_BACKEND_OPENGL) note_opengl_triangle(t, xs, ys);
  gr_set_perspective_triangle(0, 0, 0, 0);
  const bool depth_wanted = g_gpu_services.gl_pgxp_render_wanted() != 0;
  if (depth_wanted) gr_set_depth_triangle(0, 0, 0, 0);
  const bool geometry = gte_geometry_correction_enabled() != 0;
  if (!geometry && !s_native_wide_projection_correction) {
    gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    return;
  }
  PreciseTriangle p;
  for (int k = 0; k < 3; k++) make_precise_vertex(t, k, geometry, xs, ys, &p);
  if (geometry) note_precise_triangle(&p);
  hand_precise_triangle(p, depth_wanted);
}

void prepare_texture_triangle(int i0, int i1, int i2) {
  gr_set_perspective_triangle(0, 0, 0, 0);
  s_texcorr[kTcCalls]++;
  if (!s_texture_correction_enabled) {
    s_texcorr[kTcOff]++;
    return;
  }
  if (!source_known()) {
    s_texcorr[kTcNoSource]++;
    return;
  }
  const int index[3] = {i0, i1, i2};
  float a[3];
  for (int k = 0; k < 3; k++) {
    const uint32_t w = s_gpu.gp0_cmd_buf[index[k]];
    const uint32_t key = psx_gpu_packet_key(word_address(index[k]));
    uint16_t z = 0;
    if (!gte_precision_load_word(key, w, nullptr, nullptr, &z) || z == 0) {
      s_texcorr[kTcNoDepth]++;
      return;
    }
    float depth = (float)z;
    if (z == 0xFFFF) {
      const float unclamped = pgxp_get_unclamped_depth(key, w);
      if (unclamped > 0) depth = unclamped;
    }
    a[k] = 1.0f / depth;
  }
  const float m = std::max({a[0], a[1], a[2]});
  if (m <= 0) {
    s_texcorr[kTcNoDepth]++;
    return;
  }
  s_texcorr[kTcCorrected]++;
  gr_set_perspective_triangle(1, a[0] / m, a[1] / m, a[2] / m);
}
