// bench/tools/translation_cost_bench.cpp — what a first run of run-exe on a
// program it knows nothing about costs: the translation of a guest program
// (no symbols, a resume label at every instruction, as run-exe translates) in
// both discovery modes and both code forms, compiled with run-exe's own
// compiler command and into run-exe's units. Two programs: the guest test
// program mdec_test (61 KB, mostly tables, which whole-image discovery
// passes over where their flow shows them to be data) and the demo's DEMO.EXE (32 KB: 20 KB of code,
// 12 KB of tables).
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
#include <filesystem>
#include <string>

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

void BM_TranslationCost(benchmark::State &state, const char *exe, Discovery discovery, Codegen codegen) {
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
