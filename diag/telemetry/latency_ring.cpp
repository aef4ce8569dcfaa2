/*
 * Stamps each frame with atomic stores into a fixed ring and turns the newest frames into JSON
 * text. latency_ring_frame_begin opens a slot, and later marks go to whichever frame is newest at
 * that moment, so a frame must be begun before its stages are marked. Both JSON writers first copy
 * the matching slots through collect and then compute from that copy alone. The copy and the
 * scratch values are static arrays shared by both writers.
 */
#include "diag/telemetry/latency_ring.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

namespace {

constexpr int kSummaryDefault = 240, kDumpDefault = 120;
constexpr int kDumpRoom = 128;           // the dump stops with less room left
constexpr double kUsPerTick = 1.0 / 1000.0;  // stamps are nanoseconds

struct Frame {
  std::atomic<uint64_t> stamps[4];
  std::atomic<uint64_t> seq;
};

struct LatencyRingState {
  Frame ring[LATENCY_RING_FRAMES];
  std::atomic<uint64_t> head{0};  // frames begun
  char backend[16] = "?";
  int present_mode = 1;
};
LatencyRingState s;

// head counts the frames begun, so the newest is head - 1. Before the first begin there is none,
// and the callers skip their store on null.
Frame *newest() {
  const uint64_t h = s.head.load();
  return h ? &s.ring[(h - 1) % LATENCY_RING_FRAMES] : nullptr;
}

// The held frames among the newest `frames`, oldest first: their stamps.
struct Held {
  uint64_t seq;
  uint64_t st[4];
};
int collect(Held *out, int frames) {
  const uint64_t h = s.head.load();
  // Both limits matter: h keeps h - n from wrapping below zero, and the ring size keeps the result
  // within the caller's array. With h = 10 and 240 frames asked for, n is 10 and f runs from 0 to
  // 9.
  const uint64_t n = std::min<uint64_t>(uint64_t(frames), std::min<uint64_t>(h, LATENCY_RING_FRAMES));
  int k = 0;
  for (uint64_t f = h - n; f < h; ++f) {
    const Frame &fr = s.ring[f % LATENCY_RING_FRAMES];
    // A mismatch means a later frame has taken the slot since head was read, so the frame is left
    // out and the result has a gap in seq.
    if (fr.seq.load() != f) continue;
    Held x{f, {}};
    for (int i = 0; i < 4; ++i) x.st[i] = fr.stamps[i].load();
    out[k++] = x;
  }
  return k;
}

Held s_held[LATENCY_RING_FRAMES];  // the readers run on one thread at a time
double s_values[LATENCY_RING_FRAMES];

// Sorts v in place, appends one JSON member at len and returns the new length. A member that does
// not fit returns the old len, so the next write starts over the cut text. An empty v gives zeros
// with n 0.
int put_stats(char *buf, int size, int len, const char *name, double *v, int n, bool first) {
  double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
  if (n > 0) {
    std::sort(v, v + n);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += v[i];
    mean = sum / n;
    lo = v[0];
    hi = v[n - 1];
    // Truncated indexes into the sorted values, below n for both factors: n = 10 reads v[5] and
    // v[9], and n = 1 reads v[0] twice.
    p50 = v[int(0.5 * n)];
    p95 = v[int(0.95 * n)];
  }
  const int w = std::snprintf(buf + len, size_t(size - len),
                              "%s\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,"
                              "\"p95_us\":%.1f,\"n\":%d}",
                              first ? "" : ",", name, mean, lo, hi, p50, p95, n);
  return w < 0 || w >= size - len ? len : len + w;
}

}  // namespace

extern "C" {

uint64_t latency_ring_frame_begin(void) {
  const uint64_t n = s.head.load();
  Frame &f = s.ring[n % LATENCY_RING_FRAMES];
  // The slot is cleared and numbered before head moves on, so a thread that sees the new head
  // finds no stamps left from the frame 4,096 earlier. head is loaded and stored in separate
  // steps, which relies on one thread beginning frames.
  for (auto &st : f.stamps) st.store(0);
  f.seq.store(n);
  s.head.store(n + 1);
  const uint64_t now = qv::platform::monotonic_ns();
  f.stamps[LATENCY_INPUT].store(now);
  return now;
}

void latency_ring_mark(int stage) {
  if (stage < LATENCY_PACED || stage > LATENCY_SWAP_END) return;
  if (Frame *f = newest()) f->stamps[stage].store(qv::platform::monotonic_ns());
}

void latency_ring_restamp_input(void) {
  if (Frame *f = newest()) f->stamps[LATENCY_INPUT].store(qv::platform::monotonic_ns());
}

void latency_ring_set_backend(const char *name) {
  if (name) std::snprintf(s.backend, sizeof s.backend, "%s", name);
}

void latency_ring_set_present_mode(int mode) { s.present_mode = mode; }

int latency_ring_summary_json(char *buffer, int size, int frames) {
  if (!buffer || size <= 0) return 0;
  const int k = collect(s_held, frames > 0 ? frames : kSummaryDefault);
  int len = std::snprintf(buffer, size_t(size), "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu,", s.backend,
                          s.present_mode, static_cast<unsigned long long>(s.head.load()));
  if (len < 0 || len >= size) return 0;
  // The frame period runs between consecutive held frames.
  int n = 0;
  for (int i = 1; i < k; ++i) {
    const Held &a = s_held[i - 1], &b = s_held[i];
    // A gap in seq would merge several periods into one, so only direct neighbours count. Inputs
    // at 1,000,000 and 17,667,000 ns give 16,667.0 us.
    if (b.seq == a.seq + 1 && a.st[0] && b.st[0] >= a.st[0]) s_values[n++] = double(b.st[0] - a.st[0]) * kUsPerTick;
  }
  len = put_stats(buffer, size, len, "frame_period", s_values, n, true);
  struct Span {
    const char *name;
    int from, to;
  };
  for (const Span &sp : {Span{"input_to_swap", LATENCY_INPUT, LATENCY_SWAP_BEGIN},
                         Span{"swap_block", LATENCY_SWAP_BEGIN, LATENCY_SWAP_END},
                         Span{"input_to_paced", LATENCY_INPUT, LATENCY_PACED}}) {
    n = 0;
    for (int i = 0; i < k; ++i) {
      const uint64_t a = s_held[i].st[sp.from], b = s_held[i].st[sp.to];
      // A frame lacking either stamp is left out of this measure only, so n can differ between the
      // members.
      if (a && b && b >= a) s_values[n++] = double(b - a) * kUsPerTick;
    }
    len = put_stats(buffer, size, len, sp.name, s_values, n, false);
  }
  if (len + 2 <= size) {
    buffer[len++] = '}';
    buffer[len] = '\0';
  }
  return len;
}

int latency_ring_dump_json(char *buffer, int size, int frames) {
  if (!buffer || size < 2) return 0;
  const int k = collect(s_held, frames > 0 ? frames : kDumpDefault);
  int len = 1;
  buffer[0] = '[';
  const uint64_t origin = k ? s_held[0].st[0] : 0;
  // Times are relative to the oldest copied frame's input, and -1.0 marks a stage not stamped. The
  // signed cast lets a stamp earlier than the origin come out negative. With origin 5,000,000, a
  // stamp of 5,250,000 prints 250.0.
  const auto rel = [&](uint64_t t) { return t ? double(int64_t(t - origin)) * kUsPerTick : -1.0; };
  for (int i = 0; i < k && size - len >= kDumpRoom; ++i) {
    const Held &h = s_held[i];
    const int w = std::snprintf(buffer + len, size_t(size - len),
                                "%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}",
                                i ? "," : "", static_cast<unsigned long long>(h.seq), i ? rel(h.st[0]) : 0.0,
                                rel(h.st[1]), rel(h.st[2]), rel(h.st[3]));
    if (w < 0 || w >= size - len) break;
    len += w;
  }
  if (len + 2 <= size) {
    buffer[len++] = ']';
    buffer[len] = '\0';
  }
  return len;
}

void latency_ring_reset_for_tests(void) {
  for (Frame &f : s.ring) {
    for (auto &st : f.stamps) st.store(0);
    f.seq.store(0);
  }
  s.head.store(0);
  std::snprintf(s.backend, sizeof s.backend, "?");
  s.present_mode = 1;
}

}  // extern "C"
