/*
 * Places ADPCM blocks straight into sound RAM and drives voices through register writes. A test
 * sets up its voices, keys them on, moves the clock with run_frames and collects the mixed samples
 * with drain. The clock g_cycle and the list g_raises are globals that outlive a test, so SetUp
 * resets both before it restarts the SPU.
 */
#include "tests/devices/spu_fixture.h"

#include <cstring>

namespace spu_test {

std::array<uint8_t, 16> block(uint8_t header, uint8_t flags, uint8_t nibble) {
  std::array<uint8_t, 16> b{};
  b[0] = header;
  b[1] = flags;
  for (int i = 2; i < 16; ++i) b[i] = static_cast<uint8_t>((nibble & 0xF) | (nibble & 0xF) << 4);
  return b;
}

void put_ram(uint32_t addr, const uint8_t *bytes, size_t n) { std::memcpy(spu_get_ram() + addr, bytes, n); }
void put_block(uint32_t addr, const std::array<uint8_t, 16> &b) { put_ram(addr, b.data(), b.size()); }
uint16_t ram_half(uint32_t addr) { return static_cast<uint16_t>(spu_get_ram()[addr] | spu_get_ram()[addr + 1] << 8); }

void setup_voice(int voice, const VoiceSetup &v) {
  spu_write(voice_reg(voice, 0x0), v.vol_l);
  spu_write(voice_reg(voice, 0x2), v.vol_r);
  spu_write(voice_reg(voice, 0x4), v.pitch);
  // Addresses are given in bytes but written in 8-byte units: 0x1000 goes out as 0x200.
  spu_write(voice_reg(voice, 0x6), v.start >> 3);
  spu_write(voice_reg(voice, 0x8), v.adsr_lo);
  spu_write(voice_reg(voice, 0xA), v.adsr_hi);
  spu_write(voice_reg(voice, 0xE), v.repeat >> 3);
}

void key_on(uint32_t mask) {
  spu_write(0x1F801D88, mask & 0xFFFF);
  spu_write(0x1F801D8A, mask >> 16);
}

void key_off(uint32_t mask) {
  spu_write(0x1F801D8C, mask & 0xFFFF);
  spu_write(0x1F801D8E, mask >> 16);
}

void Spu::SetUp() {
  g_cycle = 0;
  g_raises.clear();
  spu_set_output_gate(nullptr);
  spu_init();
  spu_catch_up();  // anchors the clock at 0
}

void Spu::run_frames(uint64_t frames) {
  // One frame is 768 cycles.
  g_cycle += frames * 768;
  spu_catch_up();
}

std::vector<int16_t> Spu::drain() {
  std::vector<int16_t> out(2 * spu_output_available());
  spu_output_pop(out.data(), spu_output_available());
  return out;
}

}  // namespace spu_test
