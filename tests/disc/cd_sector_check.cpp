/*
 * Names the first fault found in a raw sector, going from byte compares to the EDC and then the
 * parity. Parity is never generated: each codeword is read out of the sector and must give zero
 * for both of its sums in GF(2^8). The sector pointer must give access to 2352 bytes.
 */
#include "tests/disc/cd_sector_check.h"

#include <cstring>
#include <vector>

namespace disc_test {
namespace {

// GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1; alpha = x.
uint8_t gf_mul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b) {
    if (b & 1) p ^= a;
    // A bit shifted out at the top is x^8, replaced by the polynomial's low part: 0x80 times 2 is
    // 0x1D.
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
    b >>= 1;
  }
  return p;
}

uint8_t alpha_pow(int n) {
  uint8_t v = 1;
  for (int i = 0; i < n; ++i) v = gf_mul(v, 2);
  return v;
}

// A codeword c_0 .. c_{N-1} of a code with roots 1 and alpha:
// sum c_n = 0 and sum c_n alpha^(N-1-n) = 0.
bool syndromes_zero(const std::vector<uint8_t> &c) {
  uint8_t s0 = 0, s1 = 0;
  const int n = static_cast<int>(c.size());
  for (int i = 0; i < n; ++i) {
    s0 ^= c[size_t(i)];
    s1 ^= gf_mul(c[size_t(i)], alpha_pow(n - 1 - i));
  }
  return s0 == 0 && s1 == 0;
}

uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t reference_edc(const uint8_t *data, size_t length) {
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0);
  }
  return crc;
}

std::string mode2_sector_fault(const uint8_t *s, uint32_t lba) {
  static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  if (std::memcmp(s, kSync, 12) != 0) return "sync";
  // Header time runs 150 frames, or two seconds, ahead of the LBA, at 75 frames a second: LBA 0 is
  // 00:02:00.
  const uint32_t t = lba + 150;
  if (s[12] != bcd(t / 4500) || s[13] != bcd((t / 75) % 60) || s[14] != bcd(t % 75)) return "header time";
  if (s[15] != 2) return "mode";
  if (std::memcmp(s + 16, s + 20, 4) != 0) return "subheader copies";
  // Bit 0x20 marks Form 2, which has no parity, so its check ends at the EDC.
  if (s[18] & 0x20) return reference_edc(s + 16, 2332) == le32(s + 2348) ? "" : "form 2 EDC";
  if (reference_edc(s + 16, 2056) != le32(s + 2072)) return "form 1 EDC";
  // The parity of a Mode 2 sector covers a zero header. Word w of plane b
  // is byte 12 + 2w + b.
  std::vector<uint8_t> z(s, s + 2352);
  std::memset(&z[12], 0, 4);
  auto word = [&](int w, int b) { return z[size_t(12 + 2 * w + b)]; };
  for (int b = 0; b < 2; ++b) {
    for (int col = 0; col < 43; ++col) {
      std::vector<uint8_t> c;
      for (int n = 0; n < 26; ++n) c.push_back(word(col + 43 * n, b));
      if (!syndromes_zero(c)) return "P parity";
    }
    for (int d = 0; d < 26; ++d) {
      std::vector<uint8_t> c;
      // Q runs diagonally through the 43 x 26 = 1118 words, P parity included, and wraps at the
      // end. Its own two words follow in order, since a word's weight depends on its place.
      for (int n = 0; n < 43; ++n) c.push_back(word((43 * d + 44 * n) % 1118, b));
      c.push_back(word(1118 + d, b));
      c.push_back(word(1118 + 26 + d, b));
      if (!syndromes_zero(c)) return "Q parity";
    }
  }
  return "";
}

}  // namespace disc_test
