// Fixture of the interrupt, exception, dispatch and trap tests: a booted
// machine running the sample BIOS backend and game tables (sample_code.h).
#ifndef QV_TESTS_RUNTIME_CORE2_FIXTURE_H
#define QV_TESTS_RUNTIME_CORE2_FIXTURE_H

#include <string>

#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_traps.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/runtime/sample_code.h"

constexpr uint32_t kStackTop = 0x801FFF00u;
constexpr uint32_t kIStat = 0x1F801070u;
constexpr uint32_t kIMask = 0x1F801074u;
constexpr uint32_t kSrIec = 1u;
constexpr uint32_t kSrIm2 = 1u << 10;
constexpr uint32_t kSrBev = 1u << 22;

class SampleMachine : public Machine {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Interrupts enabled in SR and line `line` unmasked and raised.
  void raise_enabled(uint32_t line);
  // The RAM exception vector stub: LUI reg, hi / ADDIU reg, reg, lo.
  void write_ram_vector(uint32_t reg, uint16_t hi, uint16_t lo);
  // A folder of its own for files a death test writes (psx_crash.txt).
  std::string scratch_dir();
};

// Runs fn as the scheduler run loop would: returns the code of the
// scheduler escape that ended it, or -1 when fn returned normally.
template <typename Fn>
int run_as_run_loop(Fn fn) {
  try {
    qv::runtime::SchedulerEscapeScope scope;
    fn();
  } catch (const qv::runtime::SchedulerEscape &e) {
    return static_cast<int>(e.code);
  }
  return -1;
}

// The contents of a file, or "" when it cannot be read.
std::string read_text_file(const std::string &path);
// The crash note a death test left in dir; removes dir.
std::string take_crash_note(const std::string &dir);

#endif
