// The render thread's ring under ThreadSanitizer: a producer records a long
// stream of records of varied sizes (some a quarter of the ring, so the
// ring wraps, fills and pads), ends frames against a limit of 2, drains,
// takes the context and gives it back, while a third thread reads the
// statistics and the executor schedules ticks. The executor checks every
// payload and the order of serials; the context callback checks that no two
// threads hold the context at once. Built with clang -fsanitize=thread apart
// from the main build; any race report ends the run with a failure.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "render/opengl/render_thread/render_thread.h"

namespace {

constexpr int kRecords = 60000;
constexpr uint64_t kRingBytes = 1048576;

std::atomic<int> g_holders{0};
std::atomic<int> g_errors{0};
std::atomic<bool> g_done{false};
std::atomic<uint64_t> g_ticks{0};
uint32_t g_expect_serial = 0;  // render thread only
uint64_t g_executed = 0;       // render thread; read after the stop

void fail(const char *what) {
  if (g_errors.fetch_add(1) < 8) std::fprintf(stderr, "ring stress: %s\n", what);
}

uint32_t payload_bytes(int i) {
  if (i % 1000 == 999) return 262144 - 16;  // a quarter of the ring
  return uint32_t((i * 37) % 301);
}

void exec(void *, const RenderCommandHeader *h, const void *payload) {
  if (g_holders.load() != 1) fail("executed without holding the context alone");
  // Serials rise by one per operation and per frame end; frame ends never
  // reach the executor, so a gap is allowed only forwards.
  if (h->serial < g_expect_serial) fail("serial went backwards");
  g_expect_serial = h->serial + 1;
  const uint8_t *p = static_cast<const uint8_t *>(payload);
  for (uint32_t i = 0; i < h->payload_size; ++i)
    if (p[i] != uint8_t(h->opcode + i)) {
      fail("payload differs");
      break;
    }
  if (h->size % 16 != 0 || h->size < 16 + h->payload_size || h->size > 31 + h->payload_size) fail("record size");
  if (h->opcode % 97 == 0) rt_tick_at(rt_now_ns() + 200000);
  ++g_executed;
}

int ctx(void *, int on) {
  if (on) {
    if (g_holders.fetch_add(1) != 0) fail("two threads hold the context");
  } else {
    g_holders.fetch_sub(1);
  }
  return 1;
}

uint64_t tick(void *, uint64_t) {
  g_ticks.fetch_add(1);
  return 0;
}

}  // namespace

int main() {
  ctx(nullptr, 1);
  const RenderThreadConfig config{kRingBytes, 2, exec, ctx, nullptr, tick};
  if (!rt_start(&config)) {
    std::fprintf(stderr, "ring stress: start failed\n");
    return 1;
  }
  std::thread reader([] {
    RenderThreadStats st{};
    RenderAcquireEvent ev[4];
    while (!g_done.load()) {
      rt_get_stats(&st);
      (void)rt_frames_ahead();
      (void)rt_backpressure_events();
      (void)rt_render_idle_ns();
      std::this_thread::yield();
    }
    (void)ev;
  });
  uint64_t committed = 0;
  for (int i = 0; i < kRecords; ++i) {
    const int opcode = 1 + i % 4000;
    const uint32_t n = payload_bytes(i);
    uint8_t *p = static_cast<uint8_t *>(rt_cmd_begin(opcode, i & 15, n));
    if (!p) {
      fail("record refused");
      continue;
    }
    for (uint32_t k = 0; k < n; ++k) p[k] = uint8_t(opcode + int(k));
    rt_cmd_commit();
    ++committed;
    if (i % 50 == 49) rt_frame_end();
    if (i % 997 == 996) {
      rt_acquire("stress");
      if (g_holders.load() != 1) fail("acquired without the context");
      rt_frame_end();  // counted while held
      rt_release();
    }
    if (i % 4001 == 4000) rt_drain();
  }
  rt_stop();
  g_done = true;
  reader.join();
  RenderAcquireEvent ev[64];
  const int n = rt_acquire_events(ev, 64);
  if (n != 60) fail("acquisition log");
  if (g_executed != committed) fail("records lost");
  if (g_holders.load() != 1) fail("the context is not back with the caller");
  std::printf("ring stress: %llu records, %llu ticks, %d errors\n", (unsigned long long)g_executed,
              (unsigned long long)g_ticks.load(), g_errors.load());
  return g_errors.load() == 0 ? 0 : 1;
}
