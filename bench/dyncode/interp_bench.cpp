// bench/dyncode/interp_bench.cpp — one CPU-bound guest program (the
// translator benchmark's: loops, copies, calls and returns, a sort) run in
// the same iteration translated and through the dirty-RAM dispatch's
// interpreter. Reports interpreted guest instructions per host second and the
// ratio of the interpreted run's host time to the translated run's (the
// goal: translated code at least 10 times faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/interp/interp.h"
#include "dyncode/loader/overlay_loader.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_cpubench_psx_game_layout;

namespace {

// Where the interpreted call returns: a page that nothing marks as code, so
// the dispatch hands control back there.
constexpr uint32_t kReturn = 0x801F0000u;

// Runs entry through dirty_ram_dispatch until it returns; the guest
// instructions interpreted, or 0 when a dispatch was refused.
uint64_t interpret(CPUState &cpu, uint32_t entry) {
  const uint64_t n0 = g_dirty_ram_insns_run;
  cpu.gpr[31] = kReturn;
  uint32_t pc = entry;
  while (pc != kReturn) {
    cpu.pc = 0;
    if (!dirty_ram_dispatch(&cpu, pc, 0) || cpu.pc == 0) return 0;
    pc = cpu.pc;
  }
  cpu.pc = 0;
  return g_dirty_ram_insns_run - n0;
}

}  // namespace

static void BM_InterpretedAgainstTranslated(benchmark::State &state) {
  qv::testing::GuestMachine m(&guest_cpubench_psx_game_layout, QV_BENCH_EXE, QV_BENCH_ELF);
  if (!m.error().empty()) {
    state.SkipWithError(m.error().c_str());
    return;
  }
  // Only the program's own pages count as code in RAM; every other page is
  // clean (no game is registered, so none of it is compiled game text).
  g_overlay_region_floor = 0x200000u;
  dirty_ram_mark_executable_range(0x10000u, 0x10000u);
  const uint32_t entry = guest_cpubench_psx_game_layout.entry_pc;
  const CPUState start = m.cpu;
  using Clock = std::chrono::steady_clock;
  double translated_s = 0, interpreted_s = 0;
  uint64_t insns = 0;
  uint32_t result_t = 0, result_i = 0;
  for (auto _ : state) {
    m.cpu = start;
    const auto t0 = Clock::now();
    if (!m.call(entry)) {
      state.SkipWithError(m.error().c_str());
      return;
    }
    const auto t1 = Clock::now();
    result_t = m.cpu.gpr[2];
    m.cpu = start;
    const uint64_t n = interpret(m.cpu, entry);
    const auto t2 = Clock::now();
    if (!n) {
      state.SkipWithError("the interpreted run did not come back");
      return;
    }
    result_i = m.cpu.gpr[2];
    insns += n;
    translated_s += std::chrono::duration<double>(t1 - t0).count();
    interpreted_s += std::chrono::duration<double>(t2 - t1).count();
  }
  if (result_t != result_i) {
    state.SkipWithError("the interpreted run computed another result");
    return;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["guest_insns_per_run"] = static_cast<double>(insns) / runs;
  state.counters["interp_insn_per_s"] = static_cast<double>(insns) / interpreted_s;
  state.counters["translated_insn_per_s"] = static_cast<double>(insns) / translated_s;
  state.counters["translated_over_interp"] = interpreted_s / translated_s;
}
BENCHMARK(BM_InterpretedAgainstTranslated)->Unit(benchmark::kMillisecond);
