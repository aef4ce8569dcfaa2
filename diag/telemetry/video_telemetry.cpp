/*
 * Counts presents, keeps the gaps between recent ones and holds the eight values of the latest
 * composition. The composition and the cadence each have a counter that the writer raises before
 * and after an update, so it is odd in between. Readers copy the data and accept it only if the
 * counter was even and has not changed, giving up after a few attempts instead of waiting. A
 * cadence reset is only requested by the reader; the next counted present carries it out.
 */
#include "diag/telemetry/video_telemetry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/clock.h"

namespace {

constexpr int kReadAttempts = 3;

struct VideoTelemetryState {
  std::atomic<int32_t> fields[8] = {};
  std::atomic<uint32_t> generation{0};  // odd while the composition is written
  std::atomic<uint64_t> presents{0}, errors{0};
  std::atomic<int32_t> status_available{0};
  std::atomic<uint32_t> intervals[PSX_VIDEO_CADENCE_INTERVALS] = {};
  std::atomic<uint64_t> cadence_count{0};
  std::atomic<uint64_t> cadence_version{0};  // odd while a present updates the cadence
  std::atomic<uint8_t> cadence_reset{0};
  uint64_t last_present_us = 0;  // the presenting thread's own
  bool have_last_present = false;
};
VideoTelemetryState s;

}  // namespace

extern "C" {

void psx_video_telemetry_compose(int32_t backend, int32_t scale, int32_t source_a, int32_t source_b, int32_t out_w,
                                 int32_t out_h, int32_t extra_a, int32_t extra_b) {
  const int32_t values[8] = {backend, scale, source_a, source_b, out_w, out_h, extra_a, extra_b};
  // The counter goes odd here and even again after the last field. This works for one composing
  // thread at a time, since two overlapping calls would make it even in the middle of a write.
  s.generation.fetch_add(1);
  for (int i = 0; i < 8; ++i) s.fields[i].exchange(values[i]);
  s.generation.fetch_add(1);
}

void psx_video_telemetry_present_at(uint32_t result, uint64_t t) {
  // The result is judged as a signed number: 0xFFFFFFFF becomes -1 and clears the flag, yet still
  // counts as a present below, while 0 sets the flag and counts as an error.
  s.status_available.store(static_cast<int32_t>(result) >= 0 ? 1 : 0);
  if (result == 0) {
    s.errors.fetch_add(1);
    // Leaves before the timing code, so the next gap runs across the failed present: presents at
    // 1,000 and 33,000 us with a failure between them record one gap of 32,000.
    return;
  }
  s.presents.fetch_add(1);
  s.cadence_version.fetch_add(1);
  // Takes the request and empties the history. This present records no gap and only becomes the
  // start of the next one, so no gap reaches back across a reset.
  if (s.cadence_reset.exchange(0)) {
    s.cadence_count.store(0);
  } else if (s.have_last_present && s.last_present_us < t) {
    const uint64_t gap = t - s.last_present_us;
    const uint64_t n = s.cadence_count.load();
    s.intervals[n % PSX_VIDEO_CADENCE_INTERVALS].store(gap > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(gap));
    s.cadence_count.store(n + 1);
  }
  s.last_present_us = t;
  s.have_last_present = true;
  s.cadence_version.fetch_add(1);
}

void psx_video_telemetry_present(uint32_t result) { psx_video_telemetry_present_at(result, qv::platform::monotonic_us()); }

void psx_video_telemetry_cadence(int32_t window_ms, int32_t reset, PsxVideoCadence *out) {
  if (!out) return;
  *out = PsxVideoCadence{};
  uint32_t copy[PSX_VIDEO_CADENCE_INTERVALS];
  uint32_t n = 0;
  bool done = false;
  for (int attempt = 0; attempt < kReadAttempts && !done; ++attempt) {
    const uint64_t version = s.cadence_version.load();
    if (version & 1) continue;
    n = 0;
    // A reset still waiting for its present already reads as an empty history, which is reported
    // as valid with zeros.
    if (!s.cadence_reset.load()) {
      const uint64_t count = s.cadence_count.load();
      const uint64_t held = count < PSX_VIDEO_CADENCE_INTERVALS ? count : PSX_VIDEO_CADENCE_INTERVALS;
      const uint64_t budget = window_ms < 1 ? UINT64_MAX : uint64_t(window_ms) * 1000u;
      uint64_t sum = 0;
      for (uint64_t i = 0; i < held; ++i) {
        const uint32_t v = s.intervals[(count - 1 - i) % PSX_VIDEO_CADENCE_INTERVALS].load();
        // Walks from the newest gap back and stops before the window is exceeded. With 50 ms and
        // gaps of 16,667 us, two are kept (33,334), because a third would reach 50,001.
        if (sum + v > budget) break;
        sum += v;
        copy[n++] = v;
      }
    }
    done = s.cadence_version.load() == version;
  }
  // Set after the copy, so this call still reports the figures from before the reset. It is set
  // even when no attempt succeeded.
  if (reset) s.cadence_reset.store(1);
  if (!done) return;  // invalid and zero
  out->valid = 1;
  if (n == 0) return;
  std::sort(copy, copy + n);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += copy[i];
  const uint32_t p50 = copy[n / 2];
  out->swaps = n;
  out->mean_us = static_cast<uint32_t>(sum / n);
  out->p50_us = p50;
  // The index is 95% of n - 1, rounded down, so it stays inside the array: n = 60 reads copy[56]
  // here and copy[58] for the 99th percentile.
  out->p95_us = copy[(95ull * n - 95) / 100];
  out->p99_us = copy[(99ull * n - 99) / 100];
  out->max_us = copy[n - 1];
  for (uint32_t i = 0; i < n; ++i)
    if (2ull * copy[i] > 3ull * p50) ++out->hitches;
  out->span_ms = double(sum) / 1000.0;
  out->fps = sum ? double(n) * 1000000.0 / double(sum) : 0.0;
}

int psx_video_telemetry_cadence_json(int32_t window_ms, int32_t reset, char *buffer, int size) {
  PsxVideoCadence c;
  psx_video_telemetry_cadence(window_ms, reset, &c);
  // Writes bare members without enclosing braces, for the caller to wrap. The return value is the
  // full length needed, so it can reach or exceed size when the text was cut, and a null buffer
  // just measures.
  return std::snprintf(buffer, buffer && size > 0 ? size_t(size) : 0,
                       "\"valid\":%s,\"measurement\":\"host_api_completion\",\"swaps\":%u,\"span_ms\":%.1f,"
                       "\"fps\":%.2f,\"mean_us\":%u,\"p50_us\":%u,\"p95_us\":%u,\"p99_us\":%u,\"max_us\":%u,"
                       "\"hitches\":%u",
                       c.valid ? "true" : "false", c.swaps, c.span_ms, c.fps, c.mean_us, c.p50_us, c.p95_us, c.p99_us,
                       c.max_us, c.hitches);
}

void psx_video_telemetry_snapshot(PsxVideoTelemetrySnapshot *out) {
  if (!out) return;
  *out = PsxVideoTelemetrySnapshot{};
  // These three are read outside the generation check, so they are filled in even when the
  // composition is reported invalid.
  out->presents = s.presents.load();
  out->errors = s.errors.load();
  out->status_available = s.status_available.load();
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const uint32_t g = s.generation.load();
    if (g & 1) continue;
    for (int i = 0; i < 8; ++i) out->fields[i] = s.fields[i].load();
    if (s.generation.load() == g) {
      out->valid = 1;
      return;
    }
  }
  // The last attempt may have left a mix of two compositions, so the fields are cleared and valid
  // stays 0.
  for (int i = 0; i < 8; ++i) out->fields[i] = 0;
}

void psx_video_telemetry_reset_for_tests(void) {
  for (auto &f : s.fields) f.store(0);
  s.generation.store(0);
  s.presents.store(0);
  s.errors.store(0);
  s.status_available.store(0);
  s.cadence_count.store(0);
  s.cadence_version.store(0);
  s.cadence_reset.store(0);
  s.last_present_us = 0;
  s.have_last_present = false;
}

}  // extern "C"
