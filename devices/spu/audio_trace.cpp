// devices/spu/audio_trace.cpp — audio tap statistics and the audio event ring.
#include "devices/spu/audio_trace.h"

#include <atomic>

namespace {

constexpr uint32_t kTaps = 4;
constexpr uint32_t kRingEntries = 524288;  // power of two: the total indexes it
constexpr uint32_t kDefaultRate = 44100;
constexpr uint32_t kAudibleAbove = 256;
constexpr uint32_t kNoLowWater = 0xFFFFFFFFu;

// Tap 2 is fed from the host audio thread as well as the emulation thread:
// every tap counter is atomic, and the peak is a compare-and-swap maximum.
struct Tap {
  std::atomic<uint64_t> frames{0}, nonzero{0}, audible{0};
  std::atomic<uint32_t> peak{0};
};

struct TraceState {
  Tap taps[kTaps];
  std::atomic<uint32_t> rate[kTaps] = {kDefaultRate, kDefaultRate, kDefaultRate, kDefaultRate};
  std::atomic<uint64_t> event_head{0};
  // From here on the fields are plain, not atomic, so noting frames, recording events, reading
  // stats and resetting must not overlap on different threads.
  uint32_t noted_frame = 0;
  uint64_t pump_calls = 0, pump_skips = 0, underruns = 0, mute_events = 0, unmute_events = 0;
  uint32_t queue_hiwater = 0, queue_lowater = kNoLowWater;
};
TraceState t;
AudioTraceEvent s_events[kRingEntries];

// Widening before the negation lets -32768 become 32768, a value int16_t cannot hold.
inline uint32_t magnitude(int16_t v) { return v < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(v)) : static_cast<uint32_t>(v); }

}  // namespace

extern "C" {

void audio_trace_init(void) {
  for (Tap &tap : t.taps) {
    tap.frames.exchange(0);
    tap.nonzero.exchange(0);
    tap.audible.exchange(0);
    tap.peak.exchange(0);
  }
  // Zeroing the total is enough to hide the old ring contents: readers never reach back past event
  // 0, and new events overwrite from slot 0.
  t.event_head.exchange(0);
  t.noted_frame = 0;
  t.pump_calls = t.pump_skips = t.underruns = t.mute_events = t.unmute_events = 0;
  t.queue_hiwater = 0;
  t.queue_lowater = kNoLowWater;
}

void audio_trace_set_tap_rate(int tap, uint32_t rate) {
  if (tap < 0 || tap >= static_cast<int>(kTaps) || rate == 0) return;
  t.rate[tap].store(rate);
}

uint32_t audio_trace_tap_rate(int tap) {
  if (tap < 0 || tap >= static_cast<int>(kTaps)) return kDefaultRate;
  return t.rate[tap].load();
}

void audio_trace_note_frame(uint32_t frame) { t.noted_frame = frame; }

void audio_trace_pcm(int tap, const int16_t *frames, int count) {
  if (tap < 0 || tap >= static_cast<int>(kTaps) || !frames || count <= 0) return;
  uint64_t nonzero = 0, audible = 0;
  uint32_t peak = 0;
  for (int i = 0; i < count; ++i) {
    // Samples are interleaved left, right, and a frame counts once by its louder side: (-300, 10)
    // gives 300, so it is nonzero and audible, while a frame peaking at exactly 256 is only
    // nonzero.
    const uint32_t l = magnitude(frames[2 * i]), r = magnitude(frames[2 * i + 1]);
    const uint32_t m = l > r ? l : r;
    nonzero += m > 0;
    audible += m > kAudibleAbove;
    if (m > peak) peak = m;
  }
  // The tallies were kept in locals, so the shared atomics are touched a few times per call and
  // not once per frame.
  Tap &tp = t.taps[tap];
  tp.nonzero.fetch_add(nonzero, std::memory_order_relaxed);
  tp.audible.fetch_add(audible, std::memory_order_relaxed);
  uint32_t seen = tp.peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen with the current peak, so the loop ends either when this peak
  // is stored or when the other thread has stored one at least as high.
  while (peak > seen && !tp.peak.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
  }
  // Relaxed order keeps each counter exact but not the group: a concurrent stats read may find
  // nonzero already raised and frames not yet.
  tp.frames.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
}

void audio_trace_event(uint16_t kind, int a, int b) {
  // The separate load here and store below rely on a single recording thread; two could claim the
  // same sequence number and slot.
  const uint64_t seq = t.event_head.load(std::memory_order_relaxed);
  AudioTraceEvent &e = s_events[seq & (kRingEntries - 1)];
  e.seq = seq;
  e.spu_frames = t.taps[0].frames.load(std::memory_order_relaxed);
  e.frame = t.noted_frame;
  e.kind = kind;
  e.zero = 0;
  e.a = static_cast<uint32_t>(a);
  e.b = static_cast<uint32_t>(b);
  t.event_head.store(seq + 1, std::memory_order_relaxed);
  switch (kind) {
    case AUDIO_TRACE_RENDER: {
      ++t.pump_calls;
      const uint32_t fill = static_cast<uint32_t>(b);
      if (fill > t.queue_hiwater) t.queue_hiwater = fill;
      // The first fill replaces the sentinel; the high-water mark needs none because it starts at
      // 0.
      if (t.queue_lowater == kNoLowWater || fill < t.queue_lowater) t.queue_lowater = fill;
      break;
    }
    case AUDIO_TRACE_SKIP: ++t.pump_skips; break;
    case AUDIO_TRACE_UNDERRUN: ++t.underruns; break;
    case AUDIO_TRACE_MUTE: ++t.mute_events; break;
    case AUDIO_TRACE_UNMUTE: ++t.unmute_events; break;
    default: break;
  }
}

void audio_trace_get_stats(AudioTraceStats *out) {
  if (!out) return;
  *out = AudioTraceStats{};
  for (uint32_t k = 0; k < kTaps; ++k) {
    out->frames[k] = t.taps[k].frames.load();
    out->nonzero[k] = t.taps[k].nonzero.load();
    out->audible[k] = t.taps[k].audible.load();
    out->peak[k] = t.taps[k].peak.load();
  }
  out->pump_calls = t.pump_calls;
  out->pump_skips = t.pump_skips;
  out->underruns = t.underruns;
  out->queue_hiwater = t.queue_hiwater;
  // A reported 0 therefore means either that the queue ran empty or that no render event was
  // recorded.
  out->queue_lowater = t.queue_lowater == kNoLowWater ? 0 : t.queue_lowater;
  out->mute_events = t.mute_events;
  out->unmute_events = t.unmute_events;
  out->events_total = t.event_head.load();
}

uint64_t audio_trace_tap_total(int tap) {
  if (tap < 0 || tap >= static_cast<int>(kTaps)) return 0;
  return t.taps[tap].frames.load();
}

uint64_t audio_trace_events_total(void) { return t.event_head.load(); }

size_t audio_trace_events_get(AudioTraceEvent *dst, size_t count) {
  if (!dst || count == 0) return 0;
  const uint64_t total = t.event_head.load();
  uint64_t n = count < total ? count : total;
  if (n > kRingEntries) n = kRingEntries;
  // Copies oldest first, and the mask handles the wrap: with a total of 524290 and n of 3, events
  // 524287 to 524289 come from slots 524287, 0 and 1.
  for (uint64_t i = 0; i < n; ++i) dst[i] = s_events[(total - n + i) & (kRingEntries - 1)];
  return static_cast<size_t>(n);
}

int64_t audio_trace_dump_wav(int, const char *, int64_t, uint64_t) { return -1; }

}  // extern "C"

static_assert(sizeof(AudioTraceStats) == 168 && sizeof(AudioTraceEvent) == 32);
