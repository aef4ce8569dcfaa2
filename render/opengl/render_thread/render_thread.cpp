// render/opengl/render_thread/render_thread.cpp — the render thread and its
// command ring.
//
// Index: clock and counters; the ring state; waking and waiting; the
// consumer (render_main); the producer's records, frame ends and drains;
// the context hand-over; start and stop; statistics.
//
// Ordering. The producer writes a record completely and then publishes head
// (sequentially consistent store); the consumer reads head, executes, and
// publishes tail the same way. The lock serialises sleeping and waking only:
// the producer stores head before it reads the consumer's sleeping flag, and
// the consumer raises that flag under the lock before it reads head again,
// so a record published while the consumer goes to sleep is never missed.
// The same pairing (tail or frames consumed stored, then the producer's
// waiting flag read; the flag raised under the lock, then the predicate
// read) keeps every producer wait from missing its wake-up. No callback runs
// with the lock held.
#include "render/opengl/render_thread/render_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "diag/trace/seq_ring.h"
#include "runtime/include/qv_assert.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t kWakeEveryCommits = 256;
constexpr uint64_t kWakeEveryBytes = 131072;
constexpr int kSpinPauses = 4096;
constexpr int kAcquireLogEntries = 64;
constexpr uint64_t kHeaderBytes = sizeof(RenderCommandHeader);
static_assert(sizeof(RenderCommandHeader) == 16, "the ring's record header is 16 bytes");

using U64 = std::atomic<uint64_t>;
constexpr auto kRelaxed = std::memory_order_relaxed;

// A counter with one writing thread: a plain read-modify-write, atomic only
// so that other threads may read it.
inline void bump(U64 &counter, uint64_t by = 1) { counter.store(counter.load(kRelaxed) + by, kRelaxed); }

inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Counters: the producer writes all but busy and idle, which the render
// thread writes (on a cache line of their own, beside the tail).
struct RtCounters {
  U64 records, bytes, oversize;
  U64 frame_limit_waits, ring_full_waits, frame_limit_wait_ns, ring_full_wait_ns;
  U64 acquisitions, releases, acquire_wait_ns;
  U64 high_water;  // largest bytes in flight at a commit, against the live tail
  U64 backpressure;
};

// The ring. Fields are grouped by the thread that writes them, each group on
// its own cache lines, so that the producer's stores never evict the line
// the render thread is writing and the other way round. Every field another
// thread reads is atomic. Zeroed by rt_start.
struct RtState {
  // Set by rt_start before the thread exists; read-only afterwards.
  uint8_t *ring;
  uint64_t capacity, mask;
  int32_t frames_limit;
  RenderExecFn exec;
  RenderCtxFn ctx;
  void *user;
  RenderTickFn tick;
  // Written by the producer. The head has a line to itself: the render
  // thread polls it while it waits for work.
  alignas(64) U64 head;  // bytes ever published (never wraps; position = head AND mask)
  alignas(64) U64 frames_produced;
  uint64_t tail_seen;    // the tail as last read: the space check reads the real one only when short
  uint64_t open_start, open_size;
  int record_open;
  uint64_t bytes_since_wake, commits_since_wake;
  uint32_t serial;
  qv::diag::SeqRing<RenderAcquireEvent, kAcquireLogEntries> log;
  RtCounters n;
  // Written by the render thread. The tail too has a line to itself.
  alignas(64) U64 tail;  // bytes ever retired; tail <= head <= tail + capacity
  alignas(64) U64 frames_consumed;
  U64 busy_ns, idle_ns;
  uint64_t tick_deadline;  // ns; 0 none
  // Sleeping and waking: written rarely, by either side, mostly under the lock.
  alignas(64) std::atomic<int> consumer_sleeping, producer_waiting;
  // What the waiting producer waits for: the tail reaching this value (a
  // ring-full wait or a drain), or, at the maximum, a frame end retired
  // (the frames limit). The render thread wakes it only then, not per record.
  U64 wait_tail;
  std::atomic<int> running, held;
  std::atomic<int> park_request, stop_request, parked;
};

RtState s;
// Kept across runs: the lock, the two conditions and the thread.
std::mutex s_lock;
std::condition_variable s_work;      // the consumer sleeps on it
std::condition_variable s_progress;  // producer-side waits sleep on it
std::thread s_thread;
thread_local int t_render = 0;
std::atomic<uint64_t (*)(void)> s_test_clock{nullptr};

void reset_state() {
  s.ring = nullptr;
  s.capacity = s.mask = 0;
  s.frames_limit = 1;
  s.exec = nullptr;
  s.ctx = nullptr;
  s.user = nullptr;
  s.tick = nullptr;
  s.tick_deadline = 0;
  for (U64 *v : {&s.head, &s.tail, &s.frames_produced, &s.frames_consumed, &s.wait_tail, &s.busy_ns, &s.idle_ns})
    v->store(0);
  s.tail_seen = 0;
  for (std::atomic<int> *v : {&s.consumer_sleeping, &s.producer_waiting, &s.running, &s.held, &s.park_request,
                              &s.stop_request, &s.parked})
    v->store(0);
  s.open_start = s.open_size = 0;
  s.record_open = 0;
  s.bytes_since_wake = s.commits_since_wake = 0;
  s.serial = 0;
  s.log.clear();
  RtCounters &c = s.n;
  for (U64 *v : {&c.records, &c.bytes, &c.oversize, &c.frame_limit_waits, &c.ring_full_waits,
                 &c.frame_limit_wait_ns, &c.ring_full_wait_ns, &c.acquisitions, &c.releases, &c.acquire_wait_ns,
                 &c.high_water, &c.backpressure})
    v->store(0);
}

RenderCommandHeader *header_at(uint64_t position) {
  return reinterpret_cast<RenderCommandHeader *>(s.ring + (position & s.mask));
}

// ---- waking and waiting ----

void wake_consumer_if_sleeping() {
  if (!s.consumer_sleeping.load()) return;
  std::lock_guard<std::mutex> lock(s_lock);
  s_work.notify_one();
}

constexpr uint64_t kWaitForFrameEnd = ~uint64_t(0);

// The producer sleeps until pred holds, after waking a sleeping consumer;
// wait_tail tells the consumer when pred may have become true.
template <typename Pred>
void producer_wait(uint64_t wait_tail, Pred pred) {
  s.bytes_since_wake = s.commits_since_wake = 0;
  wake_consumer_if_sleeping();
  std::unique_lock<std::mutex> lock(s_lock);
  s.wait_tail.store(wait_tail);
  s.producer_waiting.store(1);
  s_progress.wait(lock, pred);
  s.producer_waiting.store(0);
}

// ---- the consumer ----

// Runs the tick when it is due; returns the time spent in it (ns).
uint64_t run_tick_if_due() {
  if (!s.tick || s.tick_deadline == 0) return 0;
  const uint64_t now = rt_now_ns();
  if (now < s.tick_deadline) return 0;
  s.tick_deadline = 0;
  const uint64_t next = s.tick(s.user, now);
  // The callback may itself have brought a deadline forward: the earlier wins.
  if (next != 0 && (s.tick_deadline == 0 || next < s.tick_deadline)) s.tick_deadline = next;
  return rt_now_ns() - now;
}

// The clock is read once per this many records while executing (and at the
// end of every run of records): a read costs about as much as executing a
// small record, so reading it per record would halve the ring's throughput.
constexpr unsigned kRecordsPerClockRead = 64;

// Executes every published record from pos on; returns the new position.
// The busy time covers the records and the ticks run between them.
uint64_t execute_published(uint64_t pos) {
  uint64_t t = rt_now_ns();
  uint64_t head = s.head.load();
  unsigned since_clock = 0;
  while (head != pos) {
    const RenderCommandHeader *h = header_at(pos);
    // The producer writes whole 16-byte units and pads with a filler rather
    // than let a record cross the ring's end.
    QV_ASSERT_HOT(h->size >= kHeaderBytes && (h->size & 15) == 0 && h->size <= head - pos &&
                  (pos & s.mask) + h->size <= s.capacity);
    bool frame_end = false;
    if (h->opcode != 0) {
      s.exec(s.user, h, reinterpret_cast<const uint8_t *>(h) + kHeaderBytes);
    } else if (uint16_t(h->flags) & kRtFrameEndFlag) {
      s.frames_consumed.fetch_add(1);
      frame_end = true;
    }
    pos += h->size;
    s.tail.store(pos);
    if (s.producer_waiting.load() && (frame_end || pos >= s.wait_tail.load())) {
      std::lock_guard<std::mutex> lock(s_lock);
      s_progress.notify_all();
    }
    // Published now and then, so a long run of work shows while it lasts.
    if (++since_clock == kRecordsPerClockRead) {
      since_clock = 0;
      const uint64_t now = rt_now_ns();
      bump(s.busy_ns, now - t);
      t = now;
    }
    run_tick_if_due();
    if (pos == head) head = s.head.load();
  }
  bump(s.busy_ns, rt_now_ns() - t);
  return pos;
}

void render_main() {
  t_render = 1;
  s.ctx(s.user, 1);
  bool holds_context = true;
  uint64_t pos = s.tail.load();
  for (;;) {
    bump(s.busy_ns, run_tick_if_due());
    if (s.head.load() != pos) {
      pos = execute_published(pos);
      continue;
    }
    bool moved = false;
    for (int i = 0; i < kSpinPauses && !moved; ++i) {
      cpu_pause();
      moved = s.head.load(kRelaxed) != pos;
    }
    if (moved) continue;

    const uint64_t idle0 = rt_now_ns();
    std::unique_lock<std::mutex> lock(s_lock);
    s.consumer_sleeping.store(1);
    for (;;) {
      if (s.head.load() != pos || s.park_request.load() || s.stop_request.load()) break;
      if (s.tick_deadline == 0) {
        s_work.wait(lock);
        continue;
      }
      const uint64_t now = rt_now_ns();
      if (now >= s.tick_deadline) break;
      // Rounded up, so the tick is never late by rounding down.
      const uint64_t ms = (s.tick_deadline - now + 999999) / 1000000;
      s_work.wait_for(lock, std::chrono::milliseconds(ms < 1 ? 1 : ms));
    }
    s.consumer_sleeping.store(0);

    if (s.park_request.load() && s.head.load() == pos) {
      lock.unlock();
      s.ctx(s.user, 0);
      holds_context = false;
      lock.lock();
      s.parked.store(1);
      s_progress.notify_all();
      while (s.park_request.load() && !s.stop_request.load()) s_work.wait(lock);
      s.parked.store(0);
      if (!s.stop_request.load()) {
        // The context stays with the producer when it stops us while held.
        lock.unlock();
        s.ctx(s.user, 1);
        holds_context = true;
        lock.lock();
      }
    }
    if (s.stop_request.load()) {
      const uint64_t head = s.head.load();
      lock.unlock();
      bump(s.idle_ns, rt_now_ns() - idle0);
      if (head != pos) continue;  // everything published before the stop runs first
      if (holds_context) s.ctx(s.user, 0);
      t_render = 0;
      return;
    }
    lock.unlock();
    bump(s.idle_ns, rt_now_ns() - idle0);
  }
}

uint64_t in_flight_frames() { return s.frames_produced.load() - s.frames_consumed.load(); }

}  // namespace

extern "C" {

uint64_t rt_now_ns(void) {
  if (uint64_t (*clock)(void) = s_test_clock.load(kRelaxed)) return clock();
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void rt_set_clock(uint64_t (*now_ns)(void)) { s_test_clock.store(now_ns); }

int rt_running(void) { return s.running.load(kRelaxed); }
int rt_on_render_thread(void) { return t_render; }
int rt_held(void) { return s.held.load(kRelaxed); }

// ---- the producer ----

void *rt_cmd_begin(int opcode, int flags, uint32_t payload_bytes) {
  if (!s.running.load(kRelaxed) || s.record_open || (opcode & 0xFFFF) == 0) return nullptr;
  QV_ASSERT_HOT(!t_render);  // one producer: the ring has no second writer
  const uint64_t size = (uint64_t(payload_bytes) + 31) & ~uint64_t(15);
  if (s.capacity / 2 < size) {
    bump(s.n.oversize);
    return nullptr;
  }
  const uint64_t head = s.head.load(kRelaxed);
  const uint64_t off = head & s.mask;
  const uint64_t pad = off + size > s.capacity ? s.capacity - off : 0;
  const uint64_t start = head + pad, end = start + size;
  if (end - s.tail_seen > s.capacity) s.tail_seen = s.tail.load();
  if (end - s.tail_seen > s.capacity) {
    bump(s.n.ring_full_waits);
    const uint64_t t0 = rt_now_ns();
    producer_wait(end - s.capacity, [end] { return s.capacity >= end - s.tail.load(); });
    bump(s.n.ring_full_wait_ns, rt_now_ns() - t0);
    bump(s.n.backpressure);
    s.tail_seen = s.tail.load();
  }
  if (pad) *header_at(head) = RenderCommandHeader{uint32_t(pad), 0, 0, 0, 0};
  *header_at(start) =
      RenderCommandHeader{uint32_t(size), uint16_t(opcode), int16_t(uint16_t(flags)), payload_bytes, s.serial++};
  QV_ASSERT_HOT((start & 15) == 0 && end - s.tail_seen <= s.capacity);
  s.open_start = start;
  s.open_size = size;
  s.record_open = 1;
  return s.ring + (start & s.mask) + kHeaderBytes;
}

void rt_cmd_commit(void) {
  if (!s.record_open) return;
  s.record_open = 0;
  const uint64_t head = s.open_start + s.open_size;
  QV_ASSERT_HOT((s.open_size & 15) == 0 && (s.open_start & s.mask) + s.open_size <= s.capacity);
  s.head.store(head);
  bump(s.n.records);
  bump(s.n.bytes, s.open_size);
  // The live tail, not the one the space check last read: that one counts
  // every record executed since as still in flight.
  const uint64_t used = head - s.tail.load(kRelaxed);
  if (used > s.n.high_water.load(kRelaxed)) s.n.high_water.store(used, kRelaxed);
  // A sleeping consumer is woken per batch, not per record.
  ++s.commits_since_wake;
  s.bytes_since_wake += s.open_size;
  if (s.commits_since_wake >= kWakeEveryCommits || s.bytes_since_wake >= kWakeEveryBytes) {
    s.commits_since_wake = s.bytes_since_wake = 0;
    wake_consumer_if_sleeping();
  }
}

uint64_t rt_frame_end(void) {
  if (!s.running.load(kRelaxed)) return 0;
  QV_ASSERT(!t_render);
  if (s.held.load(kRelaxed)) {
    s.frames_produced.fetch_add(1);
    s.frames_consumed.fetch_add(1);
    return 1;
  }
  s.frames_produced.fetch_add(1);
  const uint64_t head = s.head.load(kRelaxed);
  s.tail_seen = s.tail.load();
  if (head + kHeaderBytes - s.tail_seen > s.capacity)
    producer_wait(head + kHeaderBytes - s.capacity,
                  [head] { return s.capacity >= head + kHeaderBytes - s.tail.load(); });
  // A 16-byte marker at a 16-aligned position never needs a filler.
  QV_ASSERT((head & 15) == 0);
  *header_at(head) = RenderCommandHeader{uint32_t(kHeaderBytes), 0, int16_t(kRtFrameEndFlag), 0, s.serial++};
  s.head.store(head + kHeaderBytes);
  s.bytes_since_wake = s.commits_since_wake = 0;
  wake_consumer_if_sleeping();
  const uint64_t in_flight = in_flight_frames();
  if (in_flight <= uint64_t(s.frames_limit)) return in_flight;
  bump(s.n.frame_limit_waits);
  const uint64_t t0 = rt_now_ns();
  producer_wait(kWaitForFrameEnd, [] { return in_flight_frames() <= uint64_t(s.frames_limit); });
  const uint64_t waited = rt_now_ns() - t0;
  bump(s.n.frame_limit_wait_ns, waited);
  bump(s.n.backpressure);
  return waited;
}

int64_t rt_frames_ahead(void) {
  const int64_t ahead = int64_t(s.frames_produced.load() - s.frames_consumed.load()) - 1;
  return ahead < 0 ? 0 : ahead;
}

void rt_drain(void) {
  if (!s.running.load(kRelaxed) || s.held.load(kRelaxed)) return;
  const uint64_t target = s.head.load(kRelaxed);
  if (s.tail.load() == target) return;
  QV_ASSERT(!t_render);  // the render thread would wait for itself
  producer_wait(target, [target] { return s.tail.load() >= target; });
}

// ---- the context hand-over ----

void rt_acquire(const char *reason) {
  if (!s.running.load(kRelaxed) || s.held.load(kRelaxed)) return;
  QV_ASSERT(!t_render);  // the render thread would wait for itself to park
  const uint64_t t0 = rt_now_ns();
  rt_drain();
  {
    std::lock_guard<std::mutex> lock(s_lock);
    s.park_request.store(1);
    s_work.notify_one();
  }
  if (!s.parked.load()) producer_wait(kWaitForFrameEnd, [] { return s.parked.load() != 0; });
  s.ctx(s.user, 1);
  s.held.store(1, kRelaxed);
  const uint64_t waited = rt_now_ns() - t0;
  bump(s.n.acquisitions);
  bump(s.n.acquire_wait_ns, waited);
  s.log.push(RenderAcquireEvent{s.frames_produced.load(kRelaxed), waited, reason ? reason : "?"});
}

void rt_release(void) {
  if (!s.running.load(kRelaxed) || !s.held.load(kRelaxed)) return;
  // Released here before the render thread may take it.
  s.ctx(s.user, 0);
  {
    std::lock_guard<std::mutex> lock(s_lock);
    s.park_request.store(0);
    s_work.notify_one();
  }
  bump(s.n.releases);
  s.held.store(0, kRelaxed);
}

void rt_tick_at(uint64_t ns) {
  if (!t_render || ns == 0) return;
  if (s.tick_deadline == 0 || ns < s.tick_deadline) s.tick_deadline = ns;
}

// ---- start and stop ----

int rt_start(const RenderThreadConfig *config) {
  if (!config || s.running.load(kRelaxed) || !config->exec || !config->ctx) return 0;
  const uint64_t bytes = config->ring_bytes;
  if (bytes < kRtRingMinBytes || (bytes & (bytes - 1)) != 0) return 0;
  // 16-byte records on a 64-byte-aligned ring: every payload is 16-byte aligned.
  void *ring = std::aligned_alloc(64, bytes);
  if (!ring) return 0;
  reset_state();
  s.ring = static_cast<uint8_t *>(ring);
  s.capacity = bytes;
  s.mask = bytes - 1;
  s.frames_limit = config->frames_ahead <= 0 ? 1 : config->frames_ahead;
  s.exec = config->exec;
  s.ctx = config->ctx;
  s.user = config->user;
  s.tick = config->tick;
  s.ctx(s.user, 0);
  s.running.store(1);
  try {
    s_thread = std::thread(render_main);
  } catch (const std::system_error &) {
    s.running.store(0);
    s.ctx(s.user, 1);
    std::free(s.ring);
    s.ring = nullptr;
    return 0;
  }
  return 1;
}

void rt_stop(void) {
  if (!s.running.load(kRelaxed)) return;
  const bool held = s.held.load(kRelaxed) != 0;
  if (!held) rt_drain();
  {
    std::lock_guard<std::mutex> lock(s_lock);
    s.park_request.store(0);
    s.stop_request.store(1);
    s_work.notify_one();
  }
  s_thread.join();
  s.running.store(0);
  s.held.store(0);
  // A parked thread ends without the context: it is still on the caller.
  if (!held) s.ctx(s.user, 1);
  std::free(s.ring);
  s.ring = nullptr;
}

// ---- statistics ----

uint64_t rt_render_idle_ns(void) { return s.idle_ns.load(kRelaxed); }
uint64_t rt_backpressure_events(void) { return s.n.backpressure.load(kRelaxed); }

void rt_get_stats(RenderThreadStats *out) {
  if (!out) return;
  const RtCounters &c = s.n;
  out->records_committed = c.records.load(kRelaxed);
  out->bytes_committed = c.bytes.load(kRelaxed);
  out->frames_produced = s.frames_produced.load(kRelaxed);
  out->frames_consumed = s.frames_consumed.load(kRelaxed);
  out->acquisitions = c.acquisitions.load(kRelaxed);
  out->releases = c.releases.load(kRelaxed);
  out->oversize_refusals = c.oversize.load(kRelaxed);
  out->frame_limit_waits = c.frame_limit_waits.load(kRelaxed);
  out->ring_full_waits = c.ring_full_waits.load(kRelaxed);
  out->frame_limit_wait_ns = c.frame_limit_wait_ns.load(kRelaxed);
  out->ring_full_wait_ns = c.ring_full_wait_ns.load(kRelaxed);
  out->acquire_wait_ns = c.acquire_wait_ns.load(kRelaxed);
  out->busy_ns = s.busy_ns.load(kRelaxed);
  out->idle_ns = s.idle_ns.load(kRelaxed);
  out->ring_high_water = c.high_water.load(kRelaxed);
  out->frames_limit = s.frames_limit;
  out->running = s.running.load(kRelaxed);
  out->held = s.held.load(kRelaxed);
}

int rt_acquire_events(RenderAcquireEvent *out, int max) {
  if (!out || max <= 0) return 0;
  int n = 0;
  s.log.view().each_newest_first(uint64_t(max), [&](uint64_t, const RenderAcquireEvent &e) { out[n++] = e; });
  return n;
}
}
