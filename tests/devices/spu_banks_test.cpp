// Host sample banks and private voices, driven as the mod runtime will drive
// them (the mod API forwards its calls unchanged).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/spu/spu.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

class SpuBanks : public Spu {};

// A bank of n blocks of constant nibble, the last one looping back to the first.
std::vector<uint8_t> bank_data(uint32_t blocks, uint8_t nibble) {
  std::vector<uint8_t> d;
  for (uint32_t b = 0; b < blocks; ++b) {
    // The test for the last block comes first, so a bank of one block gets 0x03 and no loop start.
    // Four blocks get 0x04, 0x00, 0x00, 0x03.
    const auto blk = block(0x00, b + 1 == blocks ? 0x03 : b == 0 ? 0x04 : 0x00, nibble);
    d.insert(d.end(), blk.begin(), blk.end());
  }
  return d;
}

uint32_t snapshot_u32(const std::vector<uint8_t> &s, size_t off) {
  return s[off] | s[off + 1] << 8 | s[off + 2] << 16 | static_cast<uint32_t>(s[off + 3]) << 24;
}

std::vector<uint8_t> snapshot() {
  std::vector<uint8_t> s(spu_snapshot_bytes());
  spu_snapshot_write(s.data());
  return s;
}

TEST_F(SpuBanks, RegistrationRefusals) {
  const std::vector<uint8_t> d = bank_data(4, 1);
  struct Case {
    const char *what;
    uint32_t bank;
    const void *data;
    uint32_t length;
  };
  // Each row breaks one rule and keeps the others: 0x80010 is a multiple of 16, so only the upper
  // limit can refuse it. d holds just 64 bytes, so that refusal has to come before the data is
  // read.
  const Case kCases[] = {
      {"bank 0 is sound RAM", 0, d.data(), 64},      {"bank 32", 32, d.data(), 64},
      {"null data", 1, nullptr, 64},                 {"length 0", 1, d.data(), 0},
      {"length not a multiple of 16", 1, d.data(), 17}, {"longer than sound RAM", 1, d.data(), 0x80010},
  };
  for (const Case &c : kCases) EXPECT_EQ(spu_register_sample_bank(c.bank, c.data, c.length), 0) << c.what;
  EXPECT_EQ(spu_bind_next_voice_bank(0, 1), 0) << "nothing was registered";
}

TEST_F(SpuBanks, SameDataTwiceIsHarmlessDifferentDataIsRefused) {
  const std::vector<uint8_t> a = bank_data(4, 1), b = bank_data(4, 2);
  EXPECT_EQ(spu_register_sample_bank(5, a.data(), 64), 1);
  EXPECT_EQ(spu_register_sample_bank(5, a.data(), 64), 1);
  EXPECT_EQ(spu_register_sample_bank(5, b.data(), 64), 0);
  // The same pointer with a shorter length: 48 is a multiple of 16 too, so the call fails only
  // because it differs from the 64 bytes bank 5 already holds.
  EXPECT_EQ(spu_register_sample_bank(5, a.data(), 48), 0);
  EXPECT_EQ(spu_register_sample_bank(5, a.data(), 64), 1) << "the first data stayed";
  spu_init();
  EXPECT_EQ(spu_bind_next_voice_bank(0, 5), 0) << "reset frees every bank";
  EXPECT_EQ(spu_register_sample_bank(5, b.data(), 64), 1);
}

TEST_F(SpuBanks, BoundGuestVoicePlaysTheBankForOneKeyOn) {
  spu_write(kSpuCnt, kEnable);
  const std::vector<uint8_t> d = bank_data(4, 1);
  ASSERT_EQ(spu_register_sample_bank(2, d.data(), 64), 1);
  put_block(0x1000, block(0x00, 0x07, 0));  // sound RAM: silence at the same offset
  VoiceSetup s;
  s.start = s.repeat = 0x0;
  setup_voice(3, s);
  spu_write(voice_reg(3, 0x6), 0x1000 >> 3);
  EXPECT_EQ(spu_bind_next_voice_bank(3, 2), 1);
  // Voice records are 114 bytes each from offset 512, so voice 3 starts at 854. Its word at +16
  // (870) is the bank waiting for the next key-on, and the word at +12 (866) is the bank in use.
  EXPECT_EQ(snapshot_u32(snapshot(), 512 + 3 * 114 + 16), 2u) << "bound for the next key-on";
  // The start register counts 8-byte units within whichever memory the key-on picks, so the bound
  // voice needs 0 here and the sound RAM pass below needs 0x1000 >> 3 again.
  spu_write(voice_reg(3, 0x6), 0);  // offset 0 in the bank
  key_on(1u << 3);
  run_frames(10);
  // Voice 3 is captured at 0xC00: the bank's 4096 samples sound.
  EXPECT_NE(ram_half(0xC00 + 2 * 9), 0);
  const std::vector<uint8_t> snap = snapshot();
  EXPECT_EQ(snapshot_u32(snap, 512 + 3 * 114 + 12), 2u);
  EXPECT_EQ(snapshot_u32(snap, 512 + 3 * 114 + 16), 0u) << "the binding served its key-on";
  spu_write(voice_reg(3, 0x6), 0x1000 >> 3);
  key_on(1u << 3);
  // Ten more frames bring the capture to halfword 19, the last one written, so the check below
  // reads a sample from the second key-on and not the first.
  run_frames(10);
  EXPECT_EQ(snapshot_u32(snapshot(), 512 + 3 * 114 + 12), 0u) << "the second key-on plays sound RAM";
  EXPECT_EQ(ram_half(0xC00 + 2 * 19), 0);
  EXPECT_EQ(spu_bind_next_voice_bank(3, 2), 1);
  EXPECT_EQ(spu_bind_next_voice_bank(3, 0), 1) << "bank 0 cancels";
  EXPECT_EQ(snapshot_u32(snapshot(), 512 + 3 * 114 + 16), 0u);
  EXPECT_EQ(spu_bind_next_voice_bank(24, 2), 0);
  EXPECT_EQ(spu_bind_next_voice_bank(3, 32), 0);
  EXPECT_EQ(spu_bind_next_voice_bank(3, 9), 0) << "bank 9 is not registered";
}

TEST_F(SpuBanks, PrivateVoicePlayRefusals) {
  const std::vector<uint8_t> d = bank_data(4, 1);
  ASSERT_EQ(spu_register_sample_bank(1, d.data(), 64), 1);
  // Entries follow the guest voice registers, entry i standing for offset 2 * i: two volumes,
  // pitch, start in 8-byte units, then the two ADSR words.
  const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
  EXPECT_EQ(spu_private_voice_play(24, 1, regs, 0), 0) << "voice 24";
  EXPECT_EQ(spu_private_voice_play(0, 2, regs, 0), 0) << "unregistered bank";
  EXPECT_EQ(spu_private_voice_play(0, 0, regs, 0), 0) << "bank 0";
  EXPECT_EQ(spu_private_voice_play(0, 1, nullptr, 0), 0) << "no register block";
  EXPECT_EQ(spu_private_voice_play(0, 1, regs, 4), 0) << "mode 4";
  EXPECT_EQ(spu_private_voice_active(), 0u);
  EXPECT_EQ(spu_snapshot_bytes(), SPU_SNAPSHOT_BYTES) << "no private voice ever played";
  EXPECT_EQ(spu_private_voice_volume(24, 0, 0), 0);
}

TEST_F(SpuBanks, PrivateVoicesPlayStopAndReport) {
  spu_write(kSpuCnt, kEnable);
  spu_write(0x1F801D80, 0x3FFF);
  spu_write(0x1F801D82, 0x3FFF);
  const std::vector<uint8_t> d = bank_data(4, 1);
  ASSERT_EQ(spu_register_sample_bank(7, d.data(), 64), 1);
  const uint16_t regs[8] = {0x3FFF, 0x2000, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
  for (uint32_t v : {0u, 5u, 23u}) ASSERT_EQ(spu_private_voice_play(v, 7, regs, 0), 1);
  EXPECT_EQ(spu_private_voice_active(), 1u | 1u << 5 | 1u << 23);
  EXPECT_EQ(spu_snapshot_bytes(), SPU_SNAPSHOT_PRIVATE_BYTES);
  run_frames(10);
  const std::vector<int16_t> out = drain();
  EXPECT_NE(out[2 * 9], 0) << "private voices are mixed";
  EXPECT_NE(out[2 * 9], out[2 * 9 + 1]) << "with their own volumes";
  EXPECT_EQ(spu_read(0x1F801D88), 0u) << "guest registers untouched";

  spu_private_voice_stop(1u | 1u << 5 | 1u << 23);
  SpuEvent e[2];
  // Three voices were keyed off and the array has room for two, so the newest two come back,
  // oldest first: voices 5 and 23, not 0. Events number private voices from 24.
  ASSERT_EQ(spu_event_get(e, 2), 2u);
  EXPECT_EQ(e[0].kind, SPU_EVENT_KEYOFF);
  EXPECT_EQ(e[0].voice, 24 + 5);
  EXPECT_EQ(e[0].pitch, 0x1000) << "fields from the private register block";
  EXPECT_EQ(e[0].adsr, 0x1FC000FFu);
  EXPECT_EQ(e[1].voice, 24 + 23);
  run_frames(2);  // linear release at rate 0 from 0x7FFF: two frames
  EXPECT_EQ(spu_private_voice_active(), 0u);
}

TEST_F(SpuBanks, PrivateVoicePastItsBankPlaysTheSilentEndAndStops) {
  spu_write(kSpuCnt, kEnable);
  const std::vector<uint8_t> d = bank_data(2, 1);
  ASSERT_EQ(spu_register_sample_bank(1, d.data(), 32), 1);
  // A start of 4 units is byte 32, just past the two blocks of the bank. The play call still
  // accepts it, and the voice plays a silent block in place of bank data.
  const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 32 >> 3, 0x00FF, 0x1FC0, 0, 0};
  ASSERT_EQ(spu_private_voice_play(2, 1, regs, 0), 1);
  run_frames(28);
  EXPECT_EQ(spu_private_voice_active(), 1u << 2) << "28 silent samples";
  for (int16_t s : drain()) EXPECT_EQ(s, 0);
  // Pitch 0x1000 uses one sample a frame, so 28 frames consume one block and the voice stops on
  // the 29th.
  run_frames(1);
  EXPECT_EQ(spu_private_voice_active(), 0u);
  std::vector<SpuEvent> e(spu_event_total());
  e.resize(spu_event_get(e.data(), e.size()));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, SPU_EVENT_KEYON);
  EXPECT_EQ(e[0].voice, 26);
  EXPECT_EQ(e[1].kind, SPU_EVENT_END_STOP);
  EXPECT_EQ(spu_read(0x1F801D9C), 0u) << "private voices set no end flag";
}

TEST_F(SpuBanks, PrivateModesChooseNoiseAndReverbSend) {
  const std::vector<uint8_t> d = bank_data(4, 0);  // silent blocks: only noise can sound
  struct Case {
    uint32_t mode;
    bool sounds, sends;
  };
  const Case kCases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case &c : kCases) {
    // Each mode starts from a reset, which also frees the bank. The clock has moved on since the
    // last round, so the catch-up must anchor it again, or run_frames would only set the anchor
    // and mix nothing.
    spu_init();
    spu_catch_up();
    spu_write(kSpuCnt, kEnable | (15 << 10) | (3 << 8));
    spu_write(0x1F801D80, 0x3FFF);
    ASSERT_EQ(spu_register_sample_bank(1, d.data(), 64), 1);
    const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
    ASSERT_EQ(spu_private_voice_play(0, 1, regs, c.mode), 1);
    run_frames(40);
    bool sounded = false;
    for (int16_t s : drain()) sounded = sounded || s != 0;
    EXPECT_EQ(sounded, c.sounds) << "mode " << c.mode;
    const std::vector<uint8_t> snap = snapshot();
    const uint32_t hold = snapshot_u32(snap, 3280) | snapshot_u32(snap, 3284);
    // Mode 2 sends to the reverb, but its blocks are silent, so the reverb input stays 0; only
    // mode 3 has both a send and a sound.
    EXPECT_EQ(hold != 0, c.sends && c.sounds) << "mode " << c.mode << ": reverb input";
  }
}

TEST_F(SpuBanks, PrivateVolumeSetsFixedLevelsAndSweeps) {
  spu_write(kSpuCnt, kEnable);
  const std::vector<uint8_t> d = bank_data(4, 1);
  ASSERT_EQ(spu_register_sample_bank(1, d.data(), 64), 1);
  const uint16_t regs[8] = {0x1000, 0x1000, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
  ASSERT_EQ(spu_private_voice_play(0, 1, regs, 0), 1);
  // The voice starts at 0x1000 x 2 = 0x2000 on both sides. Bit 15 of the right value selects a
  // sweep, which goes on from that level: one frame at rate 0 gives 0x2000 + 0x3800 = 0x5800.
  ASSERT_EQ(spu_private_voice_volume(0, 0x0800, 0x8000), 1);  // right: linear increase sweep from 0x2000
  run_frames(1);
  const std::vector<uint8_t> snap = snapshot();
  const size_t rec = 3312 + 17;  // private voice 0's voice record
  EXPECT_EQ(static_cast<int16_t>(snap[rec + 102] | snap[rec + 103] << 8), 0x1000) << "left fixed: 0x800 x 2";
  EXPECT_EQ(static_cast<int16_t>(snap[rec + 108] | snap[rec + 109] << 8), 0x2000 + 0x3800) << "right sweeps on";
}

}  // namespace
}  // namespace spu_test
