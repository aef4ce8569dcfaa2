// Throughput of the GTE's hottest commands through the same entry point
// translated code calls (gte_execute, latency included), with the inert
// precision shadow the program links. Reported as commands per second; the
// goal is at least 30 million RTPT.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gte/gte.h"
#include "tests/gte/gte_test_standins.h"

namespace {

constexpr uint32_t kSf = 1u << 19;

void scene(CPUState &cpu) {
  std::memset(&cpu, 0, sizeof cpu);
  gte_test::reset_standins();
  uint32_t *c = cpu.cop2_ctrl, *d = cpu.cop2_data;
  // A rotated camera, a light and a far colour, as a 3D scene sets them.
  c[0] = 0xF8000DDB;  // RT11, RT12
  c[1] = 0x08000123;
  c[2] = 0xFC000DDB;
  c[3] = 0x0300FF00;
  c[4] = 0x0F00;
  c[5] = static_cast<uint32_t>(-300);
  c[6] = 250;
  c[7] = 3000;
  c[8] = 0xFC000800;
  c[9] = 0xF0010C00;
  c[10] = 0x01000200;
  c[11] = 0x0F000300;
  c[12] = 0xFA00;
  c[16] = 0x08001000;
  c[17] = 0x02000400;
  c[18] = 0xF8001000;
  c[19] = 0x01007FFF;
  c[20] = 0x1000;
  c[13] = 0x400;
  c[21] = 0xFF0;
  c[24] = 160u << 16;
  c[25] = 120u << 16;
  c[26] = 0x155;
  c[27] = static_cast<uint32_t>(-0x1234) & 0xFFFF;
  c[28] = 0x01400000;
  d[0] = 0xFC000321;
  d[1] = 0x0789;
  d[2] = 0x0200F000;
  d[3] = 0x0FFF;
  d[4] = 0x01000100;
  d[5] = 0x0400;
  d[6] = 0x34C08040;
  d[8] = 0x0A00;
}

void run_command(benchmark::State &state, uint32_t cmd) {
  CPUState cpu;
  scene(cpu);
  for (auto _ : state) {
    gte_execute(&cpu, cmd);
    benchmark::DoNotOptimize(cpu.cop2_data[14]);
  }
  state.counters["Mcmd/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Rtpt(benchmark::State &state) { run_command(state, 0x30 | kSf); }
void BM_Nclip(benchmark::State &state) {
  CPUState cpu;
  scene(cpu);
  gte_execute(&cpu, 0x30 | kSf);  // a projected triangle to test
  for (auto _ : state) {
    gte_execute(&cpu, 0x06);
    benchmark::DoNotOptimize(cpu.cop2_data[24]);
  }
  state.counters["Mcmd/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
void BM_Ncds(benchmark::State &state) { run_command(state, 0x13 | kSf); }

}  // namespace

BENCHMARK(BM_Rtpt);
BENCHMARK(BM_Nclip);
BENCHMARK(BM_Ncds);
