// render/framegen/vr/vr_bridge_surface.cpp — where a mod's surface lands in an
// eye's picture: its corners placed in the scene (turned by its own
// orientation, or toward the viewer), moved into the eye's space and
// projected with the eye's field of view.
#include <cmath>

#include "render/framegen/vr/vr_bridge.h"

namespace {

constexpr float kNearestViewer2 = 0.0004f;  // squared: 2 cm
constexpr float kNearestDepth = -0.02f;     // a corner must lie 2 cm in front of the eye
constexpr float kLevelHorizontal = 0.0001f;
const float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};

struct V3 {
  float x, y, z;
};
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 scale(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Rotates v by the unit quaternion (x, y, z, w); conjugate turns the other way.
V3 rotate(const float q[4], V3 v, bool conjugate) {
  const V3 u = conjugate ? V3{-q[0], -q[1], -q[2]} : V3{q[0], q[1], q[2]};
  const V3 t = scale(cross(u, v), 2);
  return add(add(v, scale(t, q[3])), cross(u, t));
}

// The surface's right and up axes when it faces point m; false when the
// viewer is on top of it.
bool facing_axes(const OpenXrSurface *s, V3 m, V3 *right, V3 *up) {
  const V3 d = {m.x - s->position[0], m.y - s->position[1], m.z - s->position[2]};
  const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  if (!std::isfinite(len2) || len2 < kNearestViewer2) return false;
  const V3 f = scale(d, 1 / std::sqrt(len2));
  const float h = std::sqrt(f.x * f.x + f.z * f.z);
  if (h > kLevelHorizontal) {
    *right = {f.z / h, 0, -f.x / h};
    *up = {-f.y * f.x / h, h, -f.y * f.z / h};
  } else {
    *right = {1, 0, 0};
    *up = {0, f.z, -f.y};
  }
  return true;
}

}  // namespace

extern "C" int openxr_surface_vertices(const OpenXrSurface *s, const float eye_positions[2][3], int eye,
                                       const float eye_orientation[4], const float fov[4],
                                       OpenXrSurfaceVertex out[6]) {
  if (!s || !eye_positions || eye < 0 || eye > 1 || !eye_orientation || !fov || !out) return 0;
  const float tl = std::tan(fov[0]), tr = std::tan(fov[1]), tu = std::tan(fov[2]), td = std::tan(fov[3]);
  if (!(tl < tr) || !(tu > td)) return 0;
  const bool faces = (s->flags & OPENXR_FACE_VIEWER) != 0;
  V3 right{}, up{};
  const float *a = eye_positions[0], *b = eye_positions[1];
  if (faces && !facing_axes(s, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}, &right, &up)) return 0;
  const float *p = eye_positions[eye];
  for (int i = 0; i < 6; ++i) {
    const float u = kCorners[i][0], v = kCorners[i][1];
    const float du = (u - 0.5f) * s->width_m, dv = (v - 0.5f) * s->height_m;
    const V3 offset = faces ? add(scale(right, du), scale(up, dv)) : rotate(s->orientation, {du, dv, 0}, false);
    const V3 world = {s->position[0] + offset.x - p[0], s->position[1] + offset.y - p[1],
                      s->position[2] + offset.z - p[2]};
    const V3 e = rotate(eye_orientation, world, true);
    if (!std::isfinite(e.z) || e.z >= kNearestDepth) return 0;
    out[i] = {(2 * e.x + (tl + tr) * e.z) / (tr - tl), (2 * e.y + (tu + td) * e.z) / (tu - td), 0, -e.z, u, v};
  }
  return 1;
}
