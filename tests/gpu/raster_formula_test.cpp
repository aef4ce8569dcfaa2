// The software rasteriser against a plain transcription of its formulas:
// the scan conversion and its fill rule, the Gouraud and texture-coordinate
// interpolation in single-precision float, the pixel pipeline (mask bits,
// transparent texels, modulation, the four blend modes), the texel fetch with
// its window and CLUT depths, the rectangle and scaled-rectangle sampling and
// the two line walks. The reference draws pixel by pixel with none of the
// fast paths (span chunks, SIMD, modulation tables, CLUT colour tables, plain
// fills); both start from the same random VRAM and draw the same seeded
// random primitives, and after every primitive VRAM must be the same. A
// primitive may draw over its own texels or CLUT: every texel is read after
// the pixels before it were written.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gpu/sw/sw_raster.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// ---- the reference ----------------------------------------------------------

struct Reference {
  std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);
  int cx1 = 0, cy1 = 0, cx2 = 1023, cy2 = 511;
  int semi = 0, mode = 0, set_mask = 0, check_mask = 0;
  int tw_mask_x = 0, tw_mask_y = 0, tw_off_x = 0, tw_off_y = 0;
  // Modulation is on a 5-bit scale where 16 is neutral: (16 * c) >> 4 gives c back.
  int mod_r = 16, mod_g = 16, mod_b = 16, raw = 0;

  // Wraps in both directions, negative values included: x -1 is column 1023. Callers that must not
  // wrap, such as plot(), test the coordinates first.
  uint16_t &at(int x, int y) { return vram[(size_t)(y & 511) * 1024 + (x & 1023)]; }

  static int channel(uint16_t c, int k) { return (c >> (5 * k)) & 31; }

  // Bit 15 is dropped from both inputs and from the result, so callers put it back where it
  // belongs. With b 20 and f 31 in a channel, modes 0 to 3 give 25, 31 (from 51), 0 (from -11) and
  // 27.
  static uint16_t blend(uint16_t b, uint16_t f, int m) {
    uint16_t out = 0;
    for (int k = 0; k < 3; k++) {
      const int bc = channel(b, k), fc = channel(f, k);
      int v = m == 0 ? (bc + fc) >> 1 : m == 1 ? bc + fc : m == 2 ? bc - fc : bc + (fc >> 2);
      v = std::clamp(v, 0, 31);
      out = (uint16_t)(out | v << (5 * k));
    }
    return out;
  }

  // The pixel pipeline for an untextured colour.
  void plot(int x, int y, uint16_t c) {
    // The VRAM limits are tested besides the draw area because at() would fold an outside pixel
    // onto the opposite side.
    if (x < cx1 || x > cx2 || y < cy1 || y > cy2 || x < 0 || x > 1023 || y < 0 || y > 511) return;
    uint16_t &d = at(x, y);
    if (check_mask && (d & 0x8000)) return;
    // Unblended, the colour keeps its own bit 15. Blended, that bit is lost and comes back only
    // through set_mask.
    uint16_t out = semi ? blend(d, c, mode) : c;
    if (set_mask) out |= 0x8000;
    d = out;
  }

  // The pixel pipeline for a texel under modulation m (per channel).
  void plot_texel(int x, int y, uint16_t t, const int m[3], int raw_texel) {
    if (x < cx1 || x > cx2 || y < cy1 || y > cy2 || x < 0 || x > 1023 || y < 0 || y > 511) return;
    uint16_t &d = at(x, y);
    if (check_mask && (d & 0x8000)) return;
    // Only the value 0 is transparent; 0x8000, black with bit 15 set, is drawn.
    if (t == 0) return;
    uint16_t c = 0;
    if (raw_texel) {
      c = t & 0x7FFF;
    } else {
      // The product can pass 31 because m goes up to 31: m 31 on channel value 20 gives 620 >> 4 =
      // 38, held at 31.
      for (int k = 0; k < 3; k++) c = (uint16_t)(c | std::min((m[k] * channel(t, k)) >> 4, 31) << (5 * k));
    }
    // Bit 15 of the texel chooses blending pixel by pixel. The colour and the blend both leave it
    // clear, so it is copied from the texel afterwards, whatever the mask setting.
    if (semi && (t & 0x8000)) c = blend(d, c, mode);
    c |= t & 0x8000;
    if (set_mask) c |= 0x8000;
    d = c;
  }

  // The texel fetch, window first.
  uint16_t texel(int u, int v, uint16_t page, int clut_x, int clut_y) {
    // Masked bits of the coordinate are replaced by the offset's. With mask 1 and offset 1, u 5
    // becomes 13 and u 13 stays 13, so 0 to 7 read the same texels as 8 to 15.
    if (tw_mask_x || tw_mask_y) {
      u = (u & ~(tw_mask_x * 8)) | ((tw_off_x & tw_mask_x) * 8);
      v = (v & ~(tw_mask_y * 8)) | ((tw_off_y & tw_mask_y) * 8);
    }
    // Page bits 0 to 3 give the column in steps of 64, bit 4 the lower half of VRAM, bits 7 and 8
    // the depth.
    const int xb = (page & 15) * 64, row = (v + ((page & 16) ? 256 : 0)) & 511;
    const int depth = (page >> 7) & 3;
    if (depth >= 2) return at((xb + u) & 1023, row);
    int index;
    // Two 8-bit or four 4-bit texels share a VRAM word, lowest bits first: at 8 bits u 5 is the
    // upper byte of word 2, at 4 bits u 6 is bits 8 to 11 of word 1.
    if (depth == 1) index = (at((xb + u / 2) & 1023, row) >> ((u & 1) * 8)) & 0xFF;
    else index = (at((xb + u / 4) & 1023, row) >> ((u & 3) * 4)) & 15;
    return at((clut_x + index) & 1023, clut_y & 511);
  }

  // The x of an edge on row y: the 32.32 slope with its magnitude rounded
  // up, then the ceiling that tolerates less than 2048 / 2^32.
  static int edge_x(int xa, int ya, int xb, int yb, int y) {
    // dy must be positive. triangle() ensures it by asking for an edge only on rows from its upper
    // end to just before its lower end.
    const int64_t dy = yb - ya, dx = xb - xa;
    // The division truncates toward zero, so a bias of dy - 1 with the sign of dx turns it into
    // rounding away from zero.
    const int64_t bias = dx > 0 ? dy - 1 : dx < 0 ? -(dy - 1) : 0;
    const int64_t step = (dx * (1ll << 32) + bias) / dy;
    // 0xFFFFF800 is 2048 short of one whole pixel, so the rounding of the slope does not cost a
    // column. For an edge from (0, 0) to (2, 6) at y 3, the rounded steps add up to 1 + 2 / 2^32;
    // the result is 1, where a strict ceiling would give 2.
    const int64_t pos = (int64_t)xa * (1ll << 32) + 0xFFFFF800ll + step * (y - ya);
    return (int)(pos >> 32);  // floor
  }

  // One scan line of a triangle. The long edge runs from the top to the bottom vertex, the short
  // one is the upper or lower edge beside it; a and b are the fractions covered down each.
  struct Row {
    int y, x_long, x_short;
    float a, b;
    bool upper;
  };

  // Calls px(row, x, left, right) for every pixel of the triangle's spans.
  template <class Px>
  void triangle(const int X[3], const int Y[3], int idx[3], Px &&px) {
    idx[0] = 0, idx[1] = 1, idx[2] = 2;
    // A stable sort keeps corners of equal y in the caller's order, which decides the long edge of
    // a flat-topped triangle and so its interpolation. idx goes back to the caller, whose
    // attributes must be taken in the same order.
    std::stable_sort(idx, idx + 3, [&](int p, int q) { return Y[p] < Y[q]; });
    const int t = idx[0], m = idx[1], bo = idx[2];
    if (Y[t] == Y[bo]) return;
    // The bottom row is left out, as the right column is below, so triangles that meet along an
    // edge do not draw its pixels twice.
    for (int y = Y[t]; y < Y[bo]; y++) {
      if (y < cy1 || y > cy2) continue;
      Row r;
      r.y = y;
      // With a flat top Y[m] equals Y[t], upper stays false and the division by Y[m] - Y[t] is not
      // reached. With a flat bottom the loop ends before the lower edge is needed.
      r.upper = y < Y[m];
      r.x_long = edge_x(X[t], Y[t], X[bo], Y[bo], y);
      r.x_short = r.upper ? edge_x(X[t], Y[t], X[m], Y[m], y) : edge_x(X[m], Y[m], X[bo], Y[bo], y);
      r.a = (float)(y - Y[t]) / (float)(Y[bo] - Y[t]);
      r.b = r.upper ? (float)(y - Y[t]) / (float)(Y[m] - Y[t]) : (float)(y - Y[m]) / (float)(Y[bo] - Y[m]);
      const int left = std::min(r.x_long, r.x_short), right = std::max(r.x_long, r.x_short);
      // Clipping narrows the loop, but left and right are passed as they were, so gradients are
      // measured from the true edges and do not shift with the draw area.
      for (int x = std::max({left, cx1, 0}); x < std::min(right, cx2 + 1); x++) px(r, x, left, right);
    }
  }

  // Edge values of a colour channel (truncated) or a coordinate (float) on a
  // row, left one first.
  static void int_edges(const Row &r, const int v[3], const int idx[3], int &left, int &right) {
    // The truncation applies to the change, not to the sum: from 10, a change of -2.5 gives 8,
    // while truncating 7.5 would give 7.
    const int vt = v[idx[0]], vm = v[idx[1]], vb = v[idx[2]];
    const int along = vt + (int)(r.a * (float)(vb - vt));
    const int ashort = r.upper ? vt + (int)(r.b * (float)(vm - vt)) : vm + (int)(r.b * (float)(vb - vm));
    const bool long_left = r.x_long <= r.x_short;
    left = long_left ? along : ashort;
    right = long_left ? ashort : along;
  }
  static void float_edges(const Row &r, const float v[3], const int idx[3], float &left, float &right) {
    const float vt = v[idx[0]], vm = v[idx[1]], vb = v[idx[2]];
    const float along = vt + r.a * (vb - vt);
    const float ashort = r.upper ? vt + r.b * (vm - vt) : vm + r.b * (vb - vm);
    const bool long_left = r.x_long <= r.x_short;
    left = long_left ? along : ashort;
    right = long_left ? ashort : along;
  }

  void flat_triangle(const int X[3], const int Y[3], uint16_t c) {
    int idx[3];
    triangle(X, Y, idx, [&](const Row &r, int x, int, int) { plot(x, r.y, c); });
  }

  void gouraud_triangle(const int X[3], const int Y[3], const uint16_t c[3]) {
    int idx[3];
    triangle(X, Y, idx, [&](const Row &r, int x, int left, int right) {
      uint16_t out = 0;
      for (int k = 0; k < 3; k++) {
        const int v[3] = {channel(c[0], k), channel(c[1], k), channel(c[2], k)};
        int l, rr;
        int_edges(r, v, idx, l, rr);
        // The divisor is at least 1, since triangle() calls back only for x from left to before
        // right.
        const float t = (float)(x - left) / (float)(right - left);
        out = (uint16_t)(out | std::clamp(l + (int)(t * (float)(rr - l)), 0, 31) << (5 * k));
      }
      plot(x, r.y, out);
    });
  }

  // Textured triangles; shaded ones carry 24-bit vertex colours.
  void textured_triangle(const int X[3], const int Y[3], const int U[3], const int V[3], const uint32_t *c24,
                         int clut_x, int clut_y, uint16_t page, int raw_texel) {
    // Collinear corners draw nothing; the flat and Gouraud forms have no such test. The cast comes
    // before the multiplication, so large coordinates do not overflow 32 bits.
    if ((int64_t)(X[1] - X[0]) * (Y[2] - Y[0]) == (int64_t)(X[2] - X[0]) * (Y[1] - Y[0])) return;
    int idx[3];
    const float fu[3] = {(float)U[0], (float)U[1], (float)U[2]}, fv[3] = {(float)V[0], (float)V[1], (float)V[2]};
    triangle(X, Y, idx, [&](const Row &r, int x, int left, int right) {
      float ul, ur, vl, vr;
      float_edges(r, fu, idx, ul, ur);
      float_edges(r, fv, idx, vl, vr);
      const float t = (float)(x - left) / (float)std::max(right - left, 1);
      const float u = ul + t * (ur - ul), v = vl + t * (vr - vl);
      // Truncated, then wrapped to 8 bits before the window applies: u 300 reads as 44.
      const uint16_t tx = texel((int)u & 255, (int)v & 255, page, clut_x, clut_y);
      int m[3] = {mod_r, mod_g, mod_b};
      // Vertex colours, when given, replace the set modulation, using the top 5 bits of each byte.
      if (c24) {
        for (int k = 0; k < 3; k++) {
          const int ch[3] = {(int)(c24[0] >> (3 + 8 * k)) & 31, (int)(c24[1] >> (3 + 8 * k)) & 31,
                             (int)(c24[2] >> (3 + 8 * k)) & 31};
          int l, rr;
          int_edges(r, ch, idx, l, rr);
          m[k] = std::clamp(l + (int)(t * (float)(rr - l)), 0, 31);
        }
      }
      plot_texel(x, r.y, tx, m, raw_texel);
    });
  }

  // A fill ignores the draw area, the mask bits and blending, and wraps.
  void fill(int x, int y, int w, int h, uint16_t c) {
    if (w <= 0 || h <= 0) return;
    // A row wider than 1024 comes round and writes the same colour again, which changes nothing.
    for (int j = 0; j < h; j++)
      for (int i = 0; i < w; i++) at((x & 1023) + i, (y & 511) + j) = c;
  }

  void flat_rect(int x, int y, int w, int h, uint16_t c) {
    for (int i = 0; i < h; i++)
      for (int j = 0; j < w; j++) plot(x + j, y + i, c);
  }

  // Column j samples u + j (plain) or u0 + trunc(j * (u1 - u0) / w) (scaled).
  void textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, bool scaled, int clut_x,
                     int clut_y, uint16_t page) {
    const int m[3] = {mod_r, mod_g, mod_b};
    for (int i = 0; i < h; i++)
      for (int j = 0; j < w; j++) {
        // The product is 64-bit, and the division truncates toward zero for a falling range too:
        // from u0 10 to u1 0 over 4 columns, column 1 gets 10 - 2 = 8.
        const int u = scaled ? u0 + (int)((int64_t)j * (u1 - u0) / w) : u0 + j;
        const int v = scaled ? v0 + (int)((int64_t)i * (v1 - v0) / h) : v0 + i;
        plot_texel(x + j, y + i, texel(u & 255, v & 255, page, clut_x, clut_y), m, raw);
      }
  }

  // The all-octant Bresenham walk; k counts the points.
  template <class Visit>
  static void walk(int x0, int y0, int x1, int y1, Visit &&visit) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (int k = 0;; k++) {
      visit(k, x0, y0);
      // Tested after the visit, so the end point is drawn and a line of no length gives one point.
      if (x0 == x1 && y0 == y1) return;
      // e2 is taken once, before err changes, so one pass can step on both axes. From (0, 0) to
      // (2, 1) the points are (0, 0), (1, 1) and (2, 1).
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }

  void line(int x0, int y0, int x1, int y1, uint16_t c) {
    walk(x0, y0, x1, y1, [&](int, int x, int y) { plot(x, y, c); });
  }

  void shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    // k ends at the longer distance, so the last point gets exactly c1; the minimum of 1 avoids
    // dividing by zero for a single point.
    const int n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    walk(x0, y0, x1, y1, [&](int k, int x, int y) {
      uint16_t out = 0;
      for (int ch = 0; ch < 3; ch++) {
        const int a = channel(c0, ch), b = channel(c1, ch);
        // No clamp is needed because k / n stays between 0 and 1. From 31 to 0 over 4 steps, k 1
        // gives 31 - 7 = 24.
        out = (uint16_t)(out | (a + k * (b - a) / n) << (5 * ch));
      }
      plot(x, y, out);
    });
  }
};

// ---- the comparison --------------------------------------------------------

class RasterFormulas : public GpuTest {
 protected:
  // googletest builds a new fixture for each test, so each one starts from this seed and a failing
  // primitive comes back on the next run.
  std::mt19937 rng{20240611};
  Reference ref;

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int one_in) { return pick(1, one_in) == 1; }

  // Random VRAM, some of it masked, a fifth of the texels transparent.
  void random_vram() {
    uint16_t *v = gpu_get_vram();
    for (size_t i = 0; i < ref.vram.size(); i++) {
      uint16_t p = (uint16_t)rng();
      if (chance(5)) p = 0;
      v[i] = ref.vram[i] = p;
    }
  }

  // A random drawing state, the same on both.
  void random_state() {
    ref.cx1 = chance(3) ? pick(0, 300) : 0;
    ref.cy1 = chance(3) ? pick(0, 200) : 0;
    // Picked from cx1 upwards, so the area holds at least one column.
    ref.cx2 = chance(3) ? pick(ref.cx1, 1023) : 1023;
    ref.cy2 = chance(3) ? pick(ref.cy1, 511) : 511;
    sw_set_draw_area(ref.cx1, ref.cy1, ref.cx2, ref.cy2);
    ref.semi = chance(3);
    ref.mode = pick(0, 3);
    sw_set_semi_transparency(ref.semi, ref.mode);
    ref.set_mask = chance(4);
    ref.check_mask = chance(4);
    sw_set_mask_bits(ref.set_mask, ref.check_mask);
    // Four 5-bit fields, 20 bits together: masks x and y, then offsets x and y.
    const uint32_t window = chance(4) ? (uint32_t)pick(0, 0xFFFFF) : 0;
    ref.tw_mask_x = window & 31;
    ref.tw_mask_y = (window >> 5) & 31;
    ref.tw_off_x = (window >> 10) & 31;
    ref.tw_off_y = (window >> 15) & 31;
    sw_set_texture_window(window);
    const int r = pick(0, 255), g = pick(0, 255), b = pick(0, 255);
    ref.raw = chance(3);
    ref.mod_r = r >> 3, ref.mod_g = g >> 3, ref.mod_b = b >> 3;
    sw_set_color_modulation(r, g, b, ref.raw);
  }

  void vertices(int X[3], int Y[3]) {
    const int cx = pick(-40, 1000), cy = pick(-40, 500), s = chance(4) ? 300 : 60;
    for (int k = 0; k < 3; k++) {
      X[k] = cx + pick(-s, s);
      Y[k] = cy + pick(-s, s);
    }
  }

  uint16_t page() { return (uint16_t)(pick(0, 31) | pick(0, 2) << 7); }

  std::string state() const {
    return ", window masks " + std::to_string(ref.tw_mask_x) + "," + std::to_string(ref.tw_mask_y) + ", blend " +
           std::to_string(ref.semi) + "/" + std::to_string(ref.mode) + ", mask set/check " +
           std::to_string(ref.set_mask) + "/" + std::to_string(ref.check_mask) + ", raw " + std::to_string(ref.raw) +
           ", draw area " + std::to_string(ref.cx1) + "," + std::to_string(ref.cy1) + " to " + std::to_string(ref.cx2) +
           "," + std::to_string(ref.cy2);
  }

  ::testing::AssertionResult same(const std::string &what) {
    // Compares the whole of VRAM, so a stray pixel far from the primitive is caught too; the first
    // difference is reported.
    const uint16_t *v = gpu_get_vram();
    for (size_t i = 0; i < ref.vram.size(); i++)
      if (v[i] != ref.vram[i])
        return ::testing::AssertionFailure()
               << what << ": pixel (" << i % 1024 << ", " << i / 1024 << ") is " << std::hex << v[i]
               << ", the formulas give " << ref.vram[i];
    return ::testing::AssertionSuccess();
  }
};

TEST_F(RasterFormulas, TrianglesFollowTheFormulasPixelForPixel) {
  // Filled once: the primitives build on each other's output, and the check after each one stops
  // the test at the first difference.
  random_vram();
  for (int n = 0; n < 600; n++) {
    random_state();
    int X[3], Y[3], U[3], V[3];
    vertices(X, Y);
    for (int k = 0; k < 3; k++) U[k] = pick(0, 300), V[k] = pick(0, 300);
    const int clut_x = pick(0, 1023), clut_y = pick(0, 511);
    const uint16_t pg = page();
    std::string what;
    switch (n % 4) {
      case 0: {
        what = "flat triangle";
        const uint16_t c = (uint16_t)rng();
        sw_draw_flat_triangle(X[0], Y[0], X[1], Y[1], X[2], Y[2], c);
        ref.flat_triangle(X, Y, c);
        break;
      }
      case 1: {
        what = "Gouraud triangle";
        const uint16_t c[3] = {(uint16_t)pick(0, 0x7FFF), (uint16_t)pick(0, 0x7FFF), (uint16_t)pick(0, 0x7FFF)};
        sw_draw_gouraud_triangle(X[0], Y[0], c[0], X[1], Y[1], c[1], X[2], Y[2], c[2]);
        ref.gouraud_triangle(X, Y, c);
        break;
      }
      case 2:
        what = "textured triangle";
        sw_draw_textured_triangle(X[0], Y[0], U[0], V[0], X[1], Y[1], U[1], V[1], X[2], Y[2], U[2], V[2],
                                  (uint16_t)clut_x, (uint16_t)clut_y, pg);
        ref.textured_triangle(X, Y, U, V, nullptr, clut_x, clut_y, pg, ref.raw);
        break;
      default: {
        what = "shaded textured triangle";
        const uint32_t c[3] = {(uint32_t)rng() & 0xFFFFFF, (uint32_t)rng() & 0xFFFFFF, (uint32_t)rng() & 0xFFFFFF};
        // This form takes raw as an argument, independent of the one in the drawing state.
        const int raw = chance(4);
        sw_draw_shaded_textured_triangle(X[0], Y[0], U[0], V[0], c[0], X[1], Y[1], U[1], V[1], c[1], X[2], Y[2],
                                         U[2], V[2], c[2], (uint16_t)clut_x, (uint16_t)clut_y, pg, raw);
        ref.textured_triangle(X, Y, U, V, c, clut_x, clut_y, pg, raw);
        break;
      }
    }
    ASSERT_TRUE(same(what + " " + std::to_string(n)))
        << "vertices " << X[0] << "," << Y[0] << " " << X[1] << "," << Y[1] << " " << X[2] << "," << Y[2] << ", uv "
        << U[0] << "," << V[0] << " " << U[1] << "," << V[1] << " " << U[2] << "," << V[2] << ", page " << pg
        << ", CLUT " << clut_x << "," << clut_y << state();
  }
}

TEST_F(RasterFormulas, RectanglesAndLinesFollowTheFormulasPixelForPixel) {
  random_vram();
  for (int n = 0; n < 600; n++) {
    random_state();
    const int x = pick(-40, 1000), y = pick(-40, 500), w = pick(-2, 300), h = pick(-2, 200);
    const int u0 = pick(0, 255), v0 = pick(0, 255), u1 = pick(0, 255), v1 = pick(0, 255);
    const int clut_x = pick(0, 1023), clut_y = pick(0, 511);
    const uint16_t pg = page();
    std::string what;
    switch (n % 5) {
      case 0: {
        what = "flat rectangle";
        const uint16_t c = (uint16_t)rng();
        sw_draw_flat_rect(x, y, w, h, c);
        ref.flat_rect(x, y, w, h, c);
        break;
      }
      case 1:
        what = "textured rectangle";
        sw_draw_textured_rect(x, y, w, h, u0, v0, (uint16_t)clut_x, (uint16_t)clut_y, pg);
        ref.textured_rect(x, y, w, h, u0, v0, 0, 0, false, clut_x, clut_y, pg);
        break;
      case 2:
        what = "scaled textured rectangle";
        sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, (uint16_t)clut_x, (uint16_t)clut_y, pg);
        ref.textured_rect(x, y, w, h, u0, v0, u1, v1, true, clut_x, clut_y, pg);
        break;
      case 3: {
        what = "line";
        const uint16_t c = (uint16_t)rng();
        const int x1 = x + pick(-300, 300), y1 = y + pick(-200, 200);
        sw_draw_line(x, y, x1, y1, c);
        ref.line(x, y, x1, y1, c);
        break;
      }
      default: {
        what = "shaded line";
        const uint16_t c0 = (uint16_t)pick(0, 0x7FFF), c1 = (uint16_t)pick(0, 0x7FFF);
        const int x1 = x + pick(-300, 300), y1 = y + pick(-200, 200);
        sw_draw_shaded_line(x, y, c0, x1, y1, c1);
        ref.shaded_line(x, y, c0, x1, y1, c1);
        break;
      }
    }
    ASSERT_TRUE(same(what + " " + std::to_string(n)))
        << "at " << x << "," << y << ", " << w << "x" << h << ", uv " << u0 << "," << v0 << " " << u1 << "," << v1
        << ", page " << pg << ", CLUT " << clut_x << "," << clut_y << state();
  }
}

// Primitives at the edges of what the fast forms take whole: rows of one
// colour (a Gouraud gradient down a quad), runs of every width up to and
// past a store of eight pixels, fills that wrap or are wider than VRAM,
// and coordinates far outside VRAM, each drawn under every blend mode and
// mask-bit setting and with a draw area that cuts them.
TEST_F(RasterFormulas, EdgeCasePrimitivesFollowTheFormulasUnderEveryMode) {
  struct Prim {
    const char *what;
    int x, y, w, h;  // quads and rectangles; triangles use the first three corners
  };
  const Prim kPrims[] = {
      {"small", 37, 41, 1, 1},        {"narrow", 3, 2, 3, 9},        {"seven wide", 250, 7, 7, 5},
      {"eight wide", 251, 9, 8, 4},   {"nine wide", 200, 100, 9, 6}, {"seventeen wide", 19, 300, 17, 3},
      {"across the area", 90, 40, 260, 200}, {"negative", -70, -30, 150, 90},
      {"past the right and bottom", 980, 470, 90, 80}, {"huge", -1500, -900, 3600, 2000},
      {"wider than VRAM", 1000, 505, 1100, 12},
  };
  const uint16_t c_top = 0x1C47, c_bottom = 0x6B1A;
  const uint16_t colours[4] = {c_top, c_top, c_bottom, c_bottom};
  random_vram();
  int n = 0;
  for (int area = 0; area < 2; area++) {
    for (int mode = -1; mode < 4; mode++) {
      for (int mask = 0; mask < 4; mask++) {
        ref.cx1 = area ? 100 : 0, ref.cy1 = area ? 50 : 0, ref.cx2 = area ? 300 : 1023, ref.cy2 = area ? 200 : 511;
        sw_set_draw_area(ref.cx1, ref.cy1, ref.cx2, ref.cy2);
        ref.semi = mode >= 0, ref.mode = mode < 0 ? 0 : mode;
        sw_set_semi_transparency(ref.semi, ref.mode);
        ref.set_mask = mask & 1, ref.check_mask = mask >> 1;
        sw_set_mask_bits(ref.set_mask, ref.check_mask);
        for (const Prim &p : kPrims) {
          // Corners in the order top left, top right, bottom left, bottom right; the quad's two
          // triangles are corners 0 1 2 and 1 2 3.
          const int X[4] = {p.x, p.x + p.w, p.x, p.x + p.w}, Y[4] = {p.y, p.y, p.y + p.h, p.y + p.h};
          // 0x0421 times k sets the three channels to k, here 0 to 30, and bit 15 alternates: n 33
          // gives 0x8842.
          const uint16_t flat = (uint16_t)(0x8000 * (n & 1) | (0x0421 * (n % 31)));
          sw_draw_gouraud_triangle(X[0], Y[0], colours[0], X[1], Y[1], colours[1], X[2], Y[2], colours[2]);
          sw_draw_gouraud_triangle(X[1], Y[1], colours[1], X[2], Y[2], colours[2], X[3], Y[3], colours[3]);
          ref.gouraud_triangle(X, Y, colours);
          ref.gouraud_triangle(X + 1, Y + 1, colours + 1);
          ASSERT_TRUE(same(std::string("Gouraud gradient quad, ") + p.what + state()));
          const int TX[3] = {X[0], X[1], X[3]}, TY[3] = {Y[0], Y[1], Y[3]};
          sw_draw_flat_triangle(TX[0], TY[0], TX[1], TY[1], TX[2], TY[2], flat);
          ref.flat_triangle(TX, TY, flat);
          ASSERT_TRUE(same(std::string("flat triangle, ") + p.what + state()));
          sw_draw_flat_rect(p.x + 1, p.y + 2, p.w, p.h, flat);
          ref.flat_rect(p.x + 1, p.y + 2, p.w, p.h, flat);
          ASSERT_TRUE(same(std::string("flat rectangle, ") + p.what + state()));
          // The complement flips bit 15 as well, so fills are checked with it both set and clear.
          sw_fill_rect(p.x + 3, p.y + 1, p.w, p.h, (uint16_t)~flat);
          ref.fill(p.x + 3, p.y + 1, p.w, p.h, (uint16_t)~flat);
          ASSERT_TRUE(same(std::string("fill, ") + p.what + state()));
          n++;
        }
      }
    }
  }
}

// The scenes that are easy to get one step wrong, by the formulas: a
// textured quad 256 pixels wide with u running 0 to 255 samples u 254 at its
// last column, as a scaled sprite and as two triangles.
TEST_F(RasterFormulas, AQuad256WideSamplesUpTo254) {
  sw_set_draw_area(0, 0, 1023, 511);
  sw_set_color_modulation(128, 128, 128, 1);
  // Each texel holds its own u in the low byte. Bit 15 keeps texel 0 from being the transparent
  // value.
  for (int u = 0; u < 256; u++) gpu_get_vram()[512 + u] = (uint16_t)(0x8000 | u);
  // Page 8 starts at column 512, where the texels were written, and depth 2 reads them directly.
  const uint16_t page15 = 8 | 2 << 7;
  // The last column samples 255 * 255 / 256, truncated to 254.
  sw_draw_textured_rect_scaled(0, 100, 256, 1, 0, 0, 255, 0, 0, 0, page15);
  sw_draw_textured_triangle(0, 110, 0, 0, 256, 110, 255, 0, 0, 112, 0, 0, 0, 0, page15);
  sw_draw_textured_triangle(256, 110, 255, 0, 0, 112, 0, 0, 256, 112, 255, 0, 0, 0, page15);
  for (int row : {100, 110, 111}) {
    EXPECT_EQ(px(0, row) & 0xFF, 0) << row;
    EXPECT_EQ(px(255, row) & 0xFF, 254) << row;
    EXPECT_EQ(px(256, row), 0) << row << ": the right edge is not drawn";
  }
}

}  // namespace
