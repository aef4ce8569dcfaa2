// tools/translate/image_hash.h — the identities written into a BIOS image
// descriptor beside its CRC-32 (crc32_compute, disc/crc32.h): the
// little-endian word sum and SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::translate {

// Wrapping sum of the little-endian 32-bit words (a trailing partial word is
// ignored).
uint32_t word_sum_of(const uint8_t *data, size_t size);
// Lowercase hexadecimal SHA-256 digest.
std::string sha256_hex_of(const uint8_t *data, size_t size);

}  // namespace qv::translate
