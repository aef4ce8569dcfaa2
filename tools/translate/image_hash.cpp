// tools/translate/image_hash.cpp
#include "tools/translate/image_hash.h"

#include "disc/sha256.h"

namespace qv::translate {

// Computes two fingerprints of a byte range: a sum of little-endian 32-bit words that wraps modulo
// 2^32 and skips one to three trailing bytes, and a SHA-256 digest as hex text.
uint32_t word_sum_of(const uint8_t *data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4)
    sum += static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
           (static_cast<uint32_t>(data[i + 2]) << 16) | (static_cast<uint32_t>(data[i + 3]) << 24);
  return sum;
}

std::string sha256_hex_of(const uint8_t *data, size_t size) {
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  return psx_sha256_hex(digest);
}

}  // namespace qv::translate
