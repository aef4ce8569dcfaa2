// Present cadence decisions and the frame pacer on an injected clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/video/pacing/frame_pacing.h"
#include "frontend/video/pacing/present_cadence_rules.h"

namespace cadence_pacer_test {

// Fields not set here keep their defaults, among them the frame period, which the log lines show
// as 16.6834 ms.
CadenceInputs ntsc(double host_hz, int vsync = 1) {
  CadenceInputs in;
  in.vsync = vsync;
  in.host_refresh_hz = host_hz;
  return in;
}

TEST(PresentCadence, SwapIntervalAndVsyncOwnership) {
  struct Case {
    CadenceInputs in;
    int swap, owns;
  };
  // Each of these four differs from the first table row by one flag, so that flag alone must turn
  // off both the swap interval and the ownership.
  CadenceInputs interp = ntsc(60.0);
  interp.frame_interpolation = 1;
  CadenceInputs slow = ntsc(60.0);
  slow.present_vsync_disabled = 1;
  CadenceInputs nvidia = ntsc(60.0);
  nvidia.nvidia_exclusion = 1;
  CadenceInputs forced = ntsc(60.0);
  forced.netplay_vsync_forced_off = 1;
  // The pacing rate is about 59.94 Hz, so 2 % is roughly 1.2 Hz: 60.0 is 0.06 Hz off and 61.2 is
  // 1.26 Hz off. The lower limit of 98 % is about 58.7 Hz, which 50.0 misses.
  const Case kCases[] = {
      {ntsc(60.0), 1, 1},      // within 2 %: vsync owns cadence
      {ntsc(61.2), 1, 0},      // 1.26 Hz off: not owned, but the panel keeps up
      {ntsc(50.0), 0, 0},      // slower than 98 % of the pacing rate
      {ntsc(60.0, 2), 0, 0},   // variable refresh
      {ntsc(60.0, 0), 0, 0},   // off
      {ntsc(60.0, -1), -1, 1}, // adaptive
      {ntsc(0.0), 0, 0},       // unknown refresh
      {interp, 0, 0},
      {slow, 0, 0},
      {nvidia, 0, 0},
      {forced, 0, 0},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(cadence_swap_interval(c.in), c.swap) << c.in.host_refresh_hz << " vsync " << c.in.vsync;
    EXPECT_EQ(cadence_vsync_owns(c.in), c.owns) << c.in.host_refresh_hz << " vsync " << c.in.vsync;
  }
}

TEST(PresentCadence, LogLines) {
  struct Case {
    CadenceInputs in;
    const char *line;
  };
  CadenceInputs uncapped = ntsc(60.0);
  // A period of 0 means no pacing, and it must win over the vsync setting and the matching panel
  // that this case still has.
  uncapped.frame_period_ms = 0;
  CadenceInputs nvidia = ntsc(60.0);
  nvidia.nvidia_exclusion = 1;
  const Case kCases[] = {
      {ntsc(60.0), "quorvalen: present cadence: driver vsync (60.0 Hz panel; wall-clock cap 16.6834 ms/frame)\n"},
      {ntsc(61.2), "quorvalen: present cadence: wall-clock pacer (16.6834 ms/frame); synchronized swaps on 61 Hz panel\n"},
      {ntsc(50.0), "quorvalen: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off on 50 Hz panel\n"},
      {ntsc(0.0), "quorvalen: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off (host refresh unknown)\n"},
      {ntsc(60.0, 0), "quorvalen: present cadence: wall-clock pacer (16.6834 ms/frame)\n"},
      {uncapped, "quorvalen: present cadence: uncapped (no pacer, no vsync)\n"},
      {nvidia, "quorvalen: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off (Windows GL, NVIDIA "
               "render thread: DWM composes)\n"},
  };
  for (const Case &c : kCases) EXPECT_EQ(cadence_log_line(c.in), c.line);
}

TEST(PresentCadence, RefreshProbe) {
  // The first two arguments are the current time and the last probe's stamp in milliseconds; a
  // stamp of 0 means no probe has run.
  EXPECT_TRUE(cadence_probe_due(5000, 0, 0, 0, 0));      // never probed
  EXPECT_FALSE(cadence_probe_due(5000, 4001, 0, 0, 0));  // 999 ms
  EXPECT_TRUE(cadence_probe_due(5000, 4000, 0, 0, 0));   // a second
  EXPECT_TRUE(cadence_probe_due(5000, 4900, 1, 0, 0));   // forced
  EXPECT_TRUE(cadence_probe_due(5000, 4900, 0, 1, 0));   // another display
  EXPECT_TRUE(cadence_probe_due(5000, 6000, 0, 0, 0));   // stamp in the future

  CadenceProbeResult r = cadence_probe_decide(0, 1, 60.0, -2, 0, kNtscFramePeriodMs);
  ASSERT_TRUE(r.changed);
  EXPECT_NEAR(r.frame_period_ms, 1000.0 / 60.0, 1e-9);
  EXPECT_EQ(r.line, "quorvalen: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n");
  r = cadence_probe_decide(0, 0, 60.04, 0, 60.0, kNtscFramePeriodMs);
  EXPECT_FALSE(r.changed);  // 0.04 Hz is noise
  // Together with the case above this puts the noise limit between 0.04 and 0.06 Hz.
  r = cadence_probe_decide(0, 0, 60.06, 0, 60.0, kNtscFramePeriodMs);
  EXPECT_TRUE(r.changed);
  // A panel that does not match gets the fallback period passed in, not its own 20 ms, so the
  // guest's speed stays right.
  r = cadence_probe_decide(0, 0, 50.0, 0, 60.0, kNtscFramePeriodMs);
  EXPECT_EQ(r.frame_period_ms, kNtscFramePeriodMs);
  EXPECT_EQ(r.line, "quorvalen: host panel 50.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n");
  // The rate is 0.0 before and after, but the second and fourth arguments differ, so a line is
  // still expected.
  r = cadence_probe_decide(0, 1, 0.0, 0, 0.0, kNtscFramePeriodMs);
  EXPECT_EQ(r.line, "quorvalen: host refresh unknown; keeping 59.94 Hz pacing\n");
  EXPECT_EQ(cadence_parse_rate("75"), 75.0);
  // Text that is no number and negative rates both give 0, the value that stands for an unknown
  // refresh rate.
  EXPECT_EQ(cadence_parse_rate("abc"), 0.0);
  EXPECT_EQ(cadence_parse_rate("-60"), 0.0);
}

// A clock at 10 MHz whose sleeps advance time exactly and whose every read
// advances it by a little, so spins end.
struct FakeClock {
  uint64_t now = 0;
  uint64_t read_step = 100;  // 10 us per read
  std::vector<uint32_t> sleeps;
  static uint64_t read(void *c) {
    auto *f = static_cast<FakeClock *>(c);
    // Time moves before the value is returned, so the first read gives the start value plus 100.
    // The pacer cases allow for that with their + 100 and - 100.
    f->now += f->read_step;
    return f->now;
  }
  static uint64_t freq(void *) { return 10000000; }
  static void sleep(void *c, uint32_t ms) {
    auto *f = static_cast<FakeClock *>(c);
    f->sleeps.push_back(ms);
    // One millisecond is 10,000 ticks at 10 MHz.
    f->now += uint64_t(ms) * 10000;
  }
  // The returned clock points back at this object, which must outlive every call that uses it.
  PacerClock clock() { return PacerClock{read, freq, sleep, this}; }
};

constexpr double kPeriodMs = 16.683;
constexpr uint64_t kPeriodTicks = 166830;  // at 10 MHz

TEST(FramePacer, FixedDeadlines) {
  struct Case {
    const char *name;
    uint64_t deadline;
    uint64_t now;  // clock value before the call
    uint64_t next_deadline;
    std::vector<uint32_t> sleeps;
  };
  const uint64_t D = 1000000;
  // In the 3.5 ms case the first read gives D - 35000, the 2 ms sleep moves time on by 20,000
  // ticks, and the spin covers the remaining 15,000 or so. The next deadline counts from D, not
  // from the time of waking, so small delays do not add up. Only the first call and the 12-period
  // case restart from the clock.
  const Case kCases[] = {
      {"first call starts the schedule", 0, D, D + 100 + kPeriodTicks, {}},
      {"5 ms late: previous deadline plus a period", D, D + 50000, D + kPeriodTicks, {}},
      {"12 periods late: resynchronised", D, D + 12 * kPeriodTicks, D + 12 * kPeriodTicks + 100 + kPeriodTicks, {}},
      {"3.5 ms early: sleeps 2 ms, then spins", D, D - 35000 - 100, D + kPeriodTicks, {2}},
      {"1.5 ms early: only the spin", D, D - 15000 - 100, D + kPeriodTicks, {}},
  };
  for (const Case &c : kCases) {
    FakeClock fc;
    fc.now = c.now;
    FramePacer p{c.deadline};
    frame_pacer_wait_with(&p, kPeriodMs, fc.clock());
    EXPECT_EQ(p.deadline, c.next_deadline) << c.name;
    EXPECT_EQ(fc.sleeps, c.sleeps) << c.name;
    // Leaves out the first call and the late cases, which have no deadline ahead to wait for.
    if (c.deadline && c.now < c.deadline) {
      EXPECT_GE(fc.now, c.deadline) << c.name;  // waited until the deadline
    }
  }
}

TEST(FramePacer, SleepRule) {
  EXPECT_EQ(frame_pacing_sleep_ms(0, 35000, 10000000, kPeriodTicks), 2u);
  EXPECT_EQ(frame_pacing_sleep_ms(0, 15000, 10000000, kPeriodTicks), 0u);
  // The deadline has already passed; an unsigned difference would wrap to an enormous wait.
  EXPECT_EQ(frame_pacing_sleep_ms(10, 5, 10000000, kPeriodTicks), 0u);
  // A clock frequency of 0 must give no sleep, as ticks cannot be turned into milliseconds.
  EXPECT_EQ(frame_pacing_sleep_ms(0, 35000, 0, kPeriodTicks), 0u);
  // Ten periods are about 167 ms, but the wait is limited to one period of 16.683 ms. As with 3.5
  // ms giving 2, the sleep is one less than the whole milliseconds, and the spin covers the rest.
  EXPECT_EQ(frame_pacing_sleep_ms(0, 10 * kPeriodTicks, 10000000, kPeriodTicks), 15u);  // at most a period
}

}  // namespace
