// tests/harness/dirty_ram_dispatch_test.cpp — the run-time code layer's
// dispatch of guest code against the real dispatcher: the recursion guard
// and its limit, and an address that nothing can run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "runtime/include/psx_dispatch.h"
#include "tests/support/temp_files.h"

namespace {

constexpr char kGuardMessage[] =
    "dispatch recursion guard tripped — runaway self-call \\(see dispatch_depth \\+ dirty_block cycle for the "
    "recursing PC\\)";

// Runs dirty_ram_dispatch at the given nesting depth with PSX_RECURSION_LIMIT
// set (null: unset); the limit is read once per process, so each case runs
// in a process of its own.
void dispatch_at_depth(int depth, const char *limit) {
  if (limit) setenv("PSX_RECURSION_LIMIT", limit, 1);
  else unsetenv("PSX_RECURSION_LIMIT");
  CPUState cpu{};
  g_psx_dispatch_depth = depth;
  const int ran = dirty_ram_dispatch(&cpu, 0x80012340u, 0);
  g_psx_dispatch_depth = 0;
  std::exit(ran ? 3 : 0);  // 0: declined without tripping the guard
}

TEST(DirtyRamDispatchDeathTest, RecursionGuardStopsARunawaySelfCall) {
  const qv::test::TestFolder folder("RecursionGuardStopsARunawaySelfCall");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int depth;
    const char *limit;
    bool trips;
  };
  const Case kCases[] = {
      {256, nullptr, false}, {257, nullptr, true},  // default limit 256
      {40, "40", false},     {41, "40", true},      // a chosen limit
      {32, "5", false},      {33, "5", true},       // never below 32
      {33, "junk", false},                          // unreadable: the default
  };
  for (const Case &c : kCases) {
    if (c.trips)
      EXPECT_EXIT(dispatch_at_depth(c.depth, c.limit), ::testing::ExitedWithCode(1), kGuardMessage)
          << "depth " << c.depth << " limit " << (c.limit ? c.limit : "unset");
    else
      EXPECT_EXIT(dispatch_at_depth(c.depth, c.limit), ::testing::ExitedWithCode(0), "")
          << "depth " << c.depth << " limit " << (c.limit ? c.limit : "unset");
  }
}

}  // namespace
