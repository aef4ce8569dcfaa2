#include "tools/encoders/mdec_encoder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/encoders/encoder_files.h"

namespace qv::encoders {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCoefMin16 = -0x4000;  // the decoder clamps dequantised values (1/16 units) to this range
constexpr int kCoefMax16 = 0x3FFF;
constexpr int kLevelMin = -512;      // 10-bit signed values
constexpr int kLevelMax = 511;

// The decoder's colour conversion in real numbers: R = Y + kCrR Cr,
// G = Y - kCbG Cb - kCrG Cr, B = Y + kCbB Cb (its integer weights / 256).
constexpr double kCrR = 359.0 / 256, kCbG = 88.0 / 256, kCrG = 183.0 / 256, kCbB = 454.0 / 256;

// Orthonormal DCT-II basis: basis[f][x] = a(f) cos((2x + 1) f pi / 16).
struct Basis {
  double c[8][8];
};
const Basis &basis() {
  static const Basis b = [] {
    Basis m{};
    for (int f = 0; f < 8; ++f)
      for (int x = 0; x < 8; ++x)
        m.c[f][x] = (f == 0 ? std::sqrt(1.0 / 8) : 0.5) * std::cos((2 * x + 1) * f * kPi / 16);
    return m;
  }();
  return b;
}

// Zigzag position k to (vertical, horizontal) frequency: along the
// anti-diagonals, the odd ones downward from the top edge, the even ones upward.
struct Zigzag {
  uint8_t v[64], h[64];
};
const Zigzag &zigzag() {
  static const Zigzag z = [] {
    Zigzag t{};
    int k = 0;
    for (int d = 0; d < 15; ++d) {
      const int lo = std::max(0, d - 7), hi = std::min(d, 7);
      for (int i = 0; i <= hi - lo; ++i, ++k) {
        const int v = d % 2 ? lo + i : hi - i;
        t.v[k] = static_cast<uint8_t>(v);
        t.h[k] = static_cast<uint8_t>(d - v);
      }
    }
    return t;
  }();
  return z;
}

// Our quantisation steps grow with the diagonal d = v + h (coarser for colour,
// which the eye resolves less); DC's step of 2 spans the full range of
// 8 x mean (-1024..1016) with 10-bit values.
uint8_t luma_step(int d) { return static_cast<uint8_t>(d == 0 ? 2 : 8 + 2 * d + d * d / 2); }
uint8_t chroma_step(int d) { return static_cast<uint8_t>(d == 0 ? 2 : 12 + 3 * d + d * d / 2); }

int clamp_coef16(int v) { return std::clamp(v, kCoefMin16, kCoefMax16); }
// Product p (c x m for AC, c x q0 x 8 for DC) in 1/16 units: (p >> 3) x 16,
// then half a step (8) toward zero when c is not zero.
int sixteenths(int c, int p) {
  const int v = (p >> 3) * 16;
  return clamp_coef16(c > 0 ? v - 8 : c < 0 ? v + 8 : v);
}

// What the decoder makes of value c at zigzag position k, in 1/16 units.
int dc_coef16(int c, int q0) { return q0 ? sixteenths(c, c * q0 * 8) : clamp_coef16(c * 32); }
int ac_coef16(int c, int m) { return m ? sixteenths(c, c * m) : clamp_coef16(c * 32); }

// The value in lo..hi whose reconstruction lies nearest target (ties keep the
// one nearer zero). Reconstructions rise with c, so the best lies beside the
// estimate from the nominal step.
template <typename Recon>
int nearest_level(double target16, double step16, int lo, int hi, Recon recon) {
  const double estimate = std::clamp(target16 / step16, double(lo), double(hi));
  const int centre = static_cast<int>(std::lround(estimate));
  int best = 0;
  double best_err = std::fabs(target16);
  for (int c = std::max(lo, centre - 2); c <= std::min(hi, centre + 2); ++c) {
    const double err = std::fabs(recon(c) - target16);
    if (err < best_err || (err == best_err && std::abs(c) < std::abs(best))) {
      best = c;
      best_err = err;
    }
  }
  return best;
}

void encode_block(const double px[64], const uint8_t q[64], int qscale, MdecBlockCode &code,
                  std::vector<uint16_t> &out) {
  const Basis &b = basis();
  const Zigzag &zz = zigzag();
  double rows[8][8];  // rows[y][h]
  for (int y = 0; y < 8; ++y)
    for (int h = 0; h < 8; ++h) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += px[8 * y + x] * b.c[h][x];
      rows[y][h] = s;
    }
  code.qscale = static_cast<uint8_t>(qscale);
  int last = 0;
  for (int k = 0; k < 64; ++k) {
    const int v = zz.v[k], h = zz.h[k];
    double f = 0;
    for (int y = 0; y < 8; ++y) f += b.c[v][y] * rows[y][h];
    const double target16 = f * 16;
    int c;
    if (k == 0) {
      // -512 is left out: with scale 63 its word would be the end marker.
      const int q0 = q[0];
      c = nearest_level(target16, q0 ? 16.0 * q0 : 32.0, kLevelMin + 1, kLevelMax,
                        [q0](int l) { return double(dc_coef16(l, q0)); });
      code.coef[0] = static_cast<int16_t>(dc_coef16(c, q0));
      out.push_back(static_cast<uint16_t>(qscale << 10 | (c & 0x3FF)));
    } else {
      const int m = q[k] * qscale;
      c = nearest_level(target16, m ? 2.0 * m : 32.0, kLevelMin, kLevelMax,
                        [m](int l) { return double(ac_coef16(l, m)); });
      code.coef[k] = static_cast<int16_t>(c ? ac_coef16(c, m) : 0);
      if (c) {
        out.push_back(static_cast<uint16_t>((k - last - 1) << 10 | (c & 0x3FF)));
        last = k;
      }
    }
    code.level[k] = static_cast<int16_t>(c);
  }
  out.push_back(kMdecEndOfBlock);
}

}  // namespace

const MdecTables &mdec_tables() {
  static const MdecTables t = [] {
    MdecTables m{};
    const Zigzag &zz = zigzag();
    for (int k = 0; k < 64; ++k) {
      m.luma[k] = luma_step(zz.v[k] + zz.h[k]);
      m.chroma[k] = chroma_step(zz.v[k] + zz.h[k]);
    }
    // 65,536 x basis: the largest entry, 0.49 x 65,536, fits 16 bits signed.
    for (int f = 0; f < 8; ++f)
      for (int x = 0; x < 8; ++x) m.scale[8 * f + x] = static_cast<int16_t>(std::lround(65536 * basis().c[f][x]));
    return m;
  }();
  return t;
}

MdecFrameCode mdec_encode_frame(const RgbImage &frame, int qscale) {
  const int w = frame.width, h = frame.height;
  if (w <= 0 || h <= 0 || w % 16 || h % 16 || w > kMaxFrameWidth || h > kMaxFrameHeight)
    fail("A frame of " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels cannot be coded: width and height must be multiples of 16, at most " +
         std::to_string(kMaxFrameWidth) + " x " + std::to_string(kMaxFrameHeight) + ".");
  if (frame.rgb.size() != size_t(w) * size_t(h) * 3) fail("A frame holds fewer pixels than its size says.");
  if (qscale < kMdecMinQscale || qscale > kMdecMaxQscale)
    fail("The quantiser scale " + std::to_string(qscale) + " is outside 1 to 63.");

  // Y (level-shifted to -128..127) at full resolution; Cb and Cr averaged
  // over 2x2 pixels. The conversion inverts the decoder's own weights.
  const double kb = kCbG / kCbB, kr = kCrG / kCrR;
  std::vector<double> luma(size_t(w) * h), cb(size_t(w / 2) * (h / 2)), cr(cb.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = &frame.rgb[(size_t(y) * w + x) * 3];
      const double r = p[0], g = p[1], bl = p[2];
      const double yy = (g + kb * bl + kr * r) / (1 + kb + kr);
      const size_t ci = size_t(y / 2) * (w / 2) + x / 2;
      cb[ci] += (bl - yy) / kCbB / 4;
      cr[ci] += (r - yy) / kCrR / 4;
    }
  // Each pixel's luminance then makes up what it can of the colour its
  // shared chroma misses: the value with the least squared RGB error.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = &frame.rgb[(size_t(y) * w + x) * 3];
      const size_t ci = size_t(y / 2) * (w / 2) + x / 2;
      const double yr = p[0] - kCrR * cr[ci], yg = p[1] + kCbG * cb[ci] + kCrG * cr[ci], yb = p[2] - kCbB * cb[ci];
      luma[size_t(y) * w + x] = std::clamp((yr + yg + yb) / 3, 0.0, 255.0) - 128;
    }

  const MdecTables &t = mdec_tables();
  MdecFrameCode code;
  code.blocks.reserve(size_t(w / 16) * (h / 16) * 6);
  double px[64];
  const auto chroma_block = [&](const std::vector<double> &plane, int cx, int cy) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px[8 * y + x] = plane[size_t(cy + y) * (w / 2) + cx + x];
    code.blocks.emplace_back();
    encode_block(px, t.chroma, qscale, code.blocks.back(), code.stream);
  };
  const auto luma_block = [&](int lx, int ly) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px[8 * y + x] = luma[size_t(ly + y) * w + lx + x];
    code.blocks.emplace_back();
    encode_block(px, t.luma, qscale, code.blocks.back(), code.stream);
  };
  for (int mx = 0; mx < w; mx += 16)
    for (int my = 0; my < h; my += 16) {
      chroma_block(cr, mx / 2, my / 2);
      chroma_block(cb, mx / 2, my / 2);
      luma_block(mx, my);
      luma_block(mx + 8, my);
      luma_block(mx, my + 8);
      luma_block(mx + 8, my + 8);
    }
  // Padding markers are skipped by the decoder (a final one is taken as the
  // DC word of a macroblock the input cuts short, which writes nothing).
  while (code.stream.size() % kMdecPadHalfwords) code.stream.push_back(kMdecEndOfBlock);
  if (code.stream.size() / 2 > kMdecMaxFrameWords)
    fail("A frame needs " + std::to_string(code.stream.size() / 2) +
         " words of MDEC input, more than one decode command takes (65,535); choose a larger quantiser scale.");
  return code;
}

}  // namespace qv::encoders
