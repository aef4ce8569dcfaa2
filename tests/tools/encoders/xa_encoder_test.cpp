// The XA-ADPCM encoder against the CD-ROM controller's XA decoder: its
// sector bodies go onto a disc through our disc writer, come back as raw
// sectors through the disc reader with exactly the subheaders asked for,
// and each channel's sectors, taken in turn as the controller takes them
// with its channel filter set, decode close to the source.
#include "tools/encoders/xa_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/cdrom/cdrom_audio.h"
#include "tests/disc/disc_fixture.h"
#include "tests/tools/encoders/disc_roundtrip.h"
#include "tests/tools/encoders/encoder_test_util.h"
#include "tools/encoders/encoder_files.h"

namespace xa_encoder_test {

using namespace qv::encoders;
using encoder_test::sine;
using encoder_test::snr_db;

constexpr size_t kBody = 2336;

std::vector<int16_t> interleave(const std::vector<int16_t> &l, const std::vector<int16_t> &r) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < l.size(); ++i) {
    s.push_back(l[i]);
    s.push_back(r[i]);
  }
  return s;
}

// Channel c's sectors of a raw file, decoded in order with one history, as
// interleaved frames (mono samples doubled to both sides, as the decoder
// gives them).
std::vector<int16_t> decode_channel(const encoder_test::DiscFile &f, uint32_t stride, uint32_t c, bool stereo) {
  std::vector<int16_t> out;
  int32_t hl[2] = {0, 0}, hr[2] = {0, 0};
  int16_t frames[2 * qv::cdrom::xa::kMaxDecodedFrames];
  for (uint32_t n = c; n < f.sectors; n += stride) {
    const int count = qv::cdrom::xa::decode_sector(&f.raw[size_t(n) * 2352], stereo, hl, hr, frames);
    out.insert(out.end(), frames, frames + 2 * count);
  }
  return out;
}

// One side of interleaved frames.
std::vector<int16_t> side(const std::vector<int16_t> &frames, int s) {
  std::vector<int16_t> out;
  for (size_t i = s; i < frames.size(); i += 2) out.push_back(frames[i]);
  return out;
}

// The XA decoder has four filters, without the SPU's strongest, and 4-bit
// nibbles with power-of-two steps: tones of a few hundred hertz to a few
// kilohertz at these rates predict well, so 35 dB (the sound of a good
// cassette) is the floor for every side of every channel.
TEST(XaEncoder, CdromXaDecoderPlaysEachChannelCloseToTheSource) {
  struct Case {
    const char *what;
    XaOptions options;
    std::vector<std::vector<int16_t>> channels;
  };
  const size_t mono = kXaSamplesPerSectorMono, frames = kXaFramesPerSectorStereo;
  const Case kCases[] = {
      {"37,800 Hz mono, two channels of different lengths",
       {37800, false, 1, 0},
       {sine(mono * 5 / 2, 1000, 37800, 12000), sine(mono * 6 / 5, 2500, 37800, 20000, 1.0)}},
      {"18,900 Hz stereo",
       {18900, true, 1, 0},
       {interleave(sine(frames * 3, 300, 18900, 15000), sine(frames * 3, 700, 18900, 9000, 0.5))}},
      {"37,800 Hz stereo, three channels at stride 4",
       {37800, true, 2, 4},
       {interleave(sine(frames * 2, 440, 37800, 8000), sine(frames * 2, 660, 37800, 8000)),
        interleave(sine(frames, 880, 37800, 30000), sine(frames, 110, 37800, 30000)),
        interleave(sine(frames * 2 + 7, 1500, 37800, 4000), sine(frames * 2 + 7, 3000, 37800, 4000))}},
  };
  for (const Case &c : kCases) {
    disc_test::TempDir dir;
    const std::vector<uint8_t> xa = xa_encode(c.channels, c.options);
    const encoder_test::DiscFile f = encoder_test::disc_roundtrip(dir.path(), {{"MUSIC.XA", xa}}, "MUSIC.XA");
    ASSERT_EQ(size_t(f.sectors) * kBody, xa.size()) << c.what;
    const uint32_t stride = c.options.stride ? c.options.stride : xa_default_stride(c.options.rate, c.options.stereo);
    for (uint32_t ch = 0; ch < c.channels.size(); ++ch) {
      const std::vector<int16_t> decoded = decode_channel(f, stride, ch, c.options.stereo);
      const std::vector<int16_t> &src = c.channels[ch];
      const size_t n = c.options.stereo ? src.size() / 2 : src.size();
      ASSERT_GE(decoded.size() / 2, n) << c.what << ", channel " << ch;
      for (int s = 0; s < (c.options.stereo ? 2 : 1); ++s) {
        const std::vector<int16_t> want = c.options.stereo ? side(src, s) : src;
        EXPECT_GE(snr_db(want, side(decoded, s), 0, n), 35) << c.what << ", channel " << ch << ", side " << s;
      }
      // Past the channel's audio its sectors are silent, apart from what
      // the decoder's prediction carries over into the first few samples.
      const std::vector<int16_t> tail = side(decoded, 0);
      for (size_t i = n + 56; i < tail.size(); ++i)
        ASSERT_LE(std::abs(tail[i]), 1) << c.what << ", channel " << ch << ", sample " << i;
    }
  }
}

TEST(XaEncoder, SubheadersAndInterleaveAreExact) {
  struct Case {
    const char *what;
    uint32_t rate;
    bool stereo;
    uint32_t stride;  // 0: the default
    uint8_t file;
    uint8_t coding;
    uint32_t want_stride;
  };
  const Case kCases[] = {
      {"37,800 Hz mono", 37800, false, 0, 1, 0x00, 16},
      {"37,800 Hz stereo", 37800, true, 0, 1, 0x01, 8},
      {"18,900 Hz mono", 18900, false, 0, 7, 0x04, 32},
      {"18,900 Hz stereo", 18900, true, 0, 1, 0x05, 16},
      {"37,800 Hz stereo at stride 2", 37800, true, 2, 200, 0x01, 2},
  };
  for (const Case &c : kCases) {
    const size_t per_sector = c.stereo ? 2 * kXaFramesPerSectorStereo : kXaSamplesPerSectorMono;
    // Channel 0 fills 3 sectors, channel 1 one and a bit (two); the rest of
    // the stride is silent filler.
    const std::vector<std::vector<int16_t>> channels = {sine(per_sector * 3, 500, c.rate, 10000),
                                                        sine(per_sector + 2 * 28, 900, c.rate, 10000)};
    const std::vector<uint8_t> xa = xa_encode(channels, {c.rate, c.stereo, c.file, c.stride});
    ASSERT_EQ(xa.size(), size_t(3) * c.want_stride * kBody) << c.what;
    for (size_t n = 0; n < xa.size() / kBody; ++n) {
      const uint8_t *body = &xa[n * kBody];
      const uint8_t channel = uint8_t(n % c.want_stride);
      const bool last = n / c.want_stride == 2;
      const uint8_t submode = last ? 0xE5 : 0x64;  // audio, Form 2, real time; the last also EOR and EOF
      const uint8_t want[8] = {c.file, channel, submode, c.coding, c.file, channel, submode, c.coding};
      ASSERT_EQ(0, std::memcmp(body, want, 8)) << c.what << ", sector " << n;
      for (size_t g = 0; g < 18; ++g) {
        const uint8_t *grp = body + 8 + 128 * g;
        EXPECT_EQ(0, std::memcmp(grp, grp + 4, 4)) << c.what << ": parameters of units 0..3 twice";
        EXPECT_EQ(0, std::memcmp(grp + 8, grp + 12, 4)) << c.what << ": parameters of units 4..7 twice";
        for (int i = 0; i < 16; ++i) ASSERT_LE(grp[i] & 0x0F, 12) << c.what << ": ranges 0..12";
        for (int i = 0; i < 16; ++i) ASSERT_EQ(grp[i] & 0xC0, 0) << c.what << ": filters 0..3";
      }
      for (size_t i = 8 + 18 * 128; i < kBody; ++i)
        ASSERT_EQ(body[i], 0) << c.what << ": the tail of sector " << n << " is left to the disc writer";
      if (channel >= 2) {
        for (size_t i = 8; i < kBody; ++i) ASSERT_EQ(body[i], 0) << c.what << ": filler sector " << n;
      }
    }
  }
}

TEST(XaEncoder, RefusesWhatItCannotCode) {
  struct Case {
    const char *what;
    std::vector<std::vector<int16_t>> channels;
    XaOptions options;
    std::string error;
  };
  const std::vector<int16_t> tone = sine(100, 500, 37800, 1000);
  const Case kCases[] = {
      {"44.1 kHz", {tone}, {44100, false, 1, 0}, "The XA sample rate 44100 Hz is neither 37800 nor 18900."},
      {"no channels", {}, {}, "An XA file needs at least one channel of audio."},
      {"more channels than the stride", {tone, tone, tone}, {37800, false, 1, 2},
       "3 channels do not fit an interleave stride of 2."},
      {"stride 33", {tone}, {37800, false, 1, 33}, "The interleave stride 33 is outside 1 to 32."},
      {"an empty channel", {tone, {}}, {}, "Channel 1 has no samples."},
      {"half a stereo frame", {std::vector<int16_t>(101, 0)}, {37800, true, 1, 0},
       "Channel 0 ends inside a stereo frame."},
  };
  for (const Case &c : kCases) {
    try {
      xa_encode(c.channels, c.options);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EncodeError &e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
}

}  // namespace
