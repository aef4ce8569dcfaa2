// tests/state/machine_fixture.h — the console booted in this process: the
// built-in BIOS (translated) on the real runtime, GPU, GTE and devices,
// headless with the software renderer, as psx-harness boots it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/include/psx_cpu_state.h"

namespace qv_state_test {

// What the tests hand to the container as the scope of a snapshot.
constexpr uint32_t kEntryPc = 0x80010000u;
uint32_t bios_checksum();

// Boots a fresh machine (everything reset, the BIOS at its reset vector).
void boot_machine();
CPUState &cpu();

// Runs the guest. At the first savestate safe point after each listed frame
// count (counted from this call), step(cpu, resume_pc, index) runs; the run
// ends after the last step. A step may restart execution elsewhere (it
// does not return then). Returns the frames run.
using SafePointStep = std::function<void(CPUState &cpu, uint32_t resume_pc, size_t index)>;
uint64_t run_until(const std::vector<uint64_t> &frames, const SafePointStep &step);

// A booted machine that ran 40 frames of the BIOS; booted once per process
// and left stopped at a safe point.
void ensure_machine_ran();
// The compressed snapshot ensure_machine_ran took at frame 10: a valid state
// that differs from the machine as it stands.
const std::vector<uint8_t> &earlier_snapshot();

// Snapshots of the machine as it stands.
std::vector<uint8_t> raw_snapshot();
std::vector<uint8_t> file_snapshot();  // compressed, as a savestate file holds it

// A folder of its own under the system's temporary folder, removed at exit.
std::string temp_dir();

}  // namespace qv_state_test
