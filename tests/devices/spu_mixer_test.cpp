// The SPU's clock and the work of one frame: catch-up counts, re-anchoring,
// the disabled SPU, the idle path, and golden output windows.
#include <gtest/gtest.h>

#include <vector>

#include "devices/audio_trace.h"
#include "devices/spu.h"
#include "devices/spu_shadow.h"
#include "disc/crc32.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

struct GateCall {
  uint64_t first, frames;
};
std::vector<GateCall> s_gate_calls;
int recording_gate(uint64_t first, uint64_t frames) {
  s_gate_calls.push_back({first, frames});
  return 0;
}

uint64_t rendered() {
  SpuDebugInfo d;
  spu_debug_info(&d);
  return d.render_frames;
}

// A voice looping one block of constant 4096 samples at 0x1000.
void constant_voice(int voice) {
  put_block(0x1000, block(0x00, 0x07, 1));
  VoiceSetup v;
  v.start = v.repeat = 0x1000;
  setup_voice(voice, v);
}

class SpuMixer : public Spu {};

TEST_F(SpuMixer, CatchUpProducesOneFramePer768CyclesInBatchesOf2048) {
  spu_shadow_set_enabled(1);  // its tap counts the frames of the last batch
  spu_init();
  spu_catch_up();
  s_gate_calls.clear();
  spu_set_output_gate(recording_gate);
  spu_write(kSpuCnt, kEnable);
  constant_voice(0);
  key_on(1);

  g_cycle = 767;
  spu_catch_up();
  EXPECT_EQ(rendered(), 0u) << "767 cycles after the last frame";
  g_cycle = 768;
  spu_catch_up();
  EXPECT_EQ(rendered(), 1u) << "at 768 cycles";
  const uint64_t tap0 = audio_trace_tap_total(0);
  g_cycle = 768 + 768 * 3000 + 500;
  spu_catch_up();
  EXPECT_EQ(rendered(), 3001u);
  EXPECT_EQ(audio_trace_tap_total(0) - tap0, 3000u);
  EXPECT_EQ(spu_shadow_tap_count(), 952u) << "3,000 frames come as 2,048 + 952";
  EXPECT_EQ(spu_output_available(), 3001u);
  ASSERT_EQ(s_gate_calls.size(), 2u) << "one gate call per catch-up";
  EXPECT_EQ(s_gate_calls[1].first, 768u);
  EXPECT_EQ(s_gate_calls[1].frames, 3000u);

  g_cycle += 268;  // the 500 cycles left over count towards the next frame
  spu_catch_up();
  EXPECT_EQ(rendered(), 3002u);
  spu_shadow_set_enabled(0);
}

TEST_F(SpuMixer, GateThatSuppressesKeepsFramesOutOfTheRingButMixesThem) {
  spu_set_output_gate([](uint64_t, uint64_t) { return 1; });
  spu_write(kSpuCnt, kEnable);
  run_frames(10);
  EXPECT_EQ(rendered(), 10u);
  EXPECT_EQ(spu_output_available(), 0u);
}

TEST_F(SpuMixer, ClockThatWentBackReanchorsWithoutFrames) {
  run_frames(10);
  ASSERT_EQ(rendered(), 10u);
  g_cycle = 768 * 5;
  spu_catch_up();
  EXPECT_EQ(rendered(), 10u);
  g_cycle = 768 * 5 + 767;
  spu_catch_up();
  EXPECT_EQ(rendered(), 10u);
  g_cycle = 768 * 6;
  spu_catch_up();
  EXPECT_EQ(rendered(), 11u);
}

TEST_F(SpuMixer, FirstCatchUpAfterInitOnlyAnchorsTheClock) {
  spu_init();
  g_cycle = 768 * 1000;
  spu_catch_up();
  EXPECT_EQ(rendered(), 0u);
  run_frames(1);
  EXPECT_EQ(rendered(), 1u);
}

TEST_F(SpuMixer, DisabledSpuOutputsSilenceAndFreezesVoicesWhileCdAudioAccumulates) {
  spu_write(kSpuCnt, kEnable | kCdEnable);
  spu_write(0x1F801DB0, 0x7FFF);
  spu_write(0x1F801DB2, 0x7FFF);
  spu_write(0x1F801D80, 0x3FFF);
  spu_write(0x1F801D82, 0x3FFF);
  constant_voice(0);
  key_on(1);
  run_frames(10);
  drain();
  SpuVoiceState before, after;
  spu_get_voice_state(0, &before);
  ASSERT_EQ(before.active, 1u);

  spu_write(kSpuCnt, kCdEnable);  // SPU enable clear
  std::vector<int16_t> cd(2 * 50, 1000);
  spu_cd_audio_push(cd.data(), 50);
  run_frames(100);
  for (int16_t s : drain()) ASSERT_EQ(s, 0);
  spu_get_voice_state(0, &after);
  EXPECT_EQ(after.index, before.index);
  EXPECT_EQ(after.counter, before.counter);
  EXPECT_EQ(after.level, before.level);
  EXPECT_EQ(after.addr, before.addr);
  EXPECT_EQ(spu_cd_audio_buffered(), 50u) << "nothing drains the CD ring while disabled";
}

TEST_F(SpuMixer, IdleBatchesLeaveVoiceSweepsWhereTheyAre) {
  spu_write(kSpuCnt, kEnable);
  spu_write(voice_reg(5, 0x0), 0x0000);
  spu_write(voice_reg(5, 0x0), 0x8000 | 0x10);  // linear increase sweep, fast rate
  run_frames(100);
  EXPECT_EQ(spu_read(voice_reg(5, 0x0)), 0u) << "no voice plays: the idle path skips voice sweeps";
  constant_voice(0);
  key_on(1);
  run_frames(100);
  EXPECT_GT(spu_read(voice_reg(5, 0x0)), 0u) << "a playing voice brings back the full path";
}

// One voice looping a block of constant 4096 samples, pitch 0x1000, volumes
// 0x3FFF (x2 = 0x7FFE), attack rate 0 (+0x3800 a frame), held at 0x7FFF.
// Frame by frame, from the rules:
//   0: level 0 before its step                            -> 0
//   1: taps s[-2..1] = 0,0,4096,4096: raw (g[256] + g[0]) * 4096 >> 15 = 608;
//      level 0x3800: 608 * 0x3800 >> 15 = 266; * 0x7FFE >> 15 = 265; main: 264
//   2: raw (g[511] + g[256] + g[0]) * 4096 >> 15 = 3479; level 0x7000      -> 3042
//   3 on: all four taps 4096, the taps of fraction 0 add up to 0x7F80:
//      raw 4080; level 0x7FFF: 4079; 4078; main: 4077
// The block loops onto itself (flags loop start, loop end, repeat), so every
// later frame is 4077 on both sides. The CRC pins these 64 frames as
// interleaved little-endian 16-bit samples.
TEST_F(SpuMixer, GoldenWindowOfOneConstantVoice) {
  spu_write(kSpuCnt, kEnable);
  spu_write(0x1F801D80, 0x3FFF);
  spu_write(0x1F801D82, 0x3FFF);
  constant_voice(0);
  key_on(1);
  run_frames(64);
  const std::vector<int16_t> out = drain();
  ASSERT_EQ(out.size(), 128u);
  const int16_t kHead[] = {0, 264, 3042, 4077, 4077};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[2 * i], kHead[i]) << "frame " << i;
    EXPECT_EQ(out[2 * i + 1], kHead[i]) << "frame " << i;
  }
  for (size_t i = 8; i < out.size(); ++i) ASSERT_EQ(out[i], 4077) << "sample " << i;
  EXPECT_EQ(crc32_compute(out.data(), out.size() * 2), 0xA9DA9DB9u) << "CRC of the frames listed above";
}

}  // namespace
}  // namespace spu_test
