// gpu/sw/sw_internal.h — the software rasteriser's drawing state and pixel
// pipeline, shared by its files. Not for use outside gpu/.
#ifndef QV_GPU_SW_INTERNAL_H
#define QV_GPU_SW_INTERNAL_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gpu/gpu_vram_dirty.h"
#include "gpu/sw/sw_raster.h"

// Frees every widescreen surface (a new internal resolution).
void sw_wide_release(void);

namespace qv::sw {

#define SW_INLINE inline __attribute__((always_inline))

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

// Drawing state. Read from these variables inside the pixel loops.
extern uint16_t *g_vram;
extern int g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2;
extern int g_semi_trans_enabled, g_semi_trans_mode;
extern int g_mask_set_bit, g_mask_check_bit;
extern int g_tw_mask_x, g_tw_mask_y, g_tw_off_x, g_tw_off_y;
extern int g_mod_r, g_mod_g, g_mod_b;  // 0..31, 16 neutral
extern int g_raw_texture;
extern int g_texture_filter;
extern int g_precise_valid;
extern int32_t g_precise_x16[3], g_precise_y16[3];
extern int g_perspective_valid;
extern float g_perspective_q[3];
extern int g_scale;
extern uint16_t *g_hr;
extern int g_hr_w, g_hr_h;
extern int g_uv_lim[4];

// The native target (clip = draw area).
inline SwRasterTarget native_target() {
  return SwRasterTarget{g_vram, (uint32_t)kVramW, kVramH, 1u, g_clip_x1, g_clip_y1, g_clip_x2,
                        g_clip_y2};
}

// The internal-resolution target; only meaningful while g_hr exists.
inline SwRasterTarget hires_target() {
  const int s = g_scale;
  return SwRasterTarget{g_hr,
                        (uint32_t)g_hr_w,
                        g_hr_h,
                        (uint32_t)s,
                        s * g_clip_x1,
                        s * g_clip_y1,
                        s * (g_clip_x2 + 1) - 1,
                        s * (g_clip_y2 + 1) - 1};
}

inline void mark_row(const SwRasterTarget &t, int y) {
  if (t.pixels == g_vram && g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl((unsigned)y);
}

// A host pixel 0xFFRRGGBB of a 15-bit one: each 5-bit channel c widened to
// 8 bits as (c << 3) | (c >> 2); bit 15 ignored.
inline uint32_t host_pixel(uint16_t p) {
  const uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
  return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

// ---- the widescreen surface (sw_wide.cpp) ----
// While a surface is current, every drawing primitive is drawn onto it a
// third time: a VRAM point (x, y) lands at (s * (x + wide_shift()), s * y).
extern uint16_t *g_wide_cur;
extern int g_wide_w, g_wide_off, g_wide_cur_base;
SwRasterTarget wide_target();
int wide_shift();
// The backdrop stretch of the primitive being drawn: true with the centre
// and factor that x becomes round((x - c) * f + c) by.
bool wide_backdrop_stretch(float *c, float *f);
int wide_stretch_x(int x, float c, float f);

// n copies of colour from p on: what std::fill(p, p + n, colour) writes,
// eight pixels to a store (the last store may overlap the one before).
SW_INLINE void fill_pixels(uint16_t *p, int n, uint16_t colour) {
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i v = _mm_set1_epi16((short)colour);
    for (int i = 0; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + n - 8), v);
    return;
  }
  if (n >= 4) {
    const __m128i v = _mm_set1_epi16((short)colour);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + n - 4), v);
    return;
  }
#endif
  for (int i = 0; i < n; i++) p[i] = colour;
}

// Semi-transparency of one 15-bit source over one destination, per channel.
SW_INLINE uint16_t blend(uint16_t b, uint16_t f, int mode) {
  int br = b & 31, bg = (b >> 5) & 31, bb = (b >> 10) & 31;
  int fr = f & 31, fg = (f >> 5) & 31, fb = (f >> 10) & 31;
  int r, g, bl;
  switch (mode) {
    case 0: r = (br + fr) >> 1; g = (bg + fg) >> 1; bl = (bb + fb) >> 1; break;
    case 1:
      r = br + fr; g = bg + fg; bl = bb + fb;
      r = r > 31 ? 31 : r; g = g > 31 ? 31 : g; bl = bl > 31 ? 31 : bl;
      break;
    case 2:
      r = br - fr; g = bg - fg; bl = bb - fb;
      r = r < 0 ? 0 : r; g = g < 0 ? 0 : g; bl = bl < 0 ? 0 : bl;
      break;
    default:
      r = br + (fr >> 2); g = bg + (fg >> 2); bl = bb + (fb >> 2);
      r = r > 31 ? 31 : r; g = g > 31 ? 31 : g; bl = bl > 31 ? 31 : bl;
      break;
  }
  return (uint16_t)(r | g << 5 | bl << 10);
}

// Pixel pipeline for an untextured source colour.
SW_INLINE void plot_color(uint16_t *p, uint16_t colour) {
  const uint16_t d = *p;
  if (g_mask_check_bit && (d & 0x8000)) return;
  uint16_t out = g_semi_trans_enabled ? blend(d, colour, g_semi_trans_mode) : colour;
  if (g_mask_set_bit) out |= 0x8000;
  *p = out;
}

// plot_color over n pixels from p on, the blend mode and mask bits read
// once for the run.
void plot_color_run(uint16_t *p, int n, uint16_t colour);

// Colour modulation of one texel channel: min((m * t) >> 4, 31).
SW_INLINE int modulate(int m, int t) {
  const int v = (m * t) >> 4;
  return v > 31 ? 31 : v;
}

// Pixel pipeline for a texel (0 = transparent) with per-pixel modulation.
SW_INLINE void plot_texel(uint16_t *p, uint16_t texel, int raw, int mr, int mg, int mb) {
  if (texel == 0) return;
  const uint16_t d = *p;
  if (g_mask_check_bit && (d & 0x8000)) return;
  uint16_t c;
  if (raw) {
    c = texel & 0x7FFF;
  } else {
    c = (uint16_t)(modulate(mr, texel & 31) | modulate(mg, (texel >> 5) & 31) << 5 |
                   modulate(mb, (texel >> 10) & 31) << 10);
  }
  if (g_semi_trans_enabled && (texel & 0x8000)) c = blend(d, c, g_semi_trans_mode);
  c |= texel & 0x8000;
  if (g_mask_set_bit) c |= 0x8000;
  *p = c;
}

// Texture page decoded once per draw; the fetch applies the window.
struct TexPage {
  const uint16_t *vram;
  int xbase, ybase, depth;  // depth 0 4-bit, 1 8-bit, 2 15-bit
  int clut_x, clut_y;
  int and_u, or_u, and_v, or_v;
};

inline TexPage tex_page(uint16_t texpage, uint16_t clut_x, uint16_t clut_y) {
  TexPage t;
  t.vram = g_vram;
  t.xbase = (texpage & 15) * 64;
  t.ybase = (texpage & 16) ? 256 : 0;
  const int d = (texpage >> 7) & 3;
  t.depth = d >= 2 ? 2 : d;
  t.clut_x = clut_x;
  t.clut_y = clut_y & 511;
  t.and_u = ~(g_tw_mask_x * 8);
  t.or_u = (g_tw_off_x & g_tw_mask_x) * 8;
  t.and_v = ~(g_tw_mask_y * 8);
  t.or_v = (g_tw_off_y & g_tw_mask_y) * 8;
  return t;
}

// The CLUT index of a 4- or 8-bit texel, the window applied.
template <int Depth>
SW_INLINE int fetch_index(const TexPage &t, int u, int v) {
  static_assert(Depth < 2, "only CLUT textures have an index");
  u = (u & t.and_u) | t.or_u;
  v = (v & t.and_v) | t.or_v;
  const uint16_t *row = t.vram + ((v + t.ybase) & 511) * kVramW;
  if constexpr (Depth == 1) return (row[(t.xbase + (u >> 1)) & 1023] >> ((u & 1) * 8)) & 0xFF;
  return (row[(t.xbase + (u >> 2)) & 1023] >> ((u & 3) * 4)) & 15;
}

template <int Depth>
SW_INLINE uint16_t fetch(const TexPage &t, int u, int v) {
  if constexpr (Depth == 2) {
    u = (u & t.and_u) | t.or_u;
    v = (v & t.and_v) | t.or_v;
    return t.vram[((v + t.ybase) & 511) * kVramW + ((t.xbase + u) & 1023)];
  } else {
    return t.vram[t.clut_y * kVramW + ((t.clut_x + fetch_index<Depth>(t, u, v)) & 1023)];
  }
}

inline uint16_t fetch_any(const TexPage &t, int u, int v) {
  switch (t.depth) {
    case 0: return fetch<0>(t, u, v);
    case 1: return fetch<1>(t, u, v);
    default: return fetch<2>(t, u, v);
  }
}

uint16_t fetch_bilinear(const TexPage &t, float u, float v);

// Whether drawing row y of target t over columns [x0, x1) can write a texel
// or CLUT entry that a later pixel of the same row reads. Every pixel's texel
// is read after the pixels before it were written, so such a row cannot take
// its texels in one batch ahead of the writes. Only native VRAM holds
// texels; the page's columns bound every coordinate the window can make.
inline bool columns_overlap(int lo, int n, int x0, int x1) {  // columns lo .. lo + n - 1, wrapping at 1024
  const int a = lo & 1023;
  if (a + n <= kVramW) return a < x1 && a + n > x0;
  return a < x1 || a + n - kVramW > x0;
}

inline bool row_feeds_back(const SwRasterTarget &t, const TexPage &tp, int y, int x0, int x1) {
  if (t.pixels != tp.vram) return false;
  if (tp.depth < 2 && y == tp.clut_y && columns_overlap(tp.clut_x, tp.depth ? 256 : 16, x0, x1)) return true;
  return ((y - tp.ybase) & 511) < 256 && columns_overlap(tp.xbase, tp.depth == 2 ? 256 : (tp.depth ? 128 : 64), x0, x1);
}

// Modulation of a whole texel by a fixed colour, by table: the three
// channel products of min((m * t) >> 4, 31), already shifted into place.
struct ModTable {
  uint16_t r[32], g[32], b[32];
  int mr = -1, mg = -1, mb = -1;  // the modulation the tables hold
  void prepare(int r_, int g_, int b_) {
    if (r_ == mr && g_ == mg && b_ == mb) return;
    mr = r_;
    mg = g_;
    mb = b_;
    for (int t = 0; t < 32; t++) {
      r[t] = (uint16_t)modulate(mr, t);
      g[t] = (uint16_t)(modulate(mg, t) << 5);
      b[t] = (uint16_t)(modulate(mb, t) << 10);
    }
  }
  SW_INLINE uint16_t apply(uint16_t t) const { return r[t & 31] | g[(t >> 5) & 31] | b[(t >> 10) & 31]; }
};

// What the rasteriser keeps besides its drawing state above (sw_state.cpp;
// main thread): the modulation table a draw prepares before its pixel loops
// (sw_rect_line.cpp, sw_triangle.cpp) and those loops read.
struct SwState {
  ModTable mod_table;
};
extern SwState s_sw;

// The colour a draw with one modulation and neither blending nor the mask
// check writes for each CLUT index, or kClearIndex (nothing: a transparent
// texel); s_sw.mod_table must hold the modulation.
constexpr uint32_t kClearIndex = 0x10000u;

template <int Depth>
inline void clut_colours(const TexPage &tp, int raw, uint32_t *colours) {
  constexpr int kEntries = Depth == 1 ? 256 : 16;
  const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
  for (int i = 0; i < kEntries; i++) {
    const uint16_t tx = tp.vram[tp.clut_y * kVramW + ((tp.clut_x + i) & 1023)];
    colours[i] =
        tx == 0 ? kClearIndex : (uint32_t)((raw ? (tx & 0x7FFF) : s_sw.mod_table.apply(tx)) | (tx & 0x8000) | set);
  }
}

// Texels of one span chunk written with a fixed modulation, when neither
// the mask check nor blending applies.
SW_INLINE void plot_texels_plain(uint16_t *line, const uint16_t *tex, int n, int raw) {
  const uint16_t set = g_mask_set_bit ? 0x8000 : 0;
  for (int i = 0; i < n; i++) {
    const uint16_t t = tex[i];
    if (t == 0) continue;
    line[i] = (raw ? (uint16_t)(t & 0x7FFF) : s_sw.mod_table.apply(t)) | (t & 0x8000) | set;
  }
}

// Span interpolation in chunks: t_i = (start + i) / span in float, and
// attributes a + t_i * d, computed exactly as the scalar expressions.
constexpr int kChunk = 64;

SW_INLINE void span_params(int start, int n, float span, float *t) {
#if defined(__SSE2__)
  const __m128 s = _mm_set1_ps(span);
  __m128 x = _mm_setr_ps((float)start, (float)(start + 1), (float)(start + 2), (float)(start + 3));
  const __m128 four = _mm_set1_ps(4.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(t + i, _mm_div_ps(x, s));
    x = _mm_add_ps(x, four);
  }
  for (; i < n; i++) t[i] = (float)(start + i) / span;
#else
  for (int i = 0; i < n; i++) t[i] = (float)(start + i) / span;
#endif
}

// out_i = (int)(a + t_i * d): float attribute truncated (texture coordinates).
SW_INLINE void span_attr_float(const float *t, int n, float a, float d, int *out) {
#if defined(__SSE2__)
  const __m128 av = _mm_set1_ps(a), dv = _mm_set1_ps(d);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                     _mm_cvttps_epi32(_mm_add_ps(av, _mm_mul_ps(_mm_loadu_ps(t + i), dv))));
  for (; i < n; i++) out[i] = (int)(a + t[i] * d);
#else
  for (int i = 0; i < n; i++) out[i] = (int)(a + t[i] * d);
#endif
}

// out_i = a + (int)(t_i * d): integer attribute (colour channel).
SW_INLINE void span_attr_int(const float *t, int n, int a, int d, int *out) {
  const float fd = (float)d;
#if defined(__SSE2__)
  const __m128 dv = _mm_set1_ps(fd);
  const __m128i ai = _mm_set1_epi32(a);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                     _mm_add_epi32(ai, _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(t + i), dv))));
  for (; i < n; i++) out[i] = a + (int)(t[i] * fd);
#else
  for (int i = 0; i < n; i++) out[i] = a + (int)(t[i] * fd);
#endif
}

// Sample offset of the filtered fetch on a target of scale k.
inline float filter_offset(int k) { return 0.5f / (float)(k > 1 ? k : 1) - 0.015625f; }

// Sets the limits for a rectangle's texel range (u..u+w, v..v+h forms).
void uv_limits_rect(int u0, int u1, int v0, int v1);

// Rounds s*p/65536 half away from zero (p 16.16 fixed point).
inline int32_t round_scaled16(int32_t p, int s) {
  const int64_t sp = (int64_t)s * p;
  return sp >= 0 ? (int32_t)((sp + 0x8000) >> 16) : (int32_t)(-((0x8000 - sp) >> 16));
}

}  // namespace qv::sw

#endif
