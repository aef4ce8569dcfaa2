// Function overrides.
#include "tests/runtime/core2_fixture.h"

namespace {

// Handlers receive no context pointer, only the CPU state, so they count their calls in this
// file-level variable; SetUp zeroes it for each test.
int s_calls = 0;
// Returning 1 tells the dispatcher the call is done, so the guest function is skipped and the
// registered cost is charged.
int handled(CPUState *) {
  ++s_calls;
  return 1;
}
// Returning 0 hands the call back: the guest function still runs and the cost is not charged,
// though s_calls has already gone up.
int declined(CPUState *) {
  ++s_calls;
  return 0;
}
// Passes the handler's own result through, so wrapping doesn't change whether a call counts as
// handled. The context must point to an int that outlives every dispatch made while the entry is
// registered.
int wrap(CPUState *cpu, PsxFuncOverrideFn fn, void *context) {
  ++*static_cast<int *>(context);
  return fn(cpu);
}

// The values are set after the base SetUp, so they are what each test body starts from. Register
// 31 holds the return address, here SAMPLE_HALT.
class Overrides : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    s_calls = 0;
    cpu.gpr[31] = SAMPLE_HALT;
  }
};

// Checks the result code of each kind of registration, then fills the table to its limit.
TEST_F(Overrides, RegistrationResults) {
  const uint32_t guard[5] = {1, 2, 3, 4, 5};
  int ctx = 0;
  struct Case {
    const char *what;
    int result;
  };
  // Braced initialisers are evaluated in order, so these calls register in sequence and later rows
  // depend on earlier ones. "b" collides with "a" because both addresses reduce to 0x00012340. "i"
  // and "l" succeed at the addresses of "g", "h" and "k", because a refused registration does not
  // occupy its address.
  const Case cases[] = {
      {"plain", func_override_add("a", 0x80012340u, handled, 0)},
      {"same address through KSEG1", func_override_add("b", 0xA0012340u, handled, 0)},
      {"no function", func_override_add("c", 0x80012350u, nullptr, 0)},
      {"cost below -1", func_override_add("d", 0x80012350u, handled, -2)},
      {"address 0", func_override_add("e", 0, handled, -1)},
      {"segment bits only", func_override_add("f", 0x80000000u, handled, 0)},
      {"guarded, 0 words", func_override_add_guarded("g", 0x80012360u, handled, guard, 0, 0)},
      {"guarded, 5 words", func_override_add_guarded("h", 0x80012360u, handled, guard, 5, 0)},
      {"guarded, 4 words", func_override_add_guarded("i", 0x80012360u, handled, guard, 4, 0)},
      {"package, 0 words", func_override_add_package("j", 0x80012370u, handled, nullptr, 0, -1)},
      {"scoped without wrapper", func_override_add_package_scoped("k", 0x80012380u, handled, nullptr, 0, 0, nullptr,
                                                                  &ctx)},
      {"scoped", func_override_add_package_scoped("l", 0x80012380u, handled, nullptr, 0, 0, wrap, &ctx)},
  };
  // One result per row above, in the same order: 0 is registered, 3 a duplicate address, 2 a bad
  // argument. The four zeros ("a", "i", "j", "l") give the count of 4 checked below.
  const int expected[] = {0, 3, 2, 2, 2, 2, 2, 2, 0, 0, 2, 0};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
  EXPECT_EQ(func_override_count(), 4);
  // Starts at the current count, so the table ends exactly full. Each address is new (the first is
  // 0x80020010), so none of these is refused as a duplicate.
  for (int i = func_override_count(); i < PSX_FUNC_OVERRIDE_CAP; ++i)
    ASSERT_EQ(func_override_add("fill", 0x80020000u + 4u * static_cast<uint32_t>(i), handled, 0), 0);
  // Valid arguments and an unused address, so only the lack of room can refuse this one.
  EXPECT_EQ(func_override_add("129th", 0x80030000u, handled, 0), PSX_FUNC_OVERRIDE_FULL);
  char name[8];
  uint32_t addr = 0;
  ASSERT_EQ(func_override_get(0, name, sizeof name, &addr, nullptr), 1);
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(addr, 0x00012340u) << "kept physically";
  // Valid indices end at the capacity minus one, even with the table full.
  EXPECT_EQ(func_override_get(PSX_FUNC_OVERRIDE_CAP, name, sizeof name, &addr, nullptr), 0);
}

TEST_F(Overrides, HandledCallsSkipTheGuestFunctionAndChargeTheirCost) {
  ASSERT_EQ(func_override_add("entry", SAMPLE_GAME_ENTRY, handled, 500), 0);
  EXPECT_EQ(g_psx_func_override_hook, nullptr) << "installed only on request";
  func_override_install();
  const uint64_t before = psx_get_cycle_count();
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(g_sample.runs_entry, 0u);
  // A lower bound, since the dispatch may charge cycles of its own besides the 500.
  EXPECT_GE(psx_get_cycle_count() - before, 500u);
  uint64_t calls = 0;
  func_override_get(0, nullptr, 0, nullptr, &calls);
  EXPECT_EQ(calls, 1u);
}

TEST_F(Overrides, DeclinedCallsRunTheGuestFunctionAndStillCount) {
  ASSERT_EQ(func_override_add("entry", SAMPLE_GAME_ENTRY, declined, 500), 0);
  func_override_install();
  const uint64_t before = psx_get_cycle_count();
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(g_sample.runs_entry, 1u);
  EXPECT_LT(psx_get_cycle_count() - before, 500u) << "no cost when declined";
}

// The guard words are compared with guest memory at the function's address on each dispatch, so an
// entry that mismatched before can run later, once the words are there.
TEST_F(Overrides, GuardMismatchNeverRunsTheFunction) {
  const uint32_t guard[2] = {0x27BDFFE8u, 0xAFBF0010u};
  ASSERT_EQ(func_override_add_guarded("guarded", SAMPLE_GAME_ENTRY, handled, guard, 2, 0), 0);
  func_override_install();
  for (int i = 0; i < 3; ++i) psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(s_calls, 0);
  uint64_t mismatches = 0;
  uint32_t count = 0;
  func_override_get_ex(0, nullptr, 0, nullptr, nullptr, &mismatches, &count, nullptr);
  // One mismatch for each of the three dispatches; a mismatch does not remove the entry.
  EXPECT_EQ(mismatches, 3u);
  EXPECT_EQ(count, 2u);
  // The words in place: it runs (the text changed, so the guest function could not).
  psx_write_word(SAMPLE_GAME_ENTRY, guard[0]);
  psx_write_word(SAMPLE_GAME_ENTRY + 4, guard[1]);
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(s_calls, 1);
}

// While the override is active, calling the original reaches the guest function and not the
// override again. The handler returns 1 afterwards, since declining would have the dispatcher run
// the guest function too.
TEST_F(Overrides, CallOriginalRunsTheGuestFunctionOnce) {
  ASSERT_EQ(func_override_add("wrapper", SAMPLE_GAME_ENTRY,
                              [](CPUState *c) {
                                ++s_calls;
                                EXPECT_EQ(func_override_active(), 1);
                                func_override_call_original(c);
                                return 1;
                              },
                              0),
            0);
  func_override_install();
  EXPECT_EQ(func_override_active(), 0);
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(s_calls, 1) << "no recursion into the override";
  EXPECT_EQ(g_sample.runs_entry, 1u);
  EXPECT_EQ(cpu.gpr[31], SAMPLE_HALT);
  EXPECT_EQ(func_override_active(), 0);
}

// An override that leaves through a scheduler escape (a thread switch, a
// savestate load) is no longer running once the run loop has taken it.
int escapes(CPUState *) {
  // Counted before the raise, because control does not come back here afterwards.
  ++s_calls;
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_LOBBY, 0, 0);
}
int calls_escaping_guest_function(CPUState *c) {
  ++s_calls;
  EXPECT_EQ(func_override_active(), 1);
  // In the test below this address has the override "inner", which escapes, so the return after
  // this call is not reached there.
  func_override_guest_call(c, SAMPLE_GAME_RETURN, SAMPLE_HALT);
  return 1;
}

TEST_F(Overrides, AnEscapeThroughAnOverrideLeavesNoneRunning) {
  struct Case {
    const char *what;
    PsxFuncOverrideFn at_entry;
    int calls;
  };
  const Case cases[] = {
      {"the override escapes", escapes, 1},
      {"a guest call made by the override escapes", calls_escaping_guest_function, 2},
  };
  for (const Case &c : cases) {
    // Both cases register the same two addresses, so without clearing, the second case's
    // registrations would be refused as duplicates.
    func_override_clear_all();
    s_calls = 0;
    ASSERT_EQ(func_override_add("entry", SAMPLE_GAME_ENTRY, c.at_entry, 0), 0);
    ASSERT_EQ(func_override_add("inner", SAMPLE_GAME_RETURN, escapes, 0), 0);
    func_override_install();
    cpu.gpr[31] = SAMPLE_HALT;
    // Stands in for the run loop: it takes the escape and returns its kind, which shows that the
    // dispatch was left by the escape and not by a normal return.
    EXPECT_EQ(run_as_run_loop([&] { psx_dispatch(&cpu, SAMPLE_GAME_ENTRY); }),
              static_cast<int>(PSX_SCHED_ESCAPE_LOBBY))
        << c.what;
    // The second case counts 2: one for the outer override and one for "inner", reached through
    // its guest call.
    EXPECT_EQ(s_calls, c.calls) << c.what;
    EXPECT_EQ(func_override_active(), 0) << c.what;
    g_psx_dispatch_depth = 0;  // the run loop's to reset
  }
}

// Package and plain entries alternate, so removing the packages has to close gaps: "keep2" moves
// from index 2 to index 1.
TEST_F(Overrides, PackageEntriesLeaveTogetherAndTheRestKeepOrder) {
  int ctx = 0;
  ASSERT_EQ(func_override_add("keep1", 0x80012000u, handled, 0), 0);
  ASSERT_EQ(func_override_add_package("pkg1", 0x80012004u, handled, nullptr, 0, 0), 0);
  ASSERT_EQ(func_override_add("keep2", 0x80012008u, handled, 0), 0);
  ASSERT_EQ(func_override_add_package_scoped("pkg2", SAMPLE_GAME_ENTRY, handled, nullptr, 0, 0, wrap, &ctx), 0);
  func_override_install();
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(ctx, 1) << "called through its wrapper";
  EXPECT_EQ(func_override_reset_package_armed(), 2);
  ASSERT_EQ(func_override_count(), 2);
  char name[16];
  func_override_get(0, name, sizeof name, nullptr, nullptr);
  EXPECT_STREQ(name, "keep1");
  func_override_get(1, name, sizeof name, nullptr, nullptr);
  EXPECT_STREQ(name, "keep2");
  // Two plain entries remain, so the hook has to stay installed.
  EXPECT_NE(g_psx_func_override_hook, nullptr);
  func_override_clear_all();
  ASSERT_EQ(func_override_add_package("pkg", 0x80012004u, handled, nullptr, 0, 0), 0);
  func_override_install();
  EXPECT_EQ(func_override_reset_package_armed(), 1);
  EXPECT_EQ(g_psx_func_override_hook, nullptr) << "removed with the last entry";
}

}  // namespace
