// bench/tools/translator_bench.cpp — a CPU-bound guest program (loops,
// copies, calls and returns, a sort) translated and run on the runtime with
// default timing, in the same iteration as the same C program compiled for
// the host and as its translation in the per-instruction reference form.
// Reports guest instructions per host second, the ratio of guest time
// (cycles at 33.8688 MHz) to host time, how many times slower than native
// code translated code is (goal: 10 or less) and how many times faster the
// fast form runs than the reference form.
//
// The native reference is the best the host compiler does with the file: the
// guest build's flags (less the MIPS ones) and a warm loop. Every run of the
// program sorts the same numbers, and the host's branch predictor learns the
// sort's data-dependent branches over several runs in a row: the first native
// run after the translated ones takes two to three times as long as a warm
// one (cold_native_over_warm). A plain -O2 build of the same file, timed the
// same way, checks the reference (plain_over_native, about 1). Every form
// runs untimed before its timed runs; each time is the thread's CPU time, and
// each figure the median over the iterations, so that the other work of a
// shared host weighs as little as it can.
//
// The instruction count comes from a third translation of the same program
// with a block-end hook: each hook call names the block that runs next, and
// the block lengths are those the generated code passes to the slicer.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_cpubench_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_reference_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_counted_psx_game_layout;
extern "C" int qv_cpubench_native_main(void);
extern "C" int qv_cpubench_plain_main(void);

namespace {

constexpr double kGuestHz = 33868800.0;
// Native runs before the timed ones, enough for the branch predictor to
// settle (the guest flags' build takes about six runs, the plain build about
// fifteen), and timed runs between one pair of clock reads.
constexpr int kNativeWarmRuns = 24;
constexpr int kNativeTimedRuns = 8;

// The thread's own CPU time: on a shared host a wall-clock reading of a
// millisecond-long translated run often holds a slice of another process,
// which a microsecond-long native run seldom does.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

struct NativeRun {
  double cold_s;  // the first run after other code
  double warm_s;  // per run in the warm loop
  int result;
};

NativeRun time_native(int (*program)()) {
  NativeRun r{};
  double t0 = thread_seconds();
  r.result = program();
  benchmark::DoNotOptimize(r.result);
  r.cold_s = thread_seconds() - t0;
  for (int i = 1; i < kNativeWarmRuns; ++i) {
    r.result = program();
    benchmark::DoNotOptimize(r.result);
  }
  t0 = thread_seconds();
  for (int i = 0; i < kNativeTimedRuns; ++i) {
    r.result = program();
    benchmark::DoNotOptimize(r.result);
  }
  r.warm_s = (thread_seconds() - t0) / kNativeTimedRuns;
  return r;
}

struct TranslatedRun {
  double s;
  uint64_t cycles;
  uint32_t result;
};

// One untimed and one timed run of a translation, each from the same state.
std::optional<TranslatedRun> time_translated(qv::testing::GuestMachine &m, const PsxGameDispatchLayout *layout,
                                             const CPUState &start) {
  m.use(layout);
  m.cpu = start;
  if (!m.call(layout->entry_pc)) return std::nullopt;
  m.cpu = start;
  const uint64_t before = psx_get_cycle_count();
  const double t0 = thread_seconds();
  if (!m.call(layout->entry_pc)) return std::nullopt;
  const double s = thread_seconds() - t0;
  return TranslatedRun{s, psx_get_cycle_count() - before, m.cpu.gpr[2]};
}

std::map<uint32_t, uint32_t> g_block_length;
uint64_t g_counted = 0;

std::map<uint32_t, uint32_t> read_block_lengths(const std::string &dir) {
  std::map<uint32_t, uint32_t> out;
  const std::regex slice(R"(psx_block_begin\(cpu, 0x([0-9A-F]{8})u, (\d+)u\))");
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
  fast.load(&guest_cpubench_psx_game_layout, QV_BENCH_EXE, QV_BENCH_ELF);
  if (!fast.error().empty()) {
    state.SkipWithError(fast.error().c_str());
    return;
  }
  const CPUState start = fast.cpu;
  std::vector<double> native_cold_s, native_s, plain_s, fast_s, reference_s;
  uint64_t cycles = 0;
  bool same_results = true;
  uint64_t turn = 0;
  for (auto _ : state) {
    // The two native builds take turns at going first.
    const bool native_first = (turn++ & 1) == 0;
    const NativeRun first = time_native(native_first ? qv_cpubench_native_main : qv_cpubench_plain_main);
    const NativeRun second = time_native(native_first ? qv_cpubench_plain_main : qv_cpubench_native_main);
    const NativeRun &native = native_first ? first : second, &plain = native_first ? second : first;
    const auto translated = time_translated(fast, &guest_cpubench_psx_game_layout, start);
    const auto reference =
        translated ? time_translated(fast, &guest_cpubench_reference_psx_game_layout, start) : std::nullopt;
    if (!reference) {
      state.SkipWithError(fast.error().c_str());
      return;
    }
    same_results = same_results && plain.result == native.result &&
                   translated->result == static_cast<uint32_t>(native.result) && reference->result == translated->result;
    cycles += translated->cycles;
    native_cold_s.push_back(native.cold_s);
    native_s.push_back(native.warm_s);
    plain_s.push_back(plain.warm_s);
    fast_s.push_back(translated->s);
    reference_s.push_back(reference->s);
  }
  if (!same_results) {
    state.SkipWithError("the translated runs and the native runs computed different results");
    return;
  }
  const double native = median(native_s), fast_run = median(fast_s), reference = median(reference_s);
  const double cycles_per_run = static_cast<double>(cycles) / static_cast<double>(state.iterations());
  state.counters["guest_insns_per_run"] = static_cast<double>(instructions);
  state.counters["guest_cycles_per_run"] = cycles_per_run;
  state.counters["guest_insn_per_s"] = static_cast<double>(instructions) / fast_run;
  // Guest seconds per host second.
  state.counters["guest_over_host"] = cycles_per_run / kGuestHz / fast_run;
  state.counters["x_slower_than_native"] = fast_run / native;
  state.counters["reference_x_slower_than_native"] = reference / native;
  state.counters["fast_over_reference"] = reference / fast_run;
  state.counters["plain_over_native"] = median(plain_s) / native;
  state.counters["cold_native_over_warm"] = median(native_cold_s) / native;
}
BENCHMARK(BM_TranslatedGuestProgram)->Unit(benchmark::kMillisecond)->MinTime(2.0);
