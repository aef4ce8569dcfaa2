// bench/guest/demo_bench.cpp — the whole system's speed: psx-harness boots
// the demo disc headless through the built-in BIOS, and a scripted pad takes
// it from the title through the intro movie into the scene, for a fixed
// number of frames. Reported as guest seconds per host second over the run
// (the harness's own measure, without process start-up), by the wall clock
// and by the emulation thread's CPU time (which other load on the host does
// not stretch), and the CPU figure against the goal of ten guest seconds per
// host second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 900;
constexpr double kGoalGuestSecondsPerHostSecond = 10.0;  // boot, title, movie, and about eight seconds of the scene

// Start on the title, then steer about the arena and jump.
constexpr const char *kScript =
    "100 start\n106 -\n420 up\n470 -\n480 right\n500 up+right\n560 left\n640 down+left\n700 cross\n704 -\n";

fs::path build_dir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path("..") : self.parent_path().parent_path();
}

}  // namespace

static void BM_DemoDiscBootToScene(benchmark::State &state) {
  const fs::path scratch = fs::temp_directory_path() / ("qv_demo_bench_" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::ofstream(scratch / "pad.txt") << kScript;
  const fs::path demo = build_dir() / "demo";
  double guest_total = 0, host_total = 0, cpu_total = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(scratch / "cards", ec);
    std::string output;
    const int status = qv::platform::run_capture(
        {(build_dir() / "bin" / "psx-harness").string(), "--disc", (demo / "DEMO.cue").string(), "--game-lib",
         (demo / "demo_game.so").string(), "--memcard-dir", (scratch / "cards").string(), "--pad-script",
         (scratch / "pad.txt").string(), "--frames", std::to_string(kFrames)},
        qv::platform::SpawnOptions{}, &output);
    double guest = 0, host = 0, cpu = 0;
    const size_t at = output.find("psx-harness: ran ");
    const size_t cpu_at = output.find("psx-harness: the emulation thread used ");
    if (status != 0 || at == std::string::npos ||
        std::sscanf(output.c_str() + at, "psx-harness: ran %lf s of guest time in %lf s", &guest, &host) != 2 ||
        host <= 0 || cpu_at == std::string::npos ||
        std::sscanf(output.c_str() + cpu_at, "psx-harness: the emulation thread used %lf s", &cpu) != 1 || cpu <= 0) {
      state.SkipWithError(("the demo run failed: " + output.substr(output.size() > 400 ? output.size() - 400 : 0)).c_str());
      break;
    }
    guest_total += guest;
    host_total += host;
    cpu_total += cpu;
    state.SetIterationTime(cpu);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (host_total > 0) {
    state.counters["guest_s_per_host_s"] = guest_total / host_total;
    state.counters["guest_s_per_cpu_s"] = guest_total / cpu_total;
    state.counters["cpu_against_goal_10"] = guest_total / cpu_total / kGoalGuestSecondsPerHostSecond;
    state.counters["guest_s"] = guest_total / static_cast<double>(state.iterations());
  }
}
BENCHMARK(BM_DemoDiscBootToScene)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
