// launcher/files/launcher_hash.cpp — see launcher_hash.h.
#include "launcher/files/launcher_hash.h"

#include <cstring>

#include "disc/crc32.h"
#include "disc/sha256.h"

namespace {

// The count n must stay within 1 to 31, because a shift by 32 bits is undefined for a 32-bit
// value; the callers here pass 1, 5 and 30.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

struct Sha1State {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
};

// Folds one 64-byte block into the running state. Blocks must arrive in message order, since each
// starts from the state the one before left behind.
void sha1_block(Sha1State &s, const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
           block[4 * i + 3];
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    // Computed before the shuffle below, which overwrites the values it reads. That shuffle runs
    // from e back to a, so each variable is copied before it is replaced.
    const uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  s.h[0] += a;
  s.h[1] += b;
  s.h[2] += c;
  s.h[3] += d;
  s.h[4] += e;
}

}  // namespace

extern "C" {

uint32_t velderui_crc32_compute(const void *data, size_t size) { return crc32_compute(data, size); }

void velderui_sha256_compute(const void *data, size_t size, uint8_t out[32]) { psx_sha256_compute(data, size, out); }

void velderui_sha1_compute(const void *data, size_t size, uint8_t out[20]) {
  Sha1State s;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  size_t left = size;
  // Whole blocks are hashed straight from the caller's buffer; afterwards left is 0 to 63 and p
  // points at the bytes that go into the tail.
  for (; left >= 64; left -= 64, p += 64) sha1_block(s, p);
  // The 0x80 marker, zero fill and the length in bits, big-endian, in the
  // last 8 bytes; a second block when fewer than 9 bytes remain.
  uint8_t tail[128] = {};
  // With nothing left the copy is skipped, so a null data pointer with size 0 never reaches
  // memcpy.
  if (left) std::memcpy(tail, p, left);
  tail[left] = 0x80;
  // 55 leftover bytes plus the marker and the 8 length bytes fill exactly 64; with 56 the length
  // no longer fits and moves to the end of a second block.
  const size_t tail_size = left < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  sha1_block(s, tail);
  if (tail_size == 128) sha1_block(s, tail + 64);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(s.h[i] >> (24 - 8 * j));
}

void velderui_sha1_hex(const uint8_t digest[20], char out[41]) {
  static const char kDigits[] = "0123456789abcdef";
  // The high half of each byte comes first, so 0xA9 becomes "a9".
  for (int i = 0; i < 20; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
  out[40] = '\0';
}

}  // extern "C"
