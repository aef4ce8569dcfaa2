// Disc audio: the XA-ADPCM decoder against a model written from the rules,
// the resampler and the volume matrix, XA sectors met by a read, and CD-DA
// playback with its position reports and track ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "devices/cdrom/cdrom_audio.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_cd_audio.h"
#include "tests/devices/cdrom_fixture.h"

namespace cdrom_test {
namespace {

using qv::cdrom::xa::decode_sample;
using qv::cdrom::xa::decode_sector;
using qv::cdrom::xa::resample;

// ---- A model of the decoder written from the rules ----------------------------

struct Model {
  // Filter histories per side: index 0 is the last output, index 1 the one before it. They persist
  // across sector() calls, and mono uses l alone.
  int32_t l[2] = {0, 0}, r[2] = {0, 0};
  // Decodes one 4-bit sample and shifts it into the history. The history takes the clamped value,
  // so saturation affects the samples that follow.
  static int16_t sample(int nibble, uint8_t param, int32_t h[2]) {
    static const int k0[4] = {0, 60, 115, 98}, k1[4] = {0, 0, -52, -55};
    const int range = param & 15, filter = (param >> 4) & 3;
    const int shift = range > 12 ? 0 : 12 - range;
    const int n = nibble >= 8 ? nibble - 16 : nibble;
    // The coefficients are in 64ths, and adding 32 before the shift rounds. With h[0] = -1 and
    // filter 1 this is (-60 + 32) >> 6 = -1. The nibble is multiplied because it may be negative:
    // 7 at range 0 gives 7 * 4096 = 28672.
    int32_t v = n * (1 << shift) + ((h[0] * k0[filter] + h[1] * k1[filter] + 32) >> 6);
    v = std::clamp(v, -32768, 32767);
    h[1] = h[0];
    h[0] = v;
    return static_cast<int16_t>(v);
  }
  // Interleaved frames of one sector.
  std::vector<int16_t> sector(const Bytes &raw, bool stereo) {
    // A sector is 18 groups of 128 bytes starting at byte 24: 16 bytes of parameters, then 28 rows
    // of 4 bytes. Stereo gives 18 * 4 * 28 = 2016 frames, mono 18 * 8 * 28 = 4032.
    std::vector<int16_t> out;
    for (int g = 0; g < 18; ++g) {
      const uint8_t *grp = &raw[24 + 128 * g];
      // Two units share a byte, the even one in the low nibble. Unit 5, sample 3 is the high
      // nibble of byte 16 + 12 + 2 = 30.
      auto nib = [&](int unit, int j) {
        const uint8_t b = grp[16 + 4 * j + unit / 2];
        return unit % 2 ? b >> 4 : b & 15;
      };
      if (stereo) {
        // Even units are left and odd units right, each with its own parameter byte and history. A
        // pair is decoded completely before the next pair starts.
        for (int u = 0; u < 8; u += 2)
          for (int j = 0; j < 28; ++j) {
            out.push_back(sample(nib(u, j), grp[4 + u], l));
            out.push_back(sample(nib(u + 1, j), grp[4 + u + 1], r));
          }
      } else {
        for (int u = 0; u < 8; ++u)
          for (int j = 0; j < 28; ++j) {
            // A mono sample is decoded once and stored twice; decoding it again for the right side
            // would advance the history a second time.
            const int16_t v = sample(nib(u, j), grp[4 + u], l);
            out.push_back(v);
            out.push_back(v);
          }
      }
    }
    return out;
  }
};

// The same seed gives the same bytes, so a test can rebuild a payload it wrote to a disc image and
// run it through the model.
Bytes random_xa_payload(uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes p(2324);
  for (auto &b : p) b = static_cast<uint8_t>(rng());
  return p;
}

TEST(XaDecoder, SamplesFollowRangeAndFilter) {
  struct Case {
    const char *what;
    int nibble, range, filter;
    int32_t h0, h1;
    int16_t want;
  };
  // Filter 1 on 28672 gives 28672 * 60 / 64 = 26880. In the high saturation row the sum is 28672 +
  // 30719 = 59391, well past 32767, so both the result and the stored history must be clamped.
  const Case kCases[] = {
      {"range 0 shifts by 12", 7, 0, 0, 0, 0, 28672},
      {"negative nibble", 8, 0, 0, 0, 0, -32768},
      {"range 12 shifts by 0", 0xF, 12, 0, 0, 0, -1},
      {"range 13 shifts by 0 too", 5, 13, 0, 0, 0, 5},
      {"range 15 shifts by 0 too", 5, 15, 0, 0, 0, 5},
      {"filter 1: 60/64 of the previous", 0, 0, 1, 28672, 0, 26880},
      {"filter 2: 115 and -52", 0, 0, 2, 1000, 500, (1000 * 115 - 500 * 52 + 32) >> 6},
      {"filter 3: 98 and -55", 0, 0, 3, 1000, 500, (1000 * 98 - 500 * 55 + 32) >> 6},
      {"rounding of a negative prediction is arithmetic", 0, 0, 1, -1, 0, (-60 + 32) >> 6},
      {"saturates high", 7, 0, 1, 32767, 0, 32767},
      {"saturates low", 8, 0, 1, -32768, 0, -32768},
  };
  for (const Case &c : kCases) {
    int32_t h[2] = {c.h0, c.h1};
    EXPECT_EQ(decode_sample(c.nibble, c.range, c.filter, h), c.want) << c.what;
    EXPECT_EQ(h[0], c.want) << c.what;
    EXPECT_EQ(h[1], c.h0) << c.what;
  }
}

TEST(XaDecoder, SectorsMatchTheModelInBothLayouts) {
  for (bool stereo : {true, false}) {
    Model model;
    // Decoder and model both start from zero history for each layout, then run through the three
    // sectors without a reset, so an error in the carried history shows up from the second sector
    // on.
    int32_t hl[2] = {0, 0}, hr[2] = {0, 0};
    for (uint32_t seed = 1; seed <= 3; ++seed) {  // histories carry over from sector to sector
      Bytes raw = form2_sector(0, 1, 1, 0x64, stereo ? 1 : 0, random_xa_payload(seed));
      for (int g = 0; g < 18; ++g)  // filter bits 6-7 set: only bits 4-5 choose the filter
        for (int u = 0; u < 8; ++u) raw[24 + 128 * g + 4 + u] |= 0xC0;
      std::vector<int16_t> got(2 * qv::cdrom::xa::kMaxDecodedFrames);
      const int n = decode_sector(raw.data(), stereo, hl, hr, got.data());
      const std::vector<int16_t> want = model.sector(raw, stereo);
      ASSERT_EQ(n, stereo ? 2016 : 4032);
      // The buffer was sized for the largest sector; it is cut to the decoded length, two samples
      // per frame, so that the comparison also checks the size.
      got.resize(2 * static_cast<size_t>(n));
      EXPECT_TRUE(got == want) << (stereo ? "stereo" : "mono") << " sector " << seed;
      if (!stereo) {
        EXPECT_EQ(hr[0], hl[0]) << "mono leaves the right history a copy of the left";
      }
    }
  }
}

TEST(XaResampler, InterpolatesTowardTheNextFrameAndNeverPastTheLast) {
  // Each output frame advances 37800 / 44100 = 6/7 of an input frame. Output 1 is 441 * 6/7 = 378
  // on the left and -85.7, cut to -85, on the right. Output 3 falls at 18/7, beyond the last input
  // frame, so that frame is held. The length 3 * 7/6 = 3.5 is rounded up to 4.
  const int16_t in[] = {0, 0, 441, -100, 882, -200};
  int16_t out[2 * 16];
  ASSERT_EQ(resample(in, 3, 37800, out), 4);
  const int16_t want[] = {0, 0, 378, -85, 756, -171, 882, -200};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << "sample " << i << " (truncated toward zero)";

  struct Count {
    int frames, rate, want;
  };
  // The two extra elements of dst lie beyond the largest output and keep their fill value unless
  // resample writes too far. The counts follow from the rates: 2016 * 7/6 = 2352 at 37,800 Hz, and
  // twice that at 18,900 Hz.
  std::vector<int16_t> big(2 * 4032, 7), dst(2 * qv::cdrom::xa::kMaxOutputFrames + 2, 0x55);
  for (const Count &c : {Count{2016, 37800, 2352}, Count{2016, 18900, 4704}, Count{4032, 37800, 4704},
                         Count{4032, 18900, 9408}}) {
    EXPECT_EQ(resample(big.data(), c.frames, c.rate, dst.data()), c.want) << c.frames << " at " << c.rate;
  }
  EXPECT_EQ(dst[2 * 9408], 0x55) << "never more than 9,408 frames";
}

TEST(CdVolume, MatrixMixesAndSaturates) {
  struct Case {
    const char *what;
    uint8_t vol[4];
    int16_t l, r, want_l, want_r;
  };
  // A gain of 128 is unity; the outer two gains keep each side in place and the middle two cross
  // over. At 255, 100 becomes 199.2 and is stored as 199, while -100 becomes -199.2 and is stored
  // as -200, so the division rounds down.
  const Case kCases[] = {
      {"neutral", {128, 0, 0, 128}, 1234, -4321, 1234, -4321},
      {"swapped", {0, 128, 128, 0}, 1234, -4321, -4321, 1234},
      {"doubled saturates high", {255, 0, 0, 255}, 20000, 100, 32767, 199},
      {"doubled saturates low", {255, 0, 0, 255}, -20000, -100, -32768, -200},
      {"halves mixed into both", {64, 64, 64, 64}, 1000, 3000, 2000, 2000},
      {"silent", {0, 0, 0, 0}, 1000, 3000, 0, 0},
  };
  for (const Case &c : kCases) {
    int16_t f[2] = {c.l, c.r};
    qv::cdrom::xa::apply_volume(f, 1, c.vol);
    EXPECT_EQ(f[0], c.want_l) << c.what;
    EXPECT_EQ(f[1], c.want_r) << c.what;
  }
}

// ---- Through the drive ----------------------------------------------------------

using DiscAudio = CdromDrive;

// Snapshot of the trace statistics; the disc tests look at index 1, the tap that CD audio is
// counted under.
AudioTraceStats cd_tap() {
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  return st;
}

// Data at LBA 0, then XA sectors of file 1 channel 1 with the given coding,
// the last one ending the file, then a sector of channel 2.
std::string write_xa_stream(const std::filesystem::path &dir, uint8_t coding, int count, bool silent = false,
                            uint8_t realtime = 0x40) {
  std::vector<Bytes> sectors{data_sector(0)};
  for (int i = 1; i <= count; ++i) {
    // With the default real-time bit the submode is 0x64, and 0xE4 on the last sector, where bit 7
    // marks the end of the file. Passing 0 for realtime gives 0x24 and 0xA4.
    const uint8_t submode = static_cast<uint8_t>((i == count ? 0xA4 : 0x24) | realtime);
    sectors.push_back(form2_sector(static_cast<uint32_t>(i), 1, 1, submode, coding,
                                   silent ? Bytes(2324, 0) : random_xa_payload(static_cast<uint32_t>(i))));
  }
  // This sector follows the file end and differs in channel only. Its payload is never silent, so
  // sound from it would be noticed if the filter let it through.
  sectors.push_back(form2_sector(static_cast<uint32_t>(count + 1), 1, 2, 0x64, coding, random_xa_payload(99)));
  const std::string path = (dir / "xa.bin").string();
  write_raw_image(path, sectors);
  return path;
}

TEST_F(DiscAudio, XaSectorsAreDecodedIntoTheSpuRingAtTheirRate) {
  struct Case {
    const char *what;
    uint8_t coding;
    int frames_per_sector;
  };
  const Case kCases[] = {
      {"37,800 Hz stereo", 0x01, 2352},
      {"18,900 Hz stereo", 0x05, 4704},
      {"37,800 Hz mono", 0x00, 4704},
      {"18,900 Hz mono", 0x04, 9408},
  };
  for (const Case &c : kCases) {
    mount(write_xa_stream(dir_.path(), c.coding, 3));
    // The filter is set to file 1, channel 1, the pair carried by the stream's sectors; bit 3 of
    // the mode set below puts it to use.
    command(0x0D, {0x01, 0x01});
    expect_irq(3);
    set_mode(0xC8);  // double speed, XA decoding, filter
    setloc(1);
    command(0x1B);
    const uint64_t t0 = expect_irq(3);
    // The trace and the frame count are taken after the command is acknowledged and before the
    // first sector arrives, so they cover exactly the three sectors.
    audio_trace_init();
    const uint64_t pushed = spu_cd_audio_pushed_frames();
    // The first sector takes 451,584 cycles and the next two 225,792 each at double speed.
    // expect_irq stops at the first interrupt, so a data-ready before the file end would fail the
    // level check.
    EXPECT_EQ(expect_irq(4) - t0, 451584u + 2 * 225792u) << c.what << ": three sectors decoded, no data-ready";
    EXPECT_EQ(spu_cd_audio_pushed_frames() - pushed, uint64_t(3 * c.frames_per_sector)) << c.what;
    EXPECT_EQ(cdrom_xa_stream_active(), 1);
    EXPECT_EQ(cdrom_fmv_stream_pending(), 1);
    EXPECT_EQ(cdrom_load_in_progress(), 0) << "movie playback is no load";

    // The same three sectors through the model: the peak the SPU was given.
    Model model;
    std::vector<int16_t> all;
    int32_t peak = 0;
    for (uint32_t i = 1; i <= 3; ++i) {
      // The model keeps its history across the three sectors, while each sector is resampled on
      // its own. The submode here may differ from the one on disc because the model reads nothing
      // before byte 24.
      const std::vector<int16_t> d = model.sector(form2_sector(i, 1, 1, 0x64, c.coding, random_xa_payload(i)),
                                                  c.coding & 1);
      std::vector<int16_t> o(2 * qv::cdrom::xa::kMaxOutputFrames);
      const int n = resample(d.data(), static_cast<int>(d.size() / 2), c.coding & 4 ? 18900 : 37800, o.data());
      for (int k = 0; k < 2 * n; ++k) peak = std::max(peak, std::abs(int32_t{o[static_cast<size_t>(k)]}));
    }
    EXPECT_EQ(cd_tap().peak[1], uint32_t(std::min(peak, 32768))) << c.what;
    // Pause answers twice: level 3 acknowledges the command and level 2 reports its completion.
    // The stream state is checked after the second.
    command(0x09);
    expect_irq(3);
    expect_irq(2);
    EXPECT_EQ(cdrom_xa_stream_active(), 0) << "Pause resets the stream";
  }
}

// A refused sector pushes no frames and does not make the stream active, yet its file-end
// interrupt still arrives, so a program waiting for the end of the stream is not left hanging.
TEST_F(DiscAudio, XaRefusalsSkipTheSector) {
  struct Case {
    const char *what;
    uint8_t coding;
    bool mute;
    uint8_t realtime;  // the submode's real-time bit
    char trace_kind;   // 0: none
    int data_sectors;  // handed to the program as data before the file end
  };
  // Coding 0x11 is 37,800 Hz stereo with bit 4 added. In 0x09, bits 2-3 hold 2, where 0 means
  // 37,800 Hz and 1 means 18,900 Hz.
  const Case kCases[] = {
      {"8-bit samples", 0x11, false, 0x40, 'X', 0},
      {"rate code 2", 0x09, false, 0x40, 'X', 0},
      {"muted", 0x01, true, 0x40, 0, 0},
      {"no real-time bit (submode 0x24): data, not sound", 0x01, false, 0x00, 0, 1},
  };
  for (const Case &c : kCases) {
    mount(write_xa_stream(dir_.path(), c.coding, 2, false, c.realtime));
    command(0x0D, {0x01, 0x01});
    expect_irq(3);
    if (c.mute) {
      command(0x0B);
      expect_irq(3);
    }
    set_mode(0xC8);
    setloc(1);
    const uint64_t pushed = spu_cd_audio_pushed_frames();
    command(0x1B);
    expect_irq(3);
    // Without the real-time bit the first of the two sectors raises data-ready; the second ends
    // the file and raises level 4 instead, so one data interrupt is expected and not two.
    for (int i = 0; i < c.data_sectors; ++i) expect_irq(1);
    expect_irq(4);  // the file end is still owed
    EXPECT_EQ(spu_cd_audio_pushed_frames(), pushed) << c.what;
    EXPECT_EQ(cdrom_xa_stream_active(), 0) << c.what;
    const CdromTraceEntry *base = nullptr;
    const uint64_t n = cdrom_debug_get_trace(&base);
    bool seen = false;
    for (uint64_t i = 0; i < n; ++i) seen |= base[i].kind == static_cast<uint8_t>(c.trace_kind);
    if (c.trace_kind) {
      EXPECT_TRUE(seen) << c.what;
    }
  }
}

TEST_F(DiscAudio, OtherChannelsFailTheFilterAndSilenceIsReported) {
  mount(write_xa_stream(dir_.path(), 0x01, 1, true));
  command(0x0D, {0x01, 0x01});
  expect_irq(3);
  set_mode(0xC8);
  setloc(1);
  // Sequence numbers count from 0, so the current total is the number the next event will get.
  // Comparing against it below leaves out events from before this read.
  const uint64_t events = audio_trace_events_total();
  command(0x1B);
  expect_irq(3);
  expect_irq(4);
  run(225792);  // channel 2 at LBA 2: trace 'a', nothing pushed
  const CdromTraceEntry *base = nullptr;
  const uint64_t n = cdrom_debug_get_trace(&base);
  bool skipped = false;
  // The trace value packs file, channel and coding: file 1, channel 2, coding 0x01 is 0x010201.
  for (uint64_t i = 0; i < n; ++i)
    skipped |= base[i].kind == 'a' && base[i].value == (1u << 16 | 2u << 8 | 0x01u);
  EXPECT_TRUE(skipped);
  std::vector<AudioTraceEvent> ev(64);
  ev.resize(audio_trace_events_get(ev.data(), ev.size()));
  std::vector<uint32_t> zero_runs;
  // For these events b holds the length of the silent run, with bit 28 set for the run after
  // resampling: 2016 decoded frames become 2352.
  for (const AudioTraceEvent &e : ev)
    if (e.kind == AUDIO_TRACE_XA_ZERO && e.seq >= events) zero_runs.push_back(e.b);
  ASSERT_EQ(zero_runs.size(), 2u) << "one silent run decoded, one resampled";
  EXPECT_EQ(zero_runs[0], 2016u);
  EXPECT_EQ(zero_runs[1], 2352u + (1u << 28));
}

// Track 1: 30 data sectors; track 2: 100 audio sectors from LBA 30; track 3:
// 50 audio sectors from LBA 130; lead-out at 180.
std::string write_audio_disc(const std::filesystem::path &dir) {
  std::vector<Bytes> sectors;
  for (uint32_t lba = 0; lba < 30; ++lba) sectors.push_back(data_sector(lba));
  for (uint32_t lba = 30; lba < 180; ++lba) sectors.push_back(disc_test::audio_sector(lba));
  write_raw_image(dir / "cd.bin", sectors);
  // Index times are positions in the image, without the 150-sector offset of disc addresses:
  // 00:00:30 is sector 30, and 00:01:55 is 75 + 55 = 130.
  disc_test::write_text(dir / "cd.cue",
                        "FILE \"cd.bin\" BINARY\n"
                        "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n"
                        "  TRACK 03 AUDIO\n    INDEX 01 00:01:55\n");
  return (dir / "cd.cue").string();
}

// Largest left-channel magnitude in a sector of 588 frames, the value a position report should
// carry. The samples are little-endian with left first; the cap at 0x7FFF matters for -32768,
// whose magnitude needs one more bit.
int32_t left_peak(uint32_t lba) {
  const Bytes s = disc_test::audio_sector(lba);
  int32_t peak = 0;
  for (int i = 0; i < 588; ++i) peak = std::max(peak, std::abs(int32_t{int16_t(s[4 * i] | s[4 * i + 1] << 8)}));
  return std::min(peak, 0x7FFF);
}

TEST_F(DiscAudio, PlayStreamsTheTrackAndReportsItsPosition) {
  mount(write_audio_disc(dir_.path()));
  command(0x13);
  expect_irq(3, {0x02, 0x01, 0x03});
  // The answer has minutes and seconds only, so the 55 frames of track 3's start are dropped.
  command(0x14, {0x03});
  expect_irq(3, {0x02, 0x00, 0x03});  // LBA 130 + 150 = 00:03:55
  set_mode(0x04);
  const uint64_t pushed = spu_cd_audio_pushed_frames();
  command(0x03, {0x02});
  const uint64_t t0 = expect_irq(3, {0x82});
  // Reports at the sectors whose frame number is a multiple of 10; frames
  // 10, 30, 50, 70 carry the time within the track, marked by bit 7.
  std::vector<std::pair<uint64_t, Bytes>> reports;
  // The loop does by hand what expect_irq does, because it needs the response bytes as well as the
  // time. The response is read before the acknowledge, and the time before either.
  while (reports.size() < 8) {
    ASSERT_TRUE(run_until_flag(10'000'000));
    ASSERT_EQ(flag(), 1);
    reports.push_back({now(), response()});
    ack();
  }
  // CD-DA is no scheduler deadline: it plays whenever the controller is
  // caught up, at least every 16,384 cycles, carrying the overshoot.
  // LBA 30 (frame 30 of 00:02, so relative time) is played one sector time
  // after Play.
  EXPECT_NEAR(double(reports[0].first - t0), 451584, 16384);
  // A report holds status, track, index, minute, second, frame and the peak, low byte first; times
  // are BCD. LBA 30 is the start of track 2, so its relative time is zero and only the 0x80 mark
  // shows. LBA 40 is absolute, 00:02:40.
  EXPECT_EQ(hex(reports[0].second), hex({0x82, 0x02, 0x01, 0x00, 0x80, 0x00, uint8_t(left_peak(30)),
                                          uint8_t(left_peak(30) >> 8)}));
  EXPECT_EQ(hex(reports[1].second), hex({0x82, 0x02, 0x01, 0x00, 0x02, 0x40, uint8_t(left_peak(40)),
                                          uint8_t(left_peak(40) >> 8)}));
  EXPECT_NEAR(double(reports[1].first - reports[0].first), 10 * 451584, 16384);
  // Seventeen characters are six bytes of two digits with five spaces between them, which leaves
  // the peak out.
  EXPECT_EQ(hex(reports[2].second).substr(0, 17), "82 02 01 00 80 20") << "frame 50: 20 sectors into the track";
  // Frames 60 and 70 of 00:02, then 0, 10 and 20 of 00:03 (LBAs 75, 85, 95).
  EXPECT_EQ(hex(reports[5].second).substr(0, 17), "82 02 01 00 03 00");
  EXPECT_EQ(hex(reports[6].second).substr(0, 17), "82 02 01 00 80 55") << "frame 10: 55 sectors into the track";
  // The loop ends on the eighth report, raised as LBA 95 is played, so the sectors pushed are 95 -
  // 30 + 1 = 66.
  EXPECT_EQ(spu_cd_audio_pushed_frames() - pushed, uint64_t(588 * 66)) << "588 frames for each of LBAs 30..95";
}

TEST_F(DiscAudio, GetlocPFollowsPlayback) {
  mount(write_audio_disc(dir_.path()));
  command(0x03, {0x02});
  expect_irq(3);
  run(5 * 451584);  // five sectors played: the next is LBA 35
  command(0x11);
  // Track 2, index 1, then the time within the track, 35 - 30 = 5 frames, then the disc time
  // 00:02:35, all BCD.
  expect_irq(3, {0x02, 0x01, 0x00, 0x00, 0x05, 0x00, 0x02, 0x35});
}

TEST_F(DiscAudio, NoReportWhileAnInterruptIsFlaggedAndMuteKeepsReports) {
  mount(write_audio_disc(dir_.path()));
  set_mode(0x04);
  command(0x0B);  // mute
  expect_irq(3);
  // The statistics are cleared after muting, so a nonzero sample found later can only come from
  // the muted playback.
  audio_trace_init();
  command(0x03, {0x02});
  expect_irq(3);
  ASSERT_TRUE(run_until_flag());  // report of LBA 30, left unacknowledged
  run(20 * 451584);               // LBA 40 and 50 pass without a report
  // Still the eight bytes of one report: the positions passed in the meantime were dropped and not
  // queued behind it.
  EXPECT_EQ(response().size(), 8u);
  ack();
  ASSERT_TRUE(run_until_flag());
  const Bytes r = response();
  EXPECT_EQ(hex(r).substr(0, 11), "82 02 01 00") << "LBA 60 (00:02:60 -> frame 60): absolute";
  EXPECT_EQ(r[6] | r[7] << 8, left_peak(60)) << "muting keeps the true peak";
  const AudioTraceStats st = cd_tap();
  EXPECT_GT(st.frames[1], 0u);
  EXPECT_EQ(st.nonzero[1], 0u) << "muted: silence pushed";
}

TEST_F(DiscAudio, TrackEndsStopWithAutoPauseOrPlayOn) {
  mount(write_audio_disc(dir_.path()));
  set_mode(0x02);  // auto-pause
  command(0x03, {0x02});
  const uint64_t t0 = expect_irq(3);
  EXPECT_NEAR(double(expect_irq(4, {0x02}) - t0), 100 * 451584, 16384)
      << "after track 2's 100 sectors, the playing bit gone";

  // With auto-pause off, playback crosses from track 2 into track 3 at LBA 130. After 120 sectors
  // it is about 20 sectors into track 3.
  set_mode(0x00);
  command(0x03, {0x02});
  const uint64_t t1 = expect_irq(3);
  run(120 * 451584);
  command(0x11);
  ASSERT_TRUE(run_until_flag());
  EXPECT_EQ(response().at(0), 0x03) << "played on into track 3";
  ack();
  // Measured from the Play command: LBA 30 up to the lead-out at 180 is 150 sectors, and the
  // position query in between does not shift that.
  EXPECT_NEAR(double(expect_irq(4, {0x02}) - t1), 150 * 451584, 16384) << "the lead-out stops it";
}

// Gains written to the registers are held back until 0x20 is written to register 3 under index 3.
// The first three sectors therefore still play with the neutral matrix from SetUp.
TEST_F(DiscAudio, VolumeMatrixAppliesToCdAudio) {
  mount(write_audio_disc(dir_.path()));
  select_index(2);
  cdrom_write(kReg2, 0x00);  // left to left
  cdrom_write(kReg3, 0x00);  // left to right
  select_index(3);
  cdrom_write(kReg1, 0x00);  // right to right
  cdrom_write(kReg2, 0x00);  // right to left
  select_index(0);
  audio_trace_init();
  command(0x03, {0x02});
  expect_irq(3);
  run(3 * 451584);
  EXPECT_GT(cd_tap().nonzero[1], 0u) << "written but not applied: still the old matrix";
  select_index(3);
  cdrom_write(kReg3, 0x20);
  select_index(0);
  // Cleared once more, so the zero count below covers only sectors played with the new matrix.
  audio_trace_init();
  run(3 * 451584);
  EXPECT_GT(cd_tap().frames[1], 0u);
  EXPECT_EQ(cd_tap().nonzero[1], 0u) << "applied: every gain 0";
}

}  // namespace
}  // namespace cdrom_test
