// Host time per guest instruction of a translated block's cycle accounting:
// per-instruction steps, timed RAM loads, block ends (the batch flush and
// the interrupt check) and the function exit, with default timing (load
// delay on, scale 1). The device deadline is real, so vertical blanks and
// the 16,384-cycle service cap are included. The same block in the fast form
// psx-translate emits (block-level accounting: one test of the state, the
// operations, one write-back, and the block end that tests only the
// runtime's attention word) runs beside it in one benchmark, which reports
// how many times cheaper per instruction the block-level form is (goal: 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"

namespace {

constexpr int kBlocksPerFunction = 8;
constexpr int kInsnsPerBlock = 8;

// One translated function of eight blocks; each block is eight guest
// instructions: ALU ops, a word load and a half load from RAM, a branch and
// its delay slot, then the block end.
__attribute__((noinline)) uint32_t translated_function(CPUState *__restrict cpu, uint32_t base) {
  uint32_t acc = 0;
  ++g_psx_cyc_bb_defer;
  for (int b = 0; b < kBlocksPerFunction; ++b) {
    uint32_t a = base + static_cast<uint32_t>(b) * 64;
    psx_cyc_step(cpu, (1u << 2) | (1u << 4));                  // addiu a0, v0, imm
    acc += psx_cyc_load_word(cpu, a, 5, 1u << 29);             // lw a1, off(sp)
    psx_cyc_step(cpu, (1u << 5) | (1u << 6));                  // addu a2, a1, a2
    psx_cyc_step(cpu, 1u << 6);                                // sll a2, a2, 2
    acc += psx_cyc_load_half(cpu, a + 8, 7, 1u << 29);         // lhu a3, off(sp)
    psx_cyc_step(cpu, (1u << 7) | (1u << 8));                  // or t0, a3, t0
    psx_cyc_step(cpu, (1u << 8) | (1u << 9));                  // bne t0, t1, label
    psx_cyc_step(cpu, 0);                                      // nop (delay slot)
    psx_cyc_batch_flush();
    psx_check_interrupts_quiet_at(cpu, a + 64);
  }
  psx_cyc_bb_defer_end();
  return acc;
}

// The same function in the fast form: what psx-translate emits for these
// eight instructions (the block starts with the previous block's credit in
// slot 7, which its first two instructions use).
__attribute__((noinline)) uint32_t translated_function_block_level(CPUState *__restrict cpu, uint32_t base) {
  uint32_t acc = 0;
  ++g_psx_cyc_bb_defer;
  for (int b = 0; b < kBlocksPerFunction; ++b) {
    uint32_t a = base + static_cast<uint32_t>(b) * 64;
    if (__builtin_expect(psx_fast_block_miss(cpu) == 0u, 1)) {
      static constexpr uint8_t touch[32] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0};
      const uint32_t li0 = cpu->latency_index, c0 = cpu->load_latency[li0];
      acc += psx_ram_word(a);
      acc += psx_ram_half(a + 8);
      g_psx_cyc_batch += 18u - psx_fast_credit(cpu, li0, c0, touch[li0], 2u, 1);
      uint8_t *ll = cpu->load_latency;
      ll[2] = 0, ll[4] = 0, ll[5] = 0, ll[6] = 0, ll[7] = 3, ll[8] = 0, ll[9] = 0, ll[29] = 0, ll[32] = 5;
      cpu->latency_index = 7;
      cpu->last_load_reg = 32;
      cpu->pending_load_latency = 5;
    } else {
      psx_cyc_step(cpu, (1u << 2) | (1u << 4));
      acc += psx_cyc_load_word(cpu, a, 5, 1u << 29);
      psx_cyc_step(cpu, (1u << 5) | (1u << 6));
      psx_cyc_step(cpu, 1u << 6);
      acc += psx_cyc_load_half(cpu, a + 8, 7, 1u << 29);
      psx_cyc_step(cpu, (1u << 7) | (1u << 8));
      psx_cyc_step(cpu, (1u << 8) | (1u << 9));
      psx_cyc_step(cpu, 0);
    }
    psx_block_end_at(cpu, a + 64);
  }
  psx_cyc_bb_defer_end();
  return acc;
}

void reset_machine(CPUState &cpu) {
  psx_cycles_reset_for_boot();
  interrupts_init();
  psx_guest_cycle_scale_set(1);
  psx_idle_skip_is_enabled();  // read the switch, as the first interrupt check of a session does
  std::memset(&cpu, 0, sizeof cpu);
  cpu.pending_load_reg = PSX_NO_REG;
  cpu.last_load_reg = PSX_NO_REG;
  psx_devices_mmio_sync();
}

void BM_TranslatedBlockCycleAccounting(benchmark::State &state) {
  CPUState cpu;
  reset_machine(cpu);
  uint32_t base = 0x80010000u;
  int64_t insns = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(translated_function(&cpu, base));
    base = 0x80010000u + ((base + 4096) & 0xFFFFF);
    insns += kBlocksPerFunction * kInsnsPerBlock;
  }
  state.counters["guest_insns"] = benchmark::Counter(static_cast<double>(insns));
  state.counters["ns_per_guest_insn"] =
      benchmark::Counter(static_cast<double>(insns) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["guest_cycles_per_insn"] =
      benchmark::Counter(static_cast<double>(psx_get_cycle_count()) / static_cast<double>(insns ? insns : 1));
}
BENCHMARK(BM_TranslatedBlockCycleAccounting);

// Both forms in one run, in alternating batches of calls.
void BM_BlockLevelAgainstPerInstruction(benchmark::State &state) {
  constexpr int kCalls = 256;
  CPUState per, block;
  reset_machine(block);
  per = block;
  // Both forms leave the same state behind.
  for (int i = 0; i < 4; ++i) {
    translated_function(&per, 0x80010000u);
    translated_function_block_level(&block, 0x80010000u);
  }
  if (std::memcmp(per.load_latency, block.load_latency, sizeof per.load_latency) != 0 ||
      per.latency_index != block.latency_index || per.last_load_reg != block.last_load_reg) {
    state.SkipWithError("the block-level form leaves another state");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double per_s = 0, block_s = 0;
  uint32_t base = 0x80010000u;
  int64_t insns = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(translated_function(&per, base + 4096u * (i & 15)));
    const auto t1 = Clock::now();
    for (int i = 0; i < kCalls; ++i)
      benchmark::DoNotOptimize(translated_function_block_level(&block, base + 4096u * (i & 15)));
    const auto t2 = Clock::now();
    per_s += std::chrono::duration<double>(t1 - t0).count();
    block_s += std::chrono::duration<double>(t2 - t1).count();
    insns += int64_t{kCalls} * kBlocksPerFunction * kInsnsPerBlock;
  }
  state.counters["per_insn_ns"] = per_s * 1e9 / static_cast<double>(insns);
  state.counters["block_level_ns"] = block_s * 1e9 / static_cast<double>(insns);
  state.counters["block_level_x_cheaper"] = per_s / block_s;
}
BENCHMARK(BM_BlockLevelAgainstPerInstruction);

}  // namespace
