// gpu/ws/ws_axis_quad.cpp — whether four vertices are the corners of their
// bounding box (an axis-aligned rectangle in any vertex order).
#include <algorithm>

#include "gpu/ws/ws_hooks.h"

int ws_axis_aligned_quad(const int x[4], const int y[4]) {
  const int x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
  const int y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
  if (x0 == x1 || y0 == y1) return 0;
  int seen = 0;  // bit (row * 2 + column) per corner taken
  for (int i = 0; i < 4; i++) {
    const int col = x[i] == x0 ? 0 : (x[i] == x1 ? 1 : -1);
    const int row = y[i] == y0 ? 0 : (y[i] == y1 ? 1 : -1);
    if (col < 0 || row < 0) return 0;
    seen |= 1 << (row * 2 + col);
  }
  return seen == 15 ? 1 : 0;
}
