// tests/dyncode/sequence_differential_test.cpp — seeded random instruction
// sequences (seqgen: straight lines and branchy code with calls and a loop)
// run once translated and once interpreted from random registers, RAM and
// scratchpad contents; the whole observable state must come out the same.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/dyncode/differential.h"

namespace sequence_differential_test {

extern "C" const PsxGameDispatchLayout guest_interp_sequences_psx_game_layout;

namespace {

using namespace qv::dyncode_test;

// ---- Random sequences ----------------------------------------------------------

TEST(InterpDifferential, RandomSequencesMatchTranslatedCode) {
  Differential d(&guest_interp_sequences_psx_game_layout, QV_SEQ_EXE, QV_SEQ_ELF);
  ASSERT_EQ(d.m.error(), "");
  std::mt19937 rng(0xD1FF);
  for (size_t a = 0; a < 4096; ++a) d.ram0[(kBuf & 0x1FFFFF) + a] = static_cast<uint8_t>(rng());
  for (uint8_t &b : d.scratch0) b = static_cast<uint8_t>(rng());
  const U helper = d.m.sym("seq_helper");
  ASSERT_NE(helper, 0u);

  int runs = 0, failures = 0;
  Observed t, i;
  for (const auto &s : d.m.elf().symbols) {
    if (!s.is_function() || s.name.rfind("seq_", 0) != 0 || s.name == "seq_helper") continue;
    for (int variant = 0; variant < 3; ++variant) {
      CPUState start = base_state();
      for (int r = 1; r < 32; ++r) start.gpr[r] = static_cast<U>(rng());
      // Small values now and then, so that comparisons and shifts see them.
      for (int r = 1; r < 32; ++r)
        if (rng() % 3 == 0) start.gpr[r] = static_cast<U>(rng() % 9) - 4;
      start.gpr[24] = 0;
      start.gpr[25] = helper;
      start.gpr[28] = kScratch;
      start.gpr[29] = qv::testing::kStackTop;
      start.gpr[30] = kBuf;
      for (int r = 0; r < 32; ++r) start.cop2_data[r] = static_cast<U>(rng()) & 0x7FFF7FFFu;
      for (int r = 0; r < 32; ++r) start.cop2_ctrl[r] = static_cast<U>(rng()) & 0x0FFF0FFFu;
      d.run(s.value, start, false, t);
      d.run(s.value, start, true, i);
      ++runs;
      const std::string diff = compare(t, i);
      if (!diff.empty() && ++failures <= 20) ADD_FAILURE() << s.name << " variant " << variant << ": " << diff;
    }
  }
  ASSERT_GT(runs, 0);
  EXPECT_EQ(failures, 0);
}

}  // namespace

}  // namespace sequence_differential_test
