// The GTE against the real execution core: commands charge their latency
// through the core's GTE busy window.
#include <gtest/gtest.h>

#include <cstring>

#include "gte/gte.h"
#include "runtime/include/psx_cycles.h"

namespace {

class GteOnRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_cycles_reset_for_boot();
    std::memset(&cpu, 0, sizeof cpu);
    cpu.pending_load_reg = PSX_NO_REG;
    cpu.cop2_ctrl[26] = 0x100;  // H
  }
  CPUState cpu;
};

}  // namespace

TEST_F(GteOnRuntime, CommandsOccupyTheGteForTheirLatency) {
  const uint64_t start = psx_get_cycle_count();
  gte_execute(&cpu, 0x01);  // RTPS: 15 cycles, 14 beyond the issuing instruction
  EXPECT_EQ(cpu.gte_ready_cycle, start + 14);
  psx_advance_cycles(4);
  gte_execute(&cpu, 0x30);  // RTPT waits out the RTPS first
  EXPECT_EQ(psx_get_cycle_count(), start + 14);
  EXPECT_EQ(cpu.gte_ready_cycle, start + 14 + 22);
  // Without charging, the busy window is left alone.
  psx_hle_gte_execute(&cpu, 0x16);
  EXPECT_EQ(cpu.gte_ready_cycle, start + 14 + 22);
  EXPECT_EQ(psx_get_cycle_count(), start + 14);
}
