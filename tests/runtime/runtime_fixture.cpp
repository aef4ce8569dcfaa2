#include "tests/runtime/runtime_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" uint32_t g_overlay_region_floor;
extern "C" uint32_t g_text_image_lo;

namespace {
// Files written by this process, removed when it ends.
struct WrittenFiles {
  std::vector<std::string> paths;
  ~WrittenFiles() {
    for (const auto &p : paths) std::remove(p.c_str());
  }
};
WrittenFiles s_written;
}  // namespace

std::string write_bios_file(const std::string &name, size_t bytes) {
  // One file per process: CTest runs the cases of this program in parallel.
  std::string path = "runtime_test_" + name + "_" + std::to_string(getpid()) + ".bin";
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i + 3 < bytes; i += 4) {
    uint32_t v = static_cast<uint32_t>(i + 0x1000);
    std::memcpy(&data[i], &v, 4);
  }
  s_written.paths.push_back(path);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (bytes) std::fwrite(data.data(), 1, bytes, f);
    std::fclose(f);
  }
  return path;
}

void Machine::SetUp() {
  static const std::string bios = write_bios_file("bios", PSX_BIOS_ROM_BYTES);
  psx_runtime_switches_reset();
  psx_ram_reset_size_request();
  memory_init(bios.c_str());
  psx_cycles_reset_for_boot();
  interrupts_init();
  dma_init();
  psx_video_timing_set_pal(0);
  psx_icache_reset();
  psx_guest_cycle_scale_ram_gate_clear();
  psx_guest_cycle_scale_set_gated(0);
  psx_guest_cycle_scale_gate_open(0);
  psx_guest_cycle_scale_set(1);
  g_psx_gcs_frac = 0;
  g_psx_load_delay = -1;
  psx_bios_image = PsxBiosImage{};
  psx_bios_kernel_bodies = nullptr;
  psx_bios_kernel_body_count = 0;
  psx_bios_kernel_patch_ranges = nullptr;
  psx_bios_kernel_patch_range_count = 0;
  fntrace_restore_game_started(0);
  memory_set_game_serial(nullptr);
  g_text_image_lo = 0x10000;
  g_overlay_region_floor = 0x98000;
  g_gpu_calls = GpuCalls{};
  std::memset(&cpu, 0, sizeof cpu);
  cpu.pending_load_reg = PSX_NO_REG;
  cpu.last_load_reg = PSX_NO_REG;
  memory_install_callbacks(&cpu);
  memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
  g_io_openbus_reads = g_io_openbus_writes = 0;
  g_kseg2_ignored_reads = g_kseg2_ignored_writes = 0;
  g_vblank_ack_count = 0;
  // Devices synced at 0 with the first deadline computed.
  psx_devices_mmio_sync();
}

void Machine::TearDown() {
  for (const std::string &name : env_) unsetenv(name.c_str());
  psx_runtime_switches_reset();
  memory_set_sr_ptr(nullptr);
  psx_irq_set_cause_ptr(nullptr);
}

void Machine::set_env(const char *name, const char *value) {
  setenv(name, value, 1);
  env_.push_back(name);
  psx_runtime_switches_reset();
}
