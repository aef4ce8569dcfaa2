// tools/encoders/pcm_input.h — 16-bit PCM for the sound encoders, from a WAV
// file or from raw samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::encoders {

struct PcmAudio {
  int channels = 1;              // 1 or 2
  uint32_t rate = 0;             // Hz, from a WAV header; 0 for raw input
  std::vector<int16_t> samples;  // interleaved left, right
};

// A file whose name ends in ".wav" (any case) must be a RIFF WAVE file of
// 16-bit integer PCM with one or two channels; any other file holds raw
// 16-bit little-endian samples, raw_channels of them interleaved per frame.
// Fails with a sentence naming the file.
PcmAudio read_pcm_input(const std::filesystem::path &path, int raw_channels);

// The WAV reader on bytes in memory; name is what messages call the file.
PcmAudio parse_wav(const std::vector<uint8_t> &bytes, const std::string &name);

// The samples of one channel of interleaved audio, or of the only one.
std::vector<int16_t> pcm_channel(const PcmAudio &audio, int channel);

}  // namespace qv::encoders
