// Shared set-up of the execution core's tests: a booted machine with a BIOS
// image written by the test, and the recording GPU stand-in.
#ifndef QV_TESTS_RUNTIME_FIXTURE_H
#define QV_TESTS_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

struct Gp0Write {
  uint32_t source;
  uint32_t word;
};

struct GpuCalls {
  uint32_t gp0_source = 0;
  std::vector<Gp0Write> gp0;
  std::vector<uint32_t> gp1;
  std::vector<uint64_t> vblank_cycles;
};
extern GpuCalls g_gpu_calls;

// Writes a BIOS image of `bytes` bytes (word i holds i * 4 + 0x1000) and
// returns its path.
std::string write_bios_file(const std::string &name, size_t bytes);

// Boots a fresh machine: BIOS loaded, clock and devices at 0, cache reset,
// no game started, default switches. Environment variables the tests set are
// cleared by the fixture's TearDown.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void set_env(const char *name, const char *value);
  CPUState cpu{};

 private:
  std::vector<std::string> env_;
};

#endif
