// tests/devices/spu_fixture.h — a freshly reset SPU with its clock anchored
// at cycle 0, and helpers to place ADPCM blocks and set up voices.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "devices/spu/spu.h"
#include "tests/devices/spu_standins.h"

namespace spu_test {

constexpr uint32_t kSpuCnt = 0x1F801DAA;
constexpr uint32_t kSpuStat = 0x1F801DAE;
constexpr uint16_t kEnable = 0x8000;
constexpr uint16_t kIrqEnable = 0x0040;
constexpr uint16_t kReverbWrite = 0x0080;
constexpr uint16_t kCdEnable = 0x0001;

constexpr uint32_t voice_reg(int voice, uint32_t offset) { return 0x1F801C00u + 16u * voice + offset; }

// One 16-byte ADPCM block whose 28 nibbles are all the same.
std::array<uint8_t, 16> block(uint8_t header, uint8_t flags, uint8_t nibble);
void put_ram(uint32_t addr, const uint8_t *bytes, size_t n);
void put_block(uint32_t addr, const std::array<uint8_t, 16> &b);
uint16_t ram_half(uint32_t addr);

struct VoiceSetup {
  uint16_t vol_l = 0x3FFF, vol_r = 0x3FFF;
  uint16_t pitch = 0x1000;
  uint32_t start = 0x1000;  // bytes
  uint32_t repeat = 0;      // bytes
  // Attack in three frames to 0x7FFF, held there (sustain level 0x8000, sustain
  // rate 127); linear release in two frames.
  uint16_t adsr_lo = 0x00FF, adsr_hi = 0x1FC0;
};
void setup_voice(int voice, const VoiceSetup &v);
void key_on(uint32_t mask);
void key_off(uint32_t mask);

class Spu : public ::testing::Test {
 public:
  void SetUp() override;
  // Advances the guest clock by whole frames and catches the SPU up.
  void run_frames(uint64_t frames);
  // Pops everything in the output ring.
  std::vector<int16_t> drain();
};

}  // namespace spu_test
