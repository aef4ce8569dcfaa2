/*
 * Codes a sound as SPU blocks by exhaustive search, after refusing input that cannot be stored or
 * looped. Blocks must be coded in order, because each search starts from the history that the
 * winning unit of the block before left behind. The winner's parameter byte, the flags and the
 * packed nibbles then go into a zero-filled output.
 */
#include "tools/encoders/spu_adpcm_encoder.h"

#include <algorithm>
#include <string>

#include "tools/encoders/adpcm_quantise.h"
#include "tools/encoders/encoder_files.h"

namespace qv::encoders {
namespace {

constexpr int32_t kFilterPos[5] = {0, 60, 115, 98, 122};
constexpr int32_t kFilterNeg[5] = {0, 0, -52, -55, -60};
constexpr int kMaxShift = 12;  // 13..15 act as 12 on the console

}  // namespace

std::vector<uint8_t> spu_adpcm_encode(const std::vector<int16_t> &pcm, const SpuAdpcmOptions &options) {
  if (pcm.empty()) fail("The sound has no samples.");
  // Rounds up: 29 samples take 2 blocks, 32 bytes.
  const size_t blocks = (pcm.size() + kSpuBlockSamples - 1) / kSpuBlockSamples;
  if (blocks * kSpuBlockBytes > kSpuMaxSoundBytes)
    fail("The sound needs " + std::to_string(blocks * kSpuBlockBytes) + " bytes of ADPCM, more than SPU RAM holds (" +
         std::to_string(kSpuMaxSoundBytes) + ").");
  if (options.loop) {
    if (options.loop_start % kSpuBlockSamples)
      fail("The loop start " + std::to_string(options.loop_start) + " is not a multiple of 28 samples.");
    if (options.loop_start >= pcm.size())
      fail("The loop start " + std::to_string(options.loop_start) + " lies at or past the end of the sound (" +
           std::to_string(pcm.size()) + " samples).");
  }
  const size_t loop_block = options.loop_start / kSpuBlockSamples;

  std::vector<uint8_t> out(blocks * kSpuBlockBytes, 0);
  AdpcmHistory hist;
  for (size_t b = 0; b < blocks; ++b) {
    int32_t x[kSpuBlockSamples] = {};
    for (size_t i = 0; i < kSpuBlockSamples && b * kSpuBlockSamples + i < pcm.size(); ++i)
      x[i] = pcm[b * kSpuBlockSamples + i];
    const bool loop_head = options.loop && b == loop_block;
    AdpcmUnit best;
    for (int f = 0; f < (loop_head ? 1 : 5); ++f)
      for (int shift = 0; shift <= kMaxShift; ++shift) {
        // Shift 0 decodes in steps of 4,096 and shift 12 in steps of 1, hence 12 - shift.
        const AdpcmUnit u = adpcm_quantise(x, kSpuBlockSamples, kFilterPos[f], kFilterNeg[f], kMaxShift - shift, hist);
        // On a tie the earlier pair stays: the lower filter, then the lower shift.
        if (u.error < best.error) {
          best = u;
          best.param = static_cast<uint8_t>(f << 4 | shift);
        }
      }
    uint8_t *block = &out[b * kSpuBlockBytes];
    block[0] = best.param;
    uint8_t flags = 0;
    if (loop_head) flags |= kSpuFlagLoopStart;
    // The last block gets 0x01 in a one-shot sound and 0x03 in a looped one; a loop of a single
    // block ends up with 0x07.
    if (b + 1 == blocks) flags |= options.loop ? kSpuFlagLoopEnd | kSpuFlagRepeat : kSpuFlagLoopEnd;
    block[1] = flags;
    // The mask cuts a negative nibble to its low 4 bits (-1 becomes 0xF). OR-ing needs the bytes
    // to start as zeros.
    for (uint32_t i = 0; i < kSpuBlockSamples; ++i)
      block[2 + i / 2] |= static_cast<uint8_t>((best.nibble[i] & 0xF) << (4 * (i & 1)));
    hist = best.after;
  }
  return out;
}

}  // namespace qv::encoders
