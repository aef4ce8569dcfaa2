// The SPU mixer at full load: 24 guest voices playing looped ADPCM at
// different pitches, every voice sending to the reverb, the reverb writing,
// CD audio mixed in. One iteration mixes one second of output (44,100
// frames); "core_share" is the host time per iteration over one second, the
// share of one host core the SPU takes (goal: under 2 %).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/spu/spu.h"
#include "tests/devices/spu_standins.h"

namespace {

constexpr uint32_t kFramesPerSecond = 44100;
constexpr uint32_t kCyclesPerFrame = 768;

void w(uint32_t addr, uint16_t v) { spu_write(addr, v); }

// Four looping instruments of 64 blocks (1 KiB) each, with every filter and
// shift.
void load_instruments() {
  uint8_t *ram = spu_get_ram();
  uint32_t seed = 12345;
  for (uint32_t inst = 0; inst < 4; ++inst) {
    const uint32_t base = 0x1000 + inst * 0x400;
    for (uint32_t b = 0; b < 64; ++b) {
      uint8_t *blk = ram + base + 16 * b;
      blk[0] = static_cast<uint8_t>(((b % 5) << 4) | (4 + (b + inst) % 8));
      blk[1] = b == 0 ? 0x04 : b == 63 ? 0x03 : 0x00;
      for (int i = 2; i < 16; ++i) {
        seed = seed * 1103515245u + 12345u;
        blk[i] = static_cast<uint8_t>(seed >> 16);
      }
    }
  }
}

void setup_reverb() {
  // A hall-like configuration over the top 64 KiB of sound RAM.
  w(0x1F801DA2, static_cast<uint16_t>(0x70000 >> 3));
  const uint16_t cfg[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0,
                            0x0904, 0x076B, 0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E,
                            0x050F, 0x0305, 0x0462, 0x02B7, 0x042F, 0x0265, 0x03C5, 0x0235, 0x01C0, 0x00E3,
                            0x8000, 0x8000};
  for (uint32_t i = 0; i < 32; ++i) w(0x1F801DC0 + 2 * i, cfg[i]);
  w(0x1F801D84, 0x3000);
  w(0x1F801D86, 0x3000);
}

void setup_machine() {
  spu_test::g_cycle = 0;
  spu_init();
  spu_catch_up();
  load_instruments();
  w(0x1F801DAA, 0x8000 | 0x0080 | 0x0001 | 0x0004);  // enable, reverb writes, CD audio into reverb
  w(0x1F801D80, 0x3FFF);
  w(0x1F801D82, 0x3FFF);
  w(0x1F801DB0, 0x2000);
  w(0x1F801DB2, 0x2000);
  setup_reverb();
  for (uint32_t v = 0; v < 24; ++v) {
    const uint32_t r = 0x1F801C00 + 16 * v;
    w(r + 0x0, static_cast<uint16_t>(0x0800 + 0x100 * (v % 8)));
    w(r + 0x2, v % 3 == 0 ? 0xC010 : static_cast<uint16_t>(0x0900 + 0x80 * (v % 5)));  // some sweep
    w(r + 0x4, static_cast<uint16_t>(0x0400 + 0x1F3 * v));
    w(r + 0x6, static_cast<uint16_t>((0x1000 + (v % 4) * 0x400) >> 3));
    w(r + 0x8, 0x8F7F);  // exponential attack, decay, high sustain level
    w(r + 0xA, 0x5FC8);  // slow exponential sustain decrease
  }
  w(0x1F801D98, 0xFFFF);
  w(0x1F801D9A, 0x00FF);
  w(0x1F801D88, 0xFFFF);
  w(0x1F801D8A, 0x00FF);
}

void BM_Spu24VoicesWithReverbOneSecond(benchmark::State &state) {
  setup_machine();
  std::vector<int16_t> cd(2 * kFramesPerSecond, 0);
  for (uint32_t i = 0; i < kFramesPerSecond; ++i) cd[2 * i] = cd[2 * i + 1] = static_cast<int16_t>((i * 37) & 0x3FFF);
  std::vector<int16_t> sink(2 * 16384);
  uint32_t voices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Keep every voice sounding: key all 24 on again at the start of each second.
    spu_write(0x1F801D88, 0xFFFF);
    spu_write(0x1F801D8A, 0x00FF);
    spu_cd_audio_push(cd.data(), static_cast<int>(kFramesPerSecond));
    state.ResumeTiming();
    // The frontend's pump: catch up and drain once per host frame (60 Hz).
    for (uint32_t f = 0; f < 60; ++f) {
      spu_test::g_cycle += static_cast<uint64_t>(kFramesPerSecond) * kCyclesPerFrame / 60;
      spu_catch_up();
      spu_output_pop(sink.data(), 16384);
    }
    SpuDebugInfo d;
    spu_debug_info(&d);
    voices = static_cast<uint32_t>(__builtin_popcount(d.active_mask));
    state.counters["events"] = static_cast<double>(spu_event_total());
    benchmark::DoNotOptimize(sink.data());
  }
  state.counters["active_voices"] = voices;
  state.counters["core_share_pct"] = benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Spu24VoicesWithReverbOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
