// The sound encoders' PCM input: WAV files read chunk by chunk with every
// fault named, raw files taken as whole 16-bit samples or frames.
#include "tools/encoders/pcm_input.h"

#include <gtest/gtest.h>

#include "tests/disc/disc_fixture.h"
#include "tests/tools/encoders/encoder_test_util.h"
#include "tools/encoders/encoder_files.h"

namespace pcm_input_test {

using namespace qv::encoders;
using encoder_test::wav_bytes;

// Stores v little-endian over four bytes, which must already exist, since b is indexed and never
// grown. The vector is taken by value, so a caller's good file stays intact and can be patched
// again for the next case.
std::vector<uint8_t> with_u32(std::vector<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  return b;
}
std::vector<uint8_t> with_u16(std::vector<uint8_t> b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
  return b;
}

TEST(PcmInput, WavFilesAreReadChunkByChunk) {
  const std::vector<int16_t> stereo = {1, -2, 300, -400, 32767, -32768};
  PcmAudio a = parse_wav(wav_bytes(stereo, 2, 37800), "s.wav");
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.rate, 37800u);
  EXPECT_EQ(a.samples, stereo);
  // Channel 1 is every second sample starting at index 1, so the interleaved pairs (1, -2), (300,
  // -400), (32767, -32768) give the three right-hand values.
  EXPECT_EQ(pcm_channel(a, 1), (std::vector<int16_t>{-2, -400, -32768}));

  // A LIST chunk of odd length (padded to even) before the data is skipped.
  std::vector<uint8_t> w = wav_bytes({5, 6, 7}, 1, 22050);
  // The size field says 3 but the chunk takes 8 + 4 bytes. A reader that stepped by 3 would look
  // for the next chunk at the padding byte and miss the data chunk.
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is where the data chunk begins, just after the 16-byte format chunk.
  w.insert(w.begin() + 36, list.begin(), list.end());
  a = parse_wav(w, "m.wav");
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.samples, (std::vector<int16_t>{5, 6, 7}));
}

TEST(PcmInput, BrokenWavFilesAreRefusedWithTheirFault) {
  // Two stereo frames make 8 bytes of data after a 44-byte header. Each case below damages this
  // one file in a single place, so only the named fault can be reported.
  const std::vector<uint8_t> good = wav_bytes({1, 2, 3, 4}, 2, 44100);
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  const std::string f = "The WAV file \"x.wav\"";
  // Data sizes tell two faults apart: 1000 runs past the 8 bytes present, while 6 fits the file
  // but is one 4-byte frame and a half.
  const Case kCases[] = {
      {"not RIFF", std::vector<uint8_t>(good.begin() + 4, good.end()), f + " is not a RIFF WAVE file."},
      {"8-bit samples", with_u16(good, 34, 8), f + " does not hold 16-bit integer PCM."},
      {"float format", with_u16(good, 20, 3), f + " does not hold 16-bit integer PCM."},
      {"three channels", with_u16(good, 22, 3), f + " has neither one nor two channels."},
      {"rate 0", with_u32(good, 24, 0), f + " gives a sample rate of 0 Hz."},
      {"data chunk longer than the file", with_u32(good, 40, 1000), f + " is cut short."},
      {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36), f + " has no data chunk."},
      {"short format chunk", with_u32(good, 16, 12), f + " has a format chunk that is too short."},
      {"half a frame of data", with_u32(good, 40, 6), f + " ends inside a sample frame."},
  };
  for (const Case &c : kCases) {
    try {
      parse_wav(c.bytes, "x.wav");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EncodeError &e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
}

TEST(PcmInput, RawFilesAreWholeSamplesOrFrames) {
  disc_test::TempDir dir;
  // Little-endian pairs: 01 00 is 1, FF FF is -1 and 00 80 is -32768.
  disc_test::write_file(dir / "a.raw", {1, 0, 0xFF, 0xFF, 0, 0x80});
  disc_test::write_file(dir / "b.WAV", wav_bytes({9}, 1, 8000));
  PcmAudio a = read_pcm_input(dir / "a.raw", 1);
  // Raw bytes carry no header, so the rate stays 0.
  EXPECT_EQ(a.rate, 0u);
  EXPECT_EQ(a.samples, (std::vector<int16_t>{1, -1, -32768}));
  EXPECT_EQ(read_pcm_input(dir / "b.WAV", 1).rate, 8000u) << "the extension in any case means WAV";
  try {
    // The same 6 bytes that made three mono samples are one and a half stereo frames.
    read_pcm_input(dir / "a.raw", 2);
    ADD_FAILURE() << "three samples taken as stereo frames";
  } catch (const EncodeError &e) {
    EXPECT_EQ(e.what(), "The raw PCM file \"" + (dir / "a.raw").string() +
                            "\" is not made of whole 16-bit stereo frames (4 bytes each).");
  }
}

}  // namespace
