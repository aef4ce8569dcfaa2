// tools/encoders/spu_adpcm_encoder.h — 16-bit PCM into the SPU's ADPCM
// blocks: 16 bytes for 28 samples, a header byte (prediction filter in bits
// 4..6, shift in bits 0..3), a flags byte (bit 0 loop end, bit 1 repeat,
// bit 2 loop start) and 28 nibbles, low nibble first.
//
// The decoder makes each sample as (nibble << 12 as 16 bits) >> shift plus
// (f0 x s[n-1] + f1 x s[n-2] + 32) >> 6, clamped to 16 bits, with the
// filter pairs (0, 0), (60, 0), (115, -52), (98, -55), (122, -60). For every
// block the encoder tries each filter and shift from the decoder's own
// history and keeps the pair with the least squared error.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::encoders {

constexpr uint32_t kSpuBlockSamples = 28;
constexpr uint32_t kSpuBlockBytes = 16;
constexpr uint8_t kSpuFlagLoopEnd = 0x01;
constexpr uint8_t kSpuFlagRepeat = 0x02;
constexpr uint8_t kSpuFlagLoopStart = 0x04;
// What a sound may take of the SPU's 512 KiB: all but the first 4 KiB, which
// hold the capture buffers.
constexpr uint32_t kSpuMaxSoundBytes = 512 * 1024 - 4096;

struct SpuAdpcmOptions {
  bool loop = false;
  uint32_t loop_start = 0;  // sample index, a multiple of 28; the loop runs to the end of the sound
};

// Blocks for the samples, the last block padded with silence. Its last block
// ends the sound (loop end); with a loop it also repeats from the loop-start
// block, which is coded without prediction so that it decodes the same
// whether it follows the block before it or the loop's end. Fails
// (EncodeError) on no samples, a loop start that is not a block boundary
// inside the sound, or more than kSpuMaxSoundBytes of blocks.
std::vector<uint8_t> spu_adpcm_encode(const std::vector<int16_t> &pcm, const SpuAdpcmOptions &options);

}  // namespace qv::encoders
