/*
 * Builds the booted machine that each runtime test starts from and undoes its process-wide effects
 * afterwards. SetUp loads a generated ROM image and returns the shared globals to their boot
 * state. set_env records each variable it sets, and TearDown unsets the names on that record.
 */
#include "tests/runtime/runtime_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "devices/mdec/mdec.h"
#include "runtime/include/psx_overlay_loader.h"
#include "tests/support/temp_files.h"

std::string write_bios_file(const std::string &name, size_t bytes) {
  std::vector<uint8_t> data(bytes);
  // The bound keeps the four-byte copy inside the buffer; a size that is no multiple of 4 leaves
  // its last bytes zero.
  for (size_t i = 0; i + 3 < bytes; i += 4) {
    uint32_t v = static_cast<uint32_t>(i + 0x1000);
    std::memcpy(&data[i], &v, 4);
  }
  return qv::test::write_process_file("runtime_test_" + name, ".bin", data);
}

void Machine::SetUp() {
  // Being static, the image is written on the first SetUp and its path reused by later ones.
  static const std::string bios = write_bios_file("bios", PSX_BIOS_ROM_BYTES);
  psx_runtime_switches_reset();
  psx_ram_reset_size_request();
  ASSERT_EQ(memory_init(bios.c_str()), 1) << memory_init_error();
  psx_cycles_reset_for_boot();
  interrupts_init();
  dma_init();
  mdec_init();
  timers_init();
  psx_video_timing_set_pal(0);
  psx_icache_reset();
  psx_guest_cycle_scale_reset();
  psx_bios_state_reset_for_tests();
  memory_set_game_serial(nullptr);
  psx_text_image_reset_for_tests();
  memory_reset_counters_for_tests();
  g_gpu_calls = GpuCalls{};
  memory_attach_cpu(&cpu);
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
