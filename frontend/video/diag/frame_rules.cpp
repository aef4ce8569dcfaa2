// frontend/video/diag/frame_rules.cpp — frame diagnostics and fast-forward
// arithmetic.
#include "frontend/video/diag/frame_rules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// A base-10 integer that uses all of [text, text + n).
bool whole_integer(const char *text, size_t n, long long *out) {
  // The text is copied because it may end at a colon rather than a terminator; 30 characters plus
  // the terminator fit the buffer.
  if (n == 0 || n > 30) return false;
  char buf[32];
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  // strtoll would skip these leading characters and accept the text.
  if (buf[0] == ' ' || buf[0] == '\t' || buf[0] == '\n') return false;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(buf, &end, 10);
  // Refuses values out of range and leftovers: for "12x" the end stops after two of three
  // characters.
  if (errno != 0 || end != buf + n) return false;
  *out = v;
  return true;
}
}  // namespace

// Never returns a negative number, which the caller keeps for "not read yet". Text without a
// leading number gives 0, which turns the report off.
int frame_report_interval_parse(const char *value) {
  if (!value || !value[0]) return 0;
  const int v = std::atoi(value);
  return v < 0 ? 0 : v;
}

bool perf_diag_interval_parse(const char *value, uint32_t *ms) {
  long long v;
  if (!value || !whole_integer(value, std::strlen(value), &v)) return false;
  // Out-of-range numbers are clamped, not refused: 100 becomes 250. Only text that is no integer
  // fails, and then *ms is untouched.
  if (ms) *ms = uint32_t(std::clamp<long long>(v, 250, 600000));
  return true;
}

bool bench_window_parse(const char *value, uint64_t *start, uint64_t *end) {
  if (!value) return false;
  const char *colon = std::strchr(value, ':');
  if (!colon) return false;
  long long a, b;
  if (!whole_integer(value, size_t(colon - value), &a) || !whole_integer(colon + 1, std::strlen(colon + 1), &b))
    return false;
  // Frames count from 1 and the window must hold at least one, so "0:5" and "5:5" fail. The
  // outputs are written only after this test.
  if (a < 1 || b <= a) return false;
  if (start) *start = uint64_t(a);
  if (end) *end = uint64_t(b);
  return true;
}

int fast_forward_speed_parse(const char *value) {
  if (!value || !value[0]) return 4;
  if (std::strcmp(value, "max") == 0 || std::strcmp(value, "MAX") == 0 || std::strcmp(value, "0") == 0)
    return kFastForwardUnlimited;
  long long v;
  // Numbers outside 2 to 16 fall back to 4 rather than to the nearest bound, so "17" gives 4.
  if (!whole_integer(value, std::strlen(value), &v) || v < 2 || v > 16) return 4;
  return int(v);
}

// Speeds 2 to 4 give a stride of 2; 5 to 16 and unlimited give 4.
int fast_forward_stride(int speed) { return speed == kFastForwardUnlimited || speed > 4 ? 4 : 2; }

void present_gap_stats(std::vector<uint32_t> samples, uint32_t *p95, uint32_t *max) {
  uint32_t p = 0, m = 0;
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    // The index rounds down and stays inside the list: 20 samples give 1805 / 100 = 18, the second
    // largest, and one sample gives 0.
    p = samples[(n * 95 - 95) / 100];
    m = samples[n - 1];
  }
  if (p95) *p95 = p;
  if (max) *max = m;
}

// Fills only the rates that follow from its arguments; the caller adds the renderer and resolution
// values.
FrameReportValues frame_report_rates(uint64_t frame, uint64_t frames_since, uint64_t ms_since, uint64_t ms_total,
                                     double secs, double pacer_wait_s, double rt_wait_s) {
  FrameReportValues v;
  v.frames = frame;
  v.elapsed_ms = ms_total;
  v.fps = ms_since ? double(frames_since) / (double(ms_since) / 1000.0) : 0.0;
  v.avg_fps = ms_total ? double(frame) / (double(ms_total) / 1000.0) : 0.0;
  // Busy is whatever was not spent waiting: over 1 s, 0.25 s of pacing and 0.15 s on the render
  // thread leave 60%.
  v.emu_busy = secs > 0 ? (1.0 - (pacer_wait_s + rt_wait_s) / secs) * 100.0 : 0.0;
  return v;
}

std::string frame_report_line(const FrameReportValues &v) {
  char buf[384];
  std::snprintf(buf, sizeof buf,
                "quorvalen: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f emu_busy=%.1f%% render_busy=%.1f%% "
                "dynres=%d load=%.2f gen_fps=%.1f real_fps=%.1f\n"
                "quorvalen: frame report extra: ff_frames=%llu gen_43=%llu gen_wide=%llu\n",
                static_cast<unsigned long long>(v.frames), static_cast<unsigned long long>(v.elapsed_ms), v.fps,
                v.avg_fps, v.emu_busy, v.render_busy, v.dynres, v.load, v.gen_fps, v.real_fps,
                static_cast<unsigned long long>(v.ff_frames), static_cast<unsigned long long>(v.gen_43),
                static_cast<unsigned long long>(v.gen_wide));
  return buf;
}
