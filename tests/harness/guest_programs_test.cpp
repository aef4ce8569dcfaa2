// tests/harness/guest_programs_test.cpp — every guest test program of
// guest/tests runs on the built-in BIOS and the real runtime through
// psx-harness: no FAIL line, at least one PASS, the DONE line, exit status 0;
// except unresolved_test, whose first address error the runtime turns into a
// fatal stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/harness/harness_test_util.h"

namespace guest_programs_test {

using namespace qv_harness_test;

class GuestProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(GuestProgram, PassesOnTheRealRuntime) {
  const std::string name = GetParam();
  ScratchFolder dir;
  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe(name).string(), "--game-lib",
                                   game_library(name).string(), "--timeout-s", "120"},
                                  dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: DONE ").size(), 1u) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
}

INSTANTIATE_TEST_SUITE_P(All, GuestProgram,
                         ::testing::Values("cpu_test", "exc_test", "rcnt_test", "dma_test", "event_thread_test",
                                           "bioslib_test", "mdec_test", "selfmod_test", "gte_test", "cop_test", "bus_test", "draw_test", "gpustat_test",
                                           "shellbase_test", "exec_test"));

// With precise interrupt slicing on for every block, the programs that take
// interrupts still pass: each interrupt is taken at the exact instruction by
// the interpreter, and a pending interrupt that the interrupt layer holds back
// does not stall the block.
TEST(GuestProgramWithPreciseSlicing, PassesOnTheRealRuntime) {
  setenv("PSX_PRECISE_SLICE", "1", 1);
  setenv("PSX_PRECISE_ALWAYS", "1", 1);
  for (const char *name : {"exc_test", "rcnt_test", "event_thread_test"}) {
    ScratchFolder dir;
    const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe(name).string(),
                                     "--game-lib", game_library(name).string(), "--timeout-s", "120"},
                                    dir.path());
    EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
    EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << name << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "tty: DONE ").size(), 1u) << name << "\n" << r.output;
  }
  unsetenv("PSX_PRECISE_SLICE");
  unsetenv("PSX_PRECISE_ALWAYS");
}

// unresolved_test handles its own address errors through A0:40 on the
// console (and on the reference machine of tests/guest). The runtime never
// raises an address error into the guest: a misaligned load is a fatal trap
// of translated code. The run stops there with status 1 and the trap's
// report, which names the address and the instruction that the console
// would give as BadVaddr and EPC.
TEST(GuestProgramOnTheRuntime, MisalignedLoadStopsTheRunWithTheAddressErrorReport) {
  ScratchFolder dir;
  const RunResult r =
      run_program({harness_program().string(), "--exe", guest_test_exe("unresolved_test").string(), "--game-lib",
                   game_library("unresolved_test").string(), "--timeout-s", "120"},
                  dir.path());
  EXPECT_EQ(r.status, 1) << r.output;
  // "tty: misaligned load of AAAAAAAA at PPPPPPPP", printed just before the load.
  const std::string said = "tty: misaligned load of ";
  const std::vector<std::string> lines = lines_starting(r.output, said);
  ASSERT_EQ(lines.size(), 1u) << r.output;
  ASSERT_EQ(lines[0].size(), said.size() + 20) << lines[0];
  const std::string address = lines[0].substr(said.size(), 8), pc = lines[0].substr(said.size() + 12, 8);
  EXPECT_NE(r.output.find("FATAL: ADEL: addr=0x" + address + " PC=0x" + pc + " "), std::string::npos) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: PASS ").empty()) << "the program's handler ran\n" << r.output;
}

}  // namespace
