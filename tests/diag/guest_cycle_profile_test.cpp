/*
 * Runs the guest cycle profile against made-up diagnostic sources. The fixture registers lambdas
 * that answer from one shared scheduler object, so installing the profile leaves its hook and
 * period there for the tests to inspect. Samples then enter either through that hook or straight
 * through gcp_record, and come back by sequence number or as CSV. The last two tests use no
 * fixture and check the debug server's idle status and a starvation ring that keeps nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/guest_cycle_profile.h"
#include "diag/trace/starvation_ring.h"

namespace {

// Lives at namespace scope so that the lambdas in SetUp can reach it without capturing anything.
struct FakeScheduler {
  PsxDiagCycleSampleFn hook = nullptr;
  uint32_t period = 0;
  uint64_t frame = 0;
  uint32_t last_fn = 0;
  int32_t in_exception = 0;
};
FakeScheduler sched;

class GuestCycleProfile : public testing::Test {
 protected:
  void SetUp() override {
    // Clearing the hook and period first means that a non-null hook seen later was installed by
    // the running test.
    sched = FakeScheduler{};
    psx_diag_sources_reset();
    PsxDiagSources s{};
    s.install_cycle_sampler = [](PsxDiagCycleSampleFn hook, uint32_t period) {
      sched.hook = hook;
      sched.period = period;
    };
    s.host_frame = [] { return sched.frame; };
    // Registered as an address, so assigning sched.last_fn changes what the next sample reads
    // without registering again.
    s.last_fn_entry = &sched.last_fn;
    s.in_exception = [] { return sched.in_exception; };
    s.native_in_progress = [] { return 0x80100000u; };
    psx_diag_sources_register(&s);
    guest_cycle_profile_reset_for_tests();
  }
  void TearDown() override {
    // The environment outlasts a test, so a period of 1000 left by the last case would break the
    // test that expects the default 4096.
    unsetenv("PSX_GCP_PERIOD");
    psx_switch_cache_reset();
    guest_cycle_profile_reset_for_tests();
    // A test binds a CPUState on its own stack, and this pointer must not outlive it.
    debug_cpu_ptr = nullptr;
    psx_diag_sources_reset();
  }
  static std::string read_file(const std::string &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
};

TEST_F(GuestCycleProfile, ThePeriodComesFromTheEnvironment) {
  struct Case {
    const char *value;  // null: unset
    uint32_t period;
  };
  // Unset and empty both give the default, while "0" is kept as a real 0 and still installs the
  // hook. Hexadecimal is accepted: 0x800 is 8 * 256 = 2048.
  for (const Case &c : {Case{nullptr, 4096}, Case{"", 4096}, Case{"0", 0}, Case{"0x800", 2048}, Case{"1000", 1000}}) {
    if (c.value)
      setenv("PSX_GCP_PERIOD", c.value, 1);
    else
      unsetenv("PSX_GCP_PERIOD");
    psx_switch_cache_reset();
    EXPECT_EQ(guest_cycle_profile_install(), c.period) << (c.value ? c.value : "unset");
    EXPECT_EQ(sched.period, c.period);
    EXPECT_NE(sched.hook, nullptr);
    EXPECT_EQ(guest_cycle_profile_period(), static_cast<int32_t>(c.period));
  }
}

TEST_F(GuestCycleProfile, BindingTheCpuInstallsTheProfileAndASampleReadsWhereTheGuestIs) {
  EXPECT_EQ(debug_guest_ra(), 0u) << "nothing bound yet";
  EXPECT_EQ(debug_guest_sp(), 0u);
  CPUState cpu{};
  cpu.gpr[31] = 0x80015550u;
  cpu.gpr[29] = 0x801FFE00u;
  EXPECT_EQ(debug_server_set_cpu(&cpu), 4096);
  EXPECT_EQ(debug_guest_ra(), 0x80015550u);
  EXPECT_EQ(debug_guest_sp(), 0x801FFE00u);
  ASSERT_NE(sched.hook, nullptr);

  // The frame is wider than 32 bits on purpose: the sample keeps the low half, so 0x200000011 is
  // stored as 0x11.
  sched.frame = 0x2'0000'0011ull;
  sched.last_fn = 0x80012000u;
  sched.in_exception = 1;
  g_debug_current_func_addr = 0x80013000u;
  g_exec_phase = 4;
  sched.hook(123456, 4, 123000);
  // TearDown does not restore these two globals, and the CSV test expects phase and disp to be 0.
  g_exec_phase = 0;
  g_debug_current_func_addr = 0;
  ASSERT_EQ(guest_cycle_profile_total(), 1u);
  GcpSample e{};
  ASSERT_EQ(guest_cycle_profile_get(0, &e), 1);
  EXPECT_EQ(e.cycle, 123456u);
  EXPECT_EQ(e.weight, 4u);
  EXPECT_EQ(e.frame, 0x11u);
  EXPECT_EQ(e.fn, 0x80012000u);
  EXPECT_EQ(e.ra, 0x80015550u);
  EXPECT_EQ(e.native, 0x80100000u);
  EXPECT_EQ(e.disp, 0x80013000u);
  EXPECT_EQ(e.phase, 4);
  EXPECT_EQ(e.flags, 1);
  EXPECT_EQ(e.block, 0u);
}

TEST_F(GuestCycleProfile, TheRingHoldsItsNewestCapacity) {
  // One sample more than fits, so the last one overwrites sequence 0 and sequence 1 becomes the
  // oldest. Each cycle equals its sequence number, which shows that a lookup returned the right
  // slot.
  const uint64_t n = GUEST_CYCLE_PROFILE_ENTRIES + 1;
  for (uint64_t i = 0; i < n; ++i) gcp_record(i, 1);
  GcpSample e{};
  struct Case {
    uint64_t seq;
    bool held;
  };
  for (const Case &c : {Case{n - 1, true}, Case{1, true}, Case{0, false}, Case{n, false}}) {
    EXPECT_EQ(guest_cycle_profile_get(c.seq, &e), c.held ? 1 : 0) << c.seq;
    if (c.held) {
      EXPECT_EQ(e.cycle, c.seq);
    }
  }
  EXPECT_EQ(guest_cycle_profile_oldest(), 1u);
  EXPECT_EQ(guest_cycle_profile_capacity(), GUEST_CYCLE_PROFILE_ENTRIES);
}

TEST_F(GuestCycleProfile, TheCsvListsTheSamplesOfAFrameRange) {
  for (uint64_t f = 10; f < 15; ++f) {
    sched.frame = f;
    // The weight equals the frame number, so a range's total can be checked by hand.
    gcp_record(f * 100, static_cast<uint32_t>(f));
  }
  const std::string path = "gcp_" + std::to_string(getpid()) + ".csv";
  struct Case {
    uint64_t lo, hi, rows, weight;
  };
  // Both ends of the range are included: frames 11 to 13 give three rows weighing 11 + 12 + 13 =
  // 36.
  for (const Case &c : {Case{11, 13, 3, 36}, Case{20, 30, 0, 0}, Case{0, 100, 5, 60}}) {
    // Starting at 99 shows that an empty range really writes zeros to both outputs.
    uint64_t rows = 99, weight = 99;
    ASSERT_EQ(guest_cycle_profile_write_csv(path.c_str(), c.lo, c.hi, &rows, &weight), 1);
    EXPECT_EQ(rows, c.rows) << c.lo;
    EXPECT_EQ(weight, c.weight) << c.lo;
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", 0), 0u);
    if (c.rows == 3) {
      // Frame 10 took sequence 0, so frame 11 is sequence 1 at cycle 1100. The newline on each
      // side makes the match cover a whole row.
      EXPECT_NE(text.find("\n1,1100,11,11,0,0,00000000,00000000,00000000,80100000,00000000\n"), std::string::npos)
          << text;
    }
  }
  std::remove(path.c_str());
  EXPECT_EQ(guest_cycle_profile_write_csv("/nonexistent-folder/x.csv", 0, 1, nullptr, nullptr), 0);
  if (access("/dev/full", W_OK) == 0) {  // every write fails there: no file, not a success
    EXPECT_EQ(guest_cycle_profile_write_csv("/dev/full", 0, 1, nullptr, nullptr), 0);
  }
}

TEST(DebugServerStatus, ReportsNoListenerOnTheDefaultPort) {
  debug_server_get_status(nullptr, nullptr, nullptr);
  // Starting values differ from the expected ones, so each output has to be written to pass.
  int listening = 9, port = 0, error = 9;
  debug_server_get_status(&listening, &port, &error);
  EXPECT_EQ(listening, 0);
  EXPECT_EQ(port, 4370);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(debug_server_is_connected(), 0);
}

TEST(StarvationRing, StaysEmptyWhateverIsRecorded) {
  starvation_ring_record(1, 2, 3, 4);
  starvation_watchdog_check();
  StarvationEntry e{};
  EXPECT_EQ(starvation_ring_total(), 0u);
  EXPECT_EQ(starvation_ring_get(0, &e), 0);
}

}  // namespace
