// render/opengl/prims/gl_seam.cpp — seam expansion: a precise triangle grown by
// a fraction of a pixel along each corner's mitre, so neighbouring triangles
// whose shared edges round apart still overlap, and the attributes at the moved
// corners.
//
// Pure functions on floats (no GL), called by the triangle builders for
// depth-tested triangles while seams are on.
#include <cmath>

#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/prims/gl_pgxp.h"

namespace {
constexpr double kMinArea = 0.0001;      // doubled area below which a triangle is degenerate
constexpr double kMinEdge = 0.00001;
constexpr double kSharpCorner = 0.25;    // 1 + na.nb below this: mitre capped at length 2
constexpr double kMinMitre = 0.000001;
constexpr float kMaxSz = 65535.0f;
constexpr float kFarSz = 2147483648.0f;  // the far-code range of SZ beyond 16 bits

// Barycentric weights of (px, py) in the triangle.
void barycentric(const double x[3], const double y[3], double px, double py, float out[3]) {
  const double d = (y[1] - y[2]) * (x[0] - x[2]) + (x[2] - x[1]) * (y[0] - y[2]);
  const double a = ((y[1] - y[2]) * (px - x[2]) + (x[2] - x[1]) * (py - y[2])) / d;
  const double b = ((y[2] - y[0]) * (px - x[2]) + (x[0] - x[2]) * (py - y[2])) / d;
  out[0] = float(a);
  out[1] = float(b);
  out[2] = float(1.0 - a - b);
}
}  // namespace

float pgxp_seam_width(int level, int out_scale, float fine_px) {
  if (out_scale <= 1) return 0.0f;
  if (level == 1) return fine_px / float(out_scale);
  if (level == 2) return 0.5f;
  return 0.0f;
}

int seam_expand(float xs[3], float ys[3], float w, float bary[9]) {
  if (!(w > 0.0f)) return 0;
  const double x[3] = {xs[0], xs[1], xs[2]}, y[3] = {ys[0], ys[1], ys[2]};
  const double e = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  if (std::fabs(e) < kMinArea) return 0;
  const double s = e > 0.0 ? -1.0 : 1.0;
  // Outward unit normal of edge i, from vertex i to vertex i + 1.
  double nx[3], ny[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double dx = x[j] - x[i], dy = y[j] - y[i];
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len < kMinEdge) return 0;
    nx[i] = s * -dy / len;
    ny[i] = s * dx / len;
  }
  double mx[3], my[3];
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 2) % 3, b = i;  // the two edges meeting at vertex i
    const double sx = nx[a] + nx[b], sy = ny[a] + ny[b];
    const double denom = 1.0 + nx[a] * nx[b] + ny[a] * ny[b];
    if (denom < kSharpCorner) {
      const double len = std::sqrt(sx * sx + sy * sy);
      mx[i] = len > kMinMitre ? sx * 2.0 / len : 0.0;
      my[i] = len > kMinMitre ? sy * 2.0 / len : 0.0;
    } else {
      mx[i] = sx / denom;
      my[i] = sy / denom;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const double px = x[i] + w * mx[i], py = y[i] + w * my[i];
    barycentric(x, y, px, py, &bary[3 * i]);
    xs[i] = float(px);
    ys[i] = float(py);
  }
  ++gl_pgxp_counters.seam_tris;
  return 1;
}

void seam_sz(const float old_sz[3], const float bary[9], float new_sz[3]) {
  const float hi = (old_sz[0] > kMaxSz || old_sz[1] > kMaxSz || old_sz[2] > kMaxSz) ? kFarSz : kMaxSz;
  for (int i = 0; i < 3; ++i) {
    const float *b = &bary[3 * i];
    double inv = 0.0;
    for (int k = 0; k < 3; ++k) inv += double(b[k]) / double(old_sz[k]);
    float z = inv > 1e-9 ? float(1.0 / inv) : old_sz[i];
    z = z < 1.0f ? 1.0f : (z > hi ? hi : z);
    new_sz[i] = z;
  }
}

void seam_attr(const float *in, float *out, int stride, const float bary[9], const float *weights) {
  for (int i = 0; i < 3; ++i) {
    const float *b = &bary[3 * i];
    double den = 0.0;
    if (weights)
      for (int k = 0; k < 3; ++k) den += double(b[k]) * double(weights[k]);
    for (int c = 0; c < 3; ++c) {
      double plain = 0.0, weighted = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double v = in[k * stride + c];
        plain += double(b[k]) * v;
        if (weights) weighted += double(b[k]) * double(weights[k]) * v;
      }
      out[i * stride + c] = float(weights && den > 1e-12 ? weighted / den : plain);
    }
  }
}

// ---- the builders' use ----

float pgxp_current_seam_width(void) {
  return pgxp_seam_width(gl_pgxp.seam, gl_renderer.out_scale, pgxp_fine_px());
}

int seam_expand_geo(GpuGeoVertex v[3], float sz[3], int cp) {
  float xs[3] = {v[0].x, v[1].x, v[2].x}, ys[3] = {v[0].y, v[1].y, v[2].y}, bary[9];
  if (!seam_expand(xs, ys, pgxp_current_seam_width(), bary)) return 0;
  GpuGeoVertex old[3] = {v[0], v[1], v[2]};
  float inv[3];
  for (int k = 0; k < 3; ++k) inv[k] = 1.0f / sz[k];
  seam_attr(&old[0].r, &v[0].r, int(sizeof(GpuGeoVertex) / sizeof(float)), bary, cp ? inv : nullptr);
  const float old_sz[3] = {sz[0], sz[1], sz[2]};
  seam_sz(old_sz, bary, sz);
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
  }
  return 1;
}

int seam_expand_tex(GpuTexVertex v[3], float sz[3], int cp, const float *q) {
  float xs[3] = {v[0].x, v[1].x, v[2].x}, ys[3] = {v[0].y, v[1].y, v[2].y}, bary[9];
  if (!seam_expand(xs, ys, pgxp_current_seam_width(), bary)) return 0;
  constexpr int kStride = int(sizeof(GpuTexVertex) / sizeof(float));
  GpuTexVertex old[3] = {v[0], v[1], v[2]};
  float inv[3];
  for (int k = 0; k < 3; ++k) inv[k] = 1.0f / sz[k];
  // uv follow the texture's perspective; colours follow the colour setting;
  // the perspective weight itself is linear on the screen.
  float uvq[3][3], uvq_out[3][3];
  for (int k = 0; k < 3; ++k) {
    uvq[k][0] = old[k].u;
    uvq[k][1] = old[k].v;
    uvq[k][2] = 0.0f;
  }
  seam_attr(&uvq[0][0], &uvq_out[0][0], 3, bary, q);
  seam_attr(&old[0].r, &v[0].r, kStride, bary, cp ? inv : nullptr);
  const float old_sz[3] = {sz[0], sz[1], sz[2]};
  seam_sz(old_sz, bary, sz);
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].u = uvq_out[i][0];
    v[i].v = uvq_out[i][1];
    if (q) {
      const float *b = &bary[3 * i];
      v[i].q = b[0] * q[0] + b[1] * q[1] + b[2] * q[2];
    }
  }
  return 1;
}
