// diag/telemetry/host_span_ring.cpp — the process clock, the span ring and the
// frame stamps.
//
// Entry protocol (both rings): the writer claims a sequence with one atomic
// add, takes the entry's lock word 0 -> 1 (acquire), gives up when a later
// sequence already filled the entry, writes the fields, stores published =
// sequence + 1 and releases the lock (release). The reader takes the same
// lock, copies only when published names the sequence it asked for, and
// releases. The fields themselves are plain: only the lock holder touches
// them, and the lock's acquire and release order them.
#include "diag/telemetry/host_span_ring.h"

#include <atomic>

#include "diag/trace/ring_window.h"
#include "platform/clock.h"
#include "platform/process_counters.h"

namespace {

struct SpanEntry {
  std::atomic<uint32_t> lock;
  std::atomic<uint64_t> published; // sequence + 1; 0 = never written
  uint64_t start_us;
  uint32_t duration_us;
  uint32_t frame;
  uint32_t aux;
  uint16_t kind;
  uint16_t on_emu_thread;
};

struct StampEntry {
  std::atomic<uint32_t> lock;
  std::atomic<uint64_t> published;
  uint64_t time_us;
  uint32_t frame;
  uint32_t value_a;
  uint32_t value_b;
  uint32_t page_faults;
  uint32_t io_read_kib;
};

SpanEntry s_spans[HOST_SPAN_RING_ENTRIES];
StampEntry s_frames[HOST_FRAME_STAMP_ENTRIES];

struct HostSpanState {
  std::atomic<uint64_t> origin_us{0};  // first reading of the process; never 0 once set
  std::atomic<uint64_t> span_seq{0};
  std::atomic<uint64_t> frame_seq{0};
  // The frame loop writes these two; spans read them without ordering, so a
  // span recorded while the frame changes may carry either frame.
  std::atomic<uint32_t> cur_frame{0};
  std::atomic<uintptr_t> emu_thread{0};
};
HostSpanState s;

// An id of the calling thread that costs no system call: the address of a
// thread-local byte is unique among the threads alive.
uintptr_t this_thread_id() {
  static thread_local char marker;
  return reinterpret_cast<uintptr_t>(&marker);
}

template <typename Entry>
bool try_lock(Entry &e) {
  uint32_t expected = 0;
  return e.lock.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

template <typename Entry>
void unlock(Entry &e) {
  e.lock.store(0, std::memory_order_release);
}

}  // namespace

extern "C" {

uint64_t host_clock_us(void) {
  const uint64_t now = qv::platform::monotonic_us();
  uint64_t origin = s.origin_us.load(std::memory_order_relaxed);
  if (origin == 0) {
    const uint64_t mine = now ? now : 1;
    // The winner's value is the origin for every thread.
    origin = s.origin_us.compare_exchange_strong(origin, mine, std::memory_order_relaxed) ? mine : origin;
  }
  return now >= origin ? now - origin : 0;
}

uint64_t host_span_begin(void) { return host_clock_us(); }

void host_span_record(int32_t kind, uint64_t start_us, uint64_t duration_us, int32_t aux) {
  if (duration_us < HOST_SPAN_MIN_US) return;
  const uint64_t seq = s.span_seq.fetch_add(1, std::memory_order_relaxed);
  SpanEntry &e = s_spans[seq % HOST_SPAN_RING_ENTRIES];
  if (!try_lock(e)) return;  // another writer or a reader holds it: drop
  if (e.published.load(std::memory_order_relaxed) > seq) {
    unlock(e);
    return;
  }
  e.start_us = start_us;
  e.duration_us = duration_us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(duration_us);
  e.frame = s.cur_frame.load(std::memory_order_relaxed);
  e.aux = static_cast<uint32_t>(aux);
  e.kind = static_cast<uint16_t>(kind);
  e.on_emu_thread = s.emu_thread.load(std::memory_order_relaxed) == this_thread_id() ? 1 : 0;
  e.published.store(seq + 1, std::memory_order_relaxed);
  unlock(e);
}

void host_span_end(int32_t kind, uint64_t start_us, int32_t aux) {
  const uint64_t now = host_clock_us();
  if (now < start_us) return;
  host_span_record(kind, start_us, now - start_us, aux);
}

uint64_t host_span_total(void) { return s.span_seq.load(std::memory_order_relaxed); }

int host_span_get(uint64_t seq, HostSpan *out) {
  if (!out || !qv::diag::ring_holds(seq, host_span_total(), HOST_SPAN_RING_ENTRIES)) return 0;
  SpanEntry &e = s_spans[seq % HOST_SPAN_RING_ENTRIES];
  if (!try_lock(e)) return 0;
  const bool match = e.published.load(std::memory_order_relaxed) == seq + 1;
  if (match) *out = HostSpan{e.start_us, e.duration_us, e.frame, e.aux, e.kind, e.on_emu_thread};
  unlock(e);
  return match ? 1 : 0;
}

const char *host_span_kind_name(uint32_t kind) {
  static const char *const kNames[] = {
      "none",          "autocapture_tick", "provider_poll",      "publish_commit", "loader_rescan",
      "dll_register",  "lazy_load",        "capture_on_dma",     "capture_before_dma", "ac_request",
      "ac_done_join",  "ac_prepare_image", "ac_child",           "overlay_dispatch",   "mod_work",
      "frame_present", "disc_read"};
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

void host_frame_stamp(int32_t frame, int32_t value_a, int32_t value_b) {
  s.emu_thread.store(this_thread_id(), std::memory_order_relaxed);
  s.cur_frame.store(static_cast<uint32_t>(frame), std::memory_order_relaxed);
  const uint64_t seq = s.frame_seq.fetch_add(1, std::memory_order_relaxed);
  StampEntry &e = s_frames[seq % HOST_FRAME_STAMP_ENTRIES];
  if (!try_lock(e)) return;
  if (e.published.load(std::memory_order_relaxed) > seq) {
    unlock(e);
    return;
  }
  e.time_us = host_clock_us();
  e.frame = static_cast<uint32_t>(frame);
  e.value_a = static_cast<uint32_t>(value_a);
  e.value_b = static_cast<uint32_t>(value_b);
  e.page_faults = 0;
  e.io_read_kib = 0;
  uint64_t v = 0;
  if (qv::platform::process_page_faults(&v)) e.page_faults = static_cast<uint32_t>(v);
  if (qv::platform::process_io_read_bytes(&v)) e.io_read_kib = static_cast<uint32_t>(v >> 10);
  e.published.store(seq + 1, std::memory_order_relaxed);
  unlock(e);
}

uint64_t host_frame_stamp_total(void) { return s.frame_seq.load(std::memory_order_relaxed); }

int host_frame_stamp_get(uint64_t seq, uint32_t *frame, uint64_t *time_us, uint32_t *value_a, uint32_t *value_b,
                         uint32_t *page_faults, uint32_t *io_read_kib) {
  if (!qv::diag::ring_holds(seq, host_frame_stamp_total(), HOST_FRAME_STAMP_ENTRIES)) return 0;
  StampEntry &e = s_frames[seq % HOST_FRAME_STAMP_ENTRIES];
  if (!try_lock(e)) return 0;
  const bool match = e.published.load(std::memory_order_relaxed) == seq + 1;
  if (match) {
    if (frame) *frame = e.frame;
    if (time_us) *time_us = e.time_us;
    if (value_a) *value_a = e.value_a;
    if (value_b) *value_b = e.value_b;
    if (page_faults) *page_faults = e.page_faults;
    if (io_read_kib) *io_read_kib = e.io_read_kib;
  }
  unlock(e);
  return match ? 1 : 0;
}

}  // extern "C"
