// disc/cd_sector.h — facts of the CD sector format (ECMA-130) that the disc
// reader needs: the sync pattern, the P and Q parity of Mode 1 sectors, the
// EDC checksum, and the Q-subchannel record with its CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PS1 {

inline constexpr uint32_t kRawSectorBytes = 2352;
inline constexpr uint32_t kUserSectorBytes = 2048;
inline constexpr uint32_t kPregapSectors = 150;  // disc time 00:02:00 is LBA 0

// The sync field that opens every data sector: 00, ten FF, 00.
inline constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Rebuilds the Reed-Solomon P parity (172 bytes at 0x81C) and Q parity
// (104 bytes at 0x8C8) of a raw sector from its bytes 12 to 0x8C7: the
// header counts for a Mode 1 sector and is taken as zero for Mode 2 (byte 15
// is the mode).
void cd_ecc_generate(uint8_t sector[kRawSectorBytes]);

// The EDC of length bytes (the CRC with the reflected polynomial 0xD8018001,
// starting from 0, no final inversion); stored little-endian after the data.
uint32_t cd_edc_compute(const uint8_t *data, size_t length);

// A whole Mode 1 sector around 2048 user bytes at lba: the sync, the BCD
// disc time (lba + 150) and mode 1, the data, its EDC, eight zero bytes and
// the P and Q parity, as a raw dump holds it.
void cd_mode1_sector(uint32_t lba, const uint8_t user[kUserSectorBytes], uint8_t out[kRawSectorBytes]);

// The CRC-16 of the Q subchannel (polynomial 0x1021, initial 0, MSB first)
// over bytes 0 to 9 of a record, inverted.
uint16_t cd_subq_crc(const uint8_t record[10]);

// BCD of a value below 100; larger values keep the low byte of (v / 10) * 16 + v % 10.
inline uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

// A 12-byte Q record in mode 1 (position): control/address, track, index 01,
// the relative and the absolute time (sectors) in BCD, byte 9 zero, and the
// inverted CRC stored little-endian in bytes 10 and 11.
void cd_subq_build(uint8_t out[12], bool audio, uint32_t track, uint32_t relative, uint32_t absolute);

}  // namespace PS1
