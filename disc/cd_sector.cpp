#include "disc/cd_sector.h"

#include <cstring>

namespace PS1 {
namespace {

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D):
// kMul2[a] = a * x, kDiv3[a * (x + 1)] = a.
struct EccTables {
  uint8_t mul2[256];
  uint8_t div3[256];
  uint32_t edc[256];
  constexpr EccTables() : mul2(), div3(), edc() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t m = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
      mul2[i] = static_cast<uint8_t>(m);
      div3[i ^ static_cast<uint8_t>(m)] = static_cast<uint8_t>(i);
      uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
      edc[i] = e;
    }
  }
};
constexpr EccTables kEcc;

constexpr uint32_t kEccDataOffset = 12;  // the parity covers header onwards
constexpr uint32_t kEccPOffset = 0x81C;
constexpr uint32_t kEccQOffset = 0x8C8;
constexpr uint32_t kModeByte = 15;

// One parity pass. The protected bytes are read as a matrix of 16-bit
// words; each of the major_count byte columns (the two bytes of a word are
// separate codes) is a codeword of minor_count bytes, taken minor_step bytes
// apart and wrapping inside the major_count * minor_count bytes. Each yields
// two parity bytes, stored major_count apart.
void ecc_pass(const uint8_t *src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
              uint32_t minor_step, uint8_t *dest) {
  const uint32_t size = major_count * minor_count;
  for (uint32_t major = 0; major < major_count; ++major) {
    uint32_t index = (major >> 1) * major_mult + (major & 1);
    uint8_t a = 0, b = 0;
    for (uint32_t minor = 0; minor < minor_count; ++minor) {
      const uint8_t v = src[index];
      index += minor_step;
      if (index >= size) index -= size;
      a = kEcc.mul2[a ^ v];
      b ^= v;
    }
    a = kEcc.div3[kEcc.mul2[a] ^ b];
    dest[major] = a;
    dest[major + major_count] = a ^ b;
  }
}

}  // namespace

void cd_ecc_generate(uint8_t sector[kRawSectorBytes]) {
  // A Mode 2 sector's parity is computed as if its header were zero (so a
  // Form 1 sector keeps its parity when it is moved); Mode 1 includes it.
  uint8_t header[4] = {};
  const bool mode2 = sector[kModeByte] == 2;
  if (mode2) {
    std::memcpy(header, sector + kEccDataOffset, sizeof header);
    std::memset(sector + kEccDataOffset, 0, sizeof header);
  }
  // P: 43 word columns of 24 words (86 byte codes); Q: 26 diagonals of 43
  // words (52 byte codes) over the data and the P parity.
  ecc_pass(sector + kEccDataOffset, 86, 24, 2, 86, sector + kEccPOffset);
  ecc_pass(sector + kEccDataOffset, 52, 43, 86, 88, sector + kEccQOffset);
  if (mode2) std::memcpy(sector + kEccDataOffset, header, sizeof header);
}

void cd_mode1_sector(uint32_t lba, const uint8_t user[kUserSectorBytes], uint8_t out[kRawSectorBytes]) {
  std::memset(out, 0, kRawSectorBytes);
  std::memcpy(out, kSync, sizeof kSync);
  const uint32_t t = lba + kPregapSectors;
  out[12] = bcd(t / 4500);
  out[13] = bcd((t / 75) % 60);
  out[14] = bcd(t % 75);
  out[kModeByte] = 1;
  std::memcpy(out + 16, user, kUserSectorBytes);
  const uint32_t edc = cd_edc_compute(out, 16 + kUserSectorBytes);
  for (int i = 0; i < 4; ++i) out[16 + kUserSectorBytes + i] = static_cast<uint8_t>(edc >> (8 * i));
  cd_ecc_generate(out);
}

uint32_t cd_edc_compute(const uint8_t *data, size_t length) {
  uint32_t edc = 0;
  for (size_t i = 0; i < length; ++i) edc = (edc >> 8) ^ kEcc.edc[(edc ^ data[i]) & 0xFF];
  return edc;
}

uint16_t cd_subq_crc(const uint8_t record[10]) {
  uint16_t crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc ^= static_cast<uint16_t>(record[i] << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

void cd_subq_build(uint8_t out[12], bool audio, uint32_t track, uint32_t relative, uint32_t absolute) {
  for (int i = 0; i < 12; ++i) out[i] = 0;
  out[0] = audio ? 0x01 : 0x41;
  out[1] = bcd(track);
  out[2] = 0x01;
  out[3] = bcd(relative / 4500);
  out[4] = bcd((relative / 75) % 60);
  out[5] = bcd(relative % 75);
  out[6] = bcd(absolute / 4500);
  out[7] = bcd((absolute / 75) % 60);
  out[8] = bcd(absolute % 75);
  const uint16_t crc = cd_subq_crc(out);
  out[10] = static_cast<uint8_t>(crc & 0xFF);
  out[11] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace PS1
