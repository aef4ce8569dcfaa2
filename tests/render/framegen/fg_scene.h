// Synthetic recorded frames for frame generation's tests: traced triangles
// in view space under a known camera, projected the way the GTE does.
#ifndef QV_TESTS_RENDER_FRAMEGEN_FG_SCENE_H
#define QV_TESTS_RENDER_FRAMEGEN_FG_SCENE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/framegen/fg/fg_camera.h"

namespace fgt {

constexpr double kH = 300.0;             // projection-plane distance
constexpr double kCx = 160.0, kCy = 120.0; // projection centre

struct Vec {
  double x, y, z;
};

struct Motion {
  double q[4];  // w, x, y, z
  Vec t;
};

inline Motion turn(double angle, Vec axis, Vec t) {
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double s = std::sin(angle / 2) / n;
  return Motion{{std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s}, t};
}

inline Vec move(const Motion &m, Vec p) {
  double r[9];
  q_to_m(m.q, r);
  return {r[0] * p.x + r[1] * p.y + r[2] * p.z + m.t.x, r[3] * p.x + r[4] * p.y + r[5] * p.z + m.t.y,
          r[6] * p.x + r[7] * p.y + r[8] * p.z + m.t.z};
}

inline float project_x(Vec p) { return float(p.x * kH / p.z + kCx); }
inline float project_y(Vec p) { return float(p.y * kH / p.z + kCy); }

// One triangle with its vertices' keys (0 = untraced) and view-space
// positions, in the drawing area 0,0 .. 319,239 unless given.
inline FgPrim prim(const uint32_t keys[3], const Vec v[3], uint32_t view_key = 7,
                   const float area[4] = nullptr) {
  static const float kArea[4] = {0, 0, 319, 239};
  if (!area) area = kArea;
  FgPrim p{};
  p.key = view_key * 31 + 1;
  p.view_key = view_key;
  for (int k = 0; k < 4; ++k) p.area[k] = area[k];
  for (int j = 0; j < 3; ++j) {
    p.src[j] = keys[j];
    p.sx[j] = project_x(v[j]);
    p.sy[j] = project_y(v[j]);
    if (keys[j]) {
      p.v[3 * j] = float(v[j].x);
      p.v[3 * j + 1] = float(v[j].y);
      p.v[3 * j + 2] = float(v[j].z);
      p.h[j] = float(kH);
    }
  }
  return p;
}

// A deterministic point cloud: x in ±300, y in ±200, z in 400..900.
inline std::vector<Vec> cloud(int n, uint32_t seed = 12345) {
  std::vector<Vec> out;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (int i = 0; i < n; ++i) out.push_back({next() * 600 - 300, next() * 400 - 200, 400 + next() * 500});
  return out;
}

struct List {
  FgPrimList l{};
  List() = default;
  List(const List &) = delete;
  ~List() { fg_prims_free(&l); }
  void add(const FgPrim &p) { fg_prims_add(&l, &p); }
};

}  // namespace fgt
#endif
