// Built with ThreadSanitizer (tests/diag/CMakeLists.txt): four threads record
// spans into the ring while a fifth reads it. Every span a reader accepts
// must be whole, one writer's values and never a mix, and the sanitizer must
// see no data race in the lock-word protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "diag/telemetry/host_span_ring.h"

namespace {

constexpr int kWriters = 4;
constexpr uint32_t kPerWriter = 60000;

// Each span's fields derive from one value, so a torn copy shows.
uint64_t start_of(uint32_t tag) { return uint64_t(tag) * 7 + 3; }
uint64_t duration_of(uint32_t tag) { return 50 + tag % 997; }
uint16_t kind_of(uint32_t tag) { return static_cast<uint16_t>(1 + (tag >> 24)); }

TEST(HostSpanRingThreads, FourWritersAndAReaderSeeOnlyWholeSpans) {
  std::atomic<bool> done{false};
  std::atomic<uint64_t> accepted{0}, torn{0};
  std::thread reader([&] {
    HostSpan span{};
    while (!done.load()) {
      const uint64_t total = host_span_total();
      for (uint64_t back = 1; back <= 64 && back <= total; ++back) {
        if (!host_span_get(total - back, &span)) continue;
        ++accepted;
        const uint32_t tag = span.aux;
        if (span.start_us != start_of(tag) || span.duration_us != duration_of(tag) || span.kind != kind_of(tag))
          ++torn;
      }
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w] {
      for (uint32_t i = 0; i < kPerWriter; ++i) {
        const uint32_t tag = (uint32_t(w) << 24) | i;
        host_span_record(kind_of(tag), start_of(tag), duration_of(tag), static_cast<int32_t>(tag));
      }
    });
  for (auto &t : writers) t.join();
  done = true;
  reader.join();

  EXPECT_EQ(host_span_total(), uint64_t(kWriters) * kPerWriter) << "every span claims a sequence";
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_GT(accepted.load(), 0u);
  // Once the writers are done, the newest entries read whole, one each.
  HostSpan span{};
  uint64_t held = 0;
  for (uint64_t seq = host_span_total() - HOST_SPAN_RING_ENTRIES; seq < host_span_total(); ++seq)
    if (host_span_get(seq, &span)) {
      ++held;
      EXPECT_EQ(span.start_us, start_of(span.aux));
    }
  EXPECT_GT(held, 0u);
}

}  // namespace
