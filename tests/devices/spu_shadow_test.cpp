// The shadow mixer's switch, its verifier and its take-over of the output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "diag/switches.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

// A variable that is set decides in both directions, whatever the setting says; only the unset
// rows follow the setting. The accepted words are not the obvious ones: "off" switches the mixer
// on just as "on" does, and "2" switches it off.
TEST(SpuShadowSwitch, EnvironmentOverridesTheSettingWithItsOwnRule) {
  struct Case {
    const char *value;  // null: unset
    int setting;
    int on;
  };
  const Case kCases[] = {{"yes", 0, 1}, {"on", 0, 1},  {"Y", 0, 1},      {"true", 0, 1}, {"1", 0, 1},
                         {"2", 1, 0},   {"", 1, 0},    {"no", 1, 0},     {"off", 0, 1},  {nullptr, 1, 1},
                         {nullptr, 0, 0}};
  for (const Case &c : kCases) {
    if (c.value) setenv("PSX_AUDIO_SHADOW", c.value, 1);
    else unsetenv("PSX_AUDIO_SHADOW");
    // The switch's value is cached, so without this a row could still see the variable of the row
    // before.
    psx_switch_cache_reset();
    spu_shadow_set_enabled(c.setting);
    EXPECT_EQ(spu_shadow_enabled(), c.on) << (c.value ? c.value : "(unset)") << " setting " << c.setting;
  }
  // The environment and the setting belong to the whole process, so both are put back for the
  // tests that follow.
  unsetenv("PSX_AUDIO_SHADOW");
  psx_switch_cache_reset();
  spu_shadow_set_enabled(0);
}

// Feeds whole windows of 65,536 frames: canonical and shadow signals whose
// level follows a slow swell, the shadow at a given gain.
int feed_window(ShadowVerifier &v, float canon_level, float shadow_gain, bool flat_shadow = false) {
  // The verifier answers 0 until it has a verdict, then 1 for a good window and 2 for a bad one.
  // The last answer other than 0 is kept.
  int verdict = 0;
  for (int i = 0; i < 65536; ++i) {
    // The level moves between 0.5 and 1.5 times canon_level, a little over four swells in a
    // window. The correlation needs this movement, since a constant level has nothing to follow.
    const float swell = canon_level * (1.0f + 0.5f * std::sin(static_cast<float>(i) * 0.0004f));
    const float x = (i & 1) ? swell : -swell;
    // The flat shadow stays at 0.3 throughout, so its level cannot follow the swell and the
    // correlation comes out as 0.
    const float y = flat_shadow ? ((i & 1) ? 0.3f : -0.3f) : x * shadow_gain;
    const int r = shadow_verifier_judge(&v, x, x, y, y);
    if (r) verdict = r;
  }
  return verdict;
}

TEST(SpuShadowVerifier, GoodWindowActivatesAndSilenceIsNotJudged) {
  ShadowVerifier v;
  shadow_verifier_init(&v);
  EXPECT_EQ(v.gain, 1.0f);
  EXPECT_EQ(v.required, 1u);
  // Even at the top of the swell the level is only 0.0015, so no frame of this window adds a
  // point.
  EXPECT_EQ(feed_window(v, 0.001f, 1.0f), 0) << "below 0.002: silence";
  EXPECT_EQ(v.active, 0);
  EXPECT_EQ(v.points, 0u);
  EXPECT_EQ(feed_window(v, 0.2f, 1.0f), 1);
  EXPECT_EQ(v.active, 1);
  EXPECT_GT(v.last_correlation, 0.9f);
  EXPECT_NEAR(v.last_ratio, 1.0f, 0.01f);
}

TEST(SpuShadowVerifier, ConsistentLevelRatioIsLearntAsAGain) {
  ShadowVerifier v;
  shadow_verifier_init(&v);
  // A shadow twice as loud follows the swell perfectly and differs only by a steady ratio. Three
  // such windows give neither a verdict nor a strike; they set the gain to 1 / 2 = 0.5. The mixer
  // is still not active after that.
  for (int w = 0; w < 3; ++w) EXPECT_EQ(feed_window(v, 0.2f, 2.0f), 0) << "window " << w << " records its ratio";
  EXPECT_EQ(v.calibrated, 1);
  EXPECT_NEAR(v.gain, 0.5f, 0.01f);
  EXPECT_EQ(v.active, 0);
}

TEST(SpuShadowVerifier, ThreeStrikesDeactivateAndEachComebackNeedsTwiceAsManyGoodWindows) {
  ShadowVerifier v;
  shadow_verifier_init(&v);
  ASSERT_EQ(feed_window(v, 0.2f, 1.0f), 1);
  ASSERT_EQ(v.active, 1);
  EXPECT_EQ(feed_window(v, 0.2f, 1.0f, true), 2) << "a flat shadow against a swelling console mix";
  EXPECT_EQ(feed_window(v, 0.2f, 1.0f), 1) << "a good window takes a strike back";
  EXPECT_EQ(v.strikes, 0u);
  // Strikes are back at 0, so all three are needed. The third deactivates the mixer and doubles
  // the good windows required from 1 to 2.
  for (int w = 0; w < 3; ++w) feed_window(v, 0.2f, 1.0f, true);
  EXPECT_EQ(v.active, 0);
  EXPECT_EQ(v.degrades, 1u);
  EXPECT_EQ(v.required, 2u);
  // rfind from position 0 finds the text only at the very start, so this is a prefix check; the
  // ratio that follows is left open.
  EXPECT_EQ(std::string(v.reason).rfind("shadow/canon correlation 0.00, level ratio ", 0), 0u) << v.reason;
  EXPECT_NE(std::string(v.reason).find("(driver variant or unsupported feature)"), std::string::npos);
  EXPECT_EQ(feed_window(v, 0.2f, 1.0f), 1);
  EXPECT_EQ(v.active, 0) << "one good window is not enough now";
  EXPECT_EQ(feed_window(v, 0.2f, 1.0f), 1);
  EXPECT_EQ(v.active, 1);
  for (int w = 0; w < 3; ++w) feed_window(v, 0.2f, 1.0f, true);
  EXPECT_EQ(v.required, 4u);
  // Set by hand to reach the ceiling without playing through the doublings. Sixteen good windows
  // then activate the mixer, and the next three strikes would make 32 if there were no limit.
  v.required = 16;
  for (int w = 0; w < 16; ++w) feed_window(v, 0.2f, 1.0f);
  for (int w = 0; w < 3; ++w) feed_window(v, 0.2f, 1.0f, true);
  EXPECT_EQ(v.required, 16u) << "at most 16";
}

class SpuShadowMix : public Spu {
 public:
  void SetUp() override {
    unsetenv("PSX_AUDIO_SHADOW");
    psx_switch_cache_reset();
    // Switched on before the base SetUp, after clearing any variable that could override it, so
    // the setting is already in force when the fixture prepares the machine.
    spu_shadow_set_enabled(1);
    Spu::SetUp();
  }
  // The setting outlives the fixture, so it is switched off for the suites that run later.
  void TearDown() override { spu_shadow_set_enabled(0); }
};

// A voice whose loudness rises and falls over 64 blocks at an eighth of the
// source rate (14,336 frames a cycle), so the level envelopes of the two
// mixes move together through a window.
void tremolo_voice(uint16_t volume) {
  // Adds to the control register instead of replacing it, which keeps the CD enable a test has set
  // beforehand.
  spu_write(kSpuCnt, spu_ctrl_read() | kEnable);
  spu_write(0x1F801D80, 0x3FFF);
  spu_write(0x1F801D82, 0x3FFF);
  for (uint32_t k = 0; k < 64; ++k) {
    // The shift climbs from 0 at block 0 to 7 at block 31, holds 7 at block 32 and falls back to 0
    // at block 63. A larger shift is quieter, so the loop joins at its loudest point without a
    // jump in level.
    const uint8_t shift = static_cast<uint8_t>((k < 32 ? k : 63 - k) / 4);
    // The first block marks the loop start and the last one jumps back to it, so the tremolo goes
    // on for as long as the test runs.
    put_block(0x1000 + 16 * k, block(shift, k == 0 ? 0x04 : k == 63 ? 0x03 : 0x00, (k & 1) ? 7 : 9));
  }
  VoiceSetup s;
  s.vol_l = s.vol_r = volume;
  s.pitch = 0x0200;
  s.start = s.repeat = 0x1000;
  setup_voice(0, s);
  key_on(1);
}

// Drains after each 1,000 frames, because the output ring would drop the oldest frames of a longer
// run. The chunk size also sets the batches in which the shadow mix takes over.
std::vector<int16_t> run_chunks(Spu &t, int chunks) {
  std::vector<int16_t> out;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    t.run_frames(1000);
    const std::vector<int16_t> part = t.drain();
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The first window closes at the 65,536th frame, inside the batch of frames
// 65,000..65,999: from that batch on the output is the shadow mix.
TEST_F(SpuShadowMix, TakesOverFromTheBatchOfTheFirstGoodWindow) {
  // The first run, with the shadow off, gives the console mix to compare with.
  spu_shadow_set_enabled(0);
  spu_init();
  spu_catch_up();
  tremolo_voice(0x3FFF);
  const std::vector<int16_t> console = run_chunks(*this, 70);
  spu_shadow_set_enabled(1);
  spu_init();
  // The first run has moved the guest clock on; the second starts again from 0 so that the two can
  // be compared frame by frame.
  g_cycle = 0;
  spu_catch_up();
  tremolo_voice(0x3FFF);
  const std::vector<int16_t> out = run_chunks(*this, 70);
  ASSERT_EQ(out.size(), console.size());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 65000, console.begin())) << "console frames until then";
  int differing = 0;
  // The batch has 2,000 samples, and more than half of them must differ from the console mix.
  for (size_t i = 2 * 65000; i < 2 * 66000; ++i) differing += out[i] != console[i];
  EXPECT_GT(differing, 1000) << "the shadow mix from the window's batch on";
  SpuShadowInfo info;
  spu_shadow_get_info(&info);
  EXPECT_EQ(info.enabled, 1u);
  EXPECT_EQ(info.active, 1u);
  EXPECT_EQ(info.degrades, 0u);
  EXPECT_GT(info.last_correlation, 0.9f);
  EXPECT_NEAR(info.last_ratio, 1.0f, 0.1f);
  // The tap holds the last batch alone, not the whole run.
  EXPECT_EQ(spu_shadow_tap_count(), 1000u);
  EXPECT_NE(spu_shadow_tap_buffer(), nullptr);
}

// CD audio is in the console mix only: once it swells far above the voice,
// the verifier strikes three times, logs once and hands back.
TEST_F(SpuShadowMix, RevertsAndLogsOnceWhenTheMixesPartWays) {
  spu_write(kSpuCnt, kEnable | kCdEnable);
  spu_write(0x1F801DB0, 0x7FFF);
  spu_write(0x1F801DB2, 0x7FFF);
  tremolo_voice(0x1000);
  // Enough to close the first window at 65,536. No CD audio has been pushed yet, so the two mixes
  // still agree and the shadow becomes active.
  run_frames(66000);
  SpuShadowInfo info;
  spu_shadow_get_info(&info);
  ASSERT_EQ(info.active, 1u);
  std::vector<int16_t> cd(2 * 4 * 65536);
  for (size_t i = 0; i < cd.size() / 2; ++i) {
    // Ranges from 0 to 24,000, which fits a 16-bit sample. One swell takes about 20,900 frames
    // against the voice's 14,336, so the two levels drift apart.
    const double swell = 12000.0 * (1.0 + std::sin(static_cast<double>(i) * 0.0003));
    cd[2 * i] = cd[2 * i + 1] = static_cast<int16_t>((i & 1) ? swell : -swell);
  }
  testing::internal::CaptureStderr();
  // Four windows' worth of frames, one more than the three strikes need, which gives a repeated
  // message the chance to appear.
  for (int k = 0; k < 4; ++k) {
    spu_cd_audio_push(cd.data() + 2 * 65536 * k, 65536);
    run_frames(65536);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  spu_shadow_get_info(&info);
  EXPECT_EQ(info.active, 0u);
  EXPECT_EQ(info.degrades, 1u);
  EXPECT_EQ(std::string(info.reason).rfind("shadow/canon correlation", 0), 0u);
  const std::string line = "[spu_shadow] DEGRADED: reverting to canon SPU mix — " + std::string(info.reason) + "\n";
  // Compares all that was written to stderr, so a second line would fail the test as well.
  EXPECT_EQ(log, line);
}

// No voice is keyed on, so the count stays 0 instead of showing the batch's 100 frames.
TEST_F(SpuShadowMix, IdleBatchesAreNotRecorded) {
  spu_write(kSpuCnt, kEnable);
  run_frames(100);
  EXPECT_EQ(spu_shadow_tap_count(), 0u);
}

}  // namespace
}  // namespace spu_test
