// bench/tools/translator_bench.cpp — a CPU-bound guest program (loops,
// copies, calls and returns, a sort) translated and run on the runtime with
// default timing, in the same iteration as the same C program compiled for
// the host at the guest build's optimisation level and as its translation in
// the per-instruction reference form. Reports guest instructions per host
// second, the ratio of guest time (cycles at 33.8688 MHz) to host time, how
// many times slower than native code translated code is (goal: 10 or less)
// and how many times faster the fast form runs than the reference form.
//
// The instruction count comes from a third translation of the same program
// with a block-end hook: each hook call names the block that runs next, and
// the block lengths are those the generated code passes to the slicer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_cpubench_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_reference_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_counted_psx_game_layout;
extern "C" int qv_cpubench_native_main(void);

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
  qv::testing::GuestMachine fast(&guest_cpubench_psx_game_layout, QV_BENCH_EXE, QV_BENCH_ELF);
  // The reference translation lies at its own address beside the first.
  fast.load(&guest_cpubench_reference_psx_game_layout, QV_REFERENCE_EXE, QV_REFERENCE_ELF);
  const uint32_t ref_entry = guest_cpubench_reference_psx_game_layout.entry_pc;
  fast.load(&guest_cpubench_psx_game_layout, QV_BENCH_EXE, QV_BENCH_ELF);
  const uint32_t entry = guest_cpubench_psx_game_layout.entry_pc;
  if (!fast.error().empty()) {
    state.SkipWithError(fast.error().c_str());
    return;
  }
  const CPUState start = fast.cpu;
  using Clock = std::chrono::steady_clock;
  double native_s = 0, fast_s = 0, reference_s = 0;
  uint64_t cycles = 0;
  int native_result = 0;
  uint32_t result = 0, reference_result = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    native_result = qv_cpubench_native_main();
    benchmark::DoNotOptimize(native_result);
    const auto t1 = Clock::now();
    fast.use(&guest_cpubench_psx_game_layout);
    fast.cpu = start;
    const uint64_t before = psx_get_cycle_count();
    const auto t2 = Clock::now();
    if (!fast.call(entry)) {
      state.SkipWithError(fast.error().c_str());
      return;
    }
    const auto t3 = Clock::now();
    cycles += psx_get_cycle_count() - before;
    result = fast.cpu.gpr[2];
    fast.use(&guest_cpubench_reference_psx_game_layout);
    fast.cpu = start;
    const auto t4 = Clock::now();
    if (!fast.call(ref_entry)) {
      state.SkipWithError(fast.error().c_str());
      return;
    }
    const auto t5 = Clock::now();
    reference_result = fast.cpu.gpr[2];
    native_s += std::chrono::duration<double>(t1 - t0).count();
    fast_s += std::chrono::duration<double>(t3 - t2).count();
    reference_s += std::chrono::duration<double>(t5 - t4).count();
  }
  if (result != static_cast<uint32_t>(native_result) || reference_result != result) {
    state.SkipWithError("the translated runs and the native run computed different results");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["guest_insns_per_run"] = static_cast<double>(instructions);
  state.counters["guest_cycles_per_run"] = static_cast<double>(cycles) / n;
  state.counters["guest_insn_per_s"] = static_cast<double>(instructions) * n / fast_s;
  // Guest seconds per host second.
  state.counters["guest_over_host"] = static_cast<double>(cycles) / kGuestHz / fast_s;
  state.counters["x_slower_than_native"] = fast_s / native_s;
  state.counters["reference_x_slower_than_native"] = reference_s / native_s;
  state.counters["fast_over_reference"] = reference_s / fast_s;
}
BENCHMARK(BM_TranslatedGuestProgram)->Unit(benchmark::kMillisecond);
