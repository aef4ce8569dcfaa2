// render/opengl/present_thread/present_thread.cpp — the present thread and its
// slot protocol: the producer owns one slot, queues it with a fence and takes a
// free one; the present thread presents queued slots in order and returns a
// fence per slot that guards it until the producer has waited for it.
//
// Slot states: 0 free, 1 the producer's (being drawn), 2 queued, 3 being
// presented. Exactly one slot is the producer's while running. The lock and
// condition are created once and kept; every change wakes all waiters; the
// callbacks run without the lock.
#include "render/opengl/present_thread/present_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/thread.h"

namespace {

constexpr int kMaxSlots = 4;
enum SlotState { kFree = 0, kProducer = 1, kQueued = 2, kPresenting = 3 };

// Guarded by s_lock, except running (read without it) and the
// configuration, which is set before the thread starts.
struct PtState {
  PresentThreadConfig cfg;
  std::atomic<int> running{0};
  int stop, ready, ctx_ok;
  int state[kMaxSlots];
  uint64_t submitted[kMaxSlots];  // fence handed in with the slot
  uint64_t done[kMaxSlots];       // fence the present callback returned
  int queue[kMaxSlots], q_head, q_depth;
  int current;                    // the producer's slot
  PresentThreadStats st;
};

PtState p;
std::mutex s_lock;
std::condition_variable s_cv;
std::thread s_thread;
thread_local int t_present = 0;

uint64_t now_ns() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void present_main() {
  // Swaps must not wait behind the emulation: above normal where allowed.
  qv::platform::set_current_thread_priority(qv::platform::ThreadPriority::AboveNormal);
  qv::platform::set_current_thread_name("qv-present");
  t_present = 1;
  const int ok = p.cfg.ctx(p.cfg.user, 1);
  std::unique_lock<std::mutex> lock(s_lock);
  p.ctx_ok = ok;
  p.ready = 1;
  s_cv.notify_all();
  if (!ok) return;
  for (;;) {
    if (p.q_depth > 0) {
      const int slot = p.queue[p.q_head];
      p.q_head = (p.q_head + 1) % kMaxSlots;
      --p.q_depth;
      p.state[slot] = kPresenting;
      const uint64_t fence = p.submitted[slot];
      p.submitted[slot] = 0;
      lock.unlock();
      const uint64_t t0 = now_ns();
      const uint64_t next = p.cfg.present(p.cfg.user, slot, fence);
      const uint64_t took = now_ns() - t0;
      lock.lock();
      ++p.st.presents;
      p.st.present_ns += took;
      if (took > p.st.present_max_ns) p.st.present_max_ns = took;
      p.done[slot] = next;
      p.state[slot] = kFree;
      s_cv.notify_all();
    } else if (p.stop) {
      uint64_t fences[kMaxSlots] = {};
      for (int i = 0; i < kMaxSlots; ++i) {
        fences[i] = p.done[i];
        p.done[i] = 0;
      }
      lock.unlock();
      if (p.cfg.dispose)
        for (uint64_t f : fences)
          if (f) p.cfg.dispose(p.cfg.user, f);
      p.cfg.ctx(p.cfg.user, 0);
      return;
    } else {
      s_cv.wait(lock);
    }
  }
}

// The producer's next slot: the first free one after the current, in slot
// order; -1 when none is free.
int free_slot() {
  for (int i = 1; i <= p.cfg.slots; ++i) {
    const int c = (p.current + i) % p.cfg.slots;
    if (p.state[c] == kFree) return c;
  }
  return -1;
}

}  // namespace

extern "C" {

int pt_start(const PresentThreadConfig *config) {
  if (p.running.load() || !config || !config->ctx || !config->present) return 0;
  if (config->slots < 2 || config->slots > kMaxSlots) return 0;
  {
    std::lock_guard<std::mutex> lock(s_lock);
    p.cfg = *config;
    p.stop = p.ready = p.ctx_ok = 0;
    for (int i = 0; i < kMaxSlots; ++i) {
      p.state[i] = kFree;
      p.submitted[i] = p.done[i] = 0;
      p.queue[i] = 0;
    }
    p.q_head = p.q_depth = 0;
    p.state[0] = kProducer;
    p.current = 0;
    p.st = PresentThreadStats{};
    p.st.slots = config->slots;
  }
  try {
    s_thread = std::thread(present_main);
  } catch (const std::system_error &) {
    return 0;
  }
  std::unique_lock<std::mutex> lock(s_lock);
  s_cv.wait(lock, [] { return p.ready != 0; });
  if (p.ctx_ok) {
    p.running.store(1);
    return 1;
  }
  lock.unlock();
  s_thread.join();
  return 0;
}

void pt_stop(void) {
  if (!p.running.load()) return;
  {
    std::lock_guard<std::mutex> lock(s_lock);
    p.stop = 1;
    s_cv.notify_all();
  }
  s_thread.join();
  p.running.store(0);
}

int pt_running(void) { return p.running.load(); }
int pt_on_present_thread(void) { return t_present; }

int pt_current(void) {
  if (!p.running.load()) return -1;
  std::lock_guard<std::mutex> lock(s_lock);
  return p.current;
}

int pt_submit(uint64_t fence, uint64_t *old_fence, uint64_t *wait_ns) {
  if (old_fence) *old_fence = 0;
  if (wait_ns) *wait_ns = 0;
  if (!p.running.load()) return -1;
  std::unique_lock<std::mutex> lock(s_lock);
  ++p.st.submits;
  p.submitted[p.current] = fence;
  p.state[p.current] = kQueued;
  p.queue[(p.q_head + p.q_depth) % kMaxSlots] = p.current;
  ++p.q_depth;
  if (p.q_depth > p.st.queued_high) p.st.queued_high = p.q_depth;
  s_cv.notify_all();
  int slot = free_slot();
  if (slot < 0) {
    ++p.st.waits;
    const uint64_t t0 = now_ns();
    while ((slot = free_slot()) < 0) s_cv.wait(lock);
    const uint64_t waited = now_ns() - t0;
    p.st.wait_ns += waited;
    if (wait_ns) *wait_ns = waited;
  }
  p.current = slot;
  p.state[slot] = kProducer;
  const uint64_t done = p.done[slot];
  p.done[slot] = 0;
  lock.unlock();
  if (old_fence)
    *old_fence = done;
  else if (done && p.cfg.dispose)
    p.cfg.dispose(p.cfg.user, done);
  return slot;
}

void pt_drain(void) {
  if (!p.running.load()) return;
  std::unique_lock<std::mutex> lock(s_lock);
  s_cv.wait(lock, [] {
    if (p.q_depth > 0) return false;
    for (int i = 0; i < p.cfg.slots; ++i)
      if (p.state[i] == kPresenting) return false;
    return true;
  });
}

void pt_get_stats(PresentThreadStats *stats) {
  if (!stats) return;
  std::lock_guard<std::mutex> lock(s_lock);
  *stats = p.st;
}
}
