// What the widescreen engine's linked-list hooks cost when widescreen is
// off: the UI prepass at the start of each list, and the validation of
// every node as the DMA walker runs it. A 4,000-node ordering table (each
// node a 1x1 rectangle and a no-op, so that little else is measured) is
// walked as the DMA walker does, word by word into the GPU: without the
// hooks (bare), with the prepass only, and with the prepass and the node
// validations, interleaved so that the machine's noise falls on all alike;
// each counts its fastest run. Reported in microseconds per list and as
// each one's share over bare (target for the prepass: nothing measurable).
// For comparison, the hooked walk with the prepass at work (scaled 2D with
// automatic UI placement).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"
#include "runtime/dma/gpu_linked_list_hooks.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_memory.h"

namespace {

constexpr uint32_t kNodes = 4000;
constexpr uint32_t kWordsPerNode = 4;
constexpr uint32_t kListBase = 0x00100000;
constexpr uint32_t kEnd = 0x00FFFFFFu;

// A blank BIOS image for memory_init, removed when the program ends.
struct BlankBios {
  std::string path;
  BlankBios() {
    char p[] = "/tmp/qv_ws_bench_bios_XXXXXX";
    const int fd = mkstemp(p);
    if (fd < 0) return;
    const std::string zeros(PSX_BIOS_ROM_BYTES, '\0');
    if (write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size())) std::perror("bios");
    close(fd);
    path = p;
  }
  ~BlankBios() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

void boot() {
  static BlankBios bios;
  memory_init(bios.path.c_str());
  gpu_init();
  gpu_write_gp0(0xE3000000u);
  gpu_write_gp0(0xE4000000u | 319u | 239u << 10);
  for (uint32_t i = 0; i < kNodes; ++i) {
    const uint32_t addr = kListBase + 32 * i, next = i + 1 == kNodes ? kEnd : addr + 32;
    psx_host_write_word(addr, kWordsPerNode << 24 | next);
    psx_host_write_word(addr + 4, 0x60808080u);                        // a flat rectangle
    psx_host_write_word(addr + 8, (i % 200) << 16 | (i % 300));         // at
    psx_host_write_word(addr + 12, 1u << 16 | 1u);                     // 1 x 1
    psx_host_write_word(addr + 16, 0);                                 // a no-op
  }
}

// The walk as the DMA walker makes it, with or without the engine's
// prepass at its start and its validation of each node.
template <bool kPrepass, bool kValidate>
void walk() {
  if (kPrepass) {
    gpu_ws_begin_linked_list();
    gpu_ws_prepass_linked_list(kListBase);
  }
  for (uint32_t addr = kListBase;;) {
    const uint32_t header = psx_read_word(addr);
    const uint32_t words = header >> 24;
    if (kValidate) {
      gpu_ws_validate_linked_list_header(addr, header);
      gpu_ws_validate_linked_list_node(addr, words);
    }
    for (uint32_t k = 0; k < words; ++k) {
      const uint32_t a = addr + 4 + 4 * k;
      gpu_set_gp0_source(a);
      gpu_write_gp0(psx_read_word(a));
    }
    if ((header & kEnd) == kEnd) break;
    addr = header & kEnd;
  }
  if (kPrepass) gpu_ws_end_linked_list();
}

}  // namespace

static void BM_PrepassHooksWithWidescreenOff(benchmark::State &state) {
  boot();
  struct Variant {
    const char *name;
    void (*run)();
    int widescreen;
    double fastest;
  };
  Variant variants[] = {{"bare", walk<false, false>, 0, 1e9},
                        {"prepass", walk<true, false>, 0, 1e9},
                        {"hooked", walk<true, true>, 0, 1e9},
                        {"hooked_prepass_on", walk<true, true>, 1, 1e9}};
  for (auto _ : state) {
    for (Variant &v : variants) {
      gpu_ws_configure(16, 9, 0, 0, v.widescreen ? 1 : 0);
      gpu_ws_set_auto_ui_squash(v.widescreen);
      gpu_ws_set_full_2d(v.widescreen);
      const auto t0 = std::chrono::steady_clock::now();
      v.run();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (seconds < v.fastest) v.fastest = seconds;
    }
  }
  gpu_ws_configure(4, 3, 0, 0, 0);
  gpu_ws_set_auto_ui_squash(0);
  gpu_ws_set_full_2d(0);
  for (const Variant &v : variants) state.counters[std::string(v.name) + "_us_per_list"] = v.fastest * 1e6;
  auto share = [&](int i) { return (variants[i].fastest / variants[0].fastest - 1.0) * 100.0; };
  state.counters["prepass_off_cost_percent"] = share(1);
  state.counters["hooks_off_cost_percent"] = share(2);
  state.counters["prepass_on_cost_percent"] = share(3);
}
BENCHMARK(BM_PrepassHooksWithWidescreenOff)->Unit(benchmark::kMillisecond)->MinTime(1.0);
