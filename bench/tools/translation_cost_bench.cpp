// bench/tools/translation_cost_bench.cpp — what a first run of run-exe on a
// program it knows nothing about costs: the translation of a guest program
// (no symbols, a resume label at every instruction, as run-exe translates) in
// both discovery modes and the code forms, compiled with run-exe's own
// compiler command and into run-exe's units. Three programs: the guest test
// program mdec_test (61 KB, mostly tables, which whole-image discovery
// passes over where their flow shows them to be data), the demo's DEMO.EXE
// (32 KB: 20 KB of code, 12 KB of tables), and mdec_test with 80 KB of data
// appended to its image (sound samples, a 15-bit colour gradient and random
// bytes: 141 KB, mostly data; goal: ready in under 60 s on one core). The
// loops form (the fast form in loops only) is what run-exe translates.
//
// Reported per configuration, scaled to 64 KB of guest image:
// - C_KB_per_guest_KB: generated C (every source) over the image size;
// - translate_s: the translation, in this process;
// - one_core_s: processor time of every compiler process (what one core
//   spends, whatever the number of cores);
// - parallel_s: the compile's wall time with run-exe's parallel units on
//   this host's cores;
// - first_run_one_core_s: translate_s + one_core_s, and goal_ratio: that
//   over the goal of 20 s (1 or less meets it).
// The image size counts every word, also in reachable mode, which translates
// only the code it finds: both modes are measured against the same program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tools/harness/run_exe.h"
#include "tools/translate/translate.h"

namespace {

namespace fs = std::filesystem;
using qv::translate::Codegen;
using qv::translate::Discovery;

constexpr double kGoalSeconds = 20.0;
constexpr double kScaleBytes = 64.0 * 1024.0;

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

struct Scratch {
  fs::path path;
  Scratch() {
    path = fs::temp_directory_path() / ("qv_translation_cost_" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// mdec_test with 80 KB of data after its image: 16-bit sound samples, a
// 15-bit colour gradient and random bytes; written once into the temporary
// folder. Empty when mdec_test cannot be read.
std::string mostly_data_exe() {
  static const std::string path = [] {
    std::ifstream in(QV_COST_EXE, std::ios::binary);
    std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (exe.size() < 2048) return std::string();
    std::vector<uint8_t> data;
    auto half = [&](uint32_t v) {
      data.push_back(static_cast<uint8_t>(v));
      data.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (int i = 0; i < 16384; ++i)
      half(static_cast<uint16_t>(std::lround(12000.0 * std::sin(i * 0.031) * std::sin(i * 0.0007))));
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) half(static_cast<uint32_t>((x / 4) | (y / 4) << 5 | ((x + y) / 8) << 10));
    std::mt19937 rng(95);
    while (data.size() < 80 * 1024) data.push_back(static_cast<uint8_t>(rng()));
    exe.insert(exe.end(), data.begin(), data.end());
    uint32_t size = 0;
    std::memcpy(&size, &exe[0x1C], 4);  // the header's text size
    size += static_cast<uint32_t>(data.size());
    std::memcpy(&exe[0x1C], &size, 4);
    const fs::path out = fs::temp_directory_path() / ("qv_mostly_data_" + std::to_string(getpid()) + ".exe");
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char *>(exe.data()), static_cast<std::streamsize>(exe.size()));
    return out.string();
  }();
  return path;
}

void BM_TranslationCost(benchmark::State &state, const char *exe_name, Discovery discovery, Codegen codegen) {
  const std::string exe = exe_name ? std::string(exe_name) : mostly_data_exe();
  if (exe.empty()) {
    state.SkipWithError("mdec_test cannot be read");
    return;
  }
  qv::harness::RunExeConfig config;
  std::string error;
  if (!qv::harness::read_run_exe_config(QV_RUN_EXE_CFG, config, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double image_bytes = static_cast<double>(fs::file_size(exe)) - 2048.0;  // less the header
  const unsigned jobs = qv::harness::compile_jobs();
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Scratch scratch;
    const fs::path gen = scratch.path / "gen";
    qv::translate::TranslateRequest req;
    req.exe = exe;
    req.all_labels = true;
    req.strict = false;
    req.discovery = discovery;
    req.stem = "game";
    req.out_dir = gen.string();
    req.gen.codegen = codegen;
    req.gen.shards = static_cast<int>(qv::harness::translation_units(jobs));

    const auto t0 = Clock::now();
    qv::translate::TranslateResult r;
    try {
      r = qv::translate::translate(req);
      qv::translate::write_outputs(r);
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
      return;
    }
    const auto t1 = Clock::now();
    double c_bytes = 0;
    for (const qv::translate::GeneratedFile &f : r.files)
      if (fs::path(f.name).extension() == ".c") c_bytes += static_cast<double>(f.content.size());

    const double cpu0 = children_cpu_seconds();
    const auto t2 = Clock::now();
    if (!qv::harness::compile_translation(config, gen.string(), (scratch.path / "game.so").string(), jobs,
                                          error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto t3 = Clock::now();
    const double cpu = children_cpu_seconds() - cpu0;
    const double translate_s = std::chrono::duration<double>(t1 - t0).count();
    const double parallel_s = std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(translate_s + parallel_s);

    const double scale = kScaleBytes / image_bytes;
    state.counters["guest_KB"] = image_bytes / 1024.0;
    state.counters["C_KB_per_guest_KB"] = c_bytes / image_bytes;
    state.counters["translate_s"] = translate_s * scale;
    state.counters["one_core_s"] = cpu * scale;
    state.counters["parallel_s"] = parallel_s * scale;
    state.counters["jobs"] = jobs;
    state.counters["first_run_one_core_s"] = (translate_s + cpu) * scale;
    state.counters["goal_ratio"] = (translate_s + cpu) * scale / kGoalSeconds;
  }
}

}  // namespace

#define QV_COST_CASES(name, exe)                                                                            \
  BENCHMARK_CAPTURE(BM_TranslationCost, name##_whole_image_loops, exe, Discovery::WholeImage, Codegen::Loops)    \
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);                                               \
  BENCHMARK_CAPTURE(BM_TranslationCost, name##_whole_image_fast, exe, Discovery::WholeImage, Codegen::Fast)      \
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);                                               \
  BENCHMARK_CAPTURE(BM_TranslationCost, name##_whole_image_reference, exe, Discovery::WholeImage,                \
                    Codegen::Reference)                                                                         \
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);                                               \
  BENCHMARK_CAPTURE(BM_TranslationCost, name##_reachable_fast, exe, Discovery::Reachable, Codegen::Fast)        \
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);                                               \
  BENCHMARK_CAPTURE(BM_TranslationCost, name##_reachable_reference, exe, Discovery::Reachable, Codegen::Reference) \
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)

QV_COST_CASES(mdec_test, QV_COST_EXE);
QV_COST_CASES(demo, QV_DEMO_EXE);
// (no name: mdec_test with the data appended)
BENCHMARK_CAPTURE(BM_TranslationCost, mostly_data_whole_image_loops, nullptr, Discovery::WholeImage, Codegen::Loops)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
