// The main thread's stack taken from another thread: a capture that gives
// up before the thread takes its signal says so, and the handler of that
// signal, when it runs late, writes into no capture.
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/native_stack.h"

namespace native_stack_test {

TEST(NativeStackCapture, ALateSignalWritesIntoNoCaptureAndTheNextCaptureWorks) {
  std::atomic<int> step{0};
  std::thread target([&] {
    ASSERT_TRUE(qv::platform::stack_capture_init());
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, qv::platform::stack_capture_signal());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // a thread that will not take the signal yet
    step = 1;
    while (step.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the held signal is taken now, late
    while (step.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (step.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  uintptr_t frames[64];
  qv::platform::StackCaptureResult why = qv::platform::StackCaptureResult::Ok;
  EXPECT_EQ(qv::platform::capture_main_stack(frames, 64, 50, &why), 0);
  EXPECT_EQ(why, qv::platform::StackCaptureResult::TimedOut);
  EXPECT_STRNE(qv::platform::stack_capture_reason(why), "");
  const uint64_t late_before = qv::platform::stack_capture_late_signals();
  step = 2;
  for (int i = 0; i < 2000 && qv::platform::stack_capture_late_signals() == late_before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(qv::platform::stack_capture_late_signals(), late_before + 1) << "the late handler only counted itself";

  why = qv::platform::StackCaptureResult::TimedOut;
  EXPECT_GT(qv::platform::capture_main_stack(frames, 64, 2000, &why), 0);
  EXPECT_EQ(why, qv::platform::StackCaptureResult::Ok);
  step = 3;
  target.join();
}

}  // namespace native_stack_test
