// The host frame's parsing of its report and diagnostics switches.
#include <gtest/gtest.h>

#include "frontend/video/diag/frame_rules.h"

namespace {

// Null, empty, negative and zero text all come back as 0, so a caller cannot tell an unset switch
// from a bad one by the result.
TEST(FrameRules, ReportAndDiagnosticsSwitches) {
  EXPECT_EQ(frame_report_interval_parse(nullptr), 0);
  EXPECT_EQ(frame_report_interval_parse(""), 0);
  EXPECT_EQ(frame_report_interval_parse("-5"), 0);
  EXPECT_EQ(frame_report_interval_parse("0"), 0);
  EXPECT_EQ(frame_report_interval_parse("1000"), 1000);

  struct MsCase {
    const char *v;
    bool ok;
    uint32_t ms;
  };
  // Accepted numbers are clamped to 250..600000 ms: "100" comes out as 250 and "10000000" as
  // 600000. A unit after the digits or a space before them rejects the whole text.
  const MsCase kMs[] = {{"100", true, 250},     {"10000000", true, 600000}, {"5000", true, 5000},
                        {"5s", false, 0},       {"", false, 0},             {" 5", false, 0}};
  for (const MsCase &c : kMs) {
    uint32_t ms = 0;
    EXPECT_EQ(perf_diag_interval_parse(c.v, &ms), c.ok) << c.v;
    // The 0 in the failing rows is only a filler; the output is compared just for accepted text.
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.v;
    }
  }

  struct WinCase {
    const char *v;
    bool ok;
  };
  // Both numbers are needed, the start must be above 0 and the end must lie past the start, so
  // "100:100" is refused as an empty window.
  const WinCase kWin[] = {{"0:100", false}, {"100:100", false}, {"100", false},
                          {"100:abc", false}, {"", false},      {"100:200", true}};
  for (const WinCase &c : kWin) {
    uint64_t a = 0, b = 0;
    EXPECT_EQ(bench_window_parse(c.v, &a, &b), c.ok) << c.v;
  }
  uint64_t a = 0, b = 0;
  ASSERT_TRUE(bench_window_parse("100:200", &a, &b));
  EXPECT_EQ(a, 100u);
  EXPECT_EQ(b, 200u);
}

TEST(FrameRules, FastForwardSpeed) {
  struct Case {
    const char *v;
    int speed, stride;
  };
  // Text that is not accepted falls back to speed 4, and so do "1", "01" and "17". "0" and "max"
  // in either case give -1, which takes stride 4 like 8 and 16; speeds 3 and 4 take stride 2.
  const Case kCases[] = {{"1", 4, 2},    {"17", 4, 2},  {"abc", 4, 2},  {"", 4, 2},     {nullptr, 4, 2},
                         {"0", -1, 4},   {"max", -1, 4}, {"MAX", -1, 4}, {"01", 4, 2},  {"8", 8, 4},
                         {"3", 3, 2},    {"16", 16, 4}};
  for (const Case &c : kCases) {
    EXPECT_EQ(fast_forward_speed_parse(c.v), c.speed) << (c.v ? c.v : "(unset)");
    EXPECT_EQ(fast_forward_stride(fast_forward_speed_parse(c.v)), c.stride) << (c.v ? c.v : "(unset)");
  }
}

TEST(FrameRules, PresentGapPercentile) {
  uint32_t p95 = 1, max = 1;
  // The gaps come unsorted. In order they are 10 to 50, and 95% of the last index 4 is 3.8; the
  // expected 40 sits at index 3, so the rank is cut down, not rounded up to the maximum.
  present_gap_stats({50, 10, 40, 20, 30}, &p95, &max);
  EXPECT_EQ(p95, 40u);
  EXPECT_EQ(max, 50u);
  // An empty list must still write both outputs, which hold 40 and 50 from the call before.
  present_gap_stats({}, &p95, &max);
  EXPECT_EQ(p95, 0u);
  EXPECT_EQ(max, 0u);
}

TEST(FrameRules, ReportLine) {
  // 60 frames in 1000 ms give fps 60, and 600 frames in 10000 ms give the same average. Of 1.0 in
  // the interval 0.25 is not busy, hence 75%.
  FrameReportValues v = frame_report_rates(600, 60, 1000, 10000, 1.0, 0.25, 0.0);
  EXPECT_DOUBLE_EQ(v.fps, 60.0);
  EXPECT_DOUBLE_EQ(v.avg_fps, 60.0);
  EXPECT_DOUBLE_EQ(v.emu_busy, 75.0);
  // The report's line as tools read it, ending at real_fps; the counts of
  // fast-forwarded and generated frames on a line of their own after it.
  v.ff_frames = 45;
  v.gen_43 = 7;
  v.gen_wide = 12;
  EXPECT_EQ(frame_report_line(v),
            "quorvalen: frames=600 elapsed_ms=10000 fps=60.0 avg_fps=60.0 emu_busy=75.0% render_busy=0.0% dynres=0 "
            "load=0.00 gen_fps=0.0 real_fps=0.0\n"
            "quorvalen: frame report extra: ff_frames=45 gen_43=7 gen_wide=12\n");
  // Zero interval and elapsed time must give plain zeros instead of a division by zero.
  v = frame_report_rates(1, 1, 0, 0, 0.0, 0.0, 0.0);
  EXPECT_EQ(v.fps, 0.0);
  EXPECT_EQ(v.emu_busy, 0.0);
}

}  // namespace
