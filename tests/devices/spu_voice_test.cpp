// Voices: ADPCM decoding, loop flags, pitch stepping, the interpolation table
// and noise.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

class SpuVoice : public Spu {};

TEST(SpuGaussTable, EndValuesAndFourTapSums) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(spu_gauss_table[i], -1) << i;
  EXPECT_EQ(spu_gauss_table[511], 0x59B3);
  for (int i = 0; i < 256; ++i) {
    // A fraction takes one entry from each quarter of the 512-entry table; for i = 0 these are 0,
    // 0xFF, 0x100 and 0x1FF. Their sum stays within one of 0x7F80, slightly under 0x8000.
    const int sum = spu_gauss_table[i] + spu_gauss_table[0xFF - i] + spu_gauss_table[0x100 + i] +
                    spu_gauss_table[0x1FF - i];
    EXPECT_GE(sum, 0x7F7F) << i;
    EXPECT_LE(sum, 0x7F81) << i;
    // spu_gauss_taps keeps the same four entries side by side for each fraction. Fraction 0 has
    // entry 0x1FF (0x59B3) second and entry 0 (-1) last.
    const std::array<int16_t, 4> taps = {spu_gauss_table[0xFF - i], spu_gauss_table[0x1FF - i],
                                         spu_gauss_table[0x100 + i], spu_gauss_table[i]};
    EXPECT_EQ(spu_gauss_taps[i], taps) << "regrouped taps of fraction " << i;
  }
}

TEST_F(SpuVoice, AdpcmBlocksDecodeByShiftAndFilter) {
  struct Case {
    const char *what;
    uint8_t header, nibble;
    int16_t hist1, hist2;
    int16_t first, second, last;
  };
  // The header's low nibble is the shift, the high one the filter. Filter 1 gives (1000 x 60 + 32)
  // >> 6 = 938, then 879 from 938. Filter 4 weighs the last two samples by 122 and -60: (122000 -
  // 30000 + 32) >> 6 = 1438. In the saturating case 28672 + 26880 = 55552 is held to 0x7FFF.
  const Case kCases[] = {
      {"shift 0, no filter: nibble << 12", 0x00, 1, 0, 0, 4096, 4096, 4096},
      {"negative nibble", 0x00, 0xF, 0, 0, -4096, -4096, -4096},
      {"shift 12", 0x0C, 7, 0, 0, 7, 7, 7},
      {"shift 13..15 act as 12", 0x0F, 7, 0, 0, 7, 7, 7},
      {"filter 1: 60/64 of the last sample", 0x10, 0, 1000, 0, 938, 879, 165},
      {"filter 4 with both coefficients", 0x40, 0, 1000, 500, 1438, 1804, -1024},
      {"filters 5..15 have no coefficients", 0x50, 0, 1000, 500, 0, 0, 0},
      {"filter 15", 0xF0, 1, 1000, 500, 4096, 4096, 4096},
      {"the sum saturates", 0x10, 7, 0x7000, 0, 0x7FFF, 0x7FFF, 0x7FFF},
  };
  for (const Case &c : kCases) {
    put_block(0x2000, block(c.header, 0, c.nibble));
    qv::spu::SpuVoice &v = qv::spu::s_spu.voices[0];
    v = qv::spu::SpuVoice{};
    v.addr = 0x2000;
    v.hist1 = c.hist1;
    v.hist2 = c.hist2;
    // The window is three carried samples followed by the block's 28. Marking old samples 25 and
    // 27 shows that they are moved to the front before the new block overwrites them.
    v.decoded[3 + 25] = 11;
    v.decoded[3 + 27] = 33;
    qv::spu::voice_next_block(0, v);
    EXPECT_EQ(v.decoded[3], c.first) << c.what;
    EXPECT_EQ(v.decoded[4], c.second) << c.what;
    EXPECT_EQ(v.decoded[3 + 27], c.last) << c.what;
    EXPECT_EQ(v.decoded[0], 11) << c.what << ": the previous block's samples 25..27 lead the window";
    EXPECT_EQ(v.decoded[2], 33) << c.what;
    EXPECT_EQ(v.addr, 0x2010u) << c.what;
    EXPECT_EQ(v.index, 0u) << c.what;
  }
}

TEST_F(SpuVoice, BlockFetchWrapsInsideSoundRam) {
  qv::spu::SpuVoice &v = qv::spu::s_spu.voices[0];
  v = qv::spu::SpuVoice{};
  // The last block of sound RAM: 0x7FFF0 + 0x10 = 0x80000 wraps to 0.
  v.addr = 0x7FFF0;
  qv::spu::voice_next_block(0, v);
  EXPECT_EQ(v.addr, 0u);
}

// The total also counts events the ring has overwritten, so it is an upper bound for the buffer;
// the second step trims it to the number returned.
std::vector<SpuEvent> events() {
  std::vector<SpuEvent> e(spu_event_total());
  e.resize(spu_event_get(e.data(), e.size()));
  return e;
}

TEST_F(SpuVoice, LoopEndWithoutRepeatStopsTheVoiceInTheFollowingFrame) {
  spu_write(kSpuCnt, kEnable);
  put_block(0x1000, block(0x00, 0x01, 1));
  VoiceSetup s;
  s.start = 0x1000;
  // Different from the start address, so the stop event's value can be told apart as the loop
  // address.
  s.repeat = 0x3000;
  setup_voice(2, s);
  key_on(1u << 2);
  run_frames(1);
  EXPECT_EQ(spu_read(0x1F801D9C), 1u << 2) << "the end bit is set when the block is decoded";
  // Frame 1 decoded the block, and 27 more reach the last of its 28 samples. The voice stops in
  // frame 29, when it would need another block.
  run_frames(27);
  SpuVoiceState st;
  EXPECT_EQ(spu_get_voice_state(2, &st)->active, 1u) << "still playing the block's last sample";
  run_frames(1);
  EXPECT_EQ(spu_get_voice_state(2, &st)->active, 0u);
  const std::vector<SpuEvent> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, SPU_EVENT_KEYON);
  EXPECT_EQ(e[0].value, 0x1000u);
  EXPECT_EQ(e[1].kind, SPU_EVENT_END_STOP);
  EXPECT_EQ(e[1].voice, 2);
  EXPECT_EQ(e[1].value, 0x3000u);
  key_on(1u << 2);
  EXPECT_EQ(spu_read(0x1F801D9C), 0u) << "key-on clears the end bit";
}

TEST_F(SpuVoice, LoopEndWithRepeatJumpsAndLoopStartSetsTheRepeatAddress) {
  spu_write(kSpuCnt, kEnable);
  put_block(0x1000, block(0x00, 0x04, 1));  // loop start
  put_block(0x1010, block(0x00, 0x03, 1));  // loop end, repeat
  VoiceSetup s;
  s.start = 0x1000;
  s.repeat = 0x3000;
  setup_voice(0, s);
  key_on(1);
  run_frames(1);
  SpuVoiceState st;
  spu_get_voice_state(0, &st);
  EXPECT_EQ(st.loop_addr, 0x1000u);
  EXPECT_EQ(spu_read(voice_reg(0, 0xE)), 0x1000u >> 3) << "the mixer writes the repeat register";
  // Frame 29 fetches the second block and frame 57 the first one again. A fetch moves addr on to
  // the following block, hence 0x1010 below while 0x1000 plays.
  run_frames(28 + 28);  // the second block, then the jump back
  spu_get_voice_state(0, &st);
  EXPECT_EQ(st.active, 1u);
  EXPECT_EQ(st.addr, 0x1010u) << "playing the loop-start block again";
  const std::vector<SpuEvent> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].kind, SPU_EVENT_END_LOOP);
  EXPECT_EQ(e[1].value, 0x1000u);
}

TEST_F(SpuVoice, WritingTheRepeatRegisterSetsTheLoopAddressAtOnce) {
  // The register counts in units of 8 bytes: 0x1234 x 8 = 0x91A0. No frame is rendered before the
  // check.
  spu_write(voice_reg(4, 0xE), 0x1234);
  SpuVoiceState st;
  EXPECT_EQ(spu_get_voice_state(4, &st)->loop_addr, 0x91A0u);
}

TEST_F(SpuVoice, PitchStepsThroughTheBlock) {
  struct Case {
    const char *what;
    uint16_t pitch;
    uint32_t frames, index, counter;
  };
  // The counter's low 12 bits are the fraction. Eight steps of 0x3FFF make 0x1FFF8, or 31 whole
  // steps and 0xFF8; the index stops at 28, so three steps stay in the counter as 0x3FF8. Frame 9
  // adds 0x3FFF to that, giving 0x7FF7: index 7, fraction 0xFF7.
  const Case kCases[] = {
      {"0x1000: one source sample per frame", 0x1000, 5, 5, 0},
      {"0x2000: two per frame", 0x2000, 5, 10, 0},
      {"0x0800: half a sample per frame", 0x0800, 5, 2, 0x800},
      {"0x4000 is masked to 0: the voice stands still", 0x4000, 5, 0, 0},
      {"0x5000 is masked to 0x1000", 0x5000, 5, 5, 0},
      {"the index stops at the block's end, whole steps wait in the counter", 0x3FFF, 8, 28, 0x3FF8},
      {"... and are used after the next block's first sample", 0x3FFF, 9, 7, 0xFF7},
  };
  for (const Case &c : kCases) {
    spu_init();
    spu_catch_up();
    spu_write(kSpuCnt, kEnable);
    put_block(0x1000, block(0x00, 0x00, 1));
    VoiceSetup s;
    s.pitch = c.pitch;
    setup_voice(0, s);
    key_on(1);
    run_frames(c.frames);
    SpuVoiceState st;
    spu_get_voice_state(0, &st);
    EXPECT_EQ(st.index, c.index) << c.what;
    EXPECT_EQ(st.counter, c.counter) << c.what;
  }
}

TEST_F(SpuVoice, PitchModulationHasNoEffect) {
  put_block(0x1000, block(0x02, 0x00, 3));
  auto run = [&](uint16_t pmon) {
    spu_init();
    spu_catch_up();
    spu_write(kSpuCnt, kEnable);
    spu_write(0x1F801D80, 0x3FFF);
    spu_write(0x1F801D82, 0x3FFF);
    for (int v = 0; v < 2; ++v) setup_voice(v, VoiceSetup{});
    // Bit 1 selects voice 1, which has voice 0 before it as a modulation source; the output must
    // still equal the run with no bit set.
    spu_write(0x1F801D90, pmon);
    key_on(3);
    run_frames(40);
    return drain();
  };
  put_block(0x1000, block(0x02, 0x00, 3));
  const std::vector<int16_t> plain = run(0);
  put_block(0x1000, block(0x02, 0x00, 3));
  EXPECT_EQ(run(0x0002), plain);
}

// The noise generator's shift register, modelled on its own: the timer runs
// out on every frame at noise shift 15 and step 3.
TEST_F(SpuVoice, NoiseModeVoicePlaysTheShiftRegister) {
  spu_write(kSpuCnt, kEnable | (15 << 10) | (3 << 8));
  spu_write(0x1F801D94, 1u << 1);  // voice 1 plays noise
  put_block(0x1000, block(0x00, 0x00, 1));
  setup_voice(1, VoiceSetup{});
  key_on(1u << 1);
  run_frames(40);
  // Voice 1's enveloped samples are captured at 0x800 + 2 * frame.
  uint16_t lfsr = 0;
  for (uint32_t f = 0; f < 40; ++f) {
    // The envelope rises by 0x3800 a frame from 0 and is held at 0x7FFF, since a third step would
    // reach 0xA800.
    const int32_t level = f == 0 ? 0 : f == 1 ? 0x3800 : f == 2 ? 0x7000 : 0x7FFF;
    const int16_t expected = static_cast<int16_t>((static_cast<int16_t>(lfsr) * level) >> 15);
    // Compared before the model steps, so frame 0 uses the register's starting value 0. Frame 2
    // has register 3 and level 0x7000, giving 86016 >> 15 = 2.
    EXPECT_EQ(static_cast<int16_t>(ram_half(0x800 + 2 * f)), expected) << "frame " << f;
    const uint32_t x = lfsr;
    // The bit shifted in is the inverted parity of bits 15, 12, 11 and 10. The inversion lets the
    // register leave 0: it runs 0, 1, 3, 7.
    lfsr = static_cast<uint16_t>((x << 1) | (1 - (((x >> 15) ^ (x >> 12) ^ (x >> 11) ^ (x >> 10)) & 1)));
  }
  EXPECT_NE(lfsr, 0);
}

}  // namespace
}  // namespace spu_test
