// gpu/color_lut.cpp — screen colour tables: the television's primaries,
// gamma, peak and black lift, converted to the display's colour space.
#include "gpu/color_lut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Holds one precomputed RGB triple for each 15-bit colour, so showing a colour is a single lookup.
// color_lut_create either expands the channels unchanged or runs each colour through gamma and
// peak, a matrix between colour spaces, clamping, black lift and sRGB encoding. The last byte
// records which of the two was built. The table comes from malloc and must go back through
// color_lut_destroy.
struct ColorLut {
  uint8_t bytes[COLOR_LUT_BYTES];
};

namespace {
// 0x18000 is 98,304, or 3 * 32,768: the byte just after the last triple.
constexpr size_t kPassthroughFlag = 0x18000;

struct Chroma {
  double x, y;
};
struct Primaries {
  Chroma r, g, b;
};
constexpr Chroma kD65{0.3127, 0.329};
constexpr Primaries kSrgb{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr Primaries kDisplayP3{{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};

struct Kind {
  Primaries p;
  double peak, lift;
};
// Indexed by screen kind, so the rows must keep the SCREEN_KIND order; row 0 only holds the place
// of raw, which never reads it.
constexpr Kind kKinds[4] = {
    {{}, 1.0, 0.0},
    {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}}, 0.92, 0.004},
    {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}}, 0.90, 0.012},
    {{{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}}, 0.95, 0.002},
};

using Mat = double[3][3];

// out is cleared and summed while a and b are still being read, so it must be a different matrix
// from both.
void mat_mul(const Mat a, const Mat b, Mat out) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      out[i][j] = 0;
      for (int k = 0; k < 3; k++) out[i][j] += a[i][k] * b[k][j];
    }
}

// Adjugate over determinant. out must not be m, and the determinant must not be zero, which holds
// for primaries that do not lie on one line.
void mat_inverse(const Mat m, Mat out) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

// RGB to XYZ from chromaticities: primaries as columns, scaled so that
// they sum to the white point (Y = 1).
void rgb_to_xyz(const Primaries &p, Chroma white, Mat out) {
  const Chroma c[3] = {p.r, p.g, p.b};
  Mat m;
  for (int j = 0; j < 3; j++) {
    m[0][j] = c[j].x / c[j].y;
    m[1][j] = 1.0;
    m[2][j] = (1.0 - c[j].x - c[j].y) / c[j].y;
  }
  const double w[3] = {white.x / white.y, 1.0, (1.0 - white.x - white.y) / white.y};
  Mat inv;
  mat_inverse(m, inv);
  double s[3];
  // Solves for the amount of each primary that makes RGB (1, 1, 1) land exactly on the white
  // point.
  for (int i = 0; i < 3; i++) s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i][j] = m[i][j] * s[j];
}

double srgb_encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

uint8_t to_byte(double x) {
  if (x < 0) return 0;
  // Adding 0.5 before truncating rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
  return (uint8_t)std::trunc(std::fmin(x, 1.0) * 255.0 + 0.5);
}

// A negative strength picks the kind's default. Otherwise 0 to 1 spans 2.4 to 2.8, so 0.5 gives
// 2.6 and larger values stay at 2.8; the remaining kind ignores strength.
double gamma_of(int kind, double strength) {
  switch (kind) {
    case SCREEN_KIND_CRT: return strength < 0 ? 2.4 : 2.4 + 0.4 * std::fmin(strength, 1.0);
    case SCREEN_KIND_COMPOSITE: return strength < 0 ? 2.5 : 2.4 + 0.4 * std::fmin(strength, 1.0);
    default: return 2.35;
  }
}
}  // namespace

bool screen_kind_from_name(const char *name, int *kind) {
  static const char *const kNames[4] = {"raw", "crt", "composite", "trinitron"};
  if (!name || !kind) return false;
  for (int i = 0; i < 4; i++)
    if (std::strcmp(name, kNames[i]) == 0) {
      *kind = i;
      return true;
    }
  return false;
}

ColorLut *color_lut_create(const ColorLutOptions *options) {
  auto *lut = static_cast<ColorLut *>(std::malloc(sizeof(ColorLut)));
  if (!lut) return nullptr;
  const int kind = options ? options->screen_kind : 0;
  // Null options become kind 0 and leave through this branch, so the code after it can read
  // options freely.
  if (kind < 1 || kind > 3) {
    for (int c = 0; c < 32768; c++) {
      const int ch[3] = {c & 31, (c >> 5) & 31, (c >> 10) & 31};
      // Repeating the top three bits at the bottom fills the whole range: 31 becomes 248 | 7 =
      // 255, and 16 becomes 128 | 4 = 132.
      for (int k = 0; k < 3; k++) lut->bytes[3 * c + k] = (uint8_t)((ch[k] << 3) | (ch[k] >> 2));
    }
    lut->bytes[kPassthroughFlag] = 1;
    return lut;
  }
  const Kind &kd = kKinds[kind];
  Mat s, t, ti, m;
  rgb_to_xyz(kd.p, kD65, s);
  rgb_to_xyz(options->target_gamut == 1 ? kDisplayP3 : kSrgb, kD65, t);
  mat_inverse(t, ti);
  // Linear television RGB goes to XYZ and then to the target's RGB. Both sides share the D65
  // white, so equal channels stay equal and greys keep no tint.
  mat_mul(ti, s, m);
  const double gamma = gamma_of(kind, options->strength);
  double level[32];
  for (int i = 0; i < 32; i++) level[i] = std::fmin(std::pow(i / 31.0, gamma) * kd.peak, 1.0);
  for (int c = 0; c < 32768; c++) {
    const double in[3] = {level[c & 31], level[(c >> 5) & 31], level[(c >> 10) & 31]};
    for (int i = 0; i < 3; i++) {
      double x = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
      // A television colour outside the target gamut gives channels below 0 or above 1; they are
      // cut before the lift, which expects 0 to 1.
      x = x < 0 ? 0 : (x > 1 ? 1 : x);
      // Raises black while leaving 1 at 1: composite black becomes 0.012, which encodes to byte
      // 29.
      x = x * (1.0 - kd.lift) + kd.lift;
      lut->bytes[3 * c + i] = to_byte(srgb_encode(x));
    }
  }
  lut->bytes[kPassthroughFlag] = 0;
  return lut;
}

void color_lut_destroy(ColorLut *lut) { std::free(lut); }

int color_lut_is_passthrough(const ColorLut *lut) { return lut ? lut->bytes[kPassthroughFlag] : 0; }

void color_lut_map555(const ColorLut *lut, uint16_t colour, uint8_t *r, uint8_t *g, uint8_t *b) {
  // The mask drops bit 15, so 0xFFFF reads the same triple as 0x7FFF and the offset stays below
  // the flag. lut must not be null here, though each output may be.
  const size_t o = 3u * (colour & 0x7FFF);
  if (r) *r = lut->bytes[o];
  if (g) *g = lut->bytes[o + 1];
  if (b) *b = lut->bytes[o + 2];
}
