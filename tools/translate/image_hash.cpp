// tools/translate/image_hash.cpp
#include "tools/translate/image_hash.h"

#include "disc/crc32.h"
#include "disc/sha256.h"

namespace qv::translate {

uint32_t crc32_of(const uint8_t *data, size_t size) { return crc32_compute(data, size); }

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
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

}  // namespace qv::translate
