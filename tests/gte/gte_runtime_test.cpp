// The GTE against the real execution core: commands charge their latency
// through the core's GTE busy window. Nothing here replaces the precision
// shadow's inert hooks, so the projections run as in the program.
#include <gtest/gtest.h>

#include <cstring>

#include "gte/gte.h"
#include "runtime/include/psx_cycles.h"
#include "tests/gte/gte_test_fill.h"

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

TEST_F(GteOnRuntime, ProjectionsWithTheInertShadowMatchTheDecodedCopy) {
  // With nobody listening, RTPS and RTPT skip the shadow's hooks; their words
  // must still equal the decoded path's (inside the replay sandbox) to the bit.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    for (uint32_t cmd : {0x01u, 0x30u, 0x80001u, 0x80030u, 0x80430u, 0x00401u}) {
      CPUState words;
      if (seed % 2) gte_fill::fill_scene(words, seed * 7u + cmd);
      else gte_fill::fill_junk(words, seed * 7u + cmd);
      CPUState decoded = words;
      psx_hle_gte_execute(&words, cmd);
      ASSERT_EQ(gte_replay_side_effects_begin(), 1);
      psx_hle_gte_execute(&decoded, cmd);
      gte_replay_side_effects_end();
      ASSERT_EQ(std::memcmp(words.cop2_data, decoded.cop2_data, sizeof words.cop2_data), 0)
          << "seed " << seed << " cmd " << std::hex << cmd;
      ASSERT_EQ(std::memcmp(words.cop2_ctrl, decoded.cop2_ctrl, sizeof words.cop2_ctrl), 0)
          << "seed " << seed << " cmd " << std::hex << cmd;
    }
  }
}
