// The envelope step rule (ADSR phases and volume sweeps) and its tables.
#include <gtest/gtest.h>

#include "devices/spu/spu.h"
#include "devices/spu/spu_envelope.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

using qv::spu::env_rule;

TEST(SpuEnvelopeRule, TablesGiveTheRuleForEveryRateDirectionModeAndLevel) {
  struct Table {
    const std::array<qv::spu::EnvRate, 128> *table;
    bool decrease;
    uint32_t stop;
  };
  // The release table is paired with its own stop rate, while the other two share kStopRate. A
  // mix-up would show at rate 124, where release stands still and an attack still moves.
  const Table kTables[] = {{&qv::spu::kEnvIncrease, false, qv::spu::kStopRate},
                           {&qv::spu::kEnvDecrease, true, qv::spu::kStopRate},
                           {&qv::spu::kEnvRelease, true, qv::spu::kReleaseStopRate}};
  for (const Table &t : kTables)
    for (uint32_t rate = 0; rate < 128; ++rate)
      for (bool exponential : {false, true})
        for (int32_t level = -0x8000; level <= 0x8000; level += 7) {
          int32_t step, inc;
          const int32_t dec = level < 0 ? 0 : level > 0x7FFF ? 0x7FFF : level;
          env_rule(rate, t.decrease, exponential, level, dec, t.stop, &step, &inc);
          // From 0 the counter shows the increment (or overflows at 0x8000);
          // from 0x7FFF any increment overflows and gives the step.
          int32_t counter = 0, tstep = 0x12345;
          const bool first = qv::spu::env_tick(counter, *t.table, rate, t.decrease, exponential, level, dec, &tstep);
          // An increment of 0x8000 reaches the threshold at once, so the tick fires and the
          // counter returns to 0. An increment of 0x2000 leaves the counter at 0x2000 with no
          // tick.
          ASSERT_EQ(first, inc == 0x8000) << "rate " << rate << " level " << level << " exp " << exponential;
          ASSERT_EQ(counter, inc == 0x8000 ? 0 : inc) << "rate " << rate << " level " << level;
          counter = 0x7FFF;
          const bool second = qv::spu::env_tick(counter, *t.table, rate, t.decrease, exponential, level, dec, &tstep);
          ASSERT_EQ(second, inc > 0) << "rate " << rate << " level " << level;
          if (inc > 0) {
            ASSERT_EQ(tstep, step) << "rate " << rate << " level " << level << " exp " << exponential;
          }
        }
}

TEST(SpuEnvelopeRule, StepsAndIncrementsByRate) {
  struct Case {
    const char *what;
    uint32_t rate;
    bool decrease, exponential;
    int32_t level;
    int32_t step, inc;
  };
  // The rate's bits above the low two are the shift, and the low two reduce the base step of 7:
  // rate 43 is shift 10 and 7 - 3 = 4, rate 45 is shift 11 and 7 - 1 = 6. Below shift 11 the step
  // is shifted left; above it the increment is shifted right.
  const Case kCases[] = {
      {"rate 0 increase: 7 << 11 every tick", 0, false, false, 0, 0x3800, 0x8000},
      {"rate 0 decrease: -8 << 11", 0, true, false, 0, -0x4000, 0x8000},
      {"rate 43: shift 10, one bit of step", 43, false, false, 0, 4 << 1, 0x8000},
      {"rates 44..47: step unshifted", 45, false, false, 0, 6, 0x8000},
      {"rate 52: increment 0x8000 >> (13 - 11)", 52, false, false, 0, 7, 0x2000},
      {"rate 124: increment shifted out becomes 1", 124, false, false, 0, 7, 1},
      {"rate 127 is the stop rate: increment 0", 127, false, false, 0, 4, 0},
      {"exponential increase above 0x5FFF, rate < 40: quarter step", 0, false, true, 0x6000, 0x3800 >> 2, 0x8000},
      {"... 40..43: half step, increment 0x4000", 40, false, true, 0x6000, (7 << 1) >> 1, 0x4000},
      {"... 44..47: increment 0x2000", 44, false, true, 0x6000, 7, 0x2000},
      {"... 48 and up: quarter increment", 48, false, true, 0x6000, 7, (0x8000 >> 1) >> 2},
      {"... at or below 0x5FFF: linear", 0, false, true, 0x5FFF, 0x3800, 0x8000},
      {"exponential decrease scales the step by the level", 0, true, true, 0x4000, -0x2000, 0x8000},
  };
  for (const Case &c : kCases) {
    int32_t step, inc;
    env_rule(c.rate, c.decrease, c.exponential, c.level, c.level, qv::spu::kStopRate, &step, &inc);
    EXPECT_EQ(step, c.step) << c.what;
    EXPECT_EQ(inc, c.inc) << c.what;
  }
  int32_t step, inc;
  env_rule(124, true, false, 0, 0, qv::spu::kReleaseStopRate, &step, &inc);
  EXPECT_EQ(inc, 0) << "release stops at 124 (shift 31)";
}

// Runs the ADSR phases on a live voice. play() keys on voice 0 and the tests then step it by
// frames, reading level() from voice register 0xC and phase() from the voice state: 0 in attack, 2
// in sustain, 3 after key-off.
class SpuAdsr : public Spu {
 protected:
  // Voice 0 on a silent looping block with the given ADSR words.
  void play(uint16_t lo, uint16_t hi) {
    spu_write(kSpuCnt, kEnable);
    put_block(0x1000, block(0x00, 0x07, 0));
    VoiceSetup s;
    s.start = s.repeat = 0x1000;
    s.adsr_lo = lo;
    s.adsr_hi = hi;
    setup_voice(0, s);
    key_on(1);
  }
  int level() { return static_cast<int>(spu_read(voice_reg(0, 0xC))); }
  int phase() {
    SpuVoiceState st;
    return spu_get_voice_state(0, &st)->phase;
  }
};

TEST_F(SpuAdsr, AttackAtRate127NeverMoves) {
  // The attack rate sits in bits 8 to 14 of the low word: 0x7F00 gives 127, whose increment is 0.
  play(0x7F00, 0x1FC0);
  run_frames(1000);
  EXPECT_EQ(level(), 0);
  EXPECT_EQ(phase(), 0);
}

TEST_F(SpuAdsr, AttackEndsAtFullLevelAndDecaysInTheSameFrame) {
  // Attack rate 0 (+0x3800 a frame), decay shift 0 (halves each frame),
  // sustain level 0x4000, sustain rate 127.
  play(0x0007, 0x1FC0);
  // The third step would reach 0xA800 and is held at 0x7FFF, while the phase still reads as
  // attack. The change of phase comes in the fourth frame, together with the first decay step.
  run_frames(3);
  EXPECT_EQ(level(), 0x7FFF);
  EXPECT_EQ(phase(), 0);
  run_frames(1);
  EXPECT_EQ(level(), 0x3FFF) << "0x7FFF + (-0x4000 * 0x7FFF >> 15)";
  EXPECT_EQ(phase(), 2) << "below the sustain level 0x4000";
  run_frames(100);
  EXPECT_EQ(level(), 0x3FFF);
}

TEST_F(SpuAdsr, ReleaseAtShift31NeverReleases) {
  // The low five bits of the high word are the release shift. 31 gives rate 31 * 4 = 124, the
  // release stop rate, so key-off changes the phase but the level holds.
  play(0x00FF, 0x1FC0 | 0x1F);
  run_frames(10);
  ASSERT_EQ(level(), 0x7FFF);
  key_off(1);
  run_frames(1000);
  EXPECT_EQ(level(), 0x7FFF);
  EXPECT_EQ(phase(), 3);
}

TEST_F(SpuAdsr, ReleaseToZeroTurnsTheVoiceOff) {
  play(0x00FF, 0x1FC0);  // linear release at rate 0: -0x4000 a frame
  run_frames(10);
  key_off(1);
  run_frames(1);
  EXPECT_EQ(level(), 0x3FFF);
  SpuVoiceState st;
  EXPECT_EQ(spu_get_voice_state(0, &st)->active, 1u);
  // 0x3FFF - 0x4000 is below 0, so the level ends at 0 and the voice goes inactive in that same
  // frame.
  run_frames(1);
  EXPECT_EQ(level(), 0);
  EXPECT_EQ(spu_get_voice_state(0, &st)->active, 0u);
}

TEST_F(SpuAdsr, ExponentialAttackSlowsDownAboveTwoThirds) {
  // Rate 0 exponential: +0x3800 a frame up to 0x5FFF, then a quarter step.
  play(0x80FF, 0x1FC0);
  run_frames(2);
  EXPECT_EQ(level(), 0x7000) << "0x3800, then 0x7000 (0x3800 is not above 0x5FFF)";
  run_frames(1);
  EXPECT_EQ(level(), 0x7000 + (0x3800 >> 2));
}

TEST_F(SpuAdsr, SweepsStepTheirLevelAndKeepTheirSign) {
  spu_write(kSpuCnt, kEnable);
  put_block(0x1000, block(0x00, 0x07, 0));
  setup_voice(0, VoiceSetup{});
  // A voice has to play: with none active the mixer skips voice sweeps and the levels would stand
  // still.
  key_on(1);
  struct Case {
    const char *what;
    uint16_t start, sweep;
    uint32_t frames;
    int16_t level;
  };
  const Case kCases[] = {
      {"linear increase, rate 0: +0x3800 a frame to 0x7FFF", 0x0000, 0x8000, 2, 0x7000},
      {"... saturating", 0x0000, 0x8000, 5, 0x7FFF},
      {"linear decrease from the fixed volume", 0x3000, 0xA000, 1, 0x6000 - 0x4000},
      {"exponential decrease halves at rate 0", 0x3000, 0xE000, 1, 0x6000 - 0x3000},
      {"negative phase: the magnitude grows, the level is negative", 0x0000, 0x9000, 2, -0x7000},
      {"rate 127 stands still", 0x1000, 0x807F, 50, 0x2000},
  };
  for (const Case &c : kCases) {
    spu_write(voice_reg(0, 0x0), c.start);
    // The fixed volume is written first because the sweep starts from the level it leaves, twice
    // the written value: 0x3000 gives 0x6000, and one linear decrease of 0x4000 leaves 0x2000.
    spu_write(voice_reg(0, 0x0), c.sweep);
    run_frames(c.frames);
    EXPECT_EQ(static_cast<int16_t>(spu_read(voice_reg(0, 0x0))), c.level) << c.what;
    EXPECT_EQ(static_cast<int16_t>(spu_read(0x1F801E00)), c.level) << c.what << ": current-volume mirror";
  }
}

TEST_F(SpuAdsr, FixedVolumeWithBit14IsInverted) {
  // No frame has to run: a fixed volume shows in the mirror at once, doubled as a signed 16-bit
  // value. 0x4000 becomes 0x8000, which reads as -0x8000, and 0x7FFF becomes 0xFFFE, which reads
  // as -2.
  spu_write(voice_reg(2, 0x2), 0x4000);
  EXPECT_EQ(static_cast<int16_t>(spu_read(0x1F801E00 + 4 * 2 + 2)), -0x8000);
  spu_write(voice_reg(2, 0x2), 0x7FFF);
  EXPECT_EQ(static_cast<int16_t>(spu_read(0x1F801E00 + 4 * 2 + 2)), -2);
}

}  // namespace
}  // namespace spu_test
