// What the precision hooks cost translated code, per guest instruction: a
// CPU-bound guest program (loops, copies, calls, a sort: loads, stores and
// ALU instructions throughout, each followed by its hook call site) run in
// three translations in turn, interleaved so that the machine's noise falls
// on all of them alike:
//   bare      the same translation compiled without the hooks (baseline);
//   inactive  as the game is built, with the precision shadow off
//             (target: under 0.2 ns per instruction over bare);
//   active    the shadow on, and on with CPU mode.
// Reported in nanoseconds per guest instruction, each variant and each
// one's difference to bare, as measured in one run; each variant counts its
// fastest run, which other work on a shared machine can only slow down,
// never speed up. The instruction count
// comes from a translation with a block-end hook, as in the translator's
// benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "gte/pgxp.h"
#include "tests/tools/guest_runner.h"

extern "C" const PsxGameDispatchLayout guest_cpubench_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_bare_psx_game_layout;
extern "C" const PsxGameDispatchLayout guest_cpubench_counted_psx_game_layout;

namespace {

std::map<uint32_t, uint32_t> g_block_length;
uint64_t g_counted = 0;

uint64_t count_instructions() {
  const std::regex slice(R"(psx_block_begin\(cpu, 0x([0-9A-F]{8})u, (\d+)u\))");
  for (const auto &e : std::filesystem::directory_iterator(QV_COUNT_GEN_DIR)) {
    if (e.path().extension() != ".c") continue;
    std::ifstream in(e.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, slice)) g_block_length[std::stoul(m[1], nullptr, 16)] = std::stoul(m[2]);
  }
  qv::testing::GuestMachine m(&guest_cpubench_counted_psx_game_layout, QV_COUNT_EXE, QV_COUNT_ELF);
  const uint32_t entry = guest_cpubench_counted_psx_game_layout.entry_pc;
  g_counted = g_block_length[entry];
  return m.call(entry) ? g_counted : 0;
}

// The runner's dispatch loop over one program's tables (both programs lie
// in RAM at once, each at its own address).
const GameDispatchEntry *row(const PsxGameDispatchLayout *l, uint32_t a) {
  const uint32_t off = (a & 0x1FFFFFFFu) - l->index_base_phys;
  if ((a & 3) || off > l->index_span) return nullptr;
  const uint32_t n = l->index16 ? l->index16[off / 4] : l->index32[off / 4];
  const GameDispatchEntry *r = n ? &l->rows[n - 1] : nullptr;
  return r && r->pc == a ? r : nullptr;
}

bool run(const PsxGameDispatchLayout *l, CPUState &cpu) {
  cpu.gpr[31] = qv::testing::kReturnSentinel;
  uint32_t pc = l->entry_pc;
  while (pc != qv::testing::kReturnSentinel) {
    const GameDispatchEntry *r = row(l, pc);
    if (!r) return false;
    cpu.pc = r->resume_pc;
    r->fn(&cpu);
    pc = cpu.pc;
    cpu.pc = 0;
  }
  return true;
}

}  // namespace

extern "C" void qv_bench_block_hook(CPUState *, uint32_t next) {
  auto it = g_block_length.find(next);
  if (it != g_block_length.end()) g_counted += it->second;
}

static void BM_PrecisionHooksPerGuestInstruction(benchmark::State &state) {
  static const uint64_t instructions = count_instructions();
  if (instructions == 0) {
    state.SkipWithError("the counted program did not run");
    return;
  }
  qv::testing::GuestMachine m(&guest_cpubench_psx_game_layout, QV_BENCH_EXE, QV_BENCH_ELF);
  m.load(&guest_cpubench_bare_psx_game_layout, QV_BARE_EXE, QV_BARE_ELF);
  const CPUState start = m.cpu;

  struct Variant {
    const char *name;
    const PsxGameDispatchLayout *layout;
    int enabled, cpu_mode;
    double fastest;  // seconds
  };
  Variant variants[] = {
      {"bare", &guest_cpubench_bare_psx_game_layout, 0, 0, 1e9},
      {"inactive", &guest_cpubench_psx_game_layout, 0, 0, 1e9},
      {"active", &guest_cpubench_psx_game_layout, 1, 0, 1e9},
      {"active_cpu_mode", &guest_cpubench_psx_game_layout, 1, 1, 1e9},
  };
  uint32_t result = 0;
  for (auto _ : state) {
    for (Variant &v : variants) {
      pgxp_set_enabled(v.enabled);
      pgxp_set_cpu_mode(v.cpu_mode);
      m.cpu = start;
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = run(v.layout, m.cpu);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (seconds < v.fastest) v.fastest = seconds;
      if (!ok) {
        state.SkipWithError(v.name);
        return;
      }
      result ^= m.cpu.gpr[2];
    }
  }
  pgxp_set_enabled(0);
  benchmark::DoNotOptimize(result);
  const double per_run = static_cast<double>(instructions);
  const double bare = variants[0].fastest * 1e9 / per_run;
  state.counters["guest_insns_per_run"] = static_cast<double>(instructions);
  for (const Variant &v : variants) {
    const double ns = v.fastest * 1e9 / per_run;
    state.counters[std::string(v.name) + "_ns_per_insn"] = ns;
    if (&v != &variants[0]) state.counters[std::string(v.name) + "_cost_ns_per_insn"] = ns - bare;
  }
}
BENCHMARK(BM_PrecisionHooksPerGuestInstruction)->Unit(benchmark::kMillisecond)->MinTime(2.0);
