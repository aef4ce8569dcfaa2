// Fuzz target: a translation file through the loader, then the dispatch hook
// over guest RAM holding the same bytes, the in-place passes and every
// diagnostic report. Any file loads or is skipped; nothing may crash, hang,
// or read or write outside RAM, VRAM or the report buffer. Every report is
// one whole JSON value; tables that arm nothing change neither RAM nor
// VRAM; loading the same file again gives the same table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "plugins/text_xlate.h"
#include "runtime/include/psx_runtime.h"
#include "tests/fuzz/fuzz_json.h"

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

namespace {
// The number after "key": in a report, or -1.
long report_number(const char *report, const char *key) {
  const std::string k = std::string("\"") + key + "\":";
  const char *at = std::strstr(report, k.c_str());
  return at ? std::strtol(at + k.size(), nullptr, 10) : -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::ofstream(root() / "translations" / "fuzz.toml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  text_xlate_init(root().c_str(), "en");
  g_psx_ram = g_ram.data();
  std::memset(g_ram.data(), 0, g_ram.size());
  std::memcpy(g_ram.data() + 0x10000, data, size < 0x10000 ? size : 0x10000);
  std::fill(g_vram.begin(), g_vram.end(), 0);
  const std::vector<uint8_t> ram_before = g_ram;
  static char out[1 << 16];
  text_xlate_debug_json("stats", out, sizeof out);
  const bool armed = std::strstr(out, "\"apply\":true") != nullptr;
  const long entries = report_number(out, "table_entries");
  if (entries < 0) __builtin_trap();

  CPUState cpu{};
  cpu.gpr[4] = 0x80010000, cpu.gpr[5] = 0x80010001, cpu.gpr[6] = 0x80010010, cpu.gpr[7] = 0x801FFFF0;
  cpu.gpr[29] = 0x801FFF00;
  for (int i = 0; i < 513; ++i) text_xlate_on_dispatch(&cpu, 0x80020000);
  text_xlate_vram_upload(0, 0, 1024, 512);
  if (!armed) {
    // Nothing to apply: the game's memory and picture stay as they were.
    if (g_ram != ram_before || std::any_of(g_vram.begin(), g_vram.end(), [](uint16_t v) { return v != 0; }))
      __builtin_trap();
    if (cpu.gpr[4] != 0x80010000 || cpu.gpr[5] != 0x80010001 || cpu.gpr[6] != 0x80010010 || cpu.gpr[7] != 0x801FFFF0)
      __builtin_trap();
  }
  for (const char *sub : {"stats", "vpatch", "glyph", "todo", "all", "reload"}) {
    const int n = text_xlate_debug_json(sub, out, sizeof out);
    if (n >= static_cast<int>(sizeof out) || !fuzz_json::valid(std::string_view(out, static_cast<size_t>(n))))
      __builtin_trap();
  }
  // "reload" read the same file again.
  if (report_number(out, "entries") != entries) __builtin_trap();
  return 0;
}
