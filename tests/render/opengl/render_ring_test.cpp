// The render thread's command ring without OpenGL: record sizes and headers,
// the filler at the ring's end, refusals, the frames-ahead limit, the
// context hand-over and its log, the tick, start and stop. The executor and
// the context callback are the test's own; a gate in the executor holds the
// render thread where a case needs the ring to fill.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/opengl/render_thread/render_thread.h"

namespace render_ring_test {

constexpr uint64_t kMiB = 1048576;

// What the executor saw of one record.
struct Seen {
  uint64_t offset;  // header position in the ring (the first record sits at 0)
  uint32_t size, payload_size, serial;
  uint16_t opcode;
  int16_t flags;
  bool payload_ok;  // every payload byte holds the serial's low byte
};

struct Harness {
  std::vector<Seen> seen;
  const uint8_t *base = nullptr;
  // The context: which thread holds it, and whether two ever held it.
  std::atomic<int> holders{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread::id> ctx_on;  // thread of every ctx(1), in order
  std::mutex ctx_mu;
  // Gate: while closed, the executor waits before the record of gate_serial.
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool gate_open = true;
  uint32_t gate_serial = 0;
  // Tick.
  std::atomic<int> ticks{0};
  std::atomic<uint64_t> tick_late_ns{0}, tick_deadline{0};
  std::atomic<bool> tick_on_render{false};

  void close_gate(uint32_t serial) {
    std::lock_guard<std::mutex> l(gate_mu);
    gate_open = false;
    gate_serial = serial;
  }
  void open_gate() {
    std::lock_guard<std::mutex> l(gate_mu);
    gate_open = true;
    gate_cv.notify_all();
  }
};
Harness *h = nullptr;

void exec(void *, const RenderCommandHeader *hd, const void *payload) {
  {
    std::unique_lock<std::mutex> l(h->gate_mu);
    if (hd->serial == h->gate_serial) h->gate_cv.wait(l, [] { return h->gate_open; });
  }
  if (!h->base) h->base = reinterpret_cast<const uint8_t *>(hd);
  bool ok = true;
  const uint8_t *p = static_cast<const uint8_t *>(payload);
  for (uint32_t i = 0; i < hd->payload_size; ++i) ok = ok && p[i] == uint8_t(hd->serial);
  h->seen.push_back(Seen{uint64_t(reinterpret_cast<const uint8_t *>(hd) - h->base), hd->size, hd->payload_size,
                         hd->serial, hd->opcode, hd->flags, ok});
  if (hd->opcode == 99) rt_tick_at(rt_now_ns() + 5000000);
}

int ctx(void *, int on) {
  if (on) {
    if (h->holders.fetch_add(1) != 0) h->overlap = true;
    std::lock_guard<std::mutex> l(h->ctx_mu);
    h->ctx_on.push_back(std::this_thread::get_id());
  } else {
    h->holders.fetch_sub(1);
  }
  return 1;
}

uint64_t tick(void *, uint64_t now) {
  h->ticks.fetch_add(1);
  h->tick_late_ns = now - h->tick_deadline.load();
  h->tick_on_render = rt_on_render_thread() != 0;
  return 0;
}

class Ring : public ::testing::Test {
 protected:
  void SetUp() override {
    h = &harness_;
    serial_next_ = 0;
    // The caller holds the context before the start, as the renderer does.
    ctx(nullptr, 1);
  }
  void TearDown() override {
    rt_stop();
    h->open_gate();
    h = nullptr;
  }
  bool start(uint64_t ring = kMiB, int frames = 2, RenderTickFn t = nullptr) {
    RenderThreadConfig c{ring, frames, exec, ctx, nullptr, t};
    return rt_start(&c) == 1;
  }
  // Records one operation whose payload bytes all hold its serial's low byte.
  static bool put(int opcode, uint32_t bytes, int flags = 0) {
    uint8_t *p = static_cast<uint8_t *>(rt_cmd_begin(opcode, flags, bytes));
    if (!p) return false;
    // The serial of this record: operations and frame ends counted so far.
    std::memset(p, int(uint8_t(serial_next_)), bytes);
    ++serial_next_;
    rt_cmd_commit();
    return true;
  }
  static void frame_end() {
    rt_frame_end();
    ++serial_next_;
  }
  static inline uint32_t serial_next_ = 0;
  Harness harness_;
  void reset_serials() { serial_next_ = 0; }
};

TEST_F(Ring, RecordSizesHeadersAndSerials) {
  struct Case {
    uint32_t payload;
    uint32_t size;  // record bytes
  };
  const Case kCases[] = {{0, 16}, {1, 32}, {16, 32}, {17, 48}, {100, 128}};
  reset_serials();
  ASSERT_TRUE(start());
  for (const Case &c : kCases) ASSERT_TRUE(put(7, c.payload, 0x0009));
  frame_end();
  ASSERT_TRUE(put(0x12345, 4, 0x1F0003));  // only the low 16 bits of each are stored
  rt_stop();
  ASSERT_EQ(h->seen.size(), std::size(kCases) + 1);  // the frame end never reaches the executor
  uint64_t offset = 0;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Seen &s = h->seen[i];
    EXPECT_EQ(s.size, kCases[i].size) << "payload " << kCases[i].payload;
    EXPECT_EQ(s.payload_size, kCases[i].payload);
    EXPECT_EQ(s.serial, i);
    EXPECT_EQ(s.opcode, 7);
    EXPECT_EQ(s.flags, 9);
    EXPECT_EQ(s.offset, offset);
    EXPECT_TRUE(s.payload_ok);
    offset += s.size;
  }
  const Seen &last = h->seen.back();
  EXPECT_EQ(last.serial, std::size(kCases) + 1) << "the frame end took a serial";
  EXPECT_EQ(last.opcode, 0x2345);
  EXPECT_EQ(last.flags, 3);
  EXPECT_EQ(last.offset, offset + 16) << "the 16-byte frame end sits between";
  RenderThreadStats st{};
  rt_get_stats(&st);
  EXPECT_EQ(st.records_committed, std::size(kCases) + 1);
  EXPECT_EQ(st.bytes_committed, offset + 32);
  EXPECT_EQ(st.frames_produced, 1u);
  EXPECT_EQ(st.frames_consumed, 1u);
}

// The high-water mark is what the ring held at a commit: records the
// render thread has already executed do not count, even before the producer
// looks at the tail again for space.
TEST_F(Ring, TheHighWaterMarkCountsOnlyTheBytesStillInTheRing) {
  ASSERT_TRUE(start());
  h->close_gate(0);  // nothing is executed while the first eight are recorded
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(put(1, 4080));  // 4,096-byte records
  RenderThreadStats st{};
  rt_get_stats(&st);
  EXPECT_EQ(st.ring_high_water, 8u * 4096u);
  h->open_gate();
  rt_drain();
  ASSERT_TRUE(put(1, 4080));
  rt_get_stats(&st);
  EXPECT_EQ(st.ring_high_water, 8u * 4096u) << "one record in the ring after the drain";
}

TEST_F(Ring, RefusalsAreCountedOnlyForOversizeRecords) {
  struct Case {
    const char *what;
    int opcode;
    uint32_t payload;
    bool accepted;
    uint64_t oversize_after;
  };
  const Case kCases[] = {
      {"half the ring exactly", 1, 524272, true, 0},
      {"sixteen bytes more", 1, 524288, false, 1},
      {"opcode 0", 0, 4, false, 1},
      {"opcode 0 in the low 16 bits", 0x10000, 4, false, 1},
      {"a small record", 2, 4, true, 1},
  };
  reset_serials();
  ASSERT_TRUE(start());
  for (const Case &c : kCases) {
    EXPECT_EQ(put(c.opcode, c.payload), c.accepted) << c.what;
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.oversize_refusals, c.oversize_after) << c.what;
  }
  // An open record refuses a second one.
  ASSERT_NE(rt_cmd_begin(3, 0, 4), nullptr);
  EXPECT_EQ(rt_cmd_begin(3, 0, 4), nullptr);
  rt_cmd_commit();
  rt_stop();
  EXPECT_EQ(rt_cmd_begin(3, 0, 4), nullptr) << "not running";
}

TEST_F(Ring, ARecordCrossingTheEndIsPrecededByAFillerToTheEnd) {
  // 1 MiB ring. Case 1: 448 KiB + 448 KiB leave 128 KiB, too little for a
  // 256 KiB record, which starts at offset 0 after a filler. Case 2: two
  // records of half the ring end exactly at the end; the next starts at 0
  // with no filler between.
  struct Case {
    std::vector<uint32_t> payloads;
    std::vector<uint64_t> offsets;
  };
  const Case kCases[] = {
      {{458736, 458736, 262128}, {0, 458752, 0}},
      {{524272, 524272, 16}, {0, 524288, 0}},
  };
  for (const Case &c : kCases) {
    harness_.seen.clear();
    harness_.base = nullptr;
    reset_serials();
    ASSERT_TRUE(start());
    for (uint32_t p : c.payloads) ASSERT_TRUE(put(5, p));
    rt_stop();
    ASSERT_EQ(h->seen.size(), c.payloads.size());
    for (size_t i = 0; i < c.payloads.size(); ++i) {
      EXPECT_EQ(h->seen[i].offset, c.offsets[i]) << "record " << i;
      EXPECT_EQ(h->seen[i].serial, i) << "fillers take no serial";
      EXPECT_TRUE(h->seen[i].payload_ok);
    }
  }
}

TEST_F(Ring, TheProducerRunsAtMostTheLimitOfFramesAhead) {
  struct Case {
    int configured, limit;
  };
  const Case kCases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
  for (const Case &c : kCases) {
    harness_.seen.clear();
    reset_serials();
    ASSERT_TRUE(start(kMiB, c.configured));
    // The render thread stops at the first record until the gate opens.
    harness_.close_gate(0);
    ASSERT_TRUE(put(1, 4));
    for (int f = 1; f <= c.limit; ++f) {
      EXPECT_EQ(rt_frame_end(), uint64_t(f)) << "limit " << c.limit;
      ++serial_next_;
      EXPECT_EQ(rt_frames_ahead(), int64_t(f - 1));
    }
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      harness_.open_gate();
    });
    const uint64_t waited = rt_frame_end();  // one more: waits until the first frame is retired
    ++serial_next_;
    opener.join();
    EXPECT_GE(waited, 10000000u) << "limit " << c.limit;
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.frame_limit_waits, 1u);
    EXPECT_EQ(st.frames_limit, c.limit);
    EXPECT_LE(st.frames_produced - st.frames_consumed, uint64_t(c.limit));
    EXPECT_EQ(rt_backpressure_events(), 1u);
    rt_stop();
    harness_.close_gate(~0u);
  }
}

TEST_F(Ring, AcquisitionsMoveTheContextAndAreLoggedNewestFirst) {
  ASSERT_TRUE(start());
  EXPECT_EQ(rt_held(), 0);
  const char *kReasons[] = {"vram_read", "present", nullptr};
  for (const char *r : kReasons) {
    ASSERT_TRUE(put(1, 8));
    rt_acquire(r);
    EXPECT_EQ(rt_held(), 1);
    // Held: frame ends count without markers, drains and acquisitions return.
    RenderThreadStats before{};
    rt_get_stats(&before);
    EXPECT_EQ(rt_frame_end(), 1u);
    rt_acquire("again");
    RenderThreadStats after{};
    rt_get_stats(&after);
    EXPECT_EQ(after.frames_produced - after.frames_consumed, before.frames_produced - before.frames_consumed);
    EXPECT_EQ(after.acquisitions, before.acquisitions) << "acquiring while held counts nothing";
    rt_release();
  }
  rt_release();  // not held: nothing
  RenderAcquireEvent ev[16];
  ASSERT_EQ(rt_acquire_events(ev, 16), 3);
  EXPECT_STREQ(ev[0].reason, "?");
  EXPECT_STREQ(ev[1].reason, "present");
  EXPECT_STREQ(ev[2].reason, "vram_read");
  for (int i = 3; i < 100; ++i) {
    rt_acquire(i % 2 ? "odd" : "even");
    rt_release();
  }
  ASSERT_EQ(rt_acquire_events(ev, 16), 16);
  EXPECT_STREQ(ev[0].reason, "odd");  // the 100th
  EXPECT_STREQ(ev[15].reason, "even");
  RenderThreadStats st{};
  rt_get_stats(&st);
  EXPECT_EQ(st.acquisitions, 100u);
  EXPECT_EQ(st.releases, 100u);
  rt_stop();
  EXPECT_FALSE(h->overlap.load()) << "two threads held the context at once";
  // Every second ctx(1) after the first two (the test, the render thread) is
  // the test thread taking it, then the render thread taking it back.
  std::lock_guard<std::mutex> l(h->ctx_mu);
  ASSERT_GE(h->ctx_on.size(), 4u);
  EXPECT_NE(h->ctx_on[1], std::this_thread::get_id());
  EXPECT_EQ(h->ctx_on[2], std::this_thread::get_id());
  EXPECT_EQ(h->ctx_on.back(), std::this_thread::get_id()) << "after the stop the caller holds it";
}

TEST_F(Ring, StopWhileHeldLeavesTheContextWithTheCaller) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(put(1, 8));
  rt_acquire("hold");
  const size_t before = h->ctx_on.size();
  rt_stop();
  EXPECT_EQ(rt_running(), 0);
  EXPECT_EQ(rt_held(), 0);
  EXPECT_EQ(h->ctx_on.size(), before) << "nobody takes the context again";
  EXPECT_EQ(h->holders.load(), 1);
  EXPECT_EQ(h->seen.size(), 1u);
}

TEST_F(Ring, StopExecutesEverythingQueued) {
  ASSERT_TRUE(start());
  harness_.close_gate(0);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(put(1 + i % 5, uint32_t(i % 40)));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    harness_.open_gate();
  });
  rt_stop();
  opener.join();
  EXPECT_EQ(h->seen.size(), 500u);
  for (const Seen &s : h->seen) EXPECT_TRUE(s.payload_ok);
}

TEST_F(Ring, StartValidatesItsConfiguration) {
  struct Case {
    const char *what;
    uint64_t ring;
    bool exec, ctx;
    bool ok;
  };
  const Case kCases[] = {
      {"1 MiB", kMiB, true, true, true},
      {"one byte short", kMiB - 1, true, true, false},
      {"not a power of two", 3 * kMiB, true, true, false},
      {"no executor", kMiB, false, true, false},
      {"no context callback", kMiB, true, false, false},
  };
  for (const Case &c : kCases) {
    RenderThreadConfig cfg{c.ring, 2, c.exec ? exec : nullptr, c.ctx ? ctx : nullptr, nullptr, nullptr};
    EXPECT_EQ(rt_start(&cfg), c.ok ? 1 : 0) << c.what;
    EXPECT_EQ(rt_running(), c.ok ? 1 : 0) << c.what;
    if (c.ok) {
      EXPECT_EQ(rt_start(&cfg), 0) << "already running";
      rt_stop();
    }
    EXPECT_EQ(h->holders.load(), 1) << c.what << ": the caller holds the context afterwards";
    EXPECT_FALSE(h->overlap.load());
  }
  EXPECT_EQ(rt_start(nullptr), 0);
}

TEST_F(Ring, ATickBroughtForwardRunsOnTheRenderThreadWhenDue) {
  ASSERT_TRUE(start(kMiB, 2, tick));
  harness_.tick_deadline = rt_now_ns() + 5000000;
  ASSERT_TRUE(put(99, 0));  // its executor asks for a tick 5 ms later
  // A sleeping render thread is woken per batch of records or at a frame
  // end, not for every record.
  frame_end();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (harness_.ticks.load() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(harness_.ticks.load(), 1) << "the tick returned 0: no further call";
  EXPECT_TRUE(harness_.tick_on_render.load());
  EXPECT_LT(harness_.tick_late_ns.load(), 1000000000ull);
  rt_tick_at(1);  // not the render thread: ignored
  rt_stop();
  EXPECT_EQ(harness_.ticks.load(), 1);
}

}  // namespace
