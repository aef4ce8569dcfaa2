// The resampling audio ring: its refusals, its size, priming, overflow that
// keeps the filter's window intact, starvation with its fade, the rate
// control, full-scale samples and a rate conversion that keeps a tone's
// pitch and level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "frontend/audio/audio_ring.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The frontend's configuration of the ring: 44,100 Hz in, 180 ms target.
RabConfig frontend_config(double output_rate = 44100.0, double target_ms = 180.0) {
  RabConfig c;
  rab_config_defaults(&c);
  c.input_rate = 44100.0;
  c.output_rate = output_rate;
  c.target_fill_ms = target_ms;
  return c;
}

struct Ring {
  RabState st{};
  explicit Ring(const RabConfig &c) { EXPECT_EQ(rab_init(&st, &c), RAB_OK); }
  ~Ring() { rab_free(&st); }
  void push_constant(int frames, int16_t left, int16_t right) {
    std::vector<int16_t> buf(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      buf[2 * size_t(i)] = left;
      buf[2 * size_t(i) + 1] = right;
    }
    rab_push(&st, buf.data(), frames);
  }
  std::vector<int16_t> pull(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
    EXPECT_EQ(rab_pull(&st, out.data(), frames), frames);
    return out;
  }
  RabStats stats() const {
    RabStats s{};
    rab_get_stats(&st, &s);
    return s;
  }
};

TEST(AudioRing, RefusesBadConfigurationsInOrder) {
  struct Case {
    const char *what;
    void (*change)(RabConfig &);
    int result;
  };
  const Case kCases[] = {
      {"31 taps (odd)", [](RabConfig &c) { c.taps = 31; }, RAB_ERR_TAPS},
      {"2 taps (too few)", [](RabConfig &c) { c.taps = 2; }, RAB_ERR_TAPS},
      {"15 phases", [](RabConfig &c) { c.phases = 15; }, RAB_ERR_PHASES},
      {"zero output rate", [](RabConfig &c) { c.output_rate = 0; }, RAB_ERR_RATE},
      {"negative input rate", [](RabConfig &c) { c.input_rate = -1; }, RAB_ERR_RATE},
      {"3 channels", [](RabConfig &c) { c.channels = 3; }, RAB_ERR_CHANNELS},
      {"3 channels and 31 taps: channels are checked first",
       [](RabConfig &c) {
         c.channels = 3;
         c.taps = 31;
       },
       RAB_ERR_CHANNELS},
  };
  for (const Case &c : kCases) {
    RabConfig cfg = frontend_config();
    c.change(cfg);
    RabState st{};
    EXPECT_EQ(rab_init(&st, &cfg), c.result) << c.what;
    EXPECT_EQ(st.coeffs, nullptr) << c.what;
    EXPECT_EQ(st.ring, nullptr) << c.what;
    rab_free(&st);
  }
  RabConfig cfg = frontend_config();
  EXPECT_EQ(rab_init(nullptr, &cfg), RAB_ERR_NULL);
  RabState st{};
  EXPECT_EQ(rab_init(&st, nullptr), RAB_ERR_NULL);
  rab_free(nullptr);
}

TEST(AudioRing, RingLengthFollowsTargetAndMaximum) {
  struct Case {
    double target_ms;
    int64_t frames;
  };
  // max(40 + target, 280) ms of 44,100 Hz, plus taps + 2.
  const Case kCases[] = {{180.0, 12382}, {500.0, 23848}, {30.0, 12382}};
  for (const Case &c : kCases) {
    Ring r(frontend_config(44100.0, c.target_ms));
    EXPECT_EQ(r.st.ring_frames, c.frames) << c.target_ms;
  }
}

TEST(AudioRing, FreshRingIsSilentUntilPrimed) {
  Ring r(frontend_config());
  std::vector<int16_t> out = r.pull(256);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(r.stats().underrun_frames, 0u) << "nothing was primed, so nothing starved";
  EXPECT_EQ(r.st.read_pos, 15.0);

  // Below the target (7,938 frames) the ring keeps filling silently.
  r.push_constant(7000, 16384, -16384);
  out = r.pull(64);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(r.st.primed, 0);
  EXPECT_EQ(r.stats().underrun_frames, 0u);

  r.push_constant(1000, 16384, -16384);
  out = r.pull(64);
  EXPECT_EQ(r.st.primed, 1);
  EXPECT_GT(out[2 * 63], 0) << "sound once the fill reached the target";
  EXPECT_LT(out[2 * 63 + 1], 0);
}

TEST(AudioRing, ThirtyTwoTapsNeedThirtyTwoFramesBeforeSound) {
  RabConfig c = frontend_config();
  c.target_fill_ms = 0.3;  // primes on 14 frames, before the window is full
  Ring r(c);
  r.push_constant(31, 20000, 20000);
  std::vector<int16_t> out = r.pull(4);
  EXPECT_EQ(r.st.primed, 1);
  for (int16_t v : out) EXPECT_EQ(v, 0) << "the newest frame the window needs is missing";
  r.push_constant(1, 20000, 20000);
  out = r.pull(1);
  EXPECT_NE(out[0], 0);
}

TEST(AudioRing, OverflowDropsTheOldestFrames) {
  Ring r(frontend_config());
  r.push_constant(20000, 1000, 1000);
  // The read position starts at 15, so the first 12,396 frames fit.
  EXPECT_EQ(r.stats().overrun_frames, 7604u);
  EXPECT_EQ(double(r.st.write_pos) - r.st.read_pos, 12381.0);
  EXPECT_EQ(r.stats().frames_pushed, 20000u);
}

// A full ring keeps taking new frames by dropping the oldest. The window
// still reads half - 1 frames behind the read position; those must be the
// old frames, not the newest writes.
TEST(AudioRing, OverflowKeepsTheWindowIntact) {
  Ring r(frontend_config());
  const int16_t old_level = 16000, new_level = -16000;
  r.push_constant(12396, old_level, old_level);  // exactly full
  r.push_constant(20, new_level, new_level);     // 20 overruns
  ASSERT_EQ(r.stats().overrun_frames, 20u);
  // The read position is 35: its window covers frames 20..51, all old.
  const std::vector<int16_t> out = r.pull(16);
  const double ramp = 1.0 / (0.003 * 44100.0);
  for (int i = 0; i < 16; ++i) {
    const double gain = std::fmin(1.0, (i + 1) * ramp);
    EXPECT_NEAR(out[2 * size_t(i)], old_level * gain, 1.0) << "frame " << i;
  }
}

TEST(AudioRing, StarvedRingFadesTheLastFrameToSilence) {
  Ring r(frontend_config());
  r.push_constant(7938 + 16, 12000, -12000);
  std::vector<int16_t> out = r.pull(400);  // fades in (133 frames), then plays
  ASSERT_EQ(out[2 * 399], 12000);
  // Play until the window runs out of frames.
  int16_t last_played = 0;
  uint64_t before = 0;
  for (int guard = 0; guard < 100; ++guard) {
    before = r.stats().underrun_frames;
    out = r.pull(256);
    if (r.stats().underrun_frames > before) break;
    last_played = out[2 * 255];
  }
  ASSERT_GT(r.stats().underrun_frames, 0u);
  EXPECT_EQ(last_played, 12000);
  // 3 ms of output later the held frame is silent.
  const uint64_t starved_before = r.stats().underrun_frames;
  out = r.pull(133);
  EXPECT_EQ(r.stats().underrun_frames - starved_before, 133u) << "every starved output frame counts";
  for (int i = 1; i < 133; ++i) EXPECT_LE(out[2 * size_t(i)], out[2 * size_t(i - 1)]);
  EXPECT_EQ(out[2 * 132], 0);
  EXPECT_EQ(out[2 * 132 + 1], 0);

  // Conversion resumes by itself as soon as frames arrive (no new priming).
  r.push_constant(64, 12000, -12000);
  out = r.pull(16);
  EXPECT_GT(out[2 * 15], 0);
}

TEST(AudioRing, EqualRatesInsideTheDeadBandStepExactly) {
  Ring r(frontend_config());
  r.push_constant(7953, 100, 100);  // 180 ms exactly
  for (int i = 0; i < 20; ++i) {
    r.pull(32);
    r.push_constant(32, 100, 100);
    ASSERT_EQ(r.st.step, 1.0);
    ASSERT_EQ(r.st.read_pos, std::floor(r.st.read_pos)) << "phase 0 for every frame";
  }
  EXPECT_EQ(r.stats().adjust_at_last_pull, 0.0);
}

TEST(AudioRing, RateControlSteersTowardsTheTarget) {
  // A zero-frame pull still runs one update, with dt 0.1 ms.
  Ring r(frontend_config());
  r.push_constant(12000, 0, 0);  // 272 ms: too full
  const double fill = rab_fill_ms(&r.st);
  r.pull(0);
  const double error = (fill - 180.0) / 180.0;
  EXPECT_DOUBLE_EQ(r.st.filtered_error, 0.1 / 75.1 * error);
  EXPECT_DOUBLE_EQ(r.st.adjust, 0.0075 * 0.0001) << "the slew limit holds the first move";

  // Held there, the correction saturates: a full ring runs half a percent fast.
  for (int i = 0; i < 30; ++i) {
    r.pull(4410);
    r.push_constant(4410, 0, 0);
  }
  EXPECT_DOUBLE_EQ(r.st.adjust, 0.005);
  EXPECT_DOUBLE_EQ(r.st.step, 1.005);

  // Slightly too full: with the integral gain 0 the integral stays 0 and the
  // adjustment settles on the proportional term.
  Ring near(frontend_config());
  near.push_constant(8379 + 15, 0, 0);  // 190 ms
  for (int i = 0; i < 100; ++i) {
    near.pull(441);
    near.push_constant(441, 0, 0);
  }
  EXPECT_EQ(near.st.integral, 0.0);
  EXPECT_GT(near.st.adjust, 0.0);
  EXPECT_LT(near.st.adjust, 0.005);
  EXPECT_NEAR(near.st.adjust, 0.02 * near.st.filtered_error, 1e-6);
  EXPECT_EQ(near.stats().adjust_at_last_pull, near.st.adjust);

  // An empty one runs slow.
  Ring low(frontend_config());
  low.push_constant(7953, 0, 0);
  for (int i = 0; i < 400; ++i) low.pull(441);
  EXPECT_DOUBLE_EQ(low.st.adjust, -0.005);
}

TEST(AudioRing, FullScaleSamplesSurviveTheFilter) {
  Ring r(frontend_config());
  r.push_constant(8000, 32767, -32768);
  r.pull(200);  // past the fade-in
  const std::vector<int16_t> out = r.pull(8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * size_t(i)], 32767);
    EXPECT_EQ(out[2 * size_t(i) + 1], -32768);
  }
}

// A 1 kHz tone pushed at 44,100 Hz and pulled at 48,000 Hz keeps its pitch
// and its level.
TEST(AudioRing, ConversionKeepsPitchAndLevel) {
  Ring r(frontend_config(48000.0));
  const double freq = 1000.0, amp = 0.5;
  uint64_t in_n = 0;
  auto push = [&](int frames) {
    std::vector<int16_t> buf(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i, ++in_n) {
      const int16_t v = int16_t(std::lrint(amp * 32767.0 * std::sin(2 * kPi * freq * double(in_n) / 44100.0)));
      buf[2 * size_t(i)] = buf[2 * size_t(i) + 1] = v;
    }
    rab_push(&r.st, buf.data(), frames);
  };
  push(7938);
  std::vector<int16_t> played;
  for (int block = 0; block < 200; ++block) {
    const std::vector<int16_t> out = r.pull(480);  // 10 ms
    played.insert(played.end(), out.begin(), out.end());
    push(441);
  }
  // The second half of two seconds of output, left channel.
  const size_t first = played.size() / 4, frames = played.size() / 2 - first;
  int crossings = 0, peak = 0;
  for (size_t i = first + 1; i < first + frames; ++i) {
    const int16_t a = played[2 * (i - 1)], b = played[2 * i];
    if ((a < 0) != (b < 0)) ++crossings;
    peak = std::max(peak, int(std::abs(b)));
  }
  const double measured = crossings / 2.0 / (double(frames) / 48000.0);
  EXPECT_NEAR(measured, freq, freq * 0.01);
  EXPECT_NEAR(peak, amp * 32767.0, amp * 32767.0 * 0.03);
  EXPECT_EQ(r.stats().underrun_frames, 0u);
  EXPECT_EQ(r.stats().overrun_frames, 0u);
}

}  // namespace
