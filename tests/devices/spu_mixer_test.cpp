// The SPU's clock and the work of one frame: catch-up counts, re-anchoring,
// the disabled SPU, the idle path, and golden output windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_shadow.h"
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

// A second window with filtered blocks, a fractional pitch and distinct
// volumes, checked against a model of one voice written here from the
// hardware's rules alone (it shares only the Gaussian table with the mixer): ADPCM with
// filters 1 and 2, the 4-tap Gaussian at fraction (counter >> 4) & 0xFF, a
// linear attack of 0xE00 a frame held at 0x7FFF, fixed volumes and the main
// volume. The CRC pins the model's 300 frames.
std::vector<int16_t> one_voice_model(const std::array<uint8_t, 16> blocks[2], uint32_t pitch, int32_t vol_l,
                                     int32_t vol_r, int32_t main, int frames) {
  // The source stream: block A, B, A, B... (B loops back to A), each block
  // decoded with the history the previous one left.
  std::vector<int32_t> src = {0, 0, 0};  // the three samples before the first block
  int32_t h1 = 0, h2 = 0;
  for (int k = 0; k < 40; ++k) {
    const std::array<uint8_t, 16> &b = blocks[k & 1];
    const int shift = std::min(b[0] & 0xF, 12), filter = b[0] >> 4;
    const int f0[] = {0, 60, 115, 98, 122}, f1[] = {0, 0, -52, -55, -60};
    for (int i = 0; i < 28; ++i) {
      int nib = (b[2 + i / 2] >> (4 * (i % 2))) & 0xF;
      if (nib >= 8) nib -= 16;
      int32_t v = ((nib * 4096) >> shift) + ((f0[filter] * h1 + f1[filter] * h2 + 32) >> 6);
      v = std::clamp(v, -32768, 32767);
      h2 = h1;
      h1 = v;
      src.push_back(v);
    }
  }
  std::vector<int16_t> out;
  uint32_t pos = 0, counter = 0;  // source sample n = pos, within the stream
  int32_t level = 0;
  for (int f = 0; f < frames; ++f) {
    const int i = (counter >> 4) & 0xFF;
    const int32_t raw = static_cast<int16_t>(
        (spu_gauss_table[0xFF - i] * src[pos] + spu_gauss_table[0x1FF - i] * src[pos + 1] +
         spu_gauss_table[0x100 + i] * src[pos + 2] + spu_gauss_table[i] * src[pos + 3]) >> 15);
    const int32_t s = (raw * level) >> 15;
    level = std::min(level + 0xE00, 0x7FFF);
    // Within one block the index follows the counter; the block's end holds
    // the leftover steps for one frame (never reached here: 0x0C00 < 0x1000).
    counter += pitch;
    pos += counter >> 12;
    counter &= 0xFFF;
    const int32_t l = (s * vol_l) >> 15, r = (s * vol_r) >> 15;
    out.push_back(static_cast<int16_t>(std::min((l * main) >> 15, 0x7FFF)));
    out.push_back(static_cast<int16_t>(std::min((r * main) >> 15, 0x7FFF)));
  }
  return out;
}

TEST_F(SpuMixer, GoldenWindowOfFilteredBlocksAtAFractionalPitchMatchesAModel) {
  std::array<uint8_t, 16> blocks[2] = {block(0x12, 0x04, 0), block(0x21, 0x03, 0)};
  for (int i = 2; i < 16; ++i) {
    blocks[0][i] = static_cast<uint8_t>(0x1F + 0x35 * i);
    blocks[1][i] = static_cast<uint8_t>(0xE2 - 0x2B * i);
  }
  put_block(0x2000, blocks[0]);
  put_block(0x2010, blocks[1]);
  spu_write(kSpuCnt, kEnable);
  spu_write(0x1F801D80, 0x3FFF);
  spu_write(0x1F801D82, 0x3FFF);
  VoiceSetup v;
  v.start = 0x2000;
  v.repeat = 0x3000;  // replaced by block A's loop start
  v.pitch = 0x0C00;
  v.vol_l = 0x3000;
  v.vol_r = 0x1800;
  v.adsr_lo = 0x08FF;  // linear attack at rate 8: 7 << 9 = 0xE00 a frame; then held at 0x7FFF
  setup_voice(0, v);
  key_on(1);
  run_frames(300);
  const std::vector<int16_t> out = drain();
  const std::vector<int16_t> model = one_voice_model(blocks, 0x0C00, 0x6000, 0x3000, 0x7FFE, 300);
  ASSERT_EQ(out.size(), model.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], model[i]) << "sample " << i;
  EXPECT_GT(std::set<int16_t>(out.begin(), out.end()).size(), 200u) << "a window with something in it";
  EXPECT_EQ(crc32_compute(model.data(), model.size() * 2), 0xC762671Cu) << "CRC of the model's frames";
}

}  // namespace
}  // namespace spu_test
