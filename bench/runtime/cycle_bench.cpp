// Host time per guest instruction of a translated block's cycle accounting:
// per-instruction steps, timed RAM loads, block-end flushes and the function
// exit, with default timing (load delay on, scale 1). The device deadline is
// real, so vertical blanks and the 16,384-cycle service cap are included.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"

namespace {

constexpr int kBlocksPerFunction = 8;
constexpr int kInsnsPerBlock = 8;

// One translated function of eight blocks; each block is eight guest
// instructions: ALU ops, a word load and a half load from RAM, a branch and
// its delay slot, then the block-end flush.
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
  }
  psx_cyc_bb_defer_end();
  return acc;
}

void BM_TranslatedBlockCycleAccounting(benchmark::State &state) {
  psx_cycles_reset_for_boot();
  interrupts_init();
  psx_guest_cycle_scale_set(1);
  CPUState cpu;
  std::memset(&cpu, 0, sizeof cpu);
  cpu.pending_load_reg = PSX_NO_REG;
  cpu.last_load_reg = PSX_NO_REG;
  psx_devices_mmio_sync();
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

}  // namespace
