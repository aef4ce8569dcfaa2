// tools/harness/lockstep_trace.h — the state record of the translator's
// lockstep test.
//
// Two translations of the same guest code (the reference per-instruction form
// and the fast form of psx-translate --codegen) must leave the machine in the
// same observable state wherever anything outside translated code can look
// at it. Built with --block-hook qv_lockstep_block, both call the hook at
// every block end; the runtime's observation points add every dispatch,
// device register access, exception entry and SYSCALL. At each point one
// record goes to the file: the point's kind, its guest address and a 64-bit
// hash of the CPUState (all but the six callbacks), the clock, the batch and
// its limit, the deferred block-end count, the cycle-scale fraction, the
// device deadline, I_STAT and I_MASK, the store count, the interrupt-check
// count and the last store pc. The run's end adds one record of main RAM and
// the scratchpad. Records are 16 bytes, little-endian:
// u32 kind, u32 address, u64 hash. Two runs agree when their files are equal.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/include/psx_cpu_state.h"

namespace qv::harness {

// Record kinds besides the runtime's PSX_OBSERVE_ kinds.
constexpr uint32_t kLockstepBlockEnd = 16;
constexpr uint32_t kLockstepEnd = 255;

// Starts recording into path (created or truncated). False with one
// sentence in error when the file cannot be written.
bool lockstep_trace_open(const std::string &path, CPUState *cpu, std::string &error);

// Writes the end record and closes the file; nothing when no trace is open.
void lockstep_trace_close();

}  // namespace qv::harness
