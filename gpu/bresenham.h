// gpu/bresenham.h — the all-octant Bresenham walk, shared by the software
// rasteriser's lines and the pictures the program draws for itself (the
// rewind browser's hints).
#ifndef QV_GPU_BRESENHAM_H
#define QV_GPU_BRESENHAM_H

#include <cstdlib>

namespace qv::gpu {

// From (x0, y0) to (x1, y1), both ends included; visit(k, x, y) for the
// k-th point. Header-only: the rasteriser's inner loop inlines the visit.
template <class Visit>
void bresenham(int x0, int y0, int x1, int y1, Visit &&visit) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (int k = 0;; k++) {
    visit(k, x0, y0);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace qv::gpu

#endif
