// tools/encoders/xa_encoder.h — 16-bit PCM into XA-ADPCM sectors: Form 2
// sector bodies of 2,336 bytes for an XA file of the disc writer.
//
// A body is the subheader twice (file, channel, submode audio + Form 2 +
// real-time, coding info: bit 0 stereo, bit 2 18,900 Hz, bits 4..5 zero for
// 4-bit samples), 18 sound groups of 128 bytes and 20 zero bytes, then 4
// bytes the disc writer fills with the EDC. A sound group is 16 parameter
// bytes (units 0..3 twice, then units 4..7 twice; each filter << 4 | range)
// and 112 bytes of nibbles: sample j of unit u in byte 16 + 4j + u / 2, the
// low nibble for even u. Mono sectors hold 8 units of 28 samples per group
// (4,032 samples); stereo sectors alternate left (even) and right (odd)
// units (2,016 frames).
//
// The decoder makes a sample as nibble x 2^(12 - range) plus
// (k0 x s[n-1] + k1 x s[n-2] + 32) >> 6, clamped, with the filter pairs
// (0, 0), (60, 0), (115, -52), (98, -55); its history runs on across the
// sectors of one channel. The encoder picks filter and range per unit with
// the least squared error from the decoder's own history.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::encoders {

constexpr uint32_t kXaSamplesPerSectorMono = 4032;
constexpr uint32_t kXaFramesPerSectorStereo = 2016;
constexpr uint32_t kXaMaxStride = 32;

struct XaOptions {
  uint32_t rate = 37800;  // 37,800 or 18,900 Hz
  bool stereo = false;
  uint8_t file_number = 1;
  uint32_t stride = 0;    // sectors from one of a channel's sectors to its next; 0: xa_default_stride
};

// The stride at which a double-speed read delivers the stream in real time
// (300 sectors per second): 37,800 Hz stereo every 8th sector, 37,800 Hz
// mono and 18,900 Hz stereo every 16th, 18,900 Hz mono every 32nd.
uint32_t xa_default_stride(uint32_t rate, bool stereo);

// channels[c] is channel c's audio: mono samples, or left/right interleaved.
// Sector n of the file belongs to channel n mod stride; a channel shorter
// than the longest, and every channel number without audio below the
// stride, is filled with silent sectors, so every channel has the same
// number of sectors and the last one of each ends the record and the file.
// Fails (EncodeError) on a rate other than the two, no channels, more
// channels than the stride, a stride outside 1..32, a channel without
// samples, or a file larger than a CD.
std::vector<uint8_t> xa_encode(const std::vector<std::vector<int16_t>> &channels, const XaOptions &options);

}  // namespace qv::encoders
