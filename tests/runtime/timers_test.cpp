// Root counters and video timing.
#include <cstring>
#include <vector>

#include "tests/runtime/runtime_fixture.h"

namespace {

// Drives the three root counters through their registers and checks counts, flags, interrupts and
// snapshots, then the video timing that sets the length of a line. A test writes target and mode,
// advances some cycles, and reads back either the registers or the interrupt lines gathered in
// i_stat. Writing the mode restarts the count, so a starting count has to be written after it.
// Reading the mode clears its hit flags, so each read also changes what the next one sees. Two
// tests compare whole runs: one long advance against single cycles, and pending cycles against
// eager counting.
constexpr uint32_t kCount = 0x1F801100u, kMode = 0x1F801104u, kTarget = 0x1F801108u;
// Bits 0 to 9 are settings kept from a write. Bits 10 to 12 are status: bit 10 is low while a
// request is shown, and the two hit flags last until the mode is read.
constexpr uint32_t kResetOnTarget = 1u << 3, kIrqTarget = 1u << 4, kIrqWrap = 1u << 5, kRepeat = 1u << 6,
                   kToggle = 1u << 7, kNoRequest = 1u << 10, kHitTarget = 1u << 11, kHitWrap = 1u << 12;

// Counters are 16 bytes apart: reg(2, kMode) is 0x1F801104 + 0x20 = 0x1F801124.
uint32_t reg(int n, uint32_t base) { return base + 16u * static_cast<uint32_t>(n); }

class RootCounters : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    timers_init();
  }
  // Lines 4 to 6 raised so far, cleared after reading.
  uint32_t take_lines() {
    // Counter n raises bit 4 + n, so counters 0, 1 and 2 appear as 0x10, 0x20 and 0x40. Only these
    // bits are cleared; other pending interrupts stay.
    const uint32_t v = i_stat & 0x70u;
    i_stat &= ~0x70u;
    return v;
  }
};

TEST_F(RootCounters, ClockSourcesTickAtTheirRates) {
  struct Case {
    int counter;
    uint32_t source;  // mode bits 8..9
    uint32_t cycles;
    uint32_t count;
  };
  const Case cases[] = {
      {0, 1, 4, 0},    {0, 1, 5, 1},    {0, 3, 12, 2},  // dot clock: 5 cycles, whatever the resolution
      {0, 0, 7, 7},                                     // system clock
      {1, 1, 2145, 0}, {1, 1, 2146, 1}, {1, 0, 9, 9},   // line clock (NTSC line) and system clock
      {2, 3, 7, 0},    {2, 3, 8, 1},    {2, 2, 17, 2},  // system clock / 8
      {2, 1, 5, 5},                                     // source 1 on counter 2: system clock
  };
  for (const Case &c : cases) {
    // Starting afresh for each row drops the prescaler remainder, which would otherwise make the
    // next row tick early. The 12 cycles of the third row, for instance, give 2 dot clock ticks
    // and leave 2 cycles over.
    timers_init();
    timers_write(reg(c.counter, kMode), c.source << 8);
    timers_advance(c.cycles);
    EXPECT_EQ(timers_read(reg(c.counter, kCount)), c.count) << "counter " << c.counter << " source " << c.source;
  }
  // The prescaler carries: four cycles, then one more, tick once.
  timers_init();
  timers_write(reg(0, kMode), 1u << 8);
  timers_advance(4);
  EXPECT_EQ(timers_read(reg(0, kCount)), 0u);
  timers_advance(1);
  EXPECT_EQ(timers_read(reg(0, kCount)), 1u);
}

TEST_F(RootCounters, TargetResetRepeatFiresAndFlagsReadOnce) {
  timers_write(reg(0, kTarget), 5);
  timers_write(reg(0, kMode), kResetOnTarget | kIrqTarget | kRepeat);
  timers_advance(4);
  EXPECT_EQ(timers_read(reg(0, kCount)), 4u);
  EXPECT_EQ(take_lines(), 0u);
  // The fifth tick reaches 5 and is read as 0, so with the reset on, the period is 5 ticks, and
  // the count never reads as the target itself.
  timers_advance(1);
  EXPECT_EQ(timers_read(reg(0, kCount)), 0u) << "reset on reaching the target";
  EXPECT_EQ(take_lines(), 0x10u);
  EXPECT_TRUE(timers_read(reg(0, kMode)) & kHitTarget);
  EXPECT_FALSE(timers_read(reg(0, kMode)) & kHitTarget) << "cleared by the read";
  timers_advance(5);
  EXPECT_EQ(take_lines(), 0x10u) << "repeat mode fires again";
}

TEST_F(RootCounters, OneShotFiresOnceButKeepsFlagging) {
  timers_write(reg(1, kTarget), 3);
  timers_write(reg(1, kMode), kResetOnTarget | kIrqTarget);
  timers_advance(3);
  EXPECT_EQ(take_lines(), 0x20u);
  (void)timers_read(reg(1, kMode));
  // The second hit. The mode read just before cleared the first hit's flag, so the flag found
  // below can only come from this one, although no interrupt was raised.
  timers_advance(3);
  EXPECT_EQ(take_lines(), 0u);
  const uint32_t mode = timers_read(reg(1, kMode));
  EXPECT_TRUE(mode & kHitTarget);
  EXPECT_FALSE(mode & (kIrqTarget | kIrqWrap)) << "one-shot clears the interrupt enables";
}

TEST_F(RootCounters, ToggleRaisesOnOddHitsAndLeavesTheLevelLow) {
  timers_write(reg(2, kTarget), 2);
  timers_write(reg(2, kMode), kResetOnTarget | kIrqTarget | kRepeat | kToggle);
  for (int hit = 1; hit <= 5; ++hit) {
    timers_advance(2);
    const bool odd = hit % 2 == 1;
    EXPECT_EQ(take_lines(), odd ? 0x40u : 0u) << "hit " << hit;
    // Each hit flips bit 10. Odd hits pull it low and raise the line; even hits put it back high
    // and raise nothing, so five hits give three interrupts.
    EXPECT_EQ((timers_read(reg(2, kMode)) & kNoRequest) == 0, odd) << "hit " << hit;
  }
}

TEST_F(RootCounters, TargetZeroFiresTwiceInOneStep) {
  timers_write(reg(0, kTarget), 0);
  timers_write(reg(0, kMode), kIrqTarget | kIrqWrap | kRepeat);
  // Stops one tick short of the wrap, since the next tick both wraps the count and lands on target
  // 0.
  timers_advance(0xFFFF);
  EXPECT_EQ(timers_read(reg(0, kCount)), 0xFFFFu);
  uint64_t before = 0;
  // A single bit of i_stat cannot show two interrupts, so the running total of fired interrupts is
  // read before and after the tick.
  timers_get_debug(0, nullptr, nullptr, nullptr, &before);
  timers_advance(1);
  uint64_t fired = 0;
  timers_get_debug(0, nullptr, nullptr, nullptr, &fired);
  EXPECT_EQ(fired - before, 2u);
  const uint32_t mode = timers_read(reg(0, kMode));
  EXPECT_TRUE(mode & kHitTarget);
  EXPECT_TRUE(mode & kHitWrap);
}

// The advance jumps over the ticks that reach no target or wrap, and skips
// the prescaler inside one tick; whatever the split of a span of cycles,
// the counters, their flags, remainders and interrupts end the same as when
// the span is advanced one cycle at a time.
TEST_F(RootCounters, AnySplitOfAnAdvanceEndsAsSingleCycles) {
  struct Case {
    const char *what;
    uint32_t mode[3];
    uint16_t target[3];
    uint16_t count[3];
    // Steps are in CPU cycles. One of 70000 takes a counter on the system clock through more than
    // a full period of 65536, so a single advance has to handle several events.
    std::vector<uint32_t> steps;
  };
  const Case kCases[] = {
      {"free-running system clocks near the wrap", {0, 0, 0}, {0, 0, 0}, {0xFFF0, 0xFFFE, 0}, {3, 40, 1, 70000}},
      {"targets with reset, repeat and interrupts",
       {kResetOnTarget | kIrqTarget | kRepeat, kResetOnTarget | kIrqTarget | kRepeat | (1u << 8), kIrqTarget | kIrqWrap},
       {7, 2, 100},
       {0, 0, 90},
       {5, 1, 13, 2146, 6000, 9}},
      {"prescalers with remainders carried", {1u << 8, 1u << 8, 2u << 8}, {3, 1, 5}, {0, 0, 0}, {4, 1, 2145, 2, 7, 8, 33}},
      {"a one-shot wrap interrupt and a toggle", {kIrqWrap, kIrqTarget | kRepeat | kToggle, 0}, {0, 10, 0},
       {0xFFFC, 0, 0}, {2, 2, 25, 100}},
      {"target zero reached with the wrap", {kIrqTarget | kIrqWrap | kRepeat, 0, kResetOnTarget}, {0, 0, 0},
       {0xFFFA, 0, 0}, {6, 65536, 3}},
  };
  struct End {
    uint16_t count[3];
    uint32_t mode[3];
    uint16_t target[3];
    uint32_t toggle[3], frac[3];
    uint64_t fired[3];
    uint32_t lines;
  };
  const auto run = [&](const Case &c, bool single) {
    timers_init();
    i_stat = 0;
    uint64_t fired0[3];
    // The total of fired interrupts is taken as a baseline here, and the difference is what gets
    // compared, so earlier runs do not matter.
    for (uint32_t n = 0; n < 3; ++n) timers_get_debug(n, nullptr, nullptr, nullptr, &fired0[n]);
    for (int n = 0; n < 3; ++n) {
      // The mode goes first because writing it sets the count to 0 and would wipe a starting count
      // written earlier.
      psx_write_word(reg(n, kMode), c.mode[n]);
      psx_write_word(reg(n, kTarget), c.target[n]);
      psx_write_word(reg(n, kCount), c.count[n]);
    }
    for (uint32_t step : c.steps) {
      if (single)
        for (uint32_t i = 0; i < step; ++i) timers_advance(1);
      else
        timers_advance(step);
    }
    End e{};
    // The snapshot is used instead of register reads because it also gives the toggle states and
    // prescaler remainders, and its mode still has the hit flags that the comparison needs.
    timers_get_snapshot(e.count, e.mode, e.target, e.toggle, e.frac);
    for (uint32_t n = 0; n < 3; ++n) {
      timers_get_debug(n, nullptr, nullptr, nullptr, &e.fired[n]);
      e.fired[n] -= fired0[n];
    }
    e.lines = take_lines();
    return e;
  };
  for (const Case &c : kCases) {
    const End whole = run(c, false), single = run(c, true);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(whole.count[n], single.count[n]) << c.what << ", counter " << n;
      EXPECT_EQ(whole.mode[n], single.mode[n]) << c.what << ", counter " << n;
      EXPECT_EQ(whole.toggle[n], single.toggle[n]) << c.what << ", counter " << n;
      EXPECT_EQ(whole.frac[n], single.frac[n]) << c.what << ", counter " << n;
      EXPECT_EQ(whole.fired[n], single.fired[n]) << c.what << ", counter " << n;
    }
    EXPECT_EQ(whole.lines, single.lines) << c.what;
  }
}

TEST_F(RootCounters, ModeWriteRestartsAndRegistersOutsideReadZero) {
  timers_write(reg(0, kCount), 0x1234);
  EXPECT_EQ(timers_read(reg(0, kCount)), 0x1234u);
  timers_write(reg(0, kMode), 0xFFFF);
  EXPECT_EQ(timers_read(reg(0, kCount)), 0u);
  // 0xFFFF comes back as 0x7FF: the ten setting bits, plus bit 10 set by the write itself. The hit
  // flags cannot be set this way.
  EXPECT_EQ(timers_read(reg(0, kMode)), 0x3FFu | kNoRequest) << "mode keeps bits 0..9 and sets no-request";
  // The first address is the unused fourth word of counter 0's block, the second is where a fourth
  // counter would begin.
  EXPECT_EQ(timers_read(0x1F80110Cu), 0u);
  EXPECT_EQ(timers_read(0x1F801130u), 0u);
  timers_write(0x1F801130u, 5);  // ignored
}

TEST_F(RootCounters, CyclesToIrqUseTheClockAndPrescaler) {
  // No counter has an interrupt enabled yet, so there is nothing to wait for even with every line
  // in the mask.
  EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFFu), PSX_CYCLES_NONE);
  // Counter 1 on the line clock at count 10, target 12: two lines.
  timers_write(reg(1, kMode), kIrqTarget | (1u << 8));
  timers_write(reg(1, kCount), 10);
  timers_write(reg(1, kTarget), 12);
  EXPECT_EQ(timers_cycles_to_irq(0x20u), 2u * 2146u);
  timers_advance(100);
  EXPECT_EQ(timers_cycles_to_irq(0x20u), 2u * 2146u - 100u) << "less the prescaler remainder";
  EXPECT_EQ(timers_cycles_to_irq(0x10u), PSX_CYCLES_NONE) << "line masked out";
  // The wrap when it is nearer than the target.
  timers_write(reg(0, kMode), kIrqTarget | kIrqWrap);
  timers_write(reg(0, kTarget), 0x10);
  timers_write(reg(0, kCount), 0xFFF0);
  // From 0xFFF0 the wrap is 0x10 ticks off, while target 0x10 lies another 0x10 beyond it; the
  // nearer event gives the answer.
  EXPECT_EQ(timers_cycles_to_irq(0x10u), 0x10u);
  // A target equal to the count is a full period away.
  timers_write(reg(2, kMode), kIrqTarget);
  timers_write(reg(2, kTarget), 0);
  // A hit needs a tick that arrives at the target. Standing on 0 with target 0, the counter has to
  // go all the way round, 0x10000 ticks.
  EXPECT_EQ(timers_cycles_to_irq(0x40u), 0x10000u);
}

TEST_F(RootCounters, SchedulerStepsEndOnTheCounterInterrupt) {
  timers_write(reg(2, kTarget), 1000);
  timers_write(reg(2, kMode), kIrqTarget | kRepeat | kResetOnTarget);
  psx_devices_mmio_sync();
  // The advance goes past the interrupt at cycle 1000. The reset happens there, and the 500 cycles
  // left over must still be counted.
  psx_advance_cycles(1500);
  EXPECT_EQ(take_lines(), 0x40u);
  EXPECT_EQ(timers_read(reg(2, kCount)), 500u);
}

TEST_F(RootCounters, SnapshotSectionRoundTripsAndRefusesOtherLengths) {
  timers_write(reg(0, kMode), kIrqTarget | (1u << 8));
  timers_write(reg(0, kTarget), 77);
  timers_write(reg(1, kCount), 0xBEEF);
  timers_advance(3);  // counter 0 keeps a remainder of 3
  uint8_t a[PSX_TIMERS_SNAPSHOT_BYTES];
  ASSERT_EQ(timers_snapshot_write(a, sizeof a), sizeof a);
  EXPECT_EQ(a[18], 77u);       // target[0] at offset 18
  EXPECT_EQ(a[36], 3u);        // remainder[0] at offset 36
  // Counter 1 is still on the system clock, so the three cycles above moved it on as well. Values
  // are stored low byte first.
  EXPECT_EQ(a[2] | a[3] << 8, 0xBEEF + 3);  // count[1]
  timers_init();
  // One byte short of the 48 that the section takes: three counters with 2 bytes of count, 4 of
  // mode, 2 of target, 4 of toggle and 4 of remainder.
  EXPECT_EQ(timers_snapshot_read(a, 47), 0);
  EXPECT_EQ(timers_read(reg(0, kTarget)), 0u) << "a refused section changes nothing";
  ASSERT_EQ(timers_snapshot_read(a, sizeof a), 1);
  EXPECT_EQ(timers_read(reg(0, kTarget)), 77u);
  // 3 restored cycles and 2 new ones make the 5 of a dot clock tick.
  timers_advance(2);
  EXPECT_EQ(timers_read(reg(0, kCount)), 1u) << "the restored remainder carries";
}

// Section offsets: counts 0, modes 6, targets 18, toggles 24, remainders 36.
TEST_F(RootCounters, SnapshotFieldsAreBoundedToWhatACounterHolds) {
  struct Case {
    const char *what;
    int counter;
    uint32_t mode, toggle, remainder;
    bool accepted;
  };
  const Case kCases[] = {
      {"every mode bit a counter holds", 0, 0x1FFF, 1, 4, true},
      {"mode bit 13, never set", 0, 0x2000, 0, 0, false},
      {"toggle state 2", 2, 0, 2, 0, false},
      {"dot clock: 4 cycles kept", 0, 1u << 8, 0, 4, true},
      {"dot clock: 5 cycles kept", 0, 1u << 8, 0, 5, false},
      {"PAL line: 2156 cycles kept", 1, 1u << 8, 0, 2156, true},
      {"PAL line: 2157 cycles kept", 1, 1u << 8, 0, 2157, false},
      {"system clock / 8: 7 cycles kept", 2, 2u << 8, 0, 7, true},
      {"system clock / 8: 8 cycles kept", 2, 2u << 8, 0, 8, false},
      {"system clock: nothing kept", 2, 0, 0, 1, false},
      {"0xFFFFFFF0 cycles kept (half a billion interrupts)", 2, (2u << 8) | kIrqWrap | kRepeat, 0, 0xFFFFFFF0, false},
  };
  uint8_t good[PSX_TIMERS_SNAPSHOT_BYTES];
  timers_write(reg(1, kTarget), 77);
  ASSERT_EQ(timers_snapshot_write(good, sizeof good), sizeof good);
  for (const Case &c : kCases) {
    uint8_t b[PSX_TIMERS_SNAPSHOT_BYTES];
    std::memcpy(b, good, sizeof b);
    // Overwrites one counter's three 32-bit fields, low byte first, and leaves the rest of the
    // valid section as it was, so any refusal is due to these fields.
    for (int i = 0; i < 4; ++i) {
      b[6 + 4 * c.counter + i] = static_cast<uint8_t>(c.mode >> (8 * i));
      b[24 + 4 * c.counter + i] = static_cast<uint8_t>(c.toggle >> (8 * i));
      b[36 + 4 * c.counter + i] = static_cast<uint8_t>(c.remainder >> (8 * i));
    }
    EXPECT_EQ(timers_snapshot_validate(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(timers_snapshot_read(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    uint8_t now[PSX_TIMERS_SNAPSHOT_BYTES];
    ASSERT_EQ(timers_snapshot_write(now, sizeof now), sizeof now);
    // The live state equals good before each row, so after a refusal it must still be good byte
    // for byte, and after a success it must be the edited section.
    EXPECT_EQ(std::memcmp(now, c.accepted ? b : good, sizeof now), 0) << c.what << ": restored whole, or not at all";
    // Puts the known state back for the next row, which the comparison above relies on.
    ASSERT_EQ(timers_snapshot_read(good, sizeof good), 1);
  }
}

TEST(VideoTiming, SwitchingStandardsCountsGenerations) {
  psx_video_timing_set_pal(0);
  const uint32_t gen = psx_video_timing_generation();
  // The call answers 1 only when the standard really changes. The repeated request answers 0 and
  // leaves the generation alone, which is why it rises by just 1.
  EXPECT_EQ(psx_video_timing_set_pal(1), 1);
  EXPECT_EQ(psx_video_timing_set_pal(1), 0);
  EXPECT_EQ(psx_video_timing_generation(), gen + 1);
  EXPECT_EQ(g_psx_vblank_cycles, 677376u);
  EXPECT_EQ(g_psx_hblank_cycles, 2157u);
  // The frame length divided by the line length in whole lines: 677376 / 2157 is 314 and a
  // fraction.
  EXPECT_EQ(g_psx_lines_per_frame, 314u);
  // Also leaves the process-wide timing at NTSC, whose rates the other tests count on.
  EXPECT_EQ(psx_video_timing_set_pal(0), 1);
  EXPECT_EQ(g_psx_vblank_cycles, 564480u);
}

// Counting only when something looks against counting at every advance:
// the same seeded run of advances, register reads and writes, video standard
// changes and snapshots, once in each form, must show the same values, raise
// the same lines and write the same snapshot sections.
TEST_F(RootCounters, PendingCyclesCountAsTheyWouldHaveAtEveryAdvance) {
  const auto run = [&](uint32_t seed, bool eager) -> std::vector<uint32_t> {
    timers_init();
    timers_set_eager(eager ? 1 : 0);
    psx_video_timing_set_pal(0);
    i_stat = 0;
    uint32_t x = seed;
    const auto pick = [&x](uint32_t n) {
      // A linear congruential step modulo 2^32. Its lowest bits repeat after very few steps, so
      // the shift drops them before the value is reduced to the range 0 to n - 1.
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % n;
    };
    std::vector<uint32_t> seen;
    for (int i = 0; i < 4000; ++i) {
      const int n = static_cast<int>(pick(3));
      switch (pick(9)) {
        case 0:
        case 1:
        // Half of the advances are at most 50 cycles and the others up to 200000, so both
        // remainders inside one tick and several wraps in one step occur. The added 1 rules out an
        // empty advance.
        case 2: timers_advance(1 + pick(pick(2) ? 50 : 200000)); break;
        case 3: seen.push_back(timers_read(reg(n, kCount))); break;
        case 4: seen.push_back(timers_read(reg(n, kMode))); break;
        case 5:  // a mode that interrupts only now and then, on any clock source
          timers_write(reg(n, kMode), (pick(8) == 0 ? kIrqTarget | kRepeat : 0) | (pick(2) ? kResetOnTarget : 0) |
                                          (pick(4) << 8));
          break;
        case 6: timers_write(reg(n, pick(2) ? kTarget : kCount), pick(0x10000)); break;
        case 7: psx_video_timing_set_pal(static_cast<int32_t>(pick(2))); break;
        default: {
          uint8_t section[PSX_TIMERS_SNAPSHOT_BYTES];
          // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
          // used in a lambda that returns a vector.
          EXPECT_EQ(timers_snapshot_write(section, sizeof section), sizeof section);
          // The raw bytes join the compared values, so remainders and toggles that no register
          // shows must agree too, which requires pending cycles to be counted before the section
          // is written.
          seen.insert(seen.end(), section, section + sizeof section);
          break;
        }
      }
      // Taken after every operation, so an interrupt raised one operation late shows up as a
      // difference even if the totals agree. This reads i_stat directly and touches no counter
      // register that could bring the count up to date.
      seen.push_back(take_lines());
    }
    // Eager counting and the video standard are process-wide, so both are put back for whatever
    // runs next.
    timers_set_eager(0);
    psx_video_timing_set_pal(0);
    return seen;
  };
  for (uint32_t seed : {1u, 99u, 0xBEEFu}) {
    const std::vector<uint32_t> eager = run(seed, true), lazy = run(seed, false);
    // Equal lengths come first, as the loop below indexes both lists by the size of one.
    ASSERT_EQ(eager.size(), lazy.size()) << "seed " << seed;
    for (size_t i = 0; i < eager.size(); ++i) ASSERT_EQ(eager[i], lazy[i]) << "seed " << seed << ", value " << i;
  }
}

}  // namespace
