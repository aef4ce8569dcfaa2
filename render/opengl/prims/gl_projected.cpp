// render/opengl/prims/gl_projected.cpp — projected triangles: the widescreen
// engine hands a textured polygon as homogeneous (clip-space) vertices so
// geometry outside the console's 4:3 view lands correctly on the
// native-wide surface. The triangle is clipped in homogeneous space, split
// into a fan, and every piece drawn by the ordinary textured path with
// precise positions, perspective weights and projected texture coordinates.
// While the render thread runs the call is recorded and replayed there.
#include "render/opengl/prims/gl_projected.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/wide/gl_wide.h"

namespace {
constexpr int kPayloadWords = 6;  // texpage, CLUT x, CLUT y, raw, blend, perspective

GlProjectedVertex lerp(const GlProjectedVertex &a, const GlProjectedVertex &b, double t) {
  const double *pa = &a.x, *pb = &b.x;
  GlProjectedVertex out;
  double *po = &out.x;
  for (int k = 0; k < 8; ++k) po[k] = pa[k] + t * (pb[k] - pa[k]);
  return out;
}

// Signed distance to plane p (inside when >= 0).
double distance(const GlProjectedVertex &v, int p, const double box[4]) {
  switch (p) {
    case 0: return v.w - 1.0;
    case 1: return v.x - box[0] * v.w;
    case 2: return box[1] * v.w - v.x;
    case 3: return v.y - box[2] * v.w;
    default: return box[3] * v.w - v.y;
  }
}

// Texel coordinates as ints, held to a range any texel lies well inside (the
// conversion of an out-of-range double is undefined).
int texel(double t) { return int(std::clamp(t, -65536.0, 65536.0)); }

int flags_of_record() {
  if (glrt.rthm_wide_w <= 0 || !gl_ws_backdrop_stretch_on()) return 0;
  if (gl_ws_backdrop_phase_mode()) return 1 + 4 * (gl_ws_prim_backdrop() & 3);
  return gl_ws_prim_tagged() ? 3 : 1;
}

bool record(const GlProjectedVertex tri[3], int texpage, int clut_x, int clut_y, int raw, int blend, int persp) {
  const uint32_t tail[kPayloadWords] = {uint32_t(texpage), uint32_t(clut_x), uint32_t(clut_y),
                                        uint32_t(raw),     uint32_t(blend),  uint32_t(persp)};
  const uint32_t bytes = uint32_t(3 * sizeof(GlProjectedVertex) + sizeof tail);
  uint8_t *payload = static_cast<uint8_t *>(rt_cmd_begin(kOpProjected, flags_of_record(), bytes));
  if (!payload) return false;
  std::memcpy(payload, tri, 3 * sizeof(GlProjectedVertex));
  std::memcpy(payload + 3 * sizeof(GlProjectedVertex), tail, sizeof tail);
  rt_cmd_commit();
  return true;
}
}  // namespace

int projected_clip(const GlProjectedVertex tri[3], double x_min, double x_max, double y_min, double y_max,
                   GlProjectedVertex out[kProjectedMaxVerts]) {
  // A value that is not finite would survive the planes as NaN.
  for (int i = 0; i < 3; ++i)
    for (const double *p = &tri[i].x; p <= &tri[i].b; ++p)
      if (!std::isfinite(*p)) return 0;
  const double box[4] = {x_min, x_max, y_min, y_max};
  GlProjectedVertex a[kProjectedMaxVerts + 1], b[kProjectedMaxVerts + 1];
  int n = 3;
  std::copy(tri, tri + 3, a);
  for (int p = 0; p < 5 && n > 0; ++p) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const GlProjectedVertex &va = a[i], &vb = a[(i + 1) % n];
      const double da = distance(va, p, box), db = distance(vb, p, box);
      if (da >= 0.0) b[m++] = va;
      if ((da >= 0.0) != (db >= 0.0) && m <= kProjectedMaxVerts) b[m++] = lerp(va, vb, da / (da - db));
    }
    n = std::min(m, int(kProjectedMaxVerts));
    std::copy(b, b + n, a);
  }
  std::copy(a, a + n, out);
  return n;
}

extern "C" {

int gl_renderer_projective_supported(void) {
  if (!gl_renderer.raster_ok) return 0;
  if (gl_pass.active) return 1;
  const bool target = rt_can_record() ? glrt.rthm_cur != 0 && glrt.rthm_wide_w > 0 : gl_wide_target_current() != 0;
  return target && !gl_coherence.cpu_auth_dual && !gl_coherence.hd_native_authority &&
                 !gl_coherence.depth24_skip_up
             ? 1
             : 0;
}

void gl_renderer_draw_projected_triangle(const GlProjectedVertex tri[3], int texpage, int clut_x, int clut_y, int raw,
                                         int blend, int perspective) {
  if (!tri) return;
  if (rt_can_record() && rth_record_mode()) {
    if (record(tri, texpage, clut_x, clut_y, raw, blend, perspective)) return;
    gl_rt_bracket("projected_oversize");
  }
  if (!gl_renderer.raster_ok) return;
  int left = gl_coherence.area_x1, right = gl_coherence.area_x2 + 1;
  int wide_left = 0, wide_right = 0;
  if (gl_wide_target_span(&wide_left, &wide_right)) {
    left = std::min(left, wide_left);
    right = std::max(right, wide_right);
  }
  GlProjectedVertex poly[kProjectedMaxVerts];
  const int n = projected_clip(tri, double(left - 1), double(right + 1), double(gl_coherence.area_y1 - 1),
                               double(gl_coherence.area_y2 + 1), poly);
  // The whole input triangle's texels, so clipping never widens the footprint.
  const int bounds[4] = {texel(std::min({tri[0].u, tri[1].u, tri[2].u})), texel(std::min({tri[0].v, tri[1].v, tri[2].v})),
                         texel(std::max({tri[0].u, tri[1].u, tri[2].u})), texel(std::max({tri[0].v, tri[1].v, tri[2].v}))};
  for (int i = 1; i + 1 < n; ++i) {
    const GlProjectedVertex *piece[3] = {&poly[0], &poly[i], &poly[i + 1]};
    GlProjectedPiece p{};
    for (int k = 0; k < 3; ++k) {
      const GlProjectedVertex &v = *piece[k];
      const double q = 1.0 / v.w;
      const double px = v.x * q, py = v.y * q;
      gl_draw.pc_x[k] = float(px);
      gl_draw.pc_y[k] = float(py);
      gl_draw.pq[k] = float(q);
      gl_draw.pu[k] = float(v.u);
      gl_draw.pv[k] = float(v.v);
      p.x[k] = int(std::floor(px));
      p.y[k] = int(std::floor(py));
      p.u[k] = texel(v.u);
      p.v[k] = texel(v.v);
      p.r[k] = float(v.r);
      p.g[k] = float(v.g);
      p.b[k] = float(v.b);
    }
    gl_draw.pc_valid = 1;
    gl_draw.puv_valid = 1;
    gl_draw.pq_valid = perspective ? 1 : 0;
    prim_projected_piece(p, uint16_t(texpage), uint16_t(clut_x), uint16_t(clut_y), raw, blend, bounds);
    gl_draw.pz_valid = 0;
  }
  prim_clear_precise();
}
}
