/*
 * Advances a reflected CRC-32 eight bytes per step through eight lookup tables, then takes the
 * remaining 0 to 7 bytes one at a time through row 0. The tables are built once, on the first call
 * with a non-zero length, and only read after that.
 */
#include "disc/crc32.h"

#include <mutex>

namespace {
// Slicing-by-8: row 0 is the classic byte table; row k advances a byte that
// sits k positions further back in the 8-byte group.
struct Crc32Tables {
  uint32_t row[8][256];
};
Crc32Tables s_tables;
std::once_flag s_tables_once;

void build_tables() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    s_tables.row[0][n] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t prev = s_tables.row[k - 1][n];
      // Pushes the previous row's entry through one more zero byte, so row k - 1 must be complete
      // first.
      s_tables.row[k][n] = (prev >> 8) ^ s_tables.row[0][prev & 0xFF];
    }
}
}  // namespace

extern "C" uint32_t crc32_update(uint32_t crc, const void *data, size_t length) {
  if (length == 0) return crc;
  std::call_once(s_tables_once, build_tables);
  const auto &t = s_tables.row;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  while (length >= 8) {
    // The running value overlaps only the first four bytes; p[0] has seven bytes after it, hence
    // row 7.
    crc = t[7][p[0] ^ (crc & 0xFF)] ^ t[6][p[1] ^ ((crc >> 8) & 0xFF)] ^
          t[5][p[2] ^ ((crc >> 16) & 0xFF)] ^ t[4][p[3] ^ (crc >> 24)] ^ t[3][p[4]] ^ t[2][p[5]] ^
          t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  while (length--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

extern "C" uint32_t crc32_compute(const void *data, size_t length) {
  return ~crc32_update(0xFFFFFFFFu, data, length);
}
