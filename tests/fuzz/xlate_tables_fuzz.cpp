// Fuzz target: a translation file through the loader, then the dispatch hook
// over guest RAM holding the same bytes, the in-place passes and every
// diagnostic report. Any file loads or is skipped; nothing may crash, hang,
// or read or write outside RAM, VRAM or the report buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gpu/gpu_backend.h"
#include "plugins/text_xlate.h"
#include "runtime/include/psx_runtime.h"

namespace fs = std::filesystem;

uint8_t *g_psx_ram = nullptr;
uint32_t g_psx_ram_mask = 0x1FFFFF;
namespace {
std::vector<uint8_t> g_ram(0x200000);
std::vector<uint16_t> g_vram(1024 * 512);

const fs::path &root() {
  static const fs::path dir = [] {
    const fs::path d = fs::current_path() / "xlate_fuzz";
    fs::create_directories(d / "translations");
    return d;
  }();
  return dir;
}
}  // namespace
extern "C" void dirty_ram_text_bless(uint32_t, const uint8_t *, uint32_t) {}
uint16_t gr_vram_read(int x, int y) { return g_vram.at(static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)); }
void gr_vram_write(int x, int y, uint16_t v) { g_vram.at(static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) = v; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::ofstream(root() / "translations" / "fuzz.toml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  std::FILE *quiet = std::freopen("/dev/null", "w", stderr);
  (void)quiet;
  text_xlate_init(root().c_str(), "en");
  g_psx_ram = g_ram.data();
  std::memset(g_ram.data(), 0, g_ram.size());
  std::memcpy(g_ram.data() + 0x10000, data, size < 0x10000 ? size : 0x10000);
  CPUState cpu{};
  cpu.gpr[4] = 0x80010000, cpu.gpr[5] = 0x80010001, cpu.gpr[6] = 0x80010010, cpu.gpr[7] = 0x801FFFF0;
  cpu.gpr[29] = 0x801FFF00;
  for (int i = 0; i < 513; ++i) text_xlate_on_dispatch(&cpu, 0x80020000);
  text_xlate_vram_upload(0, 0, 1024, 512);
  static char out[1 << 16];
  for (const char *sub : {"stats", "vpatch", "glyph", "todo", "all", "reload"})
    if (text_xlate_debug_json(sub, out, sizeof out) >= static_cast<int>(sizeof out)) __builtin_trap();
  return 0;
}
