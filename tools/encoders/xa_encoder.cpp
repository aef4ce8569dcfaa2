/*
 * Lays the audio of several channels out as interleaved XA sectors. xa_encode checks the input,
 * sizes the file by its longest channel and then works channel by channel, writing the subheader
 * of each sector and handing its data area to code_sector. That splits the samples into groups and
 * units, and code_unit searches for the best filter and range of each unit. The decoder history is
 * passed by reference down this path, so the sectors of a channel must be coded in order.
 */
#include "tools/encoders/xa_encoder.h"

#include <algorithm>
#include <string>

#include "tools/encoders/adpcm_quantise.h"
#include "tools/encoders/encoder_files.h"
#include "tools/encoders/xa_sector.h"

namespace qv::encoders {
namespace {

// These must agree with the sector sizes in the header: 18 groups x 8 units x 28 samples = 4,032
// mono samples. xa_encode counts sectors with the header's numbers, code_sector finds its samples
// with these.
constexpr uint32_t kGroups = 18;
constexpr uint32_t kGroupBytes = 128;
constexpr uint32_t kUnitSamples = 28;
constexpr uint32_t kUnitsPerGroup = 8;
constexpr int32_t kFilterPos[4] = {0, 60, 115, 98};
constexpr int32_t kFilterNeg[4] = {0, 0, -52, -55};
constexpr int kMaxRange = 12;
constexpr uint8_t kCodingStereo = 0x01;
constexpr uint8_t kCoding18900 = 0x04;
// The sectors of a 99:59:74 disc after its 2-second lead-in.
constexpr uint64_t kMaxDiscSectors = 99 * 4500 + 59 * 75 + 74 - 150 + 1;

// One sound unit of samples x (zeros past the channel's end), coded with the
// filter and range of least error; returns its parameter byte.
uint8_t code_unit(const int32_t *x, AdpcmHistory &hist, int8_t nibbles[kUnitSamples]) {
  AdpcmUnit best;
  for (int f = 0; f < 4; ++f)
    for (int range = 0; range <= kMaxRange; ++range) {
      // Every candidate starts from the same hist, which is replaced only once the search is over.
      const AdpcmUnit u = adpcm_quantise(x, kUnitSamples, kFilterPos[f], kFilterNeg[f], kMaxRange - range, hist);
      if (u.error < best.error) {
        best = u;
        best.param = static_cast<uint8_t>(f << 4 | range);
      }
    }
  hist = best.after;
  for (uint32_t i = 0; i < kUnitSamples; ++i) nibbles[i] = best.nibble[i];
  return best.param;
}

// The sound groups of sector k of one channel into body (from the subheader's end).
void code_sector(const std::vector<int16_t> &pcm, bool stereo, size_t k, AdpcmHistory hist[2], uint8_t *data) {
  const size_t per_frame = stereo ? 2 : 1;  // samples
  for (uint32_t g = 0; g < kGroups; ++g) {
    uint8_t *grp = data + g * kGroupBytes;
    uint8_t param[kUnitsPerGroup];
    for (uint32_t u = 0; u < kUnitsPerGroup; ++u) {
      // Mono: unit u holds 28 consecutive samples. Stereo: units 2p and
      // 2p + 1 hold the left and right of the same 28 frames.
      const size_t frames_per_group = stereo ? 4 * kUnitSamples : kUnitsPerGroup * kUnitSamples;
      // The position is counted in frames from the channel's start. Stereo with k = 1, g = 0, u =
      // 3: a group has 112 frames, so first is 18 x 112 + 28 = 2,044 and side is 1; the unit's
      // first sample is pcm[4089].
      const size_t first = (k * kGroups + g) * frames_per_group + (stereo ? u / 2 : u) * kUnitSamples;
      const size_t side = stereo ? u % 2 : 0;
      int32_t x[kUnitSamples] = {};
      for (uint32_t i = 0; i < kUnitSamples; ++i) {
        const size_t at = (first + i) * per_frame + side;
        if (at < pcm.size()) x[i] = pcm[at];
      }
      int8_t nib[kUnitSamples];
      // Left and right each keep a history of their own; in mono all eight units run through
      // hist[0], one after the other.
      param[u] = code_unit(x, hist[side], nib);
      // Two units share each byte, so the nibbles are OR-ed in and the group must be zero
      // beforehand. Sample 2 of unit 5 goes to the high half of byte 16 + 8 + 2 = 26.
      for (uint32_t j = 0; j < kUnitSamples; ++j)
        grp[16 + 4 * j + u / 2] |= static_cast<uint8_t>((nib[j] & 0xF) << (4 * (u & 1)));
    }
    for (uint32_t i = 0; i < 4; ++i) {
      grp[i] = grp[4 + i] = param[i];
      grp[8 + i] = grp[12 + i] = param[4 + i];
    }
  }
}

}  // namespace

uint32_t xa_default_stride(uint32_t rate, bool stereo) {
  const uint32_t stride = stereo ? 8 : 16;
  return rate == 18900 ? 2 * stride : stride;
}

std::vector<uint8_t> xa_encode(const std::vector<std::vector<int16_t>> &channels, const XaOptions &options) {
  if (options.rate != 37800 && options.rate != 18900)
    fail("The XA sample rate " + std::to_string(options.rate) + " Hz is neither 37800 nor 18900.");
  // The default is settled first, so that the channel count is compared with the stride really
  // used: 16 for 37,800 Hz mono.
  const uint32_t stride = options.stride ? options.stride : xa_default_stride(options.rate, options.stereo);
  if (stride > kXaMaxStride) fail("The interleave stride " + std::to_string(stride) + " is outside 1 to 32.");
  if (channels.empty()) fail("An XA file needs at least one channel of audio.");
  if (channels.size() > stride)
    fail(std::to_string(channels.size()) + " channels do not fit an interleave stride of " + std::to_string(stride) +
         ".");
  // Counts single 16-bit values, not frames, to match channels[c].size(); it is 4,032 for stereo
  // too.
  const size_t per_sector = options.stereo ? 2 * kXaFramesPerSectorStereo : kXaSamplesPerSectorMono;
  size_t sectors = 0;
  for (size_t c = 0; c < channels.size(); ++c) {
    if (channels[c].empty()) fail("Channel " + std::to_string(c) + " has no samples.");
    if (options.stereo && channels[c].size() % 2)
      fail("Channel " + std::to_string(c) + " ends inside a stereo frame.");
    // The longest channel sets the length for all; 4,033 values already need a second sector.
    sectors = std::max(sectors, (channels[c].size() + per_sector - 1) / per_sector);
  }

  // Checked in 64 bits and before the buffer for the whole file is allocated.
  if (uint64_t{sectors} * stride > kMaxDiscSectors)
    fail("The XA file would take " + std::to_string(uint64_t{sectors} * stride) + " sectors, more than a CD holds.");
  const uint8_t coding =
      static_cast<uint8_t>((options.stereo ? kCodingStereo : 0) | (options.rate == 18900 ? kCoding18900 : 0));
  // The zeros are relied on: by the OR-ing in code_sector, by the silent sectors and by the unused
  // bytes at the end of each body.
  std::vector<uint8_t> out(sectors * stride * kXaSectorBodyBytes, 0);
  // Channels are the outer loop so that one pair of histories lasts through all sectors of a
  // channel and none carries over to the next.
  for (uint32_t c = 0; c < stride; ++c) {
    AdpcmHistory hist[2];
    for (size_t k = 0; k < sectors; ++k) {
      // With stride 8, sector k = 2 of channel 3 is sector 19 of the file.
      uint8_t *body = &out[(k * stride + c) * kXaSectorBodyBytes];
      uint8_t submode = kSubmodeAudio | kSubmodeForm2 | kSubmodeRealTime;
      if (k + 1 == sectors) submode |= kSubmodeEndOfRecord | kSubmodeEndOfFile;
      put_subheader(body, {options.file_number, static_cast<uint8_t>(c), submode, coding});
      // A silent sector stays all zeros: filter 0, range 0 and zero nibbles.
      if (c < channels.size()) code_sector(channels[c], options.stereo, k, hist, body + kSubheaderBytes);
    }
  }
  return out;
}

}  // namespace qv::encoders
