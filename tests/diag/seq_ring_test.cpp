// The sequence ring every trace ring is, and the view its readers get.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diag/trace/seq_ring.h"

namespace {

struct Entry {
  uint64_t seq;
  uint32_t value;
};
using Ring4 = qv::diag::SeqRing<Entry, 4>;

// Collects the values in visiting order and checks each entry's own seq against the one the view
// reports, so the entries must come from a numbered push.
std::vector<uint32_t> values(const qv::diag::RingView<Entry> &v, uint64_t max, bool newest_first) {
  std::vector<uint32_t> out;
  const auto visit = [&](uint64_t seq, const Entry &e) {
    EXPECT_EQ(e.seq, seq);
    out.push_back(e.value);
  };
  if (newest_first)
    v.each_newest_first(max, visit);
  else
    v.each_oldest_first(max, visit);
  return out;
}

TEST(SeqRing, HoldsTheNewestCapacityEntriesInBothOrders) {
  struct Case {
    uint32_t pushed;
    uint64_t max;
    std::vector<uint32_t> oldest_first;
  };
  // Entry n has value 100 + n.
  const Case kCases[] = {
      {0, 8, {}},
      {3, 8, {100, 101, 102}},
      {4, 8, {100, 101, 102, 103}},
      {6, 8, {102, 103, 104, 105}},  // wrapped: the two oldest are gone
      {6, 2, {104, 105}},            // a reader's own limit below the capacity
      {9, 0, {}},
  };
  for (const Case &c : kCases) {
    Ring4 ring{};
    // The ring replaces the 999 with the real sequence; if it stayed, the check in values() would
    // fail.
    for (uint32_t n = 0; n < c.pushed; ++n) ring.push_numbered(Entry{999, 100 + n});
    SCOPED_TRACE(c.pushed);
    EXPECT_EQ(ring.total, c.pushed);
    EXPECT_EQ(ring.size(), c.pushed < 4 ? c.pushed : 4u);
    EXPECT_EQ(values(ring.view(), c.max, false), c.oldest_first);
    // The limit drops the oldest entries in either order: 6 pushed with a limit of 2 gives 104,
    // 105 one way and 105, 104 the other.
    std::vector<uint32_t> reversed(c.oldest_first.rbegin(), c.oldest_first.rend());
    EXPECT_EQ(values(ring.view(), c.max, true), reversed);
    const qv::diag::RingView<Entry> v = ring.view();
    for (uint64_t i = 0; i < v.available(); ++i) {
      // nth counts from the chosen end: after 6 pushes index 0 is 102 from the oldest and 105 from
      // the newest.
      EXPECT_EQ(v.nth(i, false).value, 100 + v.oldest() + i);
      EXPECT_EQ(v.nth(i, true).value, 100 + ring.total - 1 - i);
    }
  }
}

TEST(SeqRing, AnswersOnlyForTheSequencesItStillHolds) {
  Ring4 ring{};
  for (uint32_t n = 0; n < 6; ++n) ring.push().value = 100 + n;  // sequences 0..5; 2..5 held
  struct Case {
    uint64_t seq;
    bool held;
  };
  // 6 is the next sequence to be given out, and the largest 64-bit number must not wrap round into
  // the held range.
  const Case kCases[] = {{0, false}, {1, false}, {2, true}, {5, true}, {6, false}, {~0ull, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.seq);
    Entry out{7, 7};
    EXPECT_EQ(ring.holds(c.seq), c.held);
    EXPECT_EQ(ring.view().holds(c.seq), c.held);
    EXPECT_EQ(ring.get(c.seq, &out), c.held ? 1 : 0);
    EXPECT_EQ(out.value, c.held ? 100 + c.seq : 7u);  // untouched when not held
  }
  EXPECT_EQ(ring.oldest(), 2u);
  Entry copied[8] = {};
  ASSERT_EQ(ring.copy_newest(copied, 3), 3u);
  EXPECT_EQ(copied[0].value, 103u);
  EXPECT_EQ(copied[2].value, 105u);
  ring.clear();
  EXPECT_EQ(ring.total, 0u);
  // at() answers without asking whether the sequence is held, so the 0 where 105 was shows that
  // clear() wipes the entries too.
  EXPECT_EQ(ring.at(5).value, 0u);
  EXPECT_FALSE(ring.holds(0));

  // A numbered push stamps the sequence and leaves the rest to the caller.
  for (uint32_t n = 0; n < 6; ++n) ring.push_numbered().value = 200 + n;
  EXPECT_EQ(ring.at(5).seq, 5u);
  EXPECT_EQ(ring.at(5).value, 205u);
  EXPECT_EQ(ring.push_numbered(Entry{77, 1}).seq, 6u) << "the slot returned is the one pushed";
}

TEST(SeqRingOnHeap, ReadsAsEmptyUntilArmedAndEmptyAgainAfterARearm) {
  qv::diag::SeqRingOnHeap<Ring4> heap;
  // Before arming there is no storage, yet the view is usable and reports nothing held, so readers
  // need no check of their own.
  const qv::diag::RingView<Entry> unarmed = heap.view();
  EXPECT_EQ(unarmed.slots, nullptr);
  EXPECT_EQ(unarmed.capacity, 4u);
  EXPECT_EQ(unarmed.available(), 0u);
  EXPECT_FALSE(unarmed.holds(0));
  EXPECT_EQ(unarmed.slot(0), nullptr);

  ASSERT_TRUE(heap.arm());
  for (uint32_t n = 0; n < 5; ++n) heap.ring->push_numbered(Entry{0, n});
  const Ring4 *first = heap.ring;
  EXPECT_TRUE(heap.arm());  // arming again keeps what it holds
  EXPECT_EQ(heap.ring, first);
  EXPECT_EQ(heap.view().available(), 4u);

  heap.rearm_empty();
  ASSERT_TRUE(heap.armed());
  EXPECT_EQ(heap.view().available(), 0u);
  EXPECT_EQ(heap.ring->at(1).value, 0u);
  heap.release();
  EXPECT_FALSE(heap.armed());
  // rearm_empty only empties storage that exists; it does not allocate again after a release.
  heap.rearm_empty();  // a released ring stays released
  EXPECT_FALSE(heap.armed());
}

}  // namespace
