// tools/encoders/xa_sector.h — the sector bodies of XA files as the disc
// writer takes them: 2,336 bytes, the 4-byte subheader twice, then the data
// (2,048 bytes in Form 1, 2,324 in Form 2), with room left at the end for
// the EDC (and the ECC of Form 1) that the disc writer fills in.
#pragma once

#include <cstdint>

namespace qv::encoders {

constexpr uint32_t kXaSectorBodyBytes = 2336;
constexpr uint32_t kSubheaderBytes = 8;  // file, channel, submode, coding info; then the same again

// Submode bits.
constexpr uint8_t kSubmodeEndOfRecord = 0x01;
constexpr uint8_t kSubmodeAudio = 0x04;
constexpr uint8_t kSubmodeData = 0x08;
constexpr uint8_t kSubmodeForm2 = 0x20;
constexpr uint8_t kSubmodeRealTime = 0x40;
constexpr uint8_t kSubmodeEndOfFile = 0x80;

struct Subheader {
  uint8_t file, channel, submode, coding;
};

inline void put_subheader(uint8_t *body, Subheader s) {
  for (int copy = 0; copy < 2; ++copy) {
    body[4 * copy + 0] = s.file;
    body[4 * copy + 1] = s.channel;
    body[4 * copy + 2] = s.submode;
    body[4 * copy + 3] = s.coding;
  }
}

}  // namespace qv::encoders
