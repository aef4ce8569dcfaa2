// The audio pump and the host frame's audio update against a fake SPU output
// ring and a fake audio device: the 2,048-frame cap, the legacy queue limit,
// volume, mute with its fade-out and hangover, the turbo sink, resync after
// a load, the ring path with its device callback, the output gate and the
// statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "devices/spu/audio_trace.h"
#include "frontend/frontend_state.h"
#include "frontend/audio/psx_sdl_audio.h"

namespace {

// The SPU as the pump sees it: catch-up appends the frames due since the
// last one (unless the output gate holds them back), numbered so a test can
// tell which ones arrived.
struct FakeSpu {
  std::deque<std::pair<int16_t, int16_t>> ring;
  // Frames still due when the gate is shut are lost, not postponed, because the catch-up zeroes
  // this count before it asks the gate.
  uint32_t due = 0;  // frames the next catch-up produces
  // Numbering starts at 1 so that a sample value names its frame: a queue that begins with 2953
  // has lost exactly 2952 frames. The values wrap to 0 at frame 20000, so a numbered test has to
  // stay below that.
  int next = 1;
  int catch_ups = 0;
  uint64_t produced = 0;
  void produce(uint32_t n, int16_t level = 0) {
    for (uint32_t i = 0; i < n; ++i, ++next) {
      const int16_t v = level ? level : int16_t(next % 20000);
      // The right sample is the left one negated, so swapped or duplicated channels show up in the
      // comparisons.
      ring.emplace_back(v, int16_t(-v));
    }
    produced += n;
  }
};
FakeSpu spu;
int16_t s_level = 0;  // catch-up produces this constant level (0: numbered frames)

// The audio device: bytes queued (legacy) and the lock around ring pushes.
struct FakeDevice {
  std::vector<int16_t> queued;
  // Lets a test fake a backlog, in bytes, without storing samples. Clearing the device leaves it
  // alone.
  uint32_t reported_queue = 0;  // added to what queued_size reports
  int locks = 0, unlocks = 0, clears = 0;
  bool locked = false;
};
FakeDevice dev;

int s_resim_netplay = 0, s_resim_selfcheck = 0, s_volume = 100;

}  // namespace

extern "C" {
// The gate is asked after the due count is cleared, so a suppressed catch-up still uses up its
// guest time. The mute test relies on this: the ring must not grow while the gate is shut, nor
// catch up in one burst afterwards.
void spu_catch_up(void) {
  ++spu.catch_ups;
  const uint32_t n = spu.due;
  spu.due = 0;
  if (spu_output_suppressed()) return;  // the SPU's output gate
  spu.produce(n, s_level);
}
uint32_t spu_output_available(void) { return uint32_t(spu.ring.size()); }
// Writes interleaved left and right samples and returns frames, not samples. The count falls short
// of max_frames when the ring runs dry.
uint32_t spu_output_pop(int16_t *dst, uint32_t max_frames) {
  uint32_t n = 0;
  for (; n < max_frames && !spu.ring.empty(); ++n) {
    dst[2 * n] = spu.ring.front().first;
    dst[2 * n + 1] = spu.ring.front().second;
    spu.ring.pop_front();
  }
  return n;
}
void spu_output_drop(uint32_t frames) {
  for (uint32_t i = 0; i < frames && !spu.ring.empty(); ++i) spu.ring.pop_front();
}
void spu_output_flush(void) { spu.ring.clear(); }

int psx_netplay_is_resimulating(void) { return s_resim_netplay; }
int psx_selfcheck_resim_active(void) { return s_resim_selfcheck; }
int host_volume_get(void) { return s_volume; }

// The size is in bytes, two per stored sample, as the legacy queue limit is compared in bytes.
uint32_t psx_sdl_audio_queued_size(uint32_t) { return uint32_t(dev.queued.size() * 2) + dev.reported_queue; }
int psx_sdl_audio_queue(uint32_t, const void *data, uint32_t bytes) {
  const int16_t *s = static_cast<const int16_t *>(data);
  dev.queued.insert(dev.queued.end(), s, s + bytes / 2);
  return 0;
}
void psx_sdl_audio_clear(uint32_t) {
  ++dev.clears;
  dev.queued.clear();
}
void psx_sdl_audio_lock(uint32_t) {
  ++dev.locks;
  dev.locked = true;
}
void psx_sdl_audio_unlock(uint32_t) {
  ++dev.unlocks;
  dev.locked = false;
}
}

namespace {

class AudioPump : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown has usually freed this ring already, and many tests never initialise it, so
    // rab_free has to accept a ring that holds nothing.
    rab_free(&s_drc);
    g_audio = AudioOutput{};
    frontend_reset();
    settings_reset();
    spu = FakeSpu{};
    dev = FakeDevice{};
    s_resim_netplay = s_resim_selfcheck = 0;
    s_volume = 100;
    s_level = 0;
    // Several tests expect exact event counts, so nothing may carry over in the trace from the
    // test before.
    audio_trace_init();
  }
  void TearDown() override { rab_free(&s_drc); }

  static void legacy_device() {
    g_audio.device = 1;
    g_audio.legacy = 1;
  }
  static void ring_device(double output_rate = 44100.0) {
    g_audio.device = 1;
    RabConfig c;
    rab_config_defaults(&c);
    c.input_rate = 44100.0;
    c.output_rate = output_rate;
    // A failed ASSERT leaves only this helper, not the calling test. drc_ready is set after it, so
    // a ring that failed to initialise is never announced as ready.
    ASSERT_EQ(rab_init(&s_drc, &c), RAB_OK);
    g_audio.drc_ready = true;
  }
  // Takes a snapshot of up to 4,096 events and shrinks the vector to the number really delivered.
  static std::vector<AudioTraceEvent> events() {
    std::vector<AudioTraceEvent> e(4096);
    e.resize(audio_trace_events_get(e.data(), e.size()));
    return e;
  }
  // Counts everything since SetUp, not since the last call, so a later check of the same kind
  // includes the earlier events.
  static int count_events(uint16_t kind) {
    int n = 0;
    for (const AudioTraceEvent &e : events()) n += e.kind == kind;
    return n;
  }
  static size_t queued_frames() { return dev.queued.size() / 2; }
};

TEST_F(AudioPump, DropsTheOldestFramesBeyondTwoThousandFortyEight) {
  legacy_device();
  spu.produce(5000);
  sdl_audio_pump(false);
  ASSERT_EQ(queued_frames(), 2048u);
  EXPECT_EQ(dev.queued[0], 2953) << "frames 1..2952 were dropped";
  // Index 2 * 2047 is the left sample of the last queued frame. With 2953 first and 5000 last, the
  // 2,048 frames kept are the newest ones.
  EXPECT_EQ(dev.queued[2 * 2047], 5000);
  EXPECT_EQ(dev.queued[2 * 2047 + 1], -5000);
  EXPECT_TRUE(spu.ring.empty());
}

TEST_F(AudioPump, LegacyQueueAboveTwoHundredMillisecondsDiscardsThePump) {
  legacy_device();
  // At four bytes a frame, 40,000 bytes are 10,000 frames, about 227 ms at 44,100 Hz; 200 ms would
  // be 35,280 bytes.
  dev.reported_queue = 40000;
  spu.due = 735;
  sdl_audio_pump(false);
  EXPECT_EQ(queued_frames(), 0u);
  EXPECT_TRUE(spu.ring.empty()) << "the frames were taken and dropped";
  const std::vector<AudioTraceEvent> e = events();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.front().kind, AUDIO_TRACE_SKIP);
  EXPECT_EQ(e.front().a, 40000u);

  // Once the queue has drained the frames flow again.
  dev.reported_queue = 0;
  spu.due = 735;
  sdl_audio_pump(false);
  EXPECT_EQ(queued_frames(), 735u);
}

TEST_F(AudioPump, LegacyCountsAnEmptyQueueAfterSound) {
  legacy_device();
  sdl_audio_pump(false);
  EXPECT_EQ(g_audio.legacy_underruns, 0u) << "nothing was queued yet";
  spu.due = 100;
  sdl_audio_pump(false);
  dev.queued.clear();  // the device played it all
  // The earlier catch-up reset the due count, so this pump has nothing new to queue and finds the
  // device empty after it had sound.
  sdl_audio_pump(false);
  EXPECT_EQ(g_audio.legacy_underruns, 1u);
  EXPECT_EQ(count_events(AUDIO_TRACE_UNDERRUN), 1);
}

TEST_F(AudioPump, VolumeScalesEverySampleTowardsZero) {
  legacy_device();
  s_volume = 50;
  // The frames go straight into the ring with none due, so only these three are scaled. At 50 % a
  // sample of 3 becomes 1.5 and then 1, and -3 becomes -1; rounding down would give -2.
  spu.ring = {{3, -3}, {-32768, 32767}, {1, -1}};
  sdl_audio_pump(false);
  const std::vector<int16_t> expect = {1, -1, -16384, 16383, 0, 0};
  EXPECT_EQ(dev.queued, expect);
}

// A mute request fades the next 40 ms out and holds the gate shut; sound
// comes back 8 frames after the last request with a 40 ms fade-in, and the
// SPU appends nothing meanwhile.
TEST_F(AudioPump, MuteFadesOutHoldsEightFramesAndFadesIn) {
  legacy_device();
  s_level = 10000;
  spu.due = 2000;
  // The arguments are the frame number, the turbo flag and the mute request. The 2,000 frames due
  // are produced before the gate shuts, which leaves the fade its full 1,764 frames, 40 ms at
  // 44,100 Hz.
  host_audio_frame_update(1, 0, 1);
  ASSERT_EQ(queued_frames(), 1764u) << "up to 1,764 frames fade out";
  EXPECT_EQ(dev.queued[0], 10000);
  // The gain of frame i is (1764 - i) / 1764: full at frame 0, one half at 882, and 1/1764 at
  // 1763, where 10000 shrinks to 5.
  EXPECT_NEAR(dev.queued[2 * 882], 5000, 1);
  EXPECT_EQ(dev.queued[2 * 1763], int16_t(10000.0 / 1764));
  EXPECT_EQ(g_audio.gate, 1);
  EXPECT_EQ(spu_output_suppressed(), 1);
  EXPECT_EQ(count_events(AUDIO_TRACE_MUTE), 1);
  const size_t leftover = spu.ring.size();

  dev.queued.clear();
  host_audio_frame_update(2, 0, 1);  // still requested: no second fade
  // The last request came in frame 2, so frames 3 to 10 are the eight silent ones and frame 11
  // opens the gate. Both pump entries run here, since either could let sound out.
  for (int f = 0; f < 8; ++f) {
    spu.due = 735;
    sdl_audio_pump_midframe();
    host_audio_frame_update(3 + f, 0, 0);
    EXPECT_EQ(queued_frames(), 0u) << "hangover frame " << f;
    EXPECT_EQ(spu.ring.size(), leftover) << "the SPU appends nothing while the gate is shut";
  }
  EXPECT_EQ(count_events(AUDIO_TRACE_MUTE), 1);

  spu.due = 735;
  host_audio_frame_update(11, 0, 0);
  EXPECT_EQ(g_audio.gate, 0);
  EXPECT_EQ(count_events(AUDIO_TRACE_UNMUTE), 1);
  ASSERT_GT(queued_frames(), 2u);
  EXPECT_EQ(dev.queued[0], 0) << "the fade-in starts from silence";
  // The fade-in gain is i / 1764, so frame 1 carries 10000 / 1764, cut to 5.
  EXPECT_EQ(dev.queued[2 * 1], int16_t(10000.0 / 1764));
  // Checked against the number actually queued, because frames left over from before the mute may
  // be played along with the new 735.
  EXPECT_EQ(g_audio.fadein_left, 1764 - int(queued_frames()));
}

TEST_F(AudioPump, TurboSinkDiscardsWhileEnabledAndFadesBackIn) {
  legacy_device();
  frontend_set(&FrontendState::turbo_audio_sink_enabled, 1);
  s_level = 8000;
  for (int f = 0; f < 3; ++f) {
    spu.due = 735;
    // Turbo is on and no mute is requested, so the sink alone has to close the gate, with the
    // value 2 instead of 1.
    host_audio_frame_update(uint64_t(f), 1, 0);
  }
  EXPECT_EQ(queued_frames(), 0u);
  EXPECT_TRUE(spu.ring.empty()) << "the SPU ran and its sound was thrown away";
  EXPECT_EQ(g_audio.gate, 2);
  EXPECT_EQ(g_audio.turbo_sink_active, 1);
  EXPECT_EQ(spu_output_suppressed(), 0) << "the sink lets the SPU append";
  // Each sunk frame logs its own drop, while the mute event marks only the moment the gate closed.
  EXPECT_EQ(count_events(AUDIO_TRACE_SINK_DROP), 3);
  EXPECT_EQ(count_events(AUDIO_TRACE_MUTE), 1);

  spu.due = 735;
  host_audio_frame_update(4, 0, 0);
  EXPECT_EQ(g_audio.turbo_sink_active, 0);
  EXPECT_EQ(g_audio.gate, 0);
  ASSERT_EQ(queued_frames(), 735u);
  EXPECT_EQ(dev.queued[0], 0);
  // One frame of 735 does not finish the 1,764-frame fade; the other 1,029 are left for later
  // pumps.
  EXPECT_EQ(g_audio.fadein_left, 1764 - 735);
  const std::vector<AudioTraceEvent> e = events();
  bool unmute_second_2 = false;
  // The unmute event has to carry 2 in b, the value the gate held while the sink was active.
  for (const AudioTraceEvent &ev : e) unmute_second_2 |= ev.kind == AUDIO_TRACE_UNMUTE && ev.b == 2;
  EXPECT_TRUE(unmute_second_2);

  // Without the sink enabled, turbo leaves the sound alone.
  frontend_set(&FrontendState::turbo_audio_sink_enabled, 0);
  dev.queued.clear();
  spu.due = 100;
  host_audio_frame_update(5, 1, 0);
  EXPECT_EQ(queued_frames(), 100u);
}

TEST_F(AudioPump, WithoutADeviceTheSpuIsStillDrained) {
  spu.due = 3000;
  sdl_audio_pump(false);
  EXPECT_TRUE(spu.ring.empty());
  EXPECT_EQ(spu.catch_ups, 1);
  // Fill, legacy and rate start at values that differ from the expected ones, so the checks prove
  // the call writes them even when it returns 0.
  double fill = -1, target = -1, corr = -1;
  uint64_t under = 9, over = 9;
  int legacy = -1, rate = 0;
  EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate), 0);
  EXPECT_EQ(fill, 0.0);
  EXPECT_EQ(legacy, 0);
  EXPECT_EQ(rate, 44100);
}

TEST_F(AudioPump, ResyncAfterALoadEmptiesTheSpuOutputFirst) {
  ring_device();
  // Put into the ring directly, not through the due count, so the frames are already waiting when
  // the resync is requested.
  spu.produce(1500);  // produced before the load
  audio_request_resync();
  sdl_audio_pump(false);
  EXPECT_TRUE(spu.ring.empty());
  EXPECT_EQ(s_drc.write_pos, 0u) << "nothing stale reached the ring";
  EXPECT_EQ(g_audio.cycle_resync, 0);
  // The first pump only empties the output; this flag stays set so that the next one takes over
  // the device's underrun count as its baseline.
  EXPECT_EQ(g_audio.unmute_resync, 1);

  // Underruns the device counted meanwhile are the new baseline, not news.
  s_drc.underrun_frames.store(500);
  spu.due = 735;
  sdl_audio_pump(false);
  EXPECT_EQ(count_events(AUDIO_TRACE_UNDERRUN), 0);
  EXPECT_EQ(g_audio.prev_underruns, 500u);
  EXPECT_EQ(s_drc.write_pos, 735u);
  // No frames are due now, yet the rise from 500 to 600 must still be reported: underruns are news
  // even when the pump has nothing to push.
  s_drc.underrun_frames.store(600);
  sdl_audio_pump(false);
  ASSERT_EQ(count_events(AUDIO_TRACE_UNDERRUN), 1);

  // In the legacy mode the resync also clears what the device still holds.
  rab_free(&s_drc);
  // Resetting the record also clears drc_ready, which must not outlive the ring just freed.
  g_audio = AudioOutput{};
  legacy_device();
  spu.produce(100);
  dev.queued.assign(400, 7);
  audio_request_resync();
  sdl_audio_pump(false);
  EXPECT_TRUE(spu.ring.empty());
  EXPECT_TRUE(dev.queued.empty());
  EXPECT_EQ(dev.clears, 1);
}

TEST_F(AudioPump, RingPathPushesUnderTheLockAndTheCallbackPulls) {
  ring_device();
  s_level = 12000;
  // Twelve frames of 735 make 8,820, or 200 ms, which is above the 180 ms target, so the ring has
  // enough to start playing.
  for (int f = 0; f < 12; ++f) {
    spu.due = 735;
    host_audio_frame_update(uint64_t(f), 0, 0);
  }
  EXPECT_EQ(s_drc.write_pos, 12u * 735u);
  EXPECT_EQ(dev.locks, 12);
  EXPECT_EQ(dev.unlocks, 12);
  EXPECT_FALSE(dev.locked);

  std::vector<int16_t> out(2 * 1024);
  // The callback's length is in bytes: 2,048 samples, or 1,024 stereo frames, are 4,096 bytes.
  sdl_drc_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), int(out.size() * 2));
  sdl_drc_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), int(out.size() * 2));
  EXPECT_EQ(out[2 * 1023], 12000);
  EXPECT_EQ(out[2 * 1023 + 1], -12000);
  EXPECT_EQ(audio_trace_tap_total(2), 2048u) << "the host tap sees the pulled frames";

  double fill = 0, target = 0, corr = 1;
  uint64_t under = 9, over = 9;
  int legacy = -1, rate = 0;
  EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate), 1);
  EXPECT_EQ(target, 180.0);
  // This comes to about 176.4 ms. It takes off a single block of 1,024 frames although the
  // callback ran twice, and the tolerance of 0.5 ms is about 22 frames.
  EXPECT_NEAR(fill, (12 * 735 - 15 - 1024) / 44.1, 0.5);
  EXPECT_EQ(under, 0u);
  EXPECT_EQ(over, 0u);
  EXPECT_EQ(legacy, 0);

  // Without a ready ring the callback plays silence.
  g_audio.drc_ready = false;
  sdl_drc_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), int(out.size() * 2));
  // The buffer still held the tone from the last pull, so zeros prove that the callback overwrites
  // it.
  for (int16_t v : out) ASSERT_EQ(v, 0);
}

TEST_F(AudioPump, MidFramePumpDeliversInBatches) {
  legacy_device();
  spu.due = 100;
  sdl_audio_pump_midframe();
  EXPECT_EQ(spu.catch_ups, 1);
  EXPECT_EQ(queued_frames(), 0u) << "fewer than 256 frames wait for the next";
  spu.due = 200;
  sdl_audio_pump_midframe();
  // Once the threshold of 256 is passed, all 300 waiting frames go out, not just a batch of 256.
  EXPECT_EQ(queued_frames(), 300u);

  g_audio.gate = 1;
  // Calls produce directly because a catch-up would append nothing with the gate at 1. The same
  // 400 frames then wait for the sink below.
  spu.produce(400);
  sdl_audio_pump_midframe();
  EXPECT_EQ(queued_frames(), 300u) << "nothing while muted";
  g_audio.gate = 2;
  sdl_audio_pump_midframe();
  EXPECT_EQ(queued_frames(), 300u) << "the sink throws it away";
  EXPECT_TRUE(spu.ring.empty());
}

TEST_F(AudioPump, OutputGateHoldsBackResimulatedAndMutedSound) {
  struct Case {
    const char *what;
    int netplay, selfcheck, gate, suppressed;
  };
  const Case kCases[] = {
      {"normal", 0, 0, 0, 0},           {"netplay resimulates", 1, 0, 0, 1},
      {"self-check resimulates", 0, 1, 0, 1}, {"muted", 0, 0, 1, 1},
      {"turbo sink", 0, 0, 2, 0},
  };
  // Every row sets all three inputs, so no row inherits a state from the one before.
  for (const Case &c : kCases) {
    s_resim_netplay = c.netplay;
    s_resim_selfcheck = c.selfcheck;
    g_audio.gate = c.gate;
    EXPECT_EQ(spu_output_suppressed(), c.suppressed) << c.what;
  }
}

TEST_F(AudioPump, LegacyStatisticsReportTheQueue) {
  legacy_device();
  g_audio.host_rate = 44100;
  // 4,410 stereo frames at the host rate of 44,100 Hz last 100 ms.
  dev.queued.assign(2 * 4410, 0);  // 100 ms
  g_audio.legacy_underruns = 3;
  double fill = 0, target = 1, corr = 1;
  uint64_t under = 0, over = 9;
  int legacy = 0, rate = 0;
  EXPECT_EQ(psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate), 1);
  EXPECT_DOUBLE_EQ(fill, 100.0);
  EXPECT_EQ(target, 0.0);
  EXPECT_EQ(under, 3u);
  EXPECT_EQ(over, 0u);
  EXPECT_EQ(corr, 0.0);
  EXPECT_EQ(legacy, 1);
  EXPECT_EQ(rate, 44100);
}

// The answer is kept for the whole process, so this test holds only if no earlier code asked while
// the variable switched the legacy mode on.
TEST(AudioLegacyMode, IsReadOnceForTheProcess) {
  setenv("QUORVALEN_AUDIO_LEGACY", "0", 1);
  EXPECT_FALSE(audio_legacy_mode());
  setenv("QUORVALEN_AUDIO_LEGACY", "1", 1);
  EXPECT_FALSE(audio_legacy_mode()) << "the first answer stays";
  unsetenv("QUORVALEN_AUDIO_LEGACY");
}

}  // namespace
