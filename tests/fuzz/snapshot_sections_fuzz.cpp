// Fuzz target: the validators and read hooks of the machine-snapshot
// sections kept by the execution core and the GPU (interrupt controller 4,
// root counters 5, clock 6, GPU registers 7, DMA controller 12, instruction
// cache 16, guest cycle scale 19, CPU pipeline timing 20), on the real
// machine (booted, not run).
//
// A section the validator refuses must be refused by the read hook too and
// change nothing; one it accepts must load, and the machine must then run on
// from it: a few frames of devices and a multiply and GTE stall, each in
// bounded time (a hang is a libFuzzer timeout). Every input starts from the
// same machine.
//
// Byte 0 picks the section; when byte 1 is even the rest is the section's
// payload as is, when odd it is a list of 3-byte edits {u16 offset, u8
// value} applied to the section this machine writes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/gpu.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

using qv_fuzz::g_cpu;

struct Section {
  size_t bytes;
  size_t (*write)(uint8_t *out, size_t cap);
  int (*validate)(const uint8_t *in, size_t len);
  int (*read)(const uint8_t *in, size_t len);
};

size_t gpu_write(uint8_t *out, size_t) { return gpu_snapshot_write(out); }
size_t pipeline_write(uint8_t *out, size_t cap) { return psx_pipeline_timing_snapshot_write(&g_cpu, out, cap); }
int pipeline_read(const uint8_t *in, size_t len) { return psx_pipeline_timing_snapshot_read(&g_cpu, in, len); }

std::vector<Section> sections() {
  return {
      {PSX_INTERRUPTS_SNAPSHOT_BYTES, interrupts_snapshot_write, interrupts_snapshot_validate,
       interrupts_snapshot_read},
      {PSX_TIMERS_SNAPSHOT_BYTES, timers_snapshot_write, timers_snapshot_validate, timers_snapshot_read},
      {psx_cycles_snapshot_bytes(), psx_cycles_snapshot_write, psx_cycles_snapshot_validate,
       psx_cycles_snapshot_read},
      {gpu_snapshot_bytes(), gpu_write, gpu_snapshot_validate, gpu_snapshot_read},
      {dma_snapshot_bytes(), dma_snapshot_write, dma_snapshot_validate, dma_snapshot_read},
      {psx_icache_snapshot_bytes(), psx_icache_snapshot_write, psx_icache_snapshot_validate,
       psx_icache_snapshot_read},
      {12, psx_guest_cycle_scale_snapshot, psx_guest_cycle_scale_snapshot_validate, psx_guest_cycle_scale_restore},
      {psx_pipeline_timing_snapshot_bytes(), pipeline_write, psx_pipeline_timing_snapshot_validate, pipeline_read},
  };
}

std::vector<Section> g_sections;
std::vector<uint8_t> g_reference;  // raw snapshot of the machine every input starts from

std::vector<uint8_t> section_bytes(const Section &s) {
  std::vector<uint8_t> out(s.bytes);
  if (s.write(out.data(), out.size()) != s.bytes) __builtin_trap();
  return out;
}

// Runs the machine on from a restored section: the devices for three frame
// lengths, in steps, and the two stalls whose ready cycles come from the
// clock.
void run_on() {
  psx_cycles_resync_after_restore(&g_cpu);
  interrupts_resync_after_restore();
  try {
    for (int i = 0; i < 12; ++i) {
      psx_advance_cycles(PSX_PAL_FRAME_CYCLES / 4);
      psx_devices_service_to_now();
    }
    psx_muldiv_stall(&g_cpu);
    psx_gte_stall(&g_cpu);
  } catch (...) {
    // An escape (a device asking to leave guest execution) ends the run.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qv_fuzz::boot_machine();
  g_sections = sections();
  g_reference = qv_fuzz::raw_snapshot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const Section &s = g_sections[data[0] % g_sections.size()];
  const std::vector<uint8_t> before = section_bytes(s);
  std::vector<uint8_t> payload;
  if (data[1] % 2 == 0) {
    payload.assign(data + 2, data + size);
  } else {
    payload = before;
    for (size_t i = 2; i + 3 <= size; i += 3) payload[(data[i] | data[i + 1] << 8) % payload.size()] = data[i + 2];
  }
  const int valid = s.validate(payload.data(), payload.size());
  const int read = s.read(payload.data(), payload.size());
  if (read != valid) __builtin_trap();  // the read hook and the validator disagree
  if (!valid) {
    if (section_bytes(s) != before) __builtin_trap();  // a refusal changed the section
    return 0;
  }
  run_on();
  qv_fuzz::restore_raw(g_reference);
  return 0;
}
