// tests/fuzz/fuzz_machine.h — the machine the snapshot fuzz targets load
// into: runtime, GPU, GTE, devices and serial port booted on the built-in
// BIOS (build/bin/bios), not run.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/include/psx_cpu_state.h"

namespace qv_fuzz {

constexpr uint32_t kEntryPc = 0x80010000u;

extern CPUState g_cpu;

// Boots a fresh machine into g_cpu.
void boot_machine();

// A raw (uncompressed) machine snapshot, in one buffer kept for the whole
// run: a fresh 12 MiB block per input would cost more than the load under
// the sanitizers.
const std::vector<uint8_t> &raw_snapshot();

// Puts the machine back to a raw snapshot taken by raw_snapshot (traps when
// it is refused).
void restore_raw(const std::vector<uint8_t> &raw);

}  // namespace qv_fuzz
