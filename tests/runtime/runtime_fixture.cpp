#include "tests/runtime/runtime_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "tests/support/temp_files.h"

extern "C" uint32_t g_overlay_region_floor;
extern "C" uint32_t g_text_image_lo;

std::string write_bios_file(const std::string &name, size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i + 3 < bytes; i += 4) {
    uint32_t v = static_cast<uint32_t>(i + 0x1000);
    std::memcpy(&data[i], &v, 4);
  }
  return qv::test::write_process_file("runtime_test_" + name, ".bin", data);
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
