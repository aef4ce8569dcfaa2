// gpu/sw/sw_triangle.cpp — flat, Gouraud, textured and shaded textured
// triangles.
//
// Edges are walked in 32.32 fixed point with the console's fill rule: a row
// covers [left, right) of the two edge positions, rows run from the top
// vertex (inclusive) to the bottom one (exclusive), so triangles that share
// an edge write each pixel of it once. Colours and texture coordinates are
// interpolated in single-precision float along the edges and across the
// span, as the per-row and per-pixel parameters a, b and t; the Gouraud
// span steps its colours in fixed point to the same values (sw_span.h).
#include <algorithm>
#include <cstdlib>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_span.h"
#include "runtime/include/qv_assert.h"

using namespace qv::sw;

namespace {

// One edge from (xa, ya) to (xb, yb), ya < yb.
struct Edge {
  int64_t base;  // xa in 32.32 plus the ceiling tolerance
  int64_t step;  // 32.32 slope, magnitude rounded up
  int ya;
};

Edge make_edge(int xa, int ya, int xb, int yb) {
  Edge e;
  e.ya = ya;
  e.base = (int64_t)xa * (1ll << 32) + 0xFFFFF800ll;
  const int64_t dy = (int64_t)yb - ya, dx = (int64_t)xb - xa;
  if (dy <= 0) {
    e.step = 0;
    return e;
  }
  const int64_t bias = dx > 0 ? dy - 1 : (dx < 0 ? -(dy - 1) : 0);
  e.step = (dx * (1ll << 32) + bias) / dy;
  return e;
}

inline int edge_x(const Edge &e, int y) { return (int)((e.base + e.step * (y - e.ya)) >> 32); }

// The row geometry handed to a shader: the two edge positions and the row
// parameters of the long edge (a) and the short edge (b).
struct Row {
  uint16_t *line;
  int y;
  int x_long, x_short;
  float a, b;
  bool upper;  // above the middle vertex: the short edge is top-middle
  int x0, x1;  // pixels to draw after clipping, [x0, x1)
};

// Walks the rows of a triangle on a target and calls sh(row) for every row
// with a non-empty clipped span. idx holds the vertices sorted by y.
template <class Shader>
void walk(const SwRasterTarget &t, const int X[3], const int Y[3], const int idx[3], Shader &sh) {
  const int top = idx[0], mid = idx[1], bot = idx[2];
  const int yt = Y[top], ym = Y[mid], yb = Y[bot];
  if (yt == yb) return;
  const Edge el = make_edge(X[top], yt, X[bot], yb);
  const Edge e1 = make_edge(X[top], yt, X[mid], ym);
  const Edge e2 = make_edge(X[mid], ym, X[bot], yb);
  int y0 = std::max({yt, t.clip_y1, 0});
  int y1 = std::min({yb - 1, t.clip_y2, t.height - 1});
  const int cx0 = std::max(t.clip_x1, 0);
  const int cx1 = std::min(t.clip_x2 + 1, (int)t.width);
  for (int y = y0; y <= y1; y++) {
    Row r;
    r.y = y;
    r.upper = y < ym;
    r.x_long = edge_x(el, y);
    r.x_short = r.upper ? edge_x(e1, y) : edge_x(e2, y);
    const int left = std::min(r.x_long, r.x_short), right = std::max(r.x_long, r.x_short);
    r.x0 = std::max(left, cx0);
    r.x1 = std::min(right, cx1);
    if (r.x0 >= r.x1) continue;
    r.a = (float)(y - yt) / (float)(yb - yt);
    r.b = r.upper ? (float)(y - yt) / (float)(ym - yt) : (float)(y - ym) / (float)(yb - ym);
    r.line = t.pixels + (size_t)y * t.width;
    // Shaders write r.line[x0 .. x1) unchecked: the clip above keeps it on the target.
    QV_ASSERT_HOT(y >= 0 && y < t.height && r.x0 >= 0 && r.x1 <= (int)t.width);
    sh(r, left, right);
    mark_row(t, y);
  }
}

void sort_by_y(const int Y[3], int idx[3]) {
  idx[0] = 0;
  idx[1] = 1;
  idx[2] = 2;
  if (Y[idx[1]] < Y[idx[0]]) std::swap(idx[0], idx[1]);
  if (Y[idx[2]] < Y[idx[1]]) std::swap(idx[1], idx[2]);
  if (Y[idx[1]] < Y[idx[0]]) std::swap(idx[0], idx[1]);
}

// Edge value of an integer attribute (colour channel): truncated.
struct IntAttr {
  int top, mid, bot;
  inline void edges(const Row &r, int &along, int &ashort) const {
    along = top + (int)(r.a * (float)(bot - top));
    ashort = r.upper ? top + (int)(r.b * (float)(mid - top)) : mid + (int)(r.b * (float)(bot - mid));
  }
};

// Edge value of a float attribute (texture coordinate).
struct FloatAttr {
  float top, mid, bot;
  inline void edges(const Row &r, float &along, float &ashort) const {
    along = top + r.a * (bot - top);
    ashort = r.upper ? top + r.b * (mid - top) : mid + r.b * (bot - mid);
  }
};

// An attribute's value at a row's left end and its change across the row;
// the long edge is on the left when its x is the smaller.
template <class Attr, class T>
inline void row_span(const Attr &a, const Row &r, T &left, T &delta) {
  T along, ashort;
  a.edges(r, along, ashort);
  const bool long_left = r.x_long <= r.x_short;
  left = long_left ? along : ashort;
  delta = (long_left ? ashort : along) - left;
}

inline int clamp31(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }

// The three colour channels' left ends and changes across a row at once:
// in each lane the same float product and truncation as row_span over the
// channel's IntAttr.
struct ColourSpans {
  IntAttr ch[3];
#if defined(__SSE2__)
  __m128i top, mid;
  __m128 d_long, d_upper, d_lower;
#endif
  explicit ColourSpans(const IntAttr c[3]) : ch{c[0], c[1], c[2]} {
#if defined(__SSE2__)
    top = _mm_setr_epi32(c[0].top, c[1].top, c[2].top, 0);
    mid = _mm_setr_epi32(c[0].mid, c[1].mid, c[2].mid, 0);
    d_long = _mm_setr_ps((float)(c[0].bot - c[0].top), (float)(c[1].bot - c[1].top), (float)(c[2].bot - c[2].top), 0);
    d_upper = _mm_setr_ps((float)(c[0].mid - c[0].top), (float)(c[1].mid - c[1].top), (float)(c[2].mid - c[2].top), 0);
    d_lower = _mm_setr_ps((float)(c[0].bot - c[0].mid), (float)(c[1].bot - c[1].mid), (float)(c[2].bot - c[2].mid), 0);
#endif
  }
  SW_INLINE void row(const Row &r, int lc[3], int dc[3]) const {
#if defined(__SSE2__)
    const __m128i along = _mm_add_epi32(top, _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(r.a), d_long)));
    const __m128 b = _mm_set1_ps(r.b);
    const __m128i ashort = r.upper ? _mm_add_epi32(top, _mm_cvttps_epi32(_mm_mul_ps(b, d_upper)))
                                   : _mm_add_epi32(mid, _mm_cvttps_epi32(_mm_mul_ps(b, d_lower)));
    const bool long_left = r.x_long <= r.x_short;
    const __m128i left = long_left ? along : ashort;
    alignas(16) int l4[4], d4[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(l4), left);
    _mm_store_si128(reinterpret_cast<__m128i *>(d4), _mm_sub_epi32(long_left ? ashort : along, left));
    for (int k = 0; k < 3; k++) lc[k] = l4[k], dc[k] = d4[k];
#else
    for (int k = 0; k < 3; k++) row_span(ch[k], r, lc[k], dc[k]);
#endif
  }
};

// Vertices of a target: scaled integer vertices, or the armed sub-pixel
// ones on targets other than native VRAM.
void target_vertices(const SwRasterTarget &t, const int x[3], const int y[3], int X[3], int Y[3]) {
  const int s = (int)t.scale;
  for (int k = 0; k < 3; k++) {
    if (t.scale > 1 && g_precise_valid) {
      X[k] = round_scaled16(g_precise_x16[k], s);
      Y[k] = round_scaled16(g_precise_y16[k], s);
    } else {
      X[k] = x[k] * s;
      Y[k] = y[k] * s;
    }
  }
}

// Vertices on the current widescreen surface: the armed sub-pixel ones, or
// the integer ones, stretched when the primitive is a backdrop.
void wide_vertices(const int x[3], const int y[3], int X[3], int Y[3]) {
  const int s = g_scale, d = wide_shift();
  if (g_precise_valid) {
    for (int k = 0; k < 3; k++) {
      X[k] = s * d + round_scaled16(g_precise_x16[k], s);
      Y[k] = round_scaled16(g_precise_y16[k], s);
    }
    return;
  }
  float c = 0, f = 1;
  const bool stretch = wide_backdrop_stretch(&c, &f);
  for (int k = 0; k < 3; k++) {
    X[k] = s * ((stretch ? wide_stretch_x(x[k], c, f) : x[k]) + d);
    Y[k] = s * y[k];
  }
}

// Runs draw(target, X, Y) on native VRAM, the internal-resolution buffer
// and the current widescreen surface, then clears the per-triangle armings.
template <class Draw>
void each_target(const int x[3], const int y[3], Draw &&draw) {
  const SwRasterTarget nt = native_target();
  int X[3], Y[3];
  target_vertices(nt, x, y, X, Y);
  draw(nt, X, Y);
  if (g_hr) {
    const SwRasterTarget ht = hires_target();
    target_vertices(ht, x, y, X, Y);
    draw(ht, X, Y);
  }
  if (g_wide_cur) {
    wide_vertices(x, y, X, Y);
    draw(wide_target(), X, Y);
  }
  g_precise_valid = 0;
  g_perspective_valid = 0;
}

// ---- flat ----
void flat_on(const SwRasterTarget &t, const int X[3], const int Y[3], uint16_t colour) {
  int idx[3];
  sort_by_y(Y, idx);
  const bool plain = !g_semi_trans_enabled && !g_mask_check_bit;
  const uint16_t solid = g_mask_set_bit ? (uint16_t)(colour | 0x8000) : colour;
  auto sh = [&](const Row &r, int, int) {
    if (plain) {
      fill_pixels(r.line + r.x0, r.x1 - r.x0, solid);
    } else {
      plot_color_run(r.line + r.x0, r.x1 - r.x0, colour);
    }
  };
  walk(t, X, Y, idx, sh);
}

// ---- Gouraud ----
// Pixels per colour change below which a span is drawn in the float form.
constexpr int kMinPixelsPerChange = 6;

void gouraud_on(const SwRasterTarget &t, const int X[3], const int Y[3], const uint16_t c[3]) {
  int idx[3];
  sort_by_y(Y, idx);
  IntAttr ch[3];
  for (int k = 0; k < 3; k++) {
    const int shift = 5 * k;
    ch[k] = IntAttr{(c[idx[0]] >> shift) & 31, (c[idx[1]] >> shift) & 31, (c[idx[2]] >> shift) & 31};
  }
  const ColourSpans spans(ch);
  const bool plain = !g_semi_trans_enabled && !g_mask_check_bit;
  const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
  auto sh = [&](const Row &r, int left, int right) {
    int lc[3], dc[3];
    spans.row(r, lc, dc);
    const int span = right - left, k0 = r.x0 - left, n = r.x1 - r.x0;
    uint16_t *line = r.line + r.x0;
    // Runs of one colour pay where they are long; a steep span is left to
    // the float form, which computes four pixels at a time.
    const int changes = std::abs(dc[0]) + std::abs(dc[1]) + std::abs(dc[2]);
    if (changes == 0 && plain) {
      // Every pixel is the left end's colour (t * 0 is 0). An edge colour
      // lies between its two vertex colours (a and b are in [0, 1]), so it
      // needs no clamp.
      fill_pixels(line, n, (uint16_t)(lc[0] | lc[1] << 5 | lc[2] << 10 | set));
      return;
    }
    const bool runs = span_fixed_exact(span, dc) && span >= kMinPixelsPerChange * changes;
    if (plain) {
      const auto put = [line, set](int i, int count, uint16_t c) { fill_pixels(line + i, count, (uint16_t)(c | set)); };
      if (runs) gouraud_span_fixed(k0, n, span, lc, dc, put);
      else gouraud_span_float(k0, n, span, lc, dc, [&put](int i, uint16_t c) { put(i, 1, c); });
    } else {
      const auto put = [line](int i, int count, uint16_t c) { plot_color_run(line + i, count, c); };
      if (runs) gouraud_span_fixed(k0, n, span, lc, dc, put);
      else gouraud_span_float(k0, n, span, lc, dc, [line](int i, uint16_t c) { plot_color(line + i, c); });
    }
  };
  walk(t, X, Y, idx, sh);
}

// ---- textured ----
struct TexTri {
  TexPage tp;
  int u[3], v[3];
  int shaded;  // per-vertex modulation colours
  int raw;
  int ch[3][3];  // [vertex][channel] 5-bit modulation of shaded triangles
};

// A CLUT draw with one modulation and neither blending nor the mask check
// writes one colour (or nothing: kClearIndex) per index: worked out once
// when the triangle is large enough to repay it and cannot overwrite its
// own CLUT. False when it is not worth it or not possible.

template <int Depth>
bool index_colours(const SwRasterTarget &t, const int X[3], const int Y[3], const int idx[3], const TexTri &tri,
                   bool plain, uint32_t *colours) {
  constexpr int kEntries = Depth == 1 ? 256 : 16;
  const TexPage &tp = tri.tp;
  const int64_t area2 = (int64_t)(X[1] - X[0]) * (Y[2] - Y[0]) - (int64_t)(X[2] - X[0]) * (Y[1] - Y[0]);
  const bool own_clut = t.pixels == tp.vram && tp.clut_y >= Y[idx[0]] && tp.clut_y < Y[idx[2]];
  if (!plain || own_clut || !(area2 >= 8 * kEntries || area2 <= -8 * kEntries)) return false;
  clut_colours<Depth>(tp, tri.raw, colours);
  return true;
}

// Texels fetched for n pixels, written with the vertex colours (shaded) or
// the one modulation; plain: neither blending nor the mask check.
template <bool Shaded>
[[gnu::always_inline]] inline void plot_fetched(uint16_t *line, const uint16_t *tex, int n, int raw, bool plain,
                                                const int *cr, const int *cg, const int *cb) {
  if constexpr (Shaded) {
    if (plain) {
      const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
      for (int i = 0; i < n; i++) {
        const uint16_t t = tex[i];
        if (t == 0) continue;
        const uint16_t c = raw ? (uint16_t)(t & 0x7FFF)
                               : (uint16_t)(modulate(clamp31(cr[i]), t & 31) |
                                            modulate(clamp31(cg[i]), (t >> 5) & 31) << 5 |
                                            modulate(clamp31(cb[i]), (t >> 10) & 31) << 10);
        line[i] = c | (t & 0x8000) | set;
      }
    } else {
      for (int i = 0; i < n; i++) plot_texel(line + i, tex[i], raw, clamp31(cr[i]), clamp31(cg[i]), clamp31(cb[i]));
    }
  } else if (plain) {
    plot_texels_plain(line, tex, n, raw);
  } else {
    for (int i = 0; i < n; i++) plot_texel(line + i, tex[i], raw, g_mod_r, g_mod_g, g_mod_b);
  }
}

// Texels fetched and written in one pass with the one modulation (or raw),
// when neither blending nor the mask check applies and the row cannot write
// a texel it reads.
template <int Depth, bool Raw>
[[gnu::always_inline]] inline void plot_fetch_plain(uint16_t *line, const TexPage &tp, const int *iu, const int *iv,
                                                    int n) {
  const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
  for (int i = 0; i < n; i++) {
    const uint16_t t = fetch<Depth>(tp, iu[i] & 255, iv[i] & 255);
    if (t == 0) continue;
    line[i] = (Raw ? (uint16_t)(t & 0x7FFF) : s_sw.mod_table.apply(t)) | (t & 0x8000) | set;
  }
}

// The common case: affine coordinates, no filtering, fixed depth.
template <int Depth, bool Shaded>
void textured_fast_on(const SwRasterTarget &t, const int X[3], const int Y[3], const TexTri &tri) {
  int idx[3];
  sort_by_y(Y, idx);
  const FloatAttr fu{(float)tri.u[idx[0]], (float)tri.u[idx[1]], (float)tri.u[idx[2]]};
  const FloatAttr fv{(float)tri.v[idx[0]], (float)tri.v[idx[1]], (float)tri.v[idx[2]]};
  IntAttr ch[3];
  for (int k = 0; k < 3; k++)
    ch[k] = IntAttr{tri.ch[idx[0]][k], tri.ch[idx[1]][k], tri.ch[idx[2]][k]};
  const TexPage &tp = tri.tp;
  const int raw = tri.raw;
  s_sw.mod_table.prepare(g_mod_r, g_mod_g, g_mod_b);
  const bool plain = !g_mask_check_bit && !g_semi_trans_enabled;
  uint32_t colours[Depth == 1 ? 256 : 16];
  bool by_index = false;
  if constexpr (!Shaded && Depth < 2) by_index = index_colours<Depth>(t, X, Y, idx, tri, plain, colours);
  auto sh = [&](const Row &r, int left, int right) {
    float u0, du, v0, dv;
    row_span(fu, r, u0, du);
    row_span(fv, r, v0, dv);
    int lc[3] = {0, 0, 0}, dc[3] = {0, 0, 0};
    if constexpr (Shaded) {
      for (int k = 0; k < 3; k++) row_span(ch[k], r, lc[k], dc[k]);
    }
    const float span = (float)std::max(right - left, 1);
    const bool feeds_back = row_feeds_back(t, tp, r.y, r.x0, r.x1);
    float tt[kChunk];
    int iu[kChunk], iv[kChunk], cr[kChunk], cg[kChunk], cb[kChunk];
    uint16_t tex[kChunk];
    for (int x = r.x0; x < r.x1; x += kChunk) {
      const int n = std::min(kChunk, r.x1 - x);
      span_params(x - left, n, span, tt);
      span_attr_float(tt, n, u0, du, iu);
      span_attr_float(tt, n, v0, dv, iv);
      uint16_t *line = r.line + x;
      if (__builtin_expect(feeds_back, 0)) {
        if constexpr (Shaded) {
          span_attr_int(tt, n, lc[0], dc[0], cr);
          span_attr_int(tt, n, lc[1], dc[1], cg);
          span_attr_int(tt, n, lc[2], dc[2], cb);
        }
        for (int i = 0; i < n; i++) {
          const uint16_t texel = fetch<Depth>(tp, iu[i] & 255, iv[i] & 255);
          if constexpr (Shaded)
            plot_texel(line + i, texel, raw, clamp31(cr[i]), clamp31(cg[i]), clamp31(cb[i]));
          else
            plot_texel(line + i, texel, raw, g_mod_r, g_mod_g, g_mod_b);
        }
        continue;
      }
      if constexpr (!Shaded && Depth < 2) {
        if (by_index) {
          for (int i = 0; i < n; i++) {
            const uint32_t c = colours[fetch_index<Depth>(tp, iu[i] & 255, iv[i] & 255)];
            if (c != kClearIndex) line[i] = (uint16_t)c;
          }
          continue;
        }
      }
      if constexpr (!Shaded) {
        if (plain) {
          if (raw) plot_fetch_plain<Depth, true>(line, tp, iu, iv, n);
          else plot_fetch_plain<Depth, false>(line, tp, iu, iv, n);
          continue;
        }
      }
      for (int i = 0; i < n; i++) tex[i] = fetch<Depth>(tp, iu[i] & 255, iv[i] & 255);
      if constexpr (Shaded) {
        span_attr_int(tt, n, lc[0], dc[0], cr);
        span_attr_int(tt, n, lc[1], dc[1], cg);
        span_attr_int(tt, n, lc[2], dc[2], cb);
      }
      plot_fetched<Shaded>(line, tex, n, raw, plain, cr, cg, cb);
    }
  };
  walk(t, X, Y, idx, sh);
}

// Perspective-corrected or filtered textured triangles.
void textured_general_on(const SwRasterTarget &t, const int X[3], const int Y[3],
                         const TexTri &tri) {
  int idx[3];
  sort_by_y(Y, idx);
  const FloatAttr fu{(float)tri.u[idx[0]], (float)tri.u[idx[1]], (float)tri.u[idx[2]]};
  const FloatAttr fv{(float)tri.v[idx[0]], (float)tri.v[idx[1]], (float)tri.v[idx[2]]};
  const bool persp = g_perspective_valid != 0;
  const float *q = g_perspective_q;
  const FloatAttr fq{q[idx[0]], q[idx[1]], q[idx[2]]};
  const FloatAttr fuq{tri.u[idx[0]] * q[idx[0]], tri.u[idx[1]] * q[idx[1]], tri.u[idx[2]] * q[idx[2]]};
  const FloatAttr fvq{tri.v[idx[0]] * q[idx[0]], tri.v[idx[1]] * q[idx[1]], tri.v[idx[2]] * q[idx[2]]};
  IntAttr ch[3];
  for (int k = 0; k < 3; k++)
    ch[k] = IntAttr{tri.ch[idx[0]][k], tri.ch[idx[1]][k], tri.ch[idx[2]][k]};
  const bool filter = g_texture_filter != 0;
  const float o = filter_offset((int)t.scale);
  auto sh = [&](const Row &r, int left, int right) {
    float u0, du, v0, dv, q0 = 0, dq = 0, uq0 = 0, duq = 0, vq0 = 0, dvq = 0;
    row_span(fu, r, u0, du);
    row_span(fv, r, v0, dv);
    if (persp) {
      row_span(fq, r, q0, dq);
      row_span(fuq, r, uq0, duq);
      row_span(fvq, r, vq0, dvq);
    }
    int lc[3], dc[3];
    for (int k = 0; k < 3; k++) row_span(ch[k], r, lc[k], dc[k]);
    const float span = (float)std::max(right - left, 1);
    for (int x = r.x0; x < r.x1; x++) {
      const float tt = (float)(x - left) / span;
      float u = u0 + tt * du, v = v0 + tt * dv;
      if (persp) {
        const float qq = q0 + tt * dq;
        if (qq > 1e-12f) {
          u = (uq0 + tt * duq) / qq;
          v = (vq0 + tt * dvq) / qq;
        }
      }
      const uint16_t texel =
          filter ? fetch_bilinear(tri.tp, u + o, v + o) : fetch_any(tri.tp, (int)u & 255, (int)v & 255);
      if (texel == 0) continue;
      if (tri.shaded) {
        plot_texel(r.line + x, texel, tri.raw, clamp31(lc[0] + (int)(tt * (float)dc[0])),
                   clamp31(lc[1] + (int)(tt * (float)dc[1])), clamp31(lc[2] + (int)(tt * (float)dc[2])));
      } else {
        plot_texel(r.line + x, texel, tri.raw, g_mod_r, g_mod_g, g_mod_b);
      }
    }
  };
  walk(t, X, Y, idx, sh);
}

void textured_on(const SwRasterTarget &t, const int X[3], const int Y[3], const TexTri &tri) {
  if (g_perspective_valid || g_texture_filter) {
    textured_general_on(t, X, Y, tri);
    return;
  }
  switch (tri.tp.depth * 2 + (tri.shaded ? 1 : 0)) {
    case 0: textured_fast_on<0, false>(t, X, Y, tri); break;
    case 1: textured_fast_on<0, true>(t, X, Y, tri); break;
    case 2: textured_fast_on<1, false>(t, X, Y, tri); break;
    case 3: textured_fast_on<1, true>(t, X, Y, tri); break;
    case 4: textured_fast_on<2, false>(t, X, Y, tri); break;
    default: textured_fast_on<2, true>(t, X, Y, tri); break;
  }
}

void draw_textured(const int x[3], const int y[3], TexTri &tri) {
  if ((int64_t)(x[1] - x[0]) * (y[2] - y[0]) == (int64_t)(x[2] - x[0]) * (y[1] - y[0])) {
    g_precise_valid = 0;
    g_perspective_valid = 0;
    return;
  }
  if (g_texture_filter) sw_tri_uv_limits(x, y, tri.u, tri.v);
  each_target(x, y, [&](const SwRasterTarget &t, const int X[3], const int Y[3]) {
    textured_on(t, X, Y, tri);
  });
}

}  // namespace

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
  each_target(x, y, [&](const SwRasterTarget &t, const int X[3], const int Y[3]) {
    flat_on(t, X, Y, colour);
  });
}

void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2) {
  const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
  const uint16_t c[3] = {c0, c1, c2};
  each_target(x, y, [&](const SwRasterTarget &t, const int X[3], const int Y[3]) {
    gouraud_on(t, X, Y, c);
  });
}

namespace {
// A textured triangle's page, CLUT and coordinates; unshaded.
TexTri tex_tri(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, int u0, int v0, int u1, int v1, int u2, int v2) {
  TexTri tri{};
  tri.tp = tex_page(texpage, clut_x, clut_y);
  tri.u[0] = u0; tri.u[1] = u1; tri.u[2] = u2;
  tri.v[0] = v0; tri.v[1] = v1; tri.v[2] = v2;
  return tri;
}
}  // namespace

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage) {
  const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
  TexTri tri = tex_tri(texpage, clut_x, clut_y, u0, v0, u1, v1, u2, v2);
  tri.raw = g_raw_texture;
  draw_textured(x, y, tri);
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw) {
  const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
  const uint32_t c[3] = {c0, c1, c2};
  TexTri tri = tex_tri(texpage, clut_x, clut_y, u0, v0, u1, v1, u2, v2);
  tri.shaded = 1;
  tri.raw = raw;
  for (int k = 0; k < 3; k++) {
    tri.ch[k][0] = (int)((c[k] >> 3) & 31);
    tri.ch[k][1] = (int)((c[k] >> 11) & 31);
    tri.ch[k][2] = (int)((c[k] >> 19) & 31);
  }
  draw_textured(x, y, tri);
}
