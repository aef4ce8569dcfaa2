// Cost of the dispatch trace hook with no tracing armed, the state every
// dispatch of a normal run pays. Read it against the empty loop and the
// plain call beside it: the hook's own work is its time minus the call's.
#include <benchmark/benchmark.h>

#include "diag/diag_sources.h"
#include "diag/trace/fntrace.h"

namespace {

// Stand-ins shaped like the execution core's: a clock with an open batch,
// the dispatcher's bail count and the interpreter's freeze flag.
uint64_t g_clock = 1000;
uint32_t g_batch = 3;
uint64_t g_bail_flattened = 0;
uint32_t g_frozen = 0;
uint32_t *g_local_acc = nullptr;

void register_core() {
  PsxDiagSources s{};
  s.clock = &g_clock;
  s.clock_batch = &g_batch;
  s.clock_local_acc = &g_local_acc;
  s.bail_flattened = &g_bail_flattened;
  s.insn_log_frozen = &g_frozen;
  psx_diag_sources_register(&s);
  fntrace_reset_for_tests();
}

__attribute__((noinline)) void plain_call(CPUState *cpu, uint32_t pc) {
  cpu->pc = pc;
  benchmark::ClobberMemory();
}

CPUState g_cpu{};

}  // namespace

static void BM_EmptyLoop(benchmark::State &state) {
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    pc = (pc + 4) & 0x8001FFFCu;
    benchmark::DoNotOptimize(pc);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EmptyLoop);

static void BM_PlainCall(benchmark::State &state) {
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    pc = (pc + 4) & 0x8001FFFCu;
    plain_call(&g_cpu, pc);
  }
}
BENCHMARK(BM_PlainCall);

static void BM_FntraceRecordTracingOff(benchmark::State &state) {
  register_core();
  g_cpu.gpr[29] = 0x801FFF00u;
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    pc = (pc + 4) & 0x8001FFFCu;
    fntrace_record(&g_cpu, pc);
    benchmark::ClobberMemory();
  }
  state.counters["fntrace_entries"] = static_cast<double>(g_fntrace_seq);  // 0: nothing was traced
}
BENCHMARK(BM_FntraceRecordTracingOff);
