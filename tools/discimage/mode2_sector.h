// tools/discimage/mode2_sector.h — raw Mode 2 sectors as a drive reads them:
// sync, header (the disc time of the LBA in BCD, mode 2), the subheader
// twice, then the data with its EDC and, in Form 1, the P and Q parity.
#pragma once

#include <cstdint>

namespace qv::discimage {

inline constexpr uint32_t kRawSectorBytes = 2352;
inline constexpr uint32_t kForm1UserBytes = 2048;
inline constexpr uint32_t kSectorBodyBytes = 2336;  // subheader and data, as XA files hold them

// Subheader submode bits.
inline constexpr uint8_t kSubmodeEndOfRecord = 0x01;
inline constexpr uint8_t kSubmodeData = 0x08;
inline constexpr uint8_t kSubmodeForm2 = 0x20;
inline constexpr uint8_t kSubmodeEndOfFile = 0x80;

// A Form 1 sector of 2048 user bytes (file and channel 0, coding 0).
void encode_form1_sector(uint8_t out[kRawSectorBytes], uint32_t lba, uint8_t submode, const uint8_t *user);

// A sector whose subheader and data are given (2336 bytes): Form 2 when the
// subheader says so (EDC over subheader and 2324 data bytes), else Form 1
// (EDC and parity over the first 2056 bytes; the rest of the body is
// replaced by them). False, writing nothing, when the subheader's two copies
// differ.
bool encode_sector_body(uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t *body);

}  // namespace qv::discimage
