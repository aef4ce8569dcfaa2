// The present thread's slot protocol with the test's own callbacks: the slot
// counts it accepts, which slot the producer gets next and when it has to
// wait, the fences handed back or disposed, the queue presented before a
// stop, and the statistics text before the first present.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/opengl/present_thread/gl_present_thread.h"
#include "render/opengl/present_thread/present_thread.h"
#include "render/opengl/render_thread/render_thread.h"

namespace present_thread_test {

// Shared by the test thread and the callbacks, which lock mu on entry. ctx_result is set before
// start, so the context callback already sees it.
struct Fake {
  std::mutex mu;
  std::condition_variable cv;
  bool hold = false;            // the present callback waits while set
  std::vector<int> presented;   // slots, in order
  std::vector<uint64_t> fences_in;
  std::vector<uint64_t> disposed;
  int ctx_on = 0, ctx_off = 0;
  int ctx_result = 1;
  uint64_t next_fence = 100;
};
// The callbacks are plain functions and the config's last field is null, so they reach the running
// test's Fake through this pointer.
Fake *f = nullptr;

int ctx(void *, int on) {
  std::lock_guard<std::mutex> l(f->mu);
  (on ? f->ctx_on : f->ctx_off)++;
  return on ? f->ctx_result : 1;
}
uint64_t present(void *, int slot, uint64_t fence) {
  std::unique_lock<std::mutex> l(f->mu);
  // Waiting gives up mu, so the test thread can still call release() while a present is stalled
  // here. The slot is recorded only once the hold ends.
  f->cv.wait(l, [] { return !f->hold; });
  f->presented.push_back(slot);
  f->fences_in.push_back(fence);
  return f->next_fence++;  // the slot's done fence: 100, 101, ...
}
void dispose(void *, uint64_t fence) {
  std::lock_guard<std::mutex> l(f->mu);
  f->disposed.push_back(fence);
}

class PresentThread : public ::testing::Test {
 protected:
  void SetUp() override { f = &fake_; }
  // The order matters: pt_stop presents what is still queued, so a test that failed while holding
  // would hang here without the release. f goes last because the callbacks dereference it.
  void TearDown() override {
    release();
    pt_stop();
    f = nullptr;
  }
  bool start(int slots) {
    const PresentThreadConfig c{slots, ctx, present, dispose, nullptr};
    return pt_start(&c) == 1;
  }
  void hold() {
    std::lock_guard<std::mutex> l(f->mu);
    f->hold = true;
  }
  void release() {
    std::lock_guard<std::mutex> l(f->mu);
    f->hold = false;
    f->cv.notify_all();
  }
  Fake fake_;
};

TEST_F(PresentThread, SlotCountsOutsideTwoToFourAreRefused) {
  struct Case {
    int slots;
    bool ok;
  };
  const Case kCases[] = {{1, false}, {5, false}, {0, false}, {2, true}, {3, true}, {4, true}};
  for (const Case &c : kCases) {
    EXPECT_EQ(start(c.slots), c.ok) << c.slots << " slots";
    EXPECT_EQ(pt_running(), c.ok ? 1 : 0);
    EXPECT_EQ(pt_current(), c.ok ? 0 : -1) << "the producer starts on slot 0";
    PresentThreadStats st{};
    pt_get_stats(&st);
    if (c.ok) {
      EXPECT_EQ(st.slots, c.slots);
    }
    // Ends each accepted run before the next slot count is tried; after a refused start it is
    // called with nothing running.
    pt_stop();
  }
  EXPECT_EQ(pt_submit(1, nullptr, nullptr), -1) << "not running";
  const PresentThreadConfig no_present{2, ctx, nullptr, dispose, nullptr};
  EXPECT_EQ(pt_start(&no_present), 0);
}

TEST_F(PresentThread, AContextThatDoesNotComeUpLeavesNothingRunning) {
  fake_.ctx_result = 0;
  EXPECT_FALSE(start(3));
  EXPECT_EQ(pt_running(), 0);
  EXPECT_EQ(fake_.ctx_on, 1);
  EXPECT_EQ(fake_.ctx_off, 0) << "a context that never came up is not released";
}

TEST_F(PresentThread, WithTwoSlotsTheSecondSubmitWaitsForThePresentInProgress) {
  ASSERT_TRUE(start(2));
  // Set before the first submit, so no present can slip through before the stall.
  hold();  // the first present stalls in the callback
  // The 7s are markers: the zeros expected below must have been written by pt_submit.
  uint64_t old = 7, waited = 7;
  EXPECT_EQ(pt_submit(11, &old, &waited), 1) << "slot 1 is free at once";
  EXPECT_EQ(old, 0u);
  EXPECT_EQ(waited, 0u);
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    release();
  });
  // Hands in slot 1 and needs slot 0 next, which stays in the callback until the releaser lets go
  // after about 40 ms.
  EXPECT_EQ(pt_submit(12, &old, &waited), 0) << "slot 0 once its present is done";
  releaser.join();
  // 20 ms in nanoseconds, half the releaser's sleep, because that sleep may begin before the
  // submit starts to wait.
  EXPECT_GE(waited, 20000000u);
  EXPECT_EQ(old, 100u) << "the fence the present callback made for slot 0";
  pt_drain();
  PresentThreadStats st{};
  pt_get_stats(&st);
  EXPECT_EQ(st.submits, 2u);
  EXPECT_EQ(st.waits, 1u);
  EXPECT_GE(st.wait_ns, 20000000u);
  EXPECT_EQ(st.presents, 2u);
  EXPECT_EQ(fake_.presented, (std::vector<int>{0, 1}));
  EXPECT_EQ(fake_.fences_in, (std::vector<uint64_t>{11, 12}));
  // Without an out pointer the old fence is disposed instead.
  EXPECT_EQ(pt_submit(13, nullptr, nullptr), 1);
  pt_drain();
  // Slot 0's first present made 100, already handed out through old; slot 1's made 101, disposed
  // when submit 13 moves on to slot 1. The 102 from presenting 13 stays with slot 0.
  EXPECT_EQ(fake_.disposed, (std::vector<uint64_t>{101}));
}

TEST_F(PresentThread, ThreeSlotsTakeTheNextFreeOneInOrder) {
  ASSERT_TRUE(start(3));
  hold();
  struct Step {
    int slot;  // returned by this submit
  };
  const Step kSteps[] = {{1}, {2}};  // slot 0 presenting, then slot 1 queued: 2 is free
  for (const Step &s : kSteps) EXPECT_EQ(pt_submit(1, nullptr, nullptr), s.slot);
  PresentThreadStats st{};
  pt_get_stats(&st);
  EXPECT_EQ(st.waits, 0u);
  // A lower bound, as the present thread may or may not have taken slot 0 by the time slot 1 is
  // queued.
  EXPECT_GE(st.queued_high, 1);
  release();
  pt_drain();
  EXPECT_EQ(fake_.presented, (std::vector<int>{0, 1}));
}

TEST_F(PresentThread, StopPresentsWhatIsQueuedAndDisposesTheDoneFences) {
  // Four slots let all three submits below return while presents are held: they move on to slots
  // 1, 2 and 3. With three slots the last would wait for slot 0 before the releaser exists.
  ASSERT_TRUE(start(4));
  hold();
  pt_submit(21, nullptr, nullptr);
  pt_submit(22, nullptr, nullptr);
  pt_submit(23, nullptr, nullptr);
  // Started before pt_stop, which cannot finish the queue until the hold is lifted.
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release();
  });
  pt_stop();
  releaser.join();
  EXPECT_EQ(fake_.presented, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fake_.fences_in, (std::vector<uint64_t>{21, 22, 23}));
  // Sorted because the test does not depend on the order of disposal. No submit reused a slot, so
  // all three done fences are left for the stop.
  std::vector<uint64_t> disposed = fake_.disposed;
  std::sort(disposed.begin(), disposed.end());
  EXPECT_EQ(disposed, (std::vector<uint64_t>{100, 101, 102}));
  EXPECT_EQ(fake_.ctx_off, 1);
  EXPECT_EQ(pt_running(), 0);
  EXPECT_EQ(pt_current(), -1);
}

TEST_F(PresentThread, TheStatisticsTextBeforeTheFirstPresent) {
  ASSERT_TRUE(start(3));
  char text[512];
  // The returned length excludes any terminator, as the comparison takes exactly n characters.
  // active is 0 although the thread was started, so it does not mirror pt_running.
  const int n = gl_renderer_present_thread_json(text, sizeof text);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(text, size_t(n)),
            "\"present_thread\":{\"active\":0,\"slots\":3,\"submits\":0,\"presents\":0,\"waits\":0,\"wait_ms\":0.000,"
            "\"swap_ms_avg\":0.000,\"swap_ms_max\":0.000,\"queued_high\":0}");
}

}  // namespace
