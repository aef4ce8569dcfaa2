// tests/disc/cd_sector_check.h — checks of raw CD sectors written from the
// definitions, independent of the disc library's own encoder: the EDC by
// the bitwise CRC, the P and Q parity by their Reed-Solomon syndromes.
#pragma once

#include <cstdint>
#include <string>

namespace disc_test {

// The EDC as the CRC with the reflected polynomial 0xD8018001, one bit at a time.
uint32_t reference_edc(const uint8_t *data, size_t length);

// A raw Mode 2 sector of that LBA as a drive would accept it: sync, header
// time and mode, equal subheader copies, the EDC of its form and, in Form 1,
// P and Q parity whose syndromes are zero. Empty when valid, else what is wrong.
std::string mode2_sector_fault(const uint8_t *sector, uint32_t lba);

}  // namespace disc_test
