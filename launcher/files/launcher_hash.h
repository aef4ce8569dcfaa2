// launcher/files/launcher_hash.h — the launcher's hash routines over one
// memory buffer: CRC-32 (IEEE 802.3, reflected 0xEDB88320, the zlib value),
// SHA-1 and SHA-256 (FIPS 180-4), and the hexadecimal form of a SHA-1.
// CRC-32 and SHA-256 are the disc library's functions under the launcher's
// names; SHA-1 is the launcher's own. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

uint32_t velderui_crc32_compute(const void *data, size_t size);
void velderui_sha256_compute(const void *data, size_t size, uint8_t out[32]);
void velderui_sha1_compute(const void *data, size_t size, uint8_t out[20]);
// 40 lowercase hexadecimal digits and a NUL.
void velderui_sha1_hex(const uint8_t digest[20], char out[41]);

}  // extern "C"
