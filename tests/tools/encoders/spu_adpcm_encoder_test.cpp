// The SPU ADPCM encoder against the SPU's own voice decoder: blocks it makes
// are fetched from sound RAM and decoded as a playing voice does, close to
// the source, with loop flags where they were asked for and loops that
// replay exactly.
#include "tools/encoders/spu_adpcm_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "tests/tools/encoders/encoder_test_util.h"
#include "tools/encoders/encoder_files.h"

namespace spu_adpcm_encoder_test {

using namespace qv::encoders;
using encoder_test::Rng;
using encoder_test::sine;
using encoder_test::snr_db;

constexpr uint32_t kBase = 0x1000;  // where the tests place a sound in SPU RAM

// A voice started on the blocks at kBase, as a key-on leaves it.
struct Voice {
  qv::spu::SpuVoice v{};
  explicit Voice(const std::vector<uint8_t> &adpcm) {
    spu_init();
    std::memcpy(spu_get_ram() + kBase, adpcm.data(), adpcm.size());
    v.active = 1;
    v.addr = kBase;
    v.index = qv::spu::kBlockSamples;
  }
  // The samples of the next `blocks` blocks the voice fetches and decodes.
  std::vector<int16_t> play(size_t blocks) {
    std::vector<int16_t> out;
    for (size_t b = 0; b < blocks; ++b) {
      qv::spu::voice_next_block(0, v);
      out.insert(out.end(), v.decoded + 3, v.decoded + 3 + qv::spu::kBlockSamples);
    }
    return out;
  }
};

std::vector<int16_t> noise_burst(size_t silence, size_t burst, int amplitude, uint64_t seed) {
  Rng rng{seed};
  std::vector<int16_t> s(silence, 0);
  for (size_t i = 0; i < burst; ++i) s.push_back(int16_t(rng.range(-amplitude, amplitude)));
  s.resize(s.size() + silence, 0);
  return s;
}

// Unpredictable content sets the floor: white noise of peak P needs a step
// of at least P / 8 for its nibbles, a power of two, so the step lies
// between P / 8 and P / 4, which leaves between 24 and 18 dB of SNR (uniform
// noise of RMS P / sqrt(3) against rounding noise of step / sqrt(12)).
// Prediction takes most of a tone's swing out of the nibbles, so tones must
// do far better: more than 50 dB for a 440 Hz tone, more than 35 dB for a
// 3 kHz tone near full scale (less predictable, and clamped at the top), and
// a quiet tone whose residue fits the finest step comes back all but exact.
TEST(SpuAdpcmEncoder, SpuVoiceDecodesCloseToTheSource) {
  struct Case {
    const char *what;
    std::vector<int16_t> pcm;
    size_t from, to;  // the stretch the SNR is measured over
    double min_snr;
  };
  const Case kCases[] = {
      {"440 Hz sine at -8 dB", sine(44100, 440, 44100, 12000), 0, 44100, 50},
      {"3 kHz sine near full scale", sine(22050, 3000, 44100, 32000), 0, 22050, 35},
      {"quiet 200 Hz sine", sine(22050, 200, 44100, 60), 0, 22050, 60},
      {"white noise burst between silences", noise_burst(4410, 13230, 10000, 5), 4410, 4410 + 13230, 18},
  };
  for (const Case &c : kCases) {
    const std::vector<uint8_t> adpcm = spu_adpcm_encode(c.pcm, {});
    ASSERT_EQ(adpcm.size(), (c.pcm.size() + 27) / 28 * 16) << c.what;
    Voice voice(adpcm);
    const std::vector<int16_t> decoded = voice.play(adpcm.size() / 16);
    EXPECT_GE(snr_db(c.pcm, decoded, c.from, c.to), c.min_snr) << c.what;
  }
  // Silence stays silence.
  const std::vector<int16_t> quiet(280, 0);
  Voice voice(spu_adpcm_encode(quiet, {}));
  EXPECT_EQ(voice.play(10), quiet);
}

TEST(SpuAdpcmEncoder, LoopFlagsLandWhereAsked) {
  struct Case {
    const char *what;
    size_t samples;
    SpuAdpcmOptions options;
    std::map<size_t, uint8_t> flags;  // by block; every other block has none
  };
  const Case kCases[] = {
      {"one-shot", 28 * 20, {}, {{19, 0x01}}},
      {"one-shot, last block part silence", 28 * 20 - 5, {}, {{19, 0x01}}},
      {"loop from block 7", 28 * 20, {true, 28 * 7}, {{7, 0x04}, {19, 0x03}}},
      {"loop of the whole sound", 28 * 20, {true, 0}, {{0, 0x04}, {19, 0x03}}},
      {"loop of the last block alone", 28 * 20, {true, 28 * 19}, {{19, 0x07}}},
      {"a single block looping", 10, {true, 0}, {{0, 0x07}}},
  };
  for (const Case &c : kCases) {
    const std::vector<uint8_t> adpcm = spu_adpcm_encode(sine(c.samples, 700, 44100, 9000), c.options);
    ASSERT_EQ(adpcm.size(), (c.samples + 27) / 28 * 16) << c.what;
    for (size_t b = 0; b < adpcm.size() / 16; ++b) {
      const auto it = c.flags.find(b);
      EXPECT_EQ(adpcm[16 * b + 1], it == c.flags.end() ? 0 : it->second) << c.what << ", block " << b;
    }
  }
}

// The voice reaches the loop-start block again after the last block and
// decodes it, and everything after it, exactly as the first time: the block
// is coded without prediction, so the history it meets does not matter.
TEST(SpuAdpcmEncoder, LoopsReplayExactlyAndOneShotsStop) {
  const std::vector<int16_t> pcm = sine(28 * 200, 523.25, 44100, 14000);
  const std::vector<uint8_t> adpcm = spu_adpcm_encode(pcm, {true, 28 * 50});
  EXPECT_EQ(adpcm[16 * 50] >> 4, 0) << "the loop-start block uses no prediction";
  Voice voice(adpcm);
  const std::vector<int16_t> first = voice.play(200);
  EXPECT_EQ(voice.v.loop_addr, kBase + 50 * 16) << "the loop-start flag set the loop address";
  const std::vector<int16_t> again = voice.play(300);
  for (size_t i = 0; i < again.size(); ++i)
    ASSERT_EQ(again[i], first[50 * 28 + i % (150 * 28)]) << "sample " << i << " after the loop end";
  EXPECT_EQ(voice.v.phase, qv::spu::kAttack) << "a looping voice keeps playing";

  Voice once(spu_adpcm_encode(pcm, {}));
  once.play(200);
  once.play(1);
  EXPECT_EQ(once.v.phase, qv::spu::kRelease) << "after a one-shot's last block the voice releases";
  EXPECT_EQ(once.v.level, 0);
}

TEST(SpuAdpcmEncoder, RefusesWhatItCannotCode) {
  struct Case {
    const char *what;
    size_t samples;
    SpuAdpcmOptions options;
    std::string error;
  };
  const Case kCases[] = {
      {"no samples", 0, {}, "The sound has no samples."},
      {"loop start inside a block", 2800, {true, 30}, "The loop start 30 is not a multiple of 28 samples."},
      {"loop start at the end", 2800, {true, 2800},
       "The loop start 2800 lies at or past the end of the sound (2800 samples)."},
      {"larger than SPU RAM", 28 * 32513, {},
       "The sound needs 520208 bytes of ADPCM, more than SPU RAM holds (520192)."},
  };
  for (const Case &c : kCases) {
    try {
      spu_adpcm_encode(std::vector<int16_t>(c.samples, 100), c.options);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EncodeError &e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
  EXPECT_NO_THROW(spu_adpcm_encode(std::vector<int16_t>(28 * 32512, 100), {})) << "exactly the largest sound";
}

}  // namespace
