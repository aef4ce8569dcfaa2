/*
 * Builds raw sectors in place in the caller's buffer. Both encoders write sync and header first,
 * then the subheader and data, and the checksums last, since the EDC is computed from bytes
 * already in the buffer and the Form 1 parity also covers the stored EDC.
 */
#include "tools/discimage/mode2_sector.h"

#include <cstring>

#include "disc/cd_sector.h"

namespace qv::discimage {
namespace {

constexpr uint32_t kSubheaderOffset = 16;
constexpr uint32_t kForm1EdcOffset = 2072;  // after subheader and 2048 user bytes
constexpr uint32_t kForm2EdcOffset = 2348;  // after subheader and 2324 user bytes

void put_le32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_sync_and_header(uint8_t *s, uint32_t lba) {
  std::memcpy(s, PS1::kSync, sizeof PS1::kSync);
  const uint32_t t = lba + PS1::kPregapSectors;
  // A minute is 60 x 75 = 4500 sectors: t = 4666 gives minute 1, second 2, frame 16.
  s[12] = PS1::bcd(t / 4500);
  s[13] = PS1::bcd((t / 75) % 60);
  s[14] = PS1::bcd(t % 75);
  s[15] = 2;
}

void finish_form1(uint8_t *s) {
  // The EDC covers 2056 bytes, 16 to 2071, so the sync and header stay outside it.
  put_le32(s + kForm1EdcOffset, PS1::cd_edc_compute(s + kSubheaderOffset, kForm1EdcOffset - kSubheaderOffset));
  PS1::cd_ecc_generate(s);
}

}  // namespace

void encode_form1_sector(uint8_t out[kRawSectorBytes], uint32_t lba, uint8_t submode, const uint8_t *user) {
  put_sync_and_header(out, lba);
  const uint8_t subheader[4] = {0, 0, submode, 0};
  std::memcpy(out + kSubheaderOffset, subheader, 4);
  std::memcpy(out + kSubheaderOffset + 4, subheader, 4);
  std::memcpy(out + kSubheaderOffset + 8, user, kForm1UserBytes);
  finish_form1(out);
}

bool encode_sector_body(uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t *body) {
  if (std::memcmp(body, body + 4, 4) != 0) return false;
  put_sync_and_header(out, lba);
  std::memcpy(out + kSubheaderOffset, body, kSectorBodyBytes);
  if (body[2] & kSubmodeForm2) {
    put_le32(out + kForm2EdcOffset, PS1::cd_edc_compute(out + kSubheaderOffset, kForm2EdcOffset - kSubheaderOffset));
  } else {
    finish_form1(out);
  }
  return true;
}

}  // namespace qv::discimage
