/*
 * Exercises the host span ring, the per-frame stamps, the host clock and the sampler's inert
 * interface. These tests never reset the ring, so they take its total beforehand and work out
 * sequence numbers from there. The clock test needs a fresh process because it checks the very
 * first reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "diag/telemetry/host_sampler.h"
#include "diag/telemetry/host_span_ring.h"
#include "tests/support/temp_files.h"

namespace {

// The span most recently recorded, when it was kept.
bool newest(HostSpan *out) { return host_span_total() > 0 && host_span_get(host_span_total() - 1, out); }

TEST(HostClockDeathTest, TheFirstReadingOfTheProcessIsZero) {
  const qv::test::TestFolder folder("TheFirstReadingOfTheProcessIsZero");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing read the clock yet
  // The child reports through its exit code, since a failed expectation inside it would not reach
  // the parent. With a first reading of 0, a sleep of 2000 us must bring the second to at least
  // 2000.
  EXPECT_EXIT(
      {
        const uint64_t first = host_clock_us();
        usleep(2000);
        const uint64_t later = host_clock_us();
        std::exit(first == 0 && later >= 2000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(HostSpanRing, KeepsSpansOfFiftyMicrosecondsAndMoreAndSaturatesTheDuration) {
  struct Case {
    const char *what;
    uint64_t start, duration;
    bool kept;
    uint32_t stored;
  };
  // The last row is one more than 32 bits can hold: plain truncation would store 0, so the
  // expected 0xFFFFFFFF proves the clamp.
  const Case kCases[] = {
      {"49 us is below the floor", 1000, 49, false, 0},
      {"50 us is kept", 1000, 50, true, 50},
      {"the largest 32-bit duration", 7, 0xFFFFFFFFull, true, 0xFFFFFFFFu},
      {"longer saturates", 7, 0x100000000ull, true, 0xFFFFFFFFu},
  };
  for (const Case &c : kCases) {
    const uint64_t before = host_span_total();
    host_span_record(HOST_SPAN_DISC_READ, c.start, c.duration, 1234);
    EXPECT_EQ(host_span_total(), before + (c.kept ? 1 : 0)) << c.what;
    // A dropped span takes no sequence, so the newest entry would still be an earlier case's span.
    if (!c.kept) continue;
    HostSpan span{};
    ASSERT_TRUE(newest(&span)) << c.what;
    EXPECT_EQ(span.start_us, c.start) << c.what;
    EXPECT_EQ(span.duration_us, c.stored) << c.what;
    EXPECT_EQ(span.aux, 1234u) << c.what;
    EXPECT_EQ(span.kind, HOST_SPAN_DISC_READ) << c.what;
  }
  // A span whose end reads earlier than its start changes nothing.
  const uint64_t before = host_span_total();
  // The start lies a second ahead of the clock. Unsigned subtraction would wrap to a huge
  // duration, far above the 50 us floor, and the span would be kept.
  host_span_end(HOST_SPAN_LAZY_LOAD, host_clock_us() + 1000000, 0);
  EXPECT_EQ(host_span_total(), before);
}

TEST(HostSpanRing, ReadsOnlySequencesTheRingStillHolds) {
  const uint64_t base = host_span_total();
  // Ten more than the ring holds, so the first ten spans of this run are overwritten.
  const uint64_t n = HOST_SPAN_RING_ENTRIES + 10;
  // 100 us clears the floor, so each call claims a sequence, and aux records the offset from base
  // for the check below.
  for (uint64_t i = 0; i < n; ++i) host_span_record(HOST_SPAN_AC_CHILD, i, 100, static_cast<int32_t>(i));
  struct Case {
    const char *what;
    uint64_t seq;
    bool held;
  };
  // With ten overwritten, the oldest held sequence is base + 10 and the one just lost is base + 9.
  const Case kCases[] = {
      {"the newest", base + n - 1, true},
      {"the oldest still held", base + n - HOST_SPAN_RING_ENTRIES, true},
      {"one older than that: overwritten", base + n - HOST_SPAN_RING_ENTRIES - 1, false},
      {"the first of the run", base, false},
      {"at the total", base + n, false},
      {"beyond the total", base + n + 5, false},
  };
  for (const Case &c : kCases) {
    HostSpan span{};
    EXPECT_EQ(host_span_get(c.seq, &span), c.held ? 1 : 0) << c.what;
    if (c.held) {
      EXPECT_EQ(span.aux, static_cast<uint32_t>(c.seq - base)) << c.what;
    }
  }
  // A null output is refused even though this sequence is still held.
  EXPECT_EQ(host_span_get(base + n - 1, nullptr), 0);
}

TEST(HostSpanRing, SpansCarryTheLatestStampsFrameAndTheStampingThread) {
  // Stamping sets the frame that later spans carry and also marks the calling thread as the
  // emulation thread.
  host_frame_stamp(77, 0, 0);
  host_span_record(HOST_SPAN_MOD_WORK, 1, 60, 0);
  HostSpan span{};
  ASSERT_TRUE(newest(&span));
  EXPECT_EQ(span.frame, 77u);
  EXPECT_EQ(span.on_emu_thread, 1);

  // Another thread is not the emulation thread.
  std::thread other([] { host_span_record(HOST_SPAN_AC_CHILD, 1, 60, 5); });
  // Joining first guarantees that the other thread's span is complete before it is read as the
  // newest.
  other.join();
  ASSERT_TRUE(newest(&span));
  EXPECT_EQ(span.aux, 5u);
  EXPECT_EQ(span.on_emu_thread, 0);
}

TEST(HostSpanRing, NamesEveryKindAndAQuestionMarkBeyond) {
  struct Case {
    uint32_t kind;
    const char *name;
  };
  // 16 is the last named kind; 17 and the largest 32-bit value check that lookups past the end
  // give a name and not a stray read.
  const Case kCases[] = {{0, "none"}, {1, "autocapture_tick"}, {8, "capture_before_dma"}, {12, "ac_child"},
                         {16, "disc_read"}, {17, "?"}, {0xFFFFFFFFu, "?"}};
  for (const Case &c : kCases) EXPECT_STREQ(host_span_kind_name(c.kind), c.name) << c.kind;
}

// A file read through read(2) raises the process's read count, and mapping
// it and touching every page raises its page faults.
TEST(HostFrameStamps, PageFaultAndReadCountersRiseAfterReadingAFile) {
  const std::string path = "stamp_read_" + std::to_string(getpid()) + ".bin";
  const size_t bytes = 4u << 20;
  {
    std::vector<char> data(bytes, 'q');
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
  }
  // Taken after the file is written, so creating it does not count towards the difference between
  // the stamps.
  host_frame_stamp(1, 10, 20);
  const uint64_t first = host_frame_stamp_total() - 1;

  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Allocated after the first stamp, so filling this buffer may add page faults of its own to
  // those of the mapping.
  std::vector<char> back(bytes);
  ASSERT_EQ(std::fread(back.data(), 1, back.size(), f), back.size());
  void *map = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fileno(f), 0);
  ASSERT_NE(map, MAP_FAILED);
  // volatile keeps the compiler from dropping the loop, whose only purpose is to touch the pages.
  volatile unsigned sum = 0;
  // One read every 4096 bytes makes 1024 touches over 4 MiB. The kernel may map several pages on
  // one fault, so the test asks only for a rise and not for a count.
  for (size_t i = 0; i < bytes; i += 4096) sum = sum + static_cast<const unsigned char *>(map)[i];
  munmap(map, bytes);
  std::fclose(f);
  std::remove(path.c_str());

  host_frame_stamp(2, 11, 21);
  const uint64_t second = host_frame_stamp_total() - 1;

  uint32_t frame = 0, a = 0, b = 0, faults0 = 0, faults1 = 0, io0 = 0, io1 = 0;
  uint64_t t0 = 0, t1 = 0;
  ASSERT_EQ(host_frame_stamp_get(first, &frame, &t0, &a, &b, &faults0, &io0), 1);
  EXPECT_EQ(frame, 1u);
  EXPECT_EQ(a, 10u);
  EXPECT_EQ(b, 20u);
  // Outputs the caller does not need may be null.
  ASSERT_EQ(host_frame_stamp_get(second, &frame, &t1, nullptr, nullptr, &faults1, &io1), 1);
  EXPECT_EQ(frame, 2u);
  EXPECT_GE(t1, t0);
  EXPECT_GT(faults1, faults0) << "touching the mapping's pages faults them in";
  // The read counter is in KiB: 4 MiB shifted right by 10 is 4096, and other reads by the process
  // may add to it.
  EXPECT_GE(io1, io0 + (bytes >> 10)) << "the file's bytes were read";
  EXPECT_EQ(host_frame_stamp_get(second + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(HostSampler, IsInertAndItsRingEmpty) {
  host_sampler_start();
  EXPECT_EQ(host_sampler_supported(), 0);
  EXPECT_EQ(host_sampler_seq(), 0u);
  EXPECT_EQ(host_sampler_image_base(), nullptr);
  HostSample sample{};
  // Starting the sampler produced nothing, so even sequence 0 is refused.
  for (uint64_t seq : {0ull, 1ull, 1000000ull}) EXPECT_EQ(host_sampler_get(seq, &sample), 0) << seq;
}

}  // namespace
