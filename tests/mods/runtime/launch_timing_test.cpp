/*
 * Tests the ring that records how long launch steps take. A scope object writes one record into
 * its ring when it ends, and a snapshot copies records out along with the totals. The tests give
 * scopes and snapshots a ring of their own, so numbering starts afresh in each. Parent links
 * depend on which scopes are still open on the same thread and ring, so the order in which blocks
 * close matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mods/timing/launch_timing.h"

using QuorvalenV4::HostLaunchTimingRing;
using QuorvalenV4::HostLaunchTimingScope;

namespace {

TEST(LaunchTimingRing, TheRingKeepsTheNewest256RecordsOldestFirst) {
  struct Case {
    int spans;
    size_t kept;
    uint64_t overwritten;
  };
  // With 300 spans, 300 - 256 = 44 records are overwritten and the oldest one kept has number 45.
  const Case kCases[] = {{1, 1, 0}, {256, 256, 0}, {257, 256, 1}, {300, 256, 44}};
  for (const Case &c : kCases) {
    auto ring = std::make_unique<HostLaunchTimingRing>();
    // The scope is the whole loop body, so it ends on each pass and leaves one record.
    for (int i = 0; i < c.spans; ++i) HostLaunchTimingScope scope(kLaunchDiscHash, nullptr, nullptr, ring.get());
    // Room for 500 records, so the limit of 256 comes from the ring and not from the buffer.
    std::vector<HostLaunchTimingRecord> out(500);
    uint64_t total = 0, overwritten = 0;
    const size_t n = host_launch_timing_snapshot(out.data(), out.size(), &total, &overwritten, ring.get());
    EXPECT_EQ(total, uint64_t(c.spans)) << c.spans;
    EXPECT_EQ(overwritten, c.overwritten) << c.spans;
    ASSERT_EQ(n, c.kept) << c.spans;
    // Write numbers count from 1: after 257 spans the kept ones are 2 to 257.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(out[i].seq, c.overwritten + i + 1) << c.spans << " record " << i;
  }

  // A smaller buffer gets the newest records; no buffer only the totals.
  auto ring = std::make_unique<HostLaunchTimingRing>();
  for (int i = 0; i < 257; ++i) HostLaunchTimingScope scope(kLaunchDiscHash, nullptr, nullptr, ring.get());
  std::vector<HostLaunchTimingRecord> out(3);
  size_t n = host_launch_timing_snapshot(out.data(), 3, nullptr, nullptr, ring.get());
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(out[0].seq, 255u);
  EXPECT_EQ(out[2].seq, 257u);
  uint64_t total = 0, overwritten = 0;
  // The capacity of 10 has no effect without a buffer: nothing is copied, but the totals are still
  // filled in.
  EXPECT_EQ(host_launch_timing_snapshot(nullptr, 10, &total, &overwritten, ring.get()), 0u);
  EXPECT_EQ(total, 257u);
  EXPECT_EQ(overwritten, 1u);
}

TEST(LaunchTimingRing, ScopesNestPerThreadAndRing) {
  auto ring = std::make_unique<HostLaunchTimingRing>();
  auto other = std::make_unique<HostLaunchTimingRing>();
  // thread_parent starts at 1 so that the 0 expected later must have come from a record.
  uint64_t outer_id = 0, inner_parent = 0, other_ring_parent = 0, thread_parent = 1;
  {
    HostLaunchTimingScope outer(kLaunchCommit, "pkg", "feat", ring.get());
    outer_id = outer.scope_id();
    {
      HostLaunchTimingScope inner(kLaunchDiscHash, nullptr, nullptr, ring.get());
      inner.set_ok(true);
    }
    { HostLaunchTimingScope foreign(kLaunchResolve, nullptr, nullptr, other.get()); }
    // The thread is joined while outer is still open. This fixes the order of the records and
    // shows that an open scope on another thread does not become the parent.
    std::thread([&] { HostLaunchTimingScope t(kLaunchOverlayWorker, nullptr, nullptr, ring.get()); }).join();
  }
  std::vector<HostLaunchTimingRecord> recs(8);
  size_t n = host_launch_timing_snapshot(recs.data(), recs.size(), nullptr, nullptr, ring.get());
  ASSERT_EQ(n, 3u);  // inner, the thread's scope, outer (in the order they ended)
  inner_parent = recs[0].parent_id;
  thread_parent = recs[1].parent_id;
  EXPECT_EQ(inner_parent, outer_id);
  EXPECT_EQ(recs[0].ok, 1u);
  EXPECT_EQ(thread_parent, 0u);
  EXPECT_EQ(recs[2].scope_id, outer_id);
  EXPECT_EQ(recs[2].parent_id, 0u);
  EXPECT_STREQ(recs[2].package, "pkg");
  EXPECT_STREQ(recs[2].feature, "feat");
  EXPECT_GE(recs[2].duration_us, recs[0].duration_us);
  // This overwrites recs[0], so the checks on the inner record have to come before it.
  ASSERT_EQ(host_launch_timing_snapshot(recs.data(), 1, nullptr, nullptr, other.get()), 1u);
  other_ring_parent = recs[0].parent_id;
  EXPECT_EQ(other_ring_parent, 0u) << "a scope of another ring is not a parent";
}

TEST(LaunchTimingRing, LongLabelsAreCutTo63Characters) {
  auto ring = std::make_unique<HostLaunchTimingRing>();
  // The two lengths sit on either side of the limit: 63 characters are kept whole with the flag at
  // 0, while 64 lose the last one and set it to 1.
  const std::string l63(63, 'a'), l64(64, 'b');
  { HostLaunchTimingScope s(kLaunchCommit, l63.c_str(), nullptr, ring.get()); }
  { HostLaunchTimingScope s(kLaunchCommit, "x", l64.c_str(), ring.get()); }
  HostLaunchTimingRecord recs[2];
  ASSERT_EQ(host_launch_timing_snapshot(recs, 2, nullptr, nullptr, ring.get()), 2u);
  EXPECT_EQ(std::string(recs[0].package), l63);
  EXPECT_EQ(recs[0].labels_truncated, 0u);
  EXPECT_EQ(std::string(recs[1].feature), std::string(63, 'b'));
  EXPECT_EQ(recs[1].labels_truncated, 1u);
}

TEST(LaunchTimingRing, StageNames) {
  struct Case {
    uint32_t stage;
    const char *name;
  };
  // 15 is the last stage with a name here. 16 and the largest 32-bit value must give "unknown"
  // instead of reading past the names.
  const Case kCases[] = {{0, "provider_commit"}, {3, "disc_hash"},      {12, "overlay_join"},
                         {15, "provider_netplay_commit"}, {16, "unknown"}, {0xFFFFFFFF, "unknown"}};
  for (const auto &c : kCases) EXPECT_STREQ(host_launch_timing_stage_name(c.stage), c.name) << c.stage;
}

}  // namespace
