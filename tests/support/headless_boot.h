// tests/support/headless_boot.h — the console powered on in a test process as
// the machine tests and fuzz targets use it: headless with the software
// renderer, NTSC, every device reset, no memory cards and no disc, the CPU at
// the reset vector. Header-only, so the fuzz targets' clang build and every
// program that compiles a machine fixture take it without a library.
#pragma once

#include "devices/device_session.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "input/memcard/memcard.h"
#include "input/sio/sio.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_timers.h"

namespace qv_test {

constexpr uint32_t kResetVector = 0xBFC00000u;

// Resets the clock, loads the BIOS image at rom_path (the active BIOS
// backend, if any, is the caller's to choose first), resets the devices and
// attaches cpu to the bus at the reset vector. Everything else in cpu is 0.
inline void boot_headless_machine(const char *rom_path, CPUState &cpu) {
  psx_cycles_reset_for_boot();
  memory_init(rom_path);
  gr_set_backend(GPU_BACKEND_SOFTWARE);
  gpu_set_power_on_video_mode(0);
  gpu_init();
  dma_init();
  mdec_init();
  timers_init();
  interrupts_init();
  sio_init();
  memcard_init_slots(nullptr, nullptr);
  spu_init();
  cdrom_init(nullptr);
  psx_icache_reset();
  memory_attach_cpu(&cpu);
  cpu.pc = kResetVector;
}

}  // namespace qv_test
