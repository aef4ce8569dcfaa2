// bench/tools/translator_bench.cpp — a CPU-bound guest program (loops,
// copies, calls and returns, a sort) translated and run on the runtime with
// default timing. Reports guest instructions per host second and the ratio
// of guest time (cycles at 33.8688 MHz) to host time.
//
// The instruction count comes from a second translation of the same program
// with a block-end hook: each hook call names the block that runs next, and
// the block lengths are those the generated code passes to the slicer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_cpubench_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_counted_psx_game_layout;

namespace {

constexpr double kGuestHz = 33868800.0;

std::map<uint32_t, uint32_t> g_block_length;
uint64_t g_counted = 0;

std::map<uint32_t, uint32_t> read_block_lengths(const std::string &dir) {
  std::map<uint32_t, uint32_t> out;
  const std::regex slice(R"(psx_slice_block_impl\(cpu, 0x([0-9A-F]{8})u, (\d+)u, 0u\))");
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".c") continue;
    std::ifstream in(e.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, slice)) out[std::stoul(m[1], nullptr, 16)] = std::stoul(m[2]);
  }
  return out;
}

uint64_t count_instructions() {
  g_block_length = read_block_lengths(QV_COUNT_GEN_DIR);
  qv::testing::GuestMachine m(&guest_cpubench_counted_psx_game_layout, QV_COUNT_EXE, QV_COUNT_ELF);
  const uint32_t entry = guest_cpubench_counted_psx_game_layout.entry_pc;
  g_counted = g_block_length[entry];
  if (!m.call(entry)) return 0;
  return g_counted;
}

}  // namespace

extern "C" void qv_bench_block_hook(CPUState *, uint32_t next) {
  auto it = g_block_length.find(next);
  if (it != g_block_length.end()) g_counted += it->second;
}

static void BM_TranslatedGuestProgram(benchmark::State &state) {
  static const uint64_t instructions = count_instructions();
  qv::testing::GuestMachine m(&guest_cpubench_psx_game_layout, QV_BENCH_EXE, QV_BENCH_ELF);
  const uint32_t entry = guest_cpubench_psx_game_layout.entry_pc;
  const CPUState start = m.cpu;
  uint64_t cycles = 0;
  uint32_t result = 0;
  for (auto _ : state) {
    m.cpu = start;
    const uint64_t before = psx_get_cycle_count();
    if (!m.call(entry)) {
      state.SkipWithError(m.error().c_str());
      return;
    }
    cycles += psx_get_cycle_count() - before;
    result = m.cpu.gpr[2];
  }
  benchmark::DoNotOptimize(result);
  const double n = static_cast<double>(state.iterations());
  state.counters["guest_insns_per_run"] = static_cast<double>(instructions);
  state.counters["guest_cycles_per_run"] = static_cast<double>(cycles) / n;
  state.counters["guest_insn_per_s"] =
      benchmark::Counter(static_cast<double>(instructions) * n, benchmark::Counter::kIsRate);
  // Guest seconds per host second: the rate of guest seconds.
  state.counters["guest_over_host"] =
      benchmark::Counter(static_cast<double>(cycles) / kGuestHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslatedGuestProgram)->Unit(benchmark::kMillisecond);
