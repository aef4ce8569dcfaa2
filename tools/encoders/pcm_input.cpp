/*
 * Turns a WAV file or headerless samples into one vector of 16-bit samples with a channel count
 * and rate. read_pcm_input loads the file and chooses by its extension alone: ".wav" goes to
 * parse_wav, which walks the RIFF chunks, and everything else is taken as raw. Both ways refuse
 * data that ends inside a frame before samples_from converts it, so pcm_channel can split stereo
 * without a range check.
 */
#include "tools/encoders/pcm_input.h"

#include <cstring>

#include "tools/encoders/encoder_files.h"

namespace fs = std::filesystem;

namespace qv::encoders {
namespace {

constexpr uint64_t kMaxInputBytes = 1ull << 30;  // far beyond anything a disc holds
constexpr uint32_t kWavFormatPcm = 1;
constexpr uint32_t kWavFormatExtensible = 0xFFFE;

bool has_wav_extension(const fs::path &path) {
  std::string ext = path.extension().string();
  for (char &c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".wav";
}

// An odd last byte would be dropped by the division; both callers have already refused sizes that
// are not whole frames.
std::vector<int16_t> samples_from(const uint8_t *p, size_t bytes) {
  std::vector<int16_t> out(bytes / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(le16(p + 2 * i));
  return out;
}

}  // namespace

PcmAudio parse_wav(const std::vector<uint8_t> &bytes, const std::string &name) {
  const std::string what = "The WAV file \"" + name + "\"";
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    fail(what + " is not a RIFF WAVE file.");
  PcmAudio audio;
  bool have_format = false;
  const uint8_t *data = nullptr;
  size_t data_bytes = 0;
  // Chunks follow one another, each padded to an even length.
  size_t pos = 12;
  // Fewer than 8 bytes left over cannot hold a chunk header and are ignored. The condition also
  // keeps the subtraction in the size check below from wrapping.
  while (pos + 8 <= bytes.size()) {
    const uint8_t *chunk = bytes.data() + pos;
    const uint64_t size = le32(chunk + 4);
    if (size > bytes.size() - pos - 8) fail(what + " is cut short.");
    const uint8_t *body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) fail(what + " has a format chunk that is too short.");
      uint32_t format = le16(body);
      // The sub-format sits in bytes 24 and 25 of the body, hence the 26. A shorter extensible
      // chunk keeps 0xFFFE and is refused as not PCM.
      if (format == kWavFormatExtensible && size >= 26) format = le16(body + 24);  // the sub-format's first field
      audio.channels = static_cast<int>(le16(body + 2));
      audio.rate = le32(body + 4);
      const uint32_t bits = le16(body + 14);
      if (format != kWavFormatPcm || bits != 16) fail(what + " does not hold 16-bit integer PCM.");
      if (audio.channels < 1 || audio.channels > 2) fail(what + " has neither one nor two channels.");
      if (audio.rate == 0) fail(what + " gives a sample rate of 0 Hz.");
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
      // The first data chunk wins. It may come before the format chunk, because the check that
      // needs the channel count waits until the walk is over.
      data = body;
      data_bytes = static_cast<size_t>(size);
    }
    // A chunk of 5 bytes advances pos by 8 + 5 + 1 = 14. If the final pad byte is absent, pos ends
    // one past the file and the loop stops.
    pos += 8 + static_cast<size_t>(size) + (size & 1);
  }
  if (!have_format) fail(what + " has no format chunk.");
  if (!data) fail(what + " has no data chunk.");
  if (data_bytes % (2u * static_cast<unsigned>(audio.channels)) != 0)
    fail(what + " ends inside a sample frame.");
  audio.samples = samples_from(data, data_bytes);
  return audio;
}

PcmAudio read_pcm_input(const fs::path &path, int raw_channels) {
  const std::vector<uint8_t> bytes = read_input_file(path, kMaxInputBytes);
  if (has_wav_extension(path)) return parse_wav(bytes, path.string());
  PcmAudio audio;
  // The rate stays 0, which tells callers that it is unknown. raw_channels must not be 0, as it is
  // part of the divisor below.
  audio.channels = raw_channels;
  if (bytes.size() % (2u * static_cast<unsigned>(raw_channels)) != 0)
    fail("The raw PCM file " + quoted(path) + " is not made of whole 16-bit " +
         (raw_channels == 2 ? "stereo frames (4 bytes each)." : "samples (2 bytes each)."));
  audio.samples = samples_from(bytes.data(), bytes.size());
  return audio;
}

std::vector<int16_t> pcm_channel(const PcmAudio &audio, int channel) {
  if (audio.channels == 1) return audio.samples;
  std::vector<int16_t> out(audio.samples.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = audio.samples[2 * i + static_cast<size_t>(channel)];
  return out;
}

}  // namespace qv::encoders
