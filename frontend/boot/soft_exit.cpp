/*
 * Two sides meet here: a thread that ends the process asks for parking and waits on a condition
 * variable, while the main thread polls an atomic flag at its safe points and sleeps for good once
 * it is set. The mutex guards the plain flags that tell which side is ending the process.
 */
#include "frontend/boot/soft_exit.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "diag/crash/crash_handlers.h"

namespace {

constexpr auto kParkWait = std::chrono::seconds(3);

struct SoftExit {
  pthread_t main_thread{};
  bool armed = false;
  std::atomic<bool> park_requested{false};
  std::mutex mu;
  std::condition_variable cv;
  bool parked = false;
  bool main_exiting = false;
  bool handled = false;
};
SoftExit &state() {
  // Never destroyed: exit handlers run after static destructors began.
  static SoftExit *s = new SoftExit;
  return *s;
}

[[noreturn]] void wait_for_the_end() {
  for (;;) pause();
}

void park_main_thread_at_exit() {
  SoftExit &s = state();
  std::unique_lock<std::mutex> lock(s.mu);
  if (pthread_equal(pthread_self(), s.main_thread)) {
    s.main_exiting = true;
    s.cv.notify_all();
    return;
  }
  // The handler runs once per registration, so later runs in the same exit return here without
  // waiting again.
  if (s.handled) return;
  if (s.main_exiting) {
    lock.unlock();
    wait_for_the_end();  // the main thread ends the process
  }
  s.park_requested.store(true);
  s.cv.wait_for(lock, kParkWait, [&] { return s.parked || s.main_exiting; });
  // The lock must go before sleeping, or the main thread's own handler would block on it.
  if (s.main_exiting && !s.parked) {
    lock.unlock();
    wait_for_the_end();
  }
  s.handled = true;
}

}  // namespace

void soft_exit_arm() {
  SoftExit &s = state();
  if (!s.armed) {
    s.armed = true;
    s.main_thread = pthread_self();
    psx_crash_trace_set_soft_exit_prepare(park_main_thread_at_exit);
  }
  std::atexit(park_main_thread_at_exit);
}

void soft_exit_poll() {
  SoftExit &s = state();
  if (!s.park_requested.load(std::memory_order_relaxed)) return;
  {
    // Set under the mutex so the waiter cannot miss the wake-up between its test and its sleep.
    std::lock_guard<std::mutex> lock(s.mu);
    s.parked = true;
  }
  s.cv.notify_all();
  wait_for_the_end();  // the exiting thread ends the process
}
