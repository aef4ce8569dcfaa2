// plugins/kesto/kesto_collision_boxes.h — the box projection of
// "kesto.collision_boxes": boxes in the game's world coordinates projected
// with the game's camera and GTE settings into clipped screen lines and,
// for filled boxes, the triangles of the faces turned to the camera.
#pragma once

#include <cstdint>

namespace qv::plugins::kesto {

struct BoxView {
  int32_t r[9] = {};          // camera rotation, row by row, 4096 = 1.0
  int32_t t[3] = {};          // camera translation
  float ofx = 0, ofy = 0, h = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // clip rectangle
};

struct BoxLine {
  int16_t x0, y0, x1, y1;
  uint32_t colour;
};
struct BoxTriangle {
  int16_t x[3], y[3];
  uint32_t colour;
};

struct BoxStore {
  static constexpr uint32_t kMaxLines = 4096, kMaxTriangles = 512;
  BoxLine lines[kMaxLines];
  uint32_t line_count = 0;
  BoxTriangle triangles[kMaxTriangles];
  uint32_t triangle_count = 0;
  void clear() { line_count = triangle_count = 0; }
};

struct BoxPoint {
  int32_t x, y, z;
};

// The 12 edges of the box from `lo` to `hi` (near plane z = 64, clipped to
// the view); a filled box adds its faces turned to the camera in half the
// colour.
void add_box(const BoxView &view, BoxPoint lo, BoxPoint hi, uint32_t colour, bool filled, BoxStore &store);

}  // namespace qv::plugins::kesto
