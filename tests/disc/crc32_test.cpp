/*
 * Checks the CRC-32 routines against known values, over empty input, in two-part updates and when
 * many threads make the first call together. crc32_compute is the one-shot form; crc32_update
 * carries a raw running value that the caller seeds and inverts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "disc/crc32.h"

namespace {

TEST(Crc32, KnownVectors) {
  struct Case {
    const char *text;
    uint32_t crc;
  };
  const Case kCases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(crc32_compute(c.text, std::strlen(c.text)), c.crc) << '"' << c.text << '"';
}

// A null pointer is allowed when the length is 0.
TEST(Crc32, UpdateOfNothingReturnsTheRunningValueAndTouchesNoData) {
  EXPECT_EQ(crc32_update(0x12345678u, nullptr, 0), 0x12345678u);
  EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
}

TEST(Crc32, EverySplitOfTheInputGivesTheOneShotValue) {
  // Lengths around the 8-byte step so both loops see every remainder.
  std::vector<uint8_t> data(37);
  // The product wraps at 256, which gives varied bytes: index 7 holds 270 - 256 = 14.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
  for (size_t len = 0; len <= data.size(); ++len) {
    const uint32_t whole = crc32_compute(data.data(), len);
    for (size_t cut = 0; cut <= len; ++cut) {
      uint32_t crc = crc32_update(0xFFFFFFFFu, data.data(), cut);
      crc = crc32_update(crc, data.data() + cut, len - cut);
      // The running value starts at all ones and still needs the final inversion, which
      // crc32_compute has already applied.
      ASSERT_EQ(~crc, whole) << "len " << len << " cut " << cut;
    }
  }
}

TEST(Crc32, FirstCallsFromManyThreadsAtOnceAgree) {
  // Each CTest case is a process of its own, so the tables are built here,
  // by whichever of these threads gets there first.
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  // Sized before the threads start, so each writes its own slot without a lock.
  std::vector<uint32_t> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      got[i] = crc32_compute("123456789", 9);
    });
  while (ready.load() < int(got.size())) std::this_thread::yield();
  // Opened only once all eight threads have reported in, so that their first calls overlap as
  // closely as possible.
  go.store(true);
  for (auto &t : threads) t.join();
  for (uint32_t c : got) EXPECT_EQ(c, 0xCBF43926u);
}

}  // namespace
