// GPU linked-list DMA: a 4,000-node ordering table (each node a 4-word
// primitive) sent into a GPU stub that only counts words. Reported as nodes
// per host microsecond (the "nodes" rate in M/s), with the CPU held through the device scheduler (the
// normal kick) and at once (a render pass).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "tests/support/quiet_gpu.h"

namespace {

constexpr uint32_t kNodes = 4000;
constexpr uint32_t kWordsPerNode = 4;
constexpr uint32_t kListBase = 0x00100000;

// A blank BIOS image for memory_init, removed when the program ends.
struct BlankBios {
  std::string path;
  BlankBios() {
    char p[] = "/tmp/qv_ll_bench_bios_XXXXXX";
    int fd = mkstemp(p);
    if (fd < 0) return;
    std::string zeros(PSX_BIOS_ROM_BYTES, '\0');
    if (write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size())) std::perror("bios");
    close(fd);
    path = p;
  }
  ~BlankBios() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

void boot_machine(CPUState *cpu) {
  static BlankBios bios;
  memory_init(bios.path.c_str());
  psx_cycles_reset_for_boot();
  interrupts_init();
  dma_init();
  memory_attach_cpu(cpu);
  psx_devices_mmio_sync();
  // The ordering table: node i at kListBase + 32 * i, linking to node i + 1.
  for (uint32_t i = 0; i < kNodes; ++i) {
    uint32_t addr = kListBase + 32 * i;
    uint32_t next = i + 1 == kNodes ? 0x00FFFFFFu : addr + 32;
    psx_host_write_word(addr, kWordsPerNode << 24 | next);
    psx_host_write_word(addr + 4, 0x20808080);  // flat triangle and its vertices
    for (uint32_t k = 2; k <= kWordsPerNode; ++k) psx_host_write_word(addr + 4 * k, k * 0x00100010u);
  }
  dma_write(0x1F8010F0, 0x0FFFFFFF);
  dma_write(0x1F8010F4, 0x00840000);
}

void send_lists(benchmark::State &state, bool render_pass) {
  CPUState cpu;
  boot_machine(&cpu);
  uint64_t nodes = 0;
  g_quiet_gpu_gp0_words = 0;
  for (auto _ : state) {
    dma_write(0x1F8010A0, kListBase);
    g_psx_render_pass_active = render_pass;
    dma_write(0x1F8010A8, 0x01000401);
    g_psx_render_pass_active = 0;
    if (dma_gpu_linked_list_active()) state.SkipWithError("the walk outlived the kick");
    dma_write(0x1F8010F4, 0x04840000);  // acknowledge the completion
    nodes += kNodes;
  }
  // Shown as M/s: millions of nodes per second are nodes per microsecond.
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["gp0_words"] = benchmark::Counter(static_cast<double>(g_quiet_gpu_gp0_words));
}

void BM_LinkedListDmaCpuHeld(benchmark::State &state) { send_lists(state, false); }
void BM_LinkedListDmaRenderPass(benchmark::State &state) { send_lists(state, true); }

}  // namespace

BENCHMARK(BM_LinkedListDmaCpuHeld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkedListDmaRenderPass)->Unit(benchmark::kMicrosecond);
