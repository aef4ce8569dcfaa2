// tests/devices/mdec_reference_model.cpp — see mdec_reference_model.h.
#include "tests/devices/mdec_reference_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mdec_model {

namespace {

using Matrix = std::array<std::array<int, 8>, 8>;  // [row][column]

// Scan position to row-major index: walks the anti-diagonals, going down
// on odd ones and up on even ones.
std::array<int, 64> jpeg_zigzag() {
  std::array<int, 64> zz{};
  int k = 0;
  for (int d = 0; d < 15; ++d) {
    // Row + column is d on a diagonal, and lo..hi keeps both inside 0..7. Diagonal 1 gives indices
    // 1, 8 and diagonal 2 gives 16, 9, 2.
    const int lo = std::max(0, d - 7), hi = std::min(d, 7);
    if (d % 2)
      for (int row = lo; row <= hi; ++row) zz[k++] = row * 8 + (d - row);
    else
      for (int row = hi; row >= lo; --row) zz[k++] = row * 8 + (d - row);
  }
  return zz;
}

int signed10(uint16_t w) {
  int v = w & 0x3FF;
  return v >= 0x200 ? v - 0x400 : v;
}

// C++ division truncates toward zero, which would round negative sums the wrong way: floor_div(-1,
// 8) is -1, not 0. b must be positive.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A coefficient in sixteenths: its product p with the quantiser (c x q[0]
// x 8 for DC, c x q x q_scale for AC), floored in eighths, times 16, then
// half a step (8) toward zero; a zero quantiser leaves c x 32. Clamped to
// -0x4000..0x3FFF.
int dequantise(int c, int m, bool dc) {
  int v;
  if (m == 0) {
    v = 32 * c;
  } else {
    // The floor comes before the half step, so signs are not symmetric: for AC, c = 3 and m = 5
    // give 1 x 16 - 8 = 8, while c = -3 gives -2 x 16 + 8 = -24.
    v = floor_div(dc ? c * m * 8 : c * m, 8) * 16;
    if (c > 0) v -= 8;
    if (c < 0) v += 8;
  }
  return std::min(std::max(v, -0x4000), 0x3FFF);
}

int wrap9_clamp8(int v) {
  // Wrapping before clamping means a large overshoot changes sign: 200 clamps to 127, but 300
  // wraps to -212 and ends at -128.
  v &= 0x1FF;
  if (v >= 0x100) v -= 0x200;
  return std::min(std::max(v, -128), 127);
}

// The picture of one block, the vertical pass first: with T the matrix as
// sent (T[frequency][position]), M = T >> 3 and c[v][u] the coefficients,
//   t[y][u] = floor((sum over v of c[v][u] x M[v][y] + 2^14) / 2^15)
//   p[y][x] = floor((sum over u of t[y][u] x M[u][x] + 2^14) / 2^15),
// p wrapped to 9 bits and clamped.
Matrix transform(const Matrix &c, const uint16_t scale[64]) {
  Matrix m{}, t{}, p{};
  for (int i = 0; i < 64; ++i) m[i / 8][i % 8] = static_cast<int16_t>(scale[i]) >> 3;
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      // An int is wide enough: coefficients stay within 2^14 and matrix entries within 2^12, so
      // eight products reach at most 2^29, and the second pass has the same bound.
      int sum = 0;
      for (int v = 0; v < 8; ++v) sum += c[v][u] * m[v][y];
      t[y][u] = floor_div(sum + 0x4000, 0x8000);
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int sum = 0;
      for (int u = 0; u < 8; ++u) sum += t[y][u] * m[u][x];
      p[y][x] = wrap9_clamp8(floor_div(sum + 0x4000, 0x8000));
    }
  return p;
}

struct Reader {
  const std::vector<uint16_t> &in;
  size_t pos = 0;
  bool more() const { return pos < in.size(); }
};

// Needs at least one halfword left. It leaves rd.pos just after the last word it used, where the
// next block starts.
Matrix read_block(Reader &rd, const uint8_t q[64], const uint16_t scale[64]) {
  static const std::array<int, 64> zz = jpeg_zigzag();
  Matrix c{};
  while (rd.pos + 1 < rd.in.size() && rd.in[rd.pos] == 0xFE00) ++rd.pos;
  // The skip over leading 0xFE00 words stops at the last halfword, so this read stays inside the
  // stream. If only markers remain, the last one is taken as a DC word.
  const uint16_t dc = rd.in[rd.pos++];
  const int q_scale = dc >> 10;
  c[0][0] = dequantise(signed10(dc), q[0], true);
  int k = 0;
  // A block that fills position 63 ends without reading its end marker; the next read_block skips
  // that marker as padding.
  while (rd.more() && k < 63) {
    const uint16_t w = rd.in[rd.pos++];
    if (w == 0xFE00) break;
    // The top six bits count the zeros skipped: from k = 0 a run of 2 lands on k = 3. A run past
    // 63 ends the block and its word is dropped.
    k += (w >> 10) + 1;
    if (k >= 64) break;
    c[zz[k] / 8][zz[k] % 8] = dequantise(signed10(w), q[k] * q_scale, false);
  }
  return transform(c, scale);
}

int to_byte(int v) { return wrap9_clamp8(v) + 128; }

// 15 bits: the 24-bit byte, rounded to 5 bits, 31 above 251.
int to_five(int y, int term) {
  const int byte = to_byte(y + floor_div(term + 128, 256));
  // Without the cap, 252 would give 256 / 8 = 32, a sixth bit that spills into the neighbouring
  // channel.
  return byte > 251 ? 31 : (byte + 4) / 8;
}

void put_pixel(std::vector<uint8_t> &out, int y, int cb, int cr, Format f) {
  const int red = cr * 359, blue = cb * 454;
  // The green products keep whole multiples of 32 and 8.
  const int green = floor_div(cb * -88, 32) * 32 + floor_div(cr * -183, 8) * 8;
  if (f.depth == 2) {
    // Flipping the top bit takes back the 128 that to_byte added, leaving the two's complement
    // byte.
    const int x = f.signed_out ? 0x80 : 0;
    out.push_back(static_cast<uint8_t>(to_byte(y + floor_div(red + 128, 256)) ^ x));
    out.push_back(static_cast<uint8_t>(to_byte(y + floor_div(green + 128, 256)) ^ x));
    out.push_back(static_cast<uint8_t>(to_byte(y + floor_div(blue + 128, 256)) ^ x));
    return;
  }
  int pixel = to_five(y, red) | to_five(y, green) << 5 | to_five(y, blue) << 10;
  // 0x4210 is the top bit of each 5-bit channel, the counterpart of the 0x80 flip above.
  if (f.signed_out) pixel ^= 0x4210;
  if (f.bit15) pixel |= 0x8000;
  out.push_back(static_cast<uint8_t>(pixel));
  out.push_back(static_cast<uint8_t>(pixel >> 8));
}

}  // namespace

Result decode(const std::vector<uint16_t> &stream, const Tables &t, Format f) {
  Result res;
  Reader rd{stream};
  if (f.depth < 2) {
    while (rd.more()) {
      const Matrix p = read_block(rd, t.luma, t.scale);
      ++res.blocks;
      ++res.units;
      for (int i = 0; i < 64; ++i) {
        const int v = p[i / 8][i % 8];
        res.bytes.push_back(static_cast<uint8_t>(f.signed_out ? v : v + 128));
      }
    }
    res.end_reason = 1;
    return res;
  }
  while (rd.more()) {
    Matrix blk[6];
    int got = 0;
    while (got < 6 && (got == 0 || rd.more())) {
      // The stream order is Cr, Cb, then four luma blocks; make_frame must emit the same order.
      blk[got] = read_block(rd, got < 2 ? t.chroma : t.luma, t.scale);
      ++got;
      ++res.blocks;
    }
    if (got < 6) {
      // A cut macroblock gives no pixels, though its blocks are counted. End-marker padding after
      // a whole picture reads as one block, so the reason is 3.
      res.end_reason = 2 + got;
      return res;
    }
    ++res.units;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const Matrix &luma = blk[2 + (y / 8) * 2 + x / 8];
        // Each chroma sample covers 2x2 pixels, hence the halved coordinates.
        put_pixel(res.bytes, luma[y % 8][x % 8], blk[1][y / 2][x / 2], blk[0][y / 2][x / 2], f);
      }
  }
  res.end_reason = 1;
  return res;
}

namespace {
double basis(int u, int x) {
  const double a = u == 0 ? std::sqrt(1.0 / 8.0) : 0.5;
  return a * std::cos((2 * x + 1) * u * M_PI / 16.0);
}
}  // namespace

void standard_scale(uint16_t out[64]) {
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) {
      const long v = std::lround(2.0 * 32768.0 * basis(u, x));
      out[u * 8 + x] = static_cast<uint16_t>(std::min(v, 32767L));
    }
}

void encode_block(const int pixels[64], const uint8_t q[64], int q_scale, std::vector<uint16_t> &out) {
  static const std::array<int, 64> zz = jpeg_zigzag();
  // The decoder gives about D^T C D / 16 for the standard matrix D, so the
  // coefficients of a picture X are 16 D X D^T.
  double coef[64];
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sum += basis(u, y) * pixels[y * 8 + x] * basis(v, x);
      coef[u * 8 + v] = 16.0 * sum;
    }
  const auto code = [](double v) { return static_cast<int>(std::clamp(std::lround(v), -512L, 511L)); };
  // The divisors undo dequantise: 16 x q[0] for DC, 2 x q x q_scale for AC. With q[0] = 2 a flat
  // block of 10 has coefficient 1280 and codes as 40, which decodes to 1272 and then to 10 again.
  // A q_scale of 0 would divide by zero.
  const int dc = code(coef[0] / (16.0 * q[0]));
  out.push_back(static_cast<uint16_t>(q_scale << 10 | (dc & 0x3FF)));
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int c = code(coef[zz[k]] / (2.0 * q[k] * q_scale));
    if (c == 0) {
      ++run;
      continue;
    }
    out.push_back(static_cast<uint16_t>(run << 10 | (c & 0x3FF)));
    run = 0;
  }
  // Zeros after the last coded coefficient are never written; this marker stands for them.
  out.push_back(0xFE00);
}

namespace {
void picture(int x, int y, int width, int height, double rgb[3]) {
  const double fy = double(y) / height, fx = double(x) / width;
  if (fy < 0.7) {  // sky from deep blue to orange, a sun on it
    rgb[0] = 40 + 200 * fy;
    rgb[1] = 60 + 100 * fy;
    rgb[2] = 180 - 120 * fy;
    const double dx = x - 0.7 * width, dy = y - 0.3 * height, r = 0.12 * height;
    if (dx * dx + dy * dy < r * r) rgb[0] = 255, rgb[1] = 220, rgb[2] = 60;
  } else {  // ground in green stripes that narrow toward the horizon
    // The quotient times 4 lies within -20..20 here, so adding 100 keeps it positive. Otherwise
    // int() would truncate toward zero from both sides and double the width of the middle stripe.
    const bool stripe = int((fx - 0.5) / (fy - 0.6) * 4 + 100) % 2 != 0;
    rgb[0] = stripe ? 30 : 70;
    rgb[1] = stripe ? 140 : 190;
    rgb[2] = stripe ? 40 : 60;
  }
}
}  // namespace

Frame make_frame(int width, int height, Order order) {
  Frame f;
  for (int k = 0; k < 64; ++k) {
    f.tables.luma[k] = uint8_t(2 + k / 4);
    f.tables.chroma[k] = uint8_t(3 + k / 3);
  }
  standard_scale(f.tables.scale);
  constexpr int kQScale = 1;
  const int across = width / 16, down = height / 16;
  for (int mb = 0; mb < across * down; ++mb) {
    // In a 48x32 picture (3 across, 2 down) macroblock 3 is at column 0, row 1 by rows, but column
    // 1, row 1 by columns.
    const int mx = order == Order::kRows ? mb % across : mb / down;
    const int my = order == Order::kRows ? mb / across : mb % down;
    f.macroblock_starts.push_back(f.stream.size());
    double y[16][16], cb[8][8] = {}, cr[8][8] = {};
    for (int py = 0; py < 16; ++py)
      for (int px = 0; px < 16; ++px) {
        double c[3];
        picture(mx * 16 + px, my * 16 + py, width, height, c);
        y[py][px] = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] - 128;
        // Four pixels each add a quarter to a chroma cell, which is why cb and cr must start at
        // zero.
        cb[py / 2][px / 2] += (-0.1687 * c[0] - 0.3313 * c[1] + 0.5 * c[2]) / 4;
        cr[py / 2][px / 2] += (0.5 * c[0] - 0.4187 * c[1] - 0.0813 * c[2]) / 4;
      }
    int block[64];
    const auto put = [&](const auto &src, int ox, int oy, const uint8_t *q) {
      for (int i = 0; i < 64; ++i) block[i] = int(std::lround(src[oy + i / 8][ox + i % 8]));
      encode_block(block, q, kQScale, f.stream);
    };
    put(cr, 0, 0, f.tables.chroma);
    put(cb, 0, 0, f.tables.chroma);
    put(y, 0, 0, f.tables.luma);
    put(y, 8, 0, f.tables.luma);
    put(y, 0, 8, f.tables.luma);
    put(y, 8, 8, f.tables.luma);
  }
  return f;
}

std::vector<uint8_t> place_macroblocks(const std::vector<uint8_t> &macroblocks, int width, int height, Order order) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  const int across = width / 16, down = height / 16;
  // Stops at the last whole 768-byte macroblock (16 x 16 x 3); places without data stay black.
  for (int i = 0; i < across * down && size_t(i + 1) * 768 <= macroblocks.size(); ++i) {
    const int mx = order == Order::kRows ? i % across : i / down;
    const int my = order == Order::kRows ? i / across : i % down;
    for (int y = 0; y < 16; ++y)
      std::copy_n(&macroblocks[size_t(i) * 768 + size_t(y) * 48], 48,
                  &rgb[(size_t(my * 16 + y) * size_t(width) + size_t(mx) * 16) * 3]);
  }
  return rgb;
}

uint32_t checksum_words(const std::vector<uint8_t> &bytes) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    // The top byte is widened first so that its shift stays unsigned. Up to three bytes left over
    // at the end are not hashed.
    const uint32_t w = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t{bytes[i + 3]} << 24;
    h = (h ^ w) * 16777619u;
  }
  return h;
}

}  // namespace mdec_model
