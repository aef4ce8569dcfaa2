// devices/mdec/mdec_kernels.cpp — run-length decoding, inverse DCT and colour
// conversion of MDEC blocks, in reference and vector forms.
#include "devices/mdec/mdec_kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QV_MDEC_SSE2 1
#endif

namespace qv::mdec::kernels {

const uint8_t zigzag_to_linear[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

namespace {

constexpr uint16_t kEndOfBlock = 0xFE00;

inline int sign_extend10(uint16_t w) { return static_cast<int16_t>(static_cast<uint16_t>(w << 6)) >> 6; }
// The hardware keeps 9 bits of an IDCT output or a colour sum before it clamps.
inline int sign_extend9(int v) { return ((v & 0x1FF) ^ 0x100) - 0x100; }
inline int16_t clamp_coef(int v) { return static_cast<int16_t>(std::clamp(v, kCoefMin, kCoefMax)); }

// A value c whose product with its quantiser is p (c x q[0] x 8 for DC, c x
// q x q_scale for AC): (p >> 3) x 16, half a step (8) toward zero, clamped.
inline int16_t dequantise(int c, int p) {
  const int v = (p >> 3) * 16;
  return clamp_coef(c > 0 ? v - 8 : c < 0 ? v + 8 : v);
}

}  // namespace

bool decode_rle_block(const uint16_t *in, uint32_t size, uint32_t *pos, const uint8_t q[64], int16_t out[64]) {
  uint32_t p = *pos;
  std::memset(out, 0, kBlockValues * sizeof(int16_t));
  // End markers between blocks are padding, but a final one is still a DC word.
  while (p + 1 < size && in[p] == kEndOfBlock) ++p;
  const uint16_t dc = in[p++];
  const int q_scale = dc >> 10;
  int c = sign_extend10(dc);
  // A zero table entry (or, for AC, a zero scale) leaves the value unquantised: c x 32.
  out[0] = q[0] ? dequantise(c, c * q[0] * 8) : clamp_coef(c * 32);
  bool has_ac = false;
  int k = 0;
  while (p < size && k != 63) {
    const uint16_t w = in[p++];
    if (w == kEndOfBlock) break;
    k += (w >> 10) + 1;
    if (k > 63) break;  // a run past the block's end drops the value
    c = sign_extend10(w);
    const int m = q[k] * q_scale;
    const int16_t v = m ? dequantise(c, c * m) : clamp_coef(c * 32);
    out[zigzag_to_linear[k]] = v;
    has_ac |= v != 0;
  }
  *pos = p;
  return has_ac;
}

// ---- Inverse DCT ----------------------------------------------------------------

// The vertical pass first (the coefficients are stored transposed); see
// mdec_kernels.h for the two sums. No sum leaves 32 bits: |B| <= 2^14,
// |S| <= 2^12 and |T| <= 2^14, eight products each.
void idct_reference(int16_t b[64], const int16_t s[64]) {
  int16_t t[64];
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) {
      int32_t sum = 0;
      for (int j = 0; j < 8; ++j) sum += b[8 * r + j] * s[8 * k + j];
      t[8 * k + r] = static_cast<int16_t>((sum + 0x4000) >> 15);
    }
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) {
      int32_t sum = 0;
      for (int j = 0; j < 8; ++j) sum += t[8 * r + j] * s[8 * k + j];
      b[8 * r + k] = static_cast<int16_t>(std::clamp(sign_extend9((sum + 0x4000) >> 15), -128, 127));
    }
}

void idct_prepare(const int16_t s[64], IdctMatrix *m) {
  // Both passes compute out[r][k] = sum_j in[r][j] * s[8k + j]: the weights of
  // input pair (2p, 2p+1) for outputs k = 4h..4h+3, interleaved so one
  // multiply-add of 16-bit pairs gives four 32-bit partial sums.
  for (int p = 0; p < 4; ++p)
    for (int h = 0; h < 2; ++h)
      for (int i = 0; i < 4; ++i) {
        const int k = 4 * h + i;
        for (int e = 0; e < 2; ++e) m->pairs[p][h][2 * i + e] = s[8 * k + 2 * p + e];
      }
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < 4; ++i) {
      m->dc2[h][2 * i] = s[8 * (4 * h + i)];
      m->dc2[h][2 * i + 1] = 0x4000;  // times 1: the rounding constant
    }
  std::memcpy(m->scale, s, sizeof m->scale);
}

#if QV_MDEC_SSE2
namespace {

struct Rows {
  __m128i lo[8], hi[8];  // 32-bit results of outputs 0..3 and 4..7 of each row
};

// out[r][k] = (sum_j in[r][j] * s[8k + j] + 0x4000) >> 15 for all r, k: the
// multiply-adds give each sum exactly (see idct_reference for its bounds).
inline void idct_pass(const __m128i in[8], const int16_t (*pairs)[2][8], Rows &out) {
  __m128i w[4][2];
  for (int p = 0; p < 4; ++p)
    for (int h = 0; h < 2; ++h) w[p][h] = _mm_load_si128(reinterpret_cast<const __m128i *>(pairs[p][h]));
  const __m128i round = _mm_set1_epi32(0x4000);
  for (int r = 0; r < 8; ++r) {
    const __m128i x[4] = {_mm_shuffle_epi32(in[r], 0x00), _mm_shuffle_epi32(in[r], 0x55),
                          _mm_shuffle_epi32(in[r], 0xAA), _mm_shuffle_epi32(in[r], 0xFF)};
    __m128i *dst[2] = {&out.lo[r], &out.hi[r]};
    for (int h = 0; h < 2; ++h) {
      __m128i sum = _mm_add_epi32(_mm_madd_epi16(x[0], w[0][h]), _mm_madd_epi16(x[1], w[1][h]));
      sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(x[2], w[2][h]), _mm_madd_epi16(x[3], w[3][h])));
      *dst[h] = _mm_srai_epi32(_mm_add_epi32(sum, round), 15);
    }
  }
}

inline void transpose8x8(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The 9-bit wrap and clamp of the second pass, for eight 32-bit results.
inline __m128i finish_row(__m128i lo, __m128i hi) {
  lo = _mm_srai_epi32(_mm_slli_epi32(lo, 23), 23);
  hi = _mm_srai_epi32(_mm_slli_epi32(hi, 23), 23);
  const __m128i v = _mm_packs_epi32(lo, hi);
  return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(-128)), _mm_set1_epi16(127));
}

}  // namespace

void idct(int16_t b[64], const IdctMatrix &m) {
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8 * r));
  Rows acc;
  idct_pass(rows, m.pairs, acc);
  // The first pass's results fit 16 bits (|t| <= 2^14), so the pack keeps them.
  for (int r = 0; r < 8; ++r) rows[r] = _mm_packs_epi32(acc.lo[r], acc.hi[r]);
  transpose8x8(rows);
  idct_pass(rows, m.pairs, acc);
  for (int r = 0; r < 8; ++r)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b + 8 * r), finish_row(acc.lo[r], acc.hi[r]));
}

void idct_dc(int16_t b[64], const IdctMatrix &m) {
  // With only index 0 set, the first pass leaves t_k = (b0 * s[8k] + 0x4000)
  // >> 15 in column 0 and zeros elsewhere (the rounding constant alone
  // shifts to 0); the second gives out[r][k] = (t_r * s[8k] + 0x4000) >> 15,
  // the rounding constant paired with a 1 beside each t_r.
  const int32_t b0 = b[0];
  const __m128i d0 = _mm_load_si128(reinterpret_cast<const __m128i *>(m.dc2[0]));
  const __m128i d1 = _mm_load_si128(reinterpret_cast<const __m128i *>(m.dc2[1]));
  for (int r = 0; r < 8; ++r) {
    const int32_t t = (b0 * m.scale[8 * r] + 0x4000) >> 15;  // |t| <= 2^11
    const __m128i tr = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(t) & 0xFFFF) | 0x10000u));
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(tr, d0), 15);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(tr, d1), 15);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b + 8 * r), finish_row(lo, hi));
  }
}
#else
void idct(int16_t b[64], const IdctMatrix &m) { idct_reference(b, m.scale); }
void idct_dc(int16_t b[64], const IdctMatrix &m) { idct_reference(b, m.scale); }
#endif

// ---- Colour conversion --------------------------------------------------------

namespace {

// The chroma terms before their rounding, in 1/256 of a byte step.
inline int red_term(int cr) { return cr * 359; }
inline int green_term(int cb, int cr) { return ((cb * -88) & ~0x1F) + ((cr * -183) & ~7); }
inline int blue_term(int cb) { return cb * 454; }

// 24 bits: the term rounded, added to Y, 9 bits kept, clamped, as a byte.
inline int byte_channel(int luma, int term) { return std::clamp(sign_extend9(luma + ((term + 128) >> 8)), -128, 127) + 128; }
// 15 bits: that byte made 5 bits, rounded, 31 at most (bytes above 251).
inline uint16_t five_bit_channel(int luma, int term) {
  return static_cast<uint16_t>(std::min((byte_channel(luma, term) + 4) >> 3, 31));
}

// One pixel from its luma and chroma values, appended at out; returns the
// position after it.
uint8_t *emit_rgb_pixel(uint8_t *out, int luma, int cb, int cr, ColorFormat f) {
  const int tr = red_term(cr), tg = green_term(cb, cr), tb = blue_term(cb);
  if (f.rgb24) {
    const uint8_t flip = f.signed_out ? 0x80 : 0x00;
    *out++ = static_cast<uint8_t>(byte_channel(luma, tr) ^ flip);
    *out++ = static_cast<uint8_t>(byte_channel(luma, tg) ^ flip);
    *out++ = static_cast<uint8_t>(byte_channel(luma, tb) ^ flip);
    return out;
  }
  uint16_t pixel = static_cast<uint16_t>(five_bit_channel(luma, tr) | five_bit_channel(luma, tg) << 5 |
                                         five_bit_channel(luma, tb) << 10);
  if (f.signed_out) pixel ^= 0x4210;
  if (f.bit15) pixel |= 0x8000;
  *out++ = static_cast<uint8_t>(pixel);
  *out++ = static_cast<uint8_t>(pixel >> 8);
  return out;
}

}  // namespace

void convert_macroblock_reference(const int16_t blocks[6][64], ColorFormat f, uint8_t *out) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int16_t *yb = blocks[kY1 + (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)];
      const int chroma = (y / 2) * 8 + x / 2;
      out = emit_rgb_pixel(out, yb[(y % 8) * 8 + x % 8], blocks[kCb][chroma], blocks[kCr][chroma], f);
    }
}

#if QV_MDEC_SSE2
namespace {

// The chroma terms of one chroma row (eight samples) divided by 256 and
// rounded ((term + 128) >> 8), in 16-bit lanes. The products that would
// overflow 16 bits are split without changing a result: (cr*359 + e) >> 8 =
// cr + ((cr*103 + e) >> 8) since 359 = 256 + 103, and likewise 454 = 256 +
// 198; the green sum is a multiple of 8, so it is divided by 8 exactly
// before the final shift.
struct ChromaRow {
  __m128i r, g, b;
};
inline ChromaRow chroma_terms(const int16_t *cr_row, const int16_t *cb_row) {
  const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr_row));
  const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb_row));
  const __m128i half = _mm_set1_epi16(128), half8 = _mm_set1_epi16(16);
  ChromaRow t;
  t.r = _mm_add_epi16(cr, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(103)), half), 8));
  t.b = _mm_add_epi16(cb, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(198)), half), 8));
  const __m128i gb = _mm_srai_epi16(_mm_and_si128(_mm_mullo_epi16(cb, _mm_set1_epi16(-88)), _mm_set1_epi16(~0x1F)), 3);
  const __m128i gr = _mm_srai_epi16(_mm_and_si128(_mm_mullo_epi16(cr, _mm_set1_epi16(-183)), _mm_set1_epi16(~7)), 3);
  t.g = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(gb, gr), half8), 5);
  return t;
}

struct PixelRow {
  __m128i luma[2];           // pixels 0..7 and 8..15
  __m128i r[2], g[2], b[2];  // each pixel's chroma terms
};
inline PixelRow pixel_row(const int16_t blocks[6][64], const ChromaRow &c, int y) {
  const int16_t *left = blocks[kY1 + (y >= 8 ? 2 : 0)] + (y % 8) * 8;
  const int16_t *right = blocks[kY2 + (y >= 8 ? 2 : 0)] + (y % 8) * 8;
  PixelRow p;
  p.luma[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(left));
  p.luma[1] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(right));
  // Each chroma sample covers two neighbouring pixels.
  p.r[0] = _mm_unpacklo_epi16(c.r, c.r);
  p.r[1] = _mm_unpackhi_epi16(c.r, c.r);
  p.g[0] = _mm_unpacklo_epi16(c.g, c.g);
  p.g[1] = _mm_unpackhi_epi16(c.g, c.g);
  p.b[0] = _mm_unpacklo_epi16(c.b, c.b);
  p.b[1] = _mm_unpackhi_epi16(c.b, c.b);
  return p;
}

// Luma plus a chroma term, wrapped to 9 bits; the caller clamps.
inline __m128i channel_sum(__m128i luma, __m128i term) {
  return _mm_srai_epi16(_mm_slli_epi16(_mm_add_epi16(luma, term), 7), 7);
}

// Sixteen 24-bit pixels: the signed saturating pack is the clamp to
// -128..127, and XOR 0x80 turns it into the unsigned byte.
inline void mdec_encode_row24_sse2(const PixelRow &p, __m128i flip, uint8_t *out, bool last) {
  const __m128i r = _mm_xor_si128(
      _mm_packs_epi16(channel_sum(p.luma[0], p.r[0]), channel_sum(p.luma[1], p.r[1])), flip);
  const __m128i g = _mm_xor_si128(
      _mm_packs_epi16(channel_sum(p.luma[0], p.g[0]), channel_sum(p.luma[1], p.g[1])), flip);
  const __m128i b = _mm_xor_si128(
      _mm_packs_epi16(channel_sum(p.luma[0], p.b[0]), channel_sum(p.luma[1], p.b[1])), flip);
  const __m128i zero = _mm_setzero_si128();
  const __m128i rg[2] = {_mm_unpacklo_epi8(r, g), _mm_unpackhi_epi8(r, g)};
  const __m128i b0[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
  const __m128i low24 = _mm_set1_epi64x(0xFFFFFF), next24 = _mm_set1_epi64x(0xFFFFFF000000);
  const __m128i low_lane = _mm_set_epi64x(0, -1), high_lane = _mm_set_epi64x(-1, 0);
  // Four RGB0 words per vector become twelve bytes: each 64-bit lane closes
  // its gap (six bytes), then the upper lane moves down next to the lower.
  // Stores of sixteen bytes overlap the next four; the very last of the
  // macroblock stores only its twelve.
  for (int h = 0; h < 2; ++h) {
    const __m128i quads[2] = {_mm_unpacklo_epi16(rg[h], b0[h]), _mm_unpackhi_epi16(rg[h], b0[h])};
    for (int q = 0; q < 2; ++q) {
      const __m128i six = _mm_or_si128(_mm_and_si128(quads[q], low24),
                                       _mm_and_si128(_mm_srli_epi64(quads[q], 8), next24));
      const __m128i twelve =
          _mm_or_si128(_mm_and_si128(six, low_lane), _mm_srli_si128(_mm_and_si128(six, high_lane), 2));
      if (last && h == 1 && q == 1) {
        alignas(16) uint8_t tail[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(tail), twelve);
        std::memcpy(out, tail, 12);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), twelve);
      }
      out += 12;
    }
  }
}

// The 24-bit byte (the 9-bit sum clamped, + 128) made 5 bits: (byte + 4)
// >> 3, 31 at most.
inline __m128i pack5(__m128i luma, __m128i term) {
  const __m128i v = _mm_min_epi16(_mm_max_epi16(channel_sum(luma, term), _mm_set1_epi16(-128)), _mm_set1_epi16(127));
  const __m128i five = _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(128 + 4)), 3);
  return _mm_min_epi16(five, _mm_set1_epi16(31));
}

inline void store_row15(const PixelRow &p, __m128i flip, uint8_t *out) {
  for (int h = 0; h < 2; ++h) {
    __m128i pixel = _mm_or_si128(pack5(p.luma[h], p.r[h]), _mm_slli_epi16(pack5(p.luma[h], p.g[h]), 5));
    pixel = _mm_or_si128(pixel, _mm_slli_epi16(pack5(p.luma[h], p.b[h]), 10));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * h), _mm_xor_si128(pixel, flip));
  }
}

}  // namespace

void convert_macroblock(const int16_t blocks[6][64], ColorFormat f, uint8_t *out) {
  if (f.rgb24) {
    const __m128i flip = _mm_set1_epi8(f.signed_out ? 0 : static_cast<char>(0x80));
    for (int cy = 0; cy < 8; ++cy) {
      const ChromaRow c = chroma_terms(blocks[kCr] + 8 * cy, blocks[kCb] + 8 * cy);
      for (int y = 2 * cy; y < 2 * cy + 2; ++y)
        mdec_encode_row24_sse2(pixel_row(blocks, c, y), flip, out + y * 48, y == 15);
    }
    return;
  }
  // Bit 15 is clear before the flip, so OR-ing it equals XOR-ing it.
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>((f.signed_out ? 0x4210 : 0) | (f.bit15 ? 0x8000 : 0)));
  for (int cy = 0; cy < 8; ++cy) {
    const ChromaRow c = chroma_terms(blocks[kCr] + 8 * cy, blocks[kCb] + 8 * cy);
    for (int y = 2 * cy; y < 2 * cy + 2; ++y) store_row15(pixel_row(blocks, c, y), flip, out + y * 32);
  }
}
#else
void convert_macroblock(const int16_t blocks[6][64], ColorFormat f, uint8_t *out) {
  convert_macroblock_reference(blocks, f, out);
}
#endif

void convert_mono(const int16_t block[64], bool signed_out, uint8_t *out) {
  const uint8_t flip = signed_out ? 0x00 : 0x80;  // v + 128 as a byte is v XOR 0x80
  for (int i = 0; i < kBlockValues; ++i) out[i] = static_cast<uint8_t>(static_cast<uint8_t>(block[i]) ^ flip);
}

// ---- Start-up check -----------------------------------------------------------------

namespace {

// splitmix64: a fixed, well-spread sequence from one seed.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
};

}  // namespace

bool kernels_agree() {
  Rng rng{0x4D444543};  // "MDEC"
  int16_t scale[64];
  for (int16_t &s : scale) s = static_cast<int16_t>(rng.range(kScaleMin, kScaleMax));
  IdctMatrix m;
  idct_prepare(scale, &m);
  for (int trial = 0; trial < 16; ++trial) {
    alignas(16) int16_t a[64] = {}, b[64];
    a[0] = static_cast<int16_t>(rng.range(kCoefMin, kCoefMax));
    std::memcpy(b, a, sizeof a);
    idct_reference(a, scale);
    idct_dc(b, m);
    if (std::memcmp(a, b, sizeof a) != 0) return false;
    for (int i = 0; i < 64; ++i)
      a[i] = (rng.next() & 3) == 0 ? static_cast<int16_t>(rng.range(kCoefMin, kCoefMax)) : 0;
    std::memcpy(b, a, sizeof a);
    idct_reference(a, scale);
    idct(b, m);
    if (std::memcmp(a, b, sizeof a) != 0) return false;
  }
  for (int trial = 0; trial < 4; ++trial) {
    alignas(16) int16_t blocks[6][64];
    for (auto &blk : blocks)
      for (int16_t &v : blk) v = static_cast<int16_t>(rng.range(-128, 127));
    const ColorFormat f{(trial & 1) != 0, (trial & 2) != 0, (trial & 2) != 0};
    uint8_t want[kMacroblockBytes24], got[kMacroblockBytes24];
    convert_macroblock_reference(blocks, f, want);
    convert_macroblock(blocks, f, got);
    if (std::memcmp(want, got, f.rgb24 ? kMacroblockBytes24 : kMacroblockBytes15) != 0) return false;
  }
  return true;
}

}  // namespace qv::mdec::kernels
