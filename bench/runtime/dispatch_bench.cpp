// The production dispatcher under a call-heavy guest program
// (guest/dispatchbench): eight small functions called 4,096 times through a
// table of function pointers (JALR), and the same calls made by name (JAL).
// Translated code leaves every call and every return to the dispatcher, so
// each guest call is two dispatches.
//
// One iteration runs, for the same work:
// - the loops compiled natively for the host at the guest build's
//   optimisation level;
// - the translated loops through the production dispatch loop
//   (psx_dispatch_call of the built-in BIOS backend: the claims, the BIOS
//   table's bisection, the run-time code layer's text checks, the interrupt
//   check at entry), with default timing and the real device scheduler;
// - the translated indirect loop through the bare table loop (one indexed
//   lookup and the call, as translator_bench runs its program).
//
// Reported: indirect calls per host second through the dispatcher, the host
// time of an indirect call over that of a direct one, how many times slower
// than native code the translated indirect loop is, and how many times the
// production loop costs what the bare table loop costs (the dispatcher's own
// work per dispatch against a plain lookup).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "dyncode/dyncode_core_hooks.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_dispatch.h"
#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_dispatchbench_psx_game_layout;
extern "C" const PsxBiosBackend OpenBIOS_psx_bios_backend;
extern "C" uint32_t dispatch_indirect_calls(uint32_t seed);
extern "C" uint32_t dispatch_direct_calls(uint32_t seed);

namespace {

constexpr uint32_t kSeed = 0x1234567u;
// The native loops take microseconds: each runs this many times an
// iteration, and its time is divided by it.
constexpr int kNativeRepeats = 32;

class Machine {
 public:
  Machine() : m_(&guest_dispatchbench_psx_game_layout, QV_DISPATCH_EXE, QV_DISPATCH_ELF) {
    const PsxGameDispatchLayout &g = guest_dispatchbench_psx_game_layout;
    // Game text reaches its rows through the run-time code layer's entry in
    // the core's table, as in the program: without it every game address is
    // an unknown dispatch.
    dyncode_register_core_hooks();
    psx_game_register(&g);
    dirty_ram_register_text_image(g.text_image_phys, g.text_image, g.text_image_size);
    psx_bios_register(&OpenBIOS_psx_bios_backend);
    psx_bios_activate(&OpenBIOS_psx_bios_backend);
    indirect_ = m_.sym("dispatch_indirect_calls");
    direct_ = m_.sym("dispatch_direct_calls");
    start_ = m_.cpu;
  }
  const std::string &error() const { return m_.error(); }
  uint32_t indirect() const { return indirect_; }
  uint32_t direct() const { return direct_; }

  // Through the production dispatch loop; the result (v0), or nothing
  // useful when the call did not come back (error() says why).
  uint32_t dispatch(uint32_t fn) {
    prepare();
    psx_dispatch_call(&m_.cpu, fn, qv::testing::kReturnSentinel);
    if (m_.cpu.gpr[29] != start_.gpr[29]) error_ = "the guest call did not come back to its caller";
    return m_.cpu.gpr[2];
  }
  // Through the bare table loop.
  uint32_t bare(uint32_t fn) {
    prepare();
    if (!m_.run(fn, qv::testing::kReturnSentinel)) error_ = m_.error();
    return m_.cpu.gpr[2];
  }
  const std::string &run_error() const { return error_; }
  const GameDispatchEntry *row(uint32_t addr) const { return m_.row(addr); }

 private:
  void prepare() {
    m_.cpu = start_;
    m_.cpu.gpr[4] = kSeed;
    m_.cpu.gpr[31] = qv::testing::kReturnSentinel;
  }

  qv::testing::GuestMachine m_;
  CPUState start_{};
  uint32_t indirect_ = 0, direct_ = 0;
  std::string error_;
};

const Machine *g_counted = nullptr;
uint64_t g_dispatches = 0, g_function_entries = 0;

void count_dispatch(uint32_t kind, uint32_t addr) {
  if (kind != PSX_OBSERVE_DISPATCH) return;
  ++g_dispatches;
  const GameDispatchEntry *row = g_counted->row(addr);
  if (row && row->resume_pc == 0) ++g_function_entries;
}

}  // namespace

static void BM_DispatcherIndirectCalls(benchmark::State &state) {
  Machine m;
  if (!m.error().empty() || !m.indirect() || !m.direct()) {
    state.SkipWithError(m.error().c_str());
    return;
  }
  // One untimed pass counts the dispatches and the calls (dispatches that
  // enter a function at its start, less the loop's own entry).
  g_counted = &m;
  g_dispatches = g_function_entries = 0;
  g_psx_observe = count_dispatch;
  (void)m.dispatch(m.indirect());
  g_psx_observe = nullptr;
  const uint64_t calls = g_function_entries - 1, dispatches = g_dispatches;
  if (!m.run_error().empty() || calls == 0) {
    state.SkipWithError(("the counting pass failed: " + m.run_error()).c_str());
    return;
  }

  using Clock = std::chrono::steady_clock;
  double native_indirect_s = 0, native_direct_s = 0, indirect_s = 0, direct_s = 0, bare_s = 0;
  uint32_t native_indirect = 0, native_direct = 0, indirect = 0, direct = 0, bare = 0;
  for (auto _ : state) {
    uint32_t seed = kSeed;
    benchmark::DoNotOptimize(seed);
    const auto t0 = Clock::now();
    for (int i = 0; i < kNativeRepeats; ++i) {
      native_indirect = dispatch_indirect_calls(seed);
      benchmark::DoNotOptimize(native_indirect);
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kNativeRepeats; ++i) {
      native_direct = dispatch_direct_calls(seed);
      benchmark::DoNotOptimize(native_direct);
    }
    const auto t2 = Clock::now();
    indirect = m.dispatch(m.indirect());
    const auto t3 = Clock::now();
    direct = m.dispatch(m.direct());
    const auto t4 = Clock::now();
    bare = m.bare(m.indirect());
    const auto t5 = Clock::now();
    native_indirect_s += std::chrono::duration<double>(t1 - t0).count() / kNativeRepeats;
    native_direct_s += std::chrono::duration<double>(t2 - t1).count() / kNativeRepeats;
    indirect_s += std::chrono::duration<double>(t3 - t2).count();
    direct_s += std::chrono::duration<double>(t4 - t3).count();
    bare_s += std::chrono::duration<double>(t5 - t4).count();
    if (!m.run_error().empty()) {
      state.SkipWithError(m.run_error().c_str());
      return;
    }
  }
  if (indirect != native_indirect || direct != native_direct || bare != native_indirect) {
    state.SkipWithError("the translated and the native loops computed different results");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["calls_per_run"] = static_cast<double>(calls);
  state.counters["dispatches_per_call"] = static_cast<double>(dispatches) / static_cast<double>(calls);
  state.counters["indirect_calls_per_s"] = static_cast<double>(calls) * n / indirect_s;
  state.counters["indirect_over_direct"] = indirect_s / direct_s;
  state.counters["x_slower_than_native"] = indirect_s / native_indirect_s;
  state.counters["native_indirect_over_direct"] = native_indirect_s / native_direct_s;
  state.counters["production_over_bare_loop"] = indirect_s / bare_s;
}
BENCHMARK(BM_DispatcherIndirectCalls)->Unit(benchmark::kMillisecond);
