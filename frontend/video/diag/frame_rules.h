// frontend/video/diag/frame_rules.h — the host frame's parsing and arithmetic
// as pure functions: the diagnostics switches, the fast-forward speed and
// stride, the present-gap percentile and the frame report line. The
// fast-forward speed shares the whole-value integer reading of the
// diagnostics switches; the host frame's events (frame/host_events.cpp) use
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PSX_FRAME_REPORT_MS: its decimal value when set and non-empty, a negative
// value counting as 0; 0 (off) otherwise.
int frame_report_interval_parse(const char *value);
// PSX_RUNTIME_PERF_DIAG_MS: a base-10 integer using the whole value,
// clamped to 250..600,000. False for anything else.
bool perf_diag_interval_parse(const char *value, uint32_t *ms);
// PSX_BENCH_WINDOW "start:end": two base-10 integers each using its whole
// part, start >= 1, end > start. False for anything else.
bool bench_window_parse(const char *value, uint64_t *start, uint64_t *end);

// PSX_FAST_FORWARD_SPEED: -1 unlimited ("max", "MAX" or "0"), 2..16 for a
// decimal integer in that range, else 4.
constexpr int kFastForwardUnlimited = -1;
int fast_forward_speed_parse(const char *value);
// Every stride-th fast-forwarded frame is presented: 2 up to speed 4, else 4.
int fast_forward_stride(int speed);

// The 95th percentile (element (n x 95 - 95) / 100 of the sorted samples)
// and the maximum; both 0 without samples.
void present_gap_stats(std::vector<uint32_t> samples, uint32_t *p95, uint32_t *max);

struct FrameReportValues {
  uint64_t frames = 0;      // frame number
  uint64_t elapsed_ms = 0;  // since the first stamp
  double fps = 0, avg_fps = 0, emu_busy = 0, render_busy = 0;
  int dynres = 0;
  double load = 0, gen_fps = 0, real_fps = 0;
  uint64_t ff_frames = 0;  // frames fast-forwarded in the interval
  // Generated frames shown in the interval, presented from VRAM's 4:3
  // display area and native-wide.
  uint64_t gen_43 = 0, gen_wide = 0;
};
// The report's line, whose last field is real_fps, and then the counts of
// fast-forwarded and generated frames on a line of their own ("quorvalen:
// frame report extra: ..."), so a reader of the report's line finds it as
// it always was.
std::string frame_report_line(const FrameReportValues &v);

// The report's rates: fps over the last interval, the average since the
// first stamp, the emulation busy share given the pacer and render-thread
// waits (seconds) over secs, each 0 when its time is 0.
FrameReportValues frame_report_rates(uint64_t frame, uint64_t frames_since, uint64_t ms_since, uint64_t ms_total,
                                     double secs, double pacer_wait_s, double rt_wait_s);
