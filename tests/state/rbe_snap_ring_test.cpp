// tests/state/rbe_snap_ring_test.cpp — the rewind snapshot ring: depth
// limits, replacement and eviction by smallest tick, dropping newer
// history, lending without copying, and ownership of the blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/rewind/rbe_snap_ring.h"

namespace {

// A heap block the ring may take, holding one marker byte.
void *block(uint8_t marker) {
  // Comes from malloc because a refused block goes back through std::free, as the ownership test
  // does with its own.
  auto *b = static_cast<uint8_t *>(std::malloc(1));
  *b = marker;
  return b;
}

// Gives 0 for an absent tick, so a marker of 0 could not be told from a miss.
uint8_t marker_of(const RbeSnapRing *ring, uint32_t tick) {
  const void *b = rbe_snap_ring_peek(ring, tick, nullptr);
  return b ? *static_cast<const uint8_t *>(b) : 0;
}

// Lists the used slots in slot order, not tick order, so a test can see which slot a store went
// into.
std::vector<uint32_t> ticks(const RbeSnapRing *ring) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < ring->depth; ++i)
    if (ring->slots[i].used) out.push_back(ring->slots[i].tick);
  return out;
}

TEST(SnapRing, DepthIsFortyByDefaultAndAtMost512) {
  struct Case {
    uint32_t asked, depth;
  };
  // 0 asks for the default of 40; 513 is the first request cut down to 512.
  for (const Case &c : {Case{0, 40}, Case{1, 1}, Case{512, 512}, Case{513, 512}, Case{100000, 512}}) {
    RbeSnapRing *r = rbe_snap_ring_create(c.asked);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rbe_snap_ring_depth(r), c.depth) << c.asked;
    EXPECT_EQ(rbe_snap_ring_count(r), 0u);
    rbe_snap_ring_destroy(r);
  }
}

TEST(SnapRing, AFullRingEvictsTheSmallestTickAndReplacesASameTickInPlace) {
  RbeSnapRing *r = rbe_snap_ring_create(2);
  for (uint32_t t = 1; t <= 3; ++t) ASSERT_EQ(rbe_snap_ring_store(r, t, block(uint8_t(t)), 1), 1);
  // Tick 3 took slot 0, where tick 1 had been, while tick 2 stayed in slot 1.
  EXPECT_EQ(ticks(r), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(rbe_snap_ring_count(r), 2u);

  ASSERT_EQ(rbe_snap_ring_store(r, 2, block(0x22), 1), 1);  // the old block of tick 2 is freed
  EXPECT_EQ(marker_of(r, 2), 0x22);
  EXPECT_EQ(rbe_snap_ring_count(r), 2u);
  rbe_snap_ring_destroy(r);

  // Ticks 9 and 5 in reversed slot order: 5 goes whatever slot it holds.
  r = rbe_snap_ring_create(2);
  rbe_snap_ring_store(r, 9, block(9), 1);
  rbe_snap_ring_store(r, 5, block(5), 1);
  // Tick 5 was stored after 9, so evicting by age of insertion would have dropped 9 instead.
  rbe_snap_ring_store(r, 11, block(11), 1);
  EXPECT_FALSE(rbe_snap_ring_has(r, 5));
  EXPECT_TRUE(rbe_snap_ring_has(r, 9));
  EXPECT_TRUE(rbe_snap_ring_has(r, 11));
  rbe_snap_ring_destroy(r);
}

TEST(SnapRing, TicksCompareUnsigned) {
  RbeSnapRing *r = rbe_snap_ring_create(4);
  // An empty ring reports 0 for both ends, which looks the same as a stored tick 0; the count
  // tells them apart.
  EXPECT_EQ(rbe_snap_ring_oldest_tick(r), 0u);
  EXPECT_EQ(rbe_snap_ring_newest_tick(r), 0u);
  // Read as signed, 0xFFFFFFF0 would be -16 and sort below 3, swapping oldest and newest.
  rbe_snap_ring_store(r, 0xFFFFFFF0u, block(1), 1);
  rbe_snap_ring_store(r, 3, block(2), 1);
  EXPECT_EQ(rbe_snap_ring_oldest_tick(r), 3u);
  EXPECT_EQ(rbe_snap_ring_newest_tick(r), 0xFFFFFFF0u);
  rbe_snap_ring_destroy(r);
}

TEST(SnapRing, DropAfterCutsNewerHistoryAndFreedSlotsFillBeforeEviction) {
  RbeSnapRing *r = rbe_snap_ring_create(4);
  for (uint32_t t : {3u, 7u, 8u, 12u}) rbe_snap_ring_store(r, t, block(uint8_t(t)), 1);
  const uint32_t cursor = r->cursor;
  // The cut is strict: 8 and 12 go, 7 itself stays.
  EXPECT_EQ(rbe_snap_ring_drop_after(r, 7), 2u);
  EXPECT_EQ(r->cursor, cursor);
  EXPECT_EQ(rbe_snap_ring_count(r), 2u);
  rbe_snap_ring_store(r, 20, block(20), 1);
  EXPECT_TRUE(rbe_snap_ring_has(r, 3)) << "a free slot was used, nothing evicted";
  EXPECT_TRUE(rbe_snap_ring_has(r, 7));
  // The result tells whether the tick was there, so a second drop of 7 gives 0.
  EXPECT_EQ(rbe_snap_ring_drop_tick(r, 7), 1);
  EXPECT_EQ(rbe_snap_ring_drop_tick(r, 7), 0);
  EXPECT_EQ(rbe_snap_ring_count(r), 2u);
  rbe_snap_ring_clear(r);
  EXPECT_EQ(rbe_snap_ring_count(r), 0u);
  // Clearing resets the cursor, unlike drop_after, which left it alone above.
  EXPECT_EQ(r->cursor, 0u);
  rbe_snap_ring_destroy(r);
}

TEST(SnapRing, PeekLendsWithoutCopyingAndRefusedStoresLeaveTheBlockToTheCaller) {
  RbeSnapRing *r = rbe_snap_ring_create(2);
  void *b = block(7);
  ASSERT_EQ(rbe_snap_ring_store(r, 1, b, 1), 1);
  // 99 is a value no answer here gives, so the checks prove that peek writes the size both on a
  // hit (1) and on a miss (0).
  uint64_t size = 99;
  // The very pointer that was stored comes back. The ring still owns it, so the test must not free
  // it.
  EXPECT_EQ(rbe_snap_ring_peek(r, 1, &size), b);
  EXPECT_EQ(size, 1u);
  size = 99;
  EXPECT_EQ(rbe_snap_ring_peek(r, 2, &size), nullptr);
  EXPECT_EQ(size, 0u);

  void *kept = block(8);
  // Zero size, a null block and a null ring are each refused with 0. Had one of them taken the
  // block, the free below would release memory the caller no longer owned.
  EXPECT_EQ(rbe_snap_ring_store(r, 3, kept, 0), 0);
  EXPECT_EQ(rbe_snap_ring_store(r, 3, nullptr, 4), 0);
  EXPECT_EQ(rbe_snap_ring_store(nullptr, 3, kept, 1), 0);
  EXPECT_EQ(*static_cast<uint8_t *>(kept), 8) << "still the caller's";
  std::free(kept);
  rbe_snap_ring_destroy(r);

  // A null ring counts as empty for these queries, and destroying it does nothing.
  EXPECT_EQ(rbe_snap_ring_count(nullptr), 0u);
  EXPECT_EQ(rbe_snap_ring_has(nullptr, 1), 0);
  EXPECT_EQ(rbe_snap_ring_drop_after(nullptr, 1), 0u);
  rbe_snap_ring_destroy(nullptr);
}

// What the callbacks share with the test, reached through the user pointer of RbeSnapIo.
struct Io {
  int saves = 0, loads = 0;
  int save_result = 1;
  uint8_t seen = 0;
};

TEST(SnapRing, SaveAndLoadGoThroughTheCallbacks) {
  Io io;
  RbeSnapIo cb{&io,
               [](void *u, uint32_t tick, void **out, uint64_t *size) {
                 auto &s = *static_cast<Io *>(u);
                 ++s.saves;
                 // Refuses before allocating, so a failed save leaves no block to release.
                 if (!s.save_result) return 0;
                 *out = block(uint8_t(tick));
                 *size = 1;
                 return 1;
               },
               [](void *u, uint32_t, const void *b, uint64_t) {
                 auto &s = *static_cast<Io *>(u);
                 ++s.loads;
                 s.seen = *static_cast<const uint8_t *>(b);
                 // 5 rather than 1 shows that the ring hands back the callback's own result.
                 return 5;
               }};
  RbeSnapRing *r = rbe_snap_ring_create(3);
  EXPECT_EQ(rbe_snap_ring_save(r, 4, &cb), 1);
  EXPECT_EQ(rbe_snap_ring_load(r, 4, &cb), 5);
  EXPECT_EQ(io.seen, 4);
  EXPECT_EQ(rbe_snap_ring_load(r, 6, &cb), 0) << "absent tick";
  io.save_result = 0;
  EXPECT_EQ(rbe_snap_ring_save(r, 6, &cb), 0);
  // The refused save of tick 6 added no entry; tick 4 is still there.
  EXPECT_EQ(rbe_snap_ring_count(r), 1u);
  RbeSnapIo none{};
  EXPECT_EQ(rbe_snap_ring_save(r, 7, &none), 0);
  EXPECT_EQ(rbe_snap_ring_save(r, 7, nullptr), 0);
  // Ticks 4 and 6 reached the save callback; the calls with empty or null callbacks did not. The
  // load of the absent tick 6 likewise never reached the load callback.
  EXPECT_EQ(io.saves, 2);
  EXPECT_EQ(io.loads, 1);
  rbe_snap_ring_destroy(r);
}

}  // namespace
