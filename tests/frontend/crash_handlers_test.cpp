#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "diag/crash/crash_handlers.h"
#include "tests/frontend/frontend_test_util.h"

namespace {

void print_exit_origin() { std::fprintf(stderr, "origin=%s\n", psx_crash_trace_exit_origin()); }

// The reports these processes leave go to the test's own folder.
class CrashHandlersDeathTest : public qvtest::TempDirTest {
 protected:
  void enter() const {
    if (chdir(dir_.c_str()) != 0) std::_Exit(9);
  }
};

// Interrupt and termination end the process softly: exit(0), so the exit
// handlers run and see who began the exit.
TEST_F(CrashHandlersDeathTest, TerminationSignalsExitSoftly) {
  struct Case {
    int sig;
    const char *origin;
  };
  const Case kCases[] = {{SIGTERM, "origin=signal_sigterm"}, {SIGINT, "origin=signal_sigint"},
                         {SIGHUP, "origin=signal_soft"}};
  for (const auto &c : kCases) {
    EXPECT_EXIT(
        {
          enter();
          std::atexit(print_exit_origin);
          psx_crash_trace_install_handlers();
          kill(getpid(), c.sig);
          for (;;) pause();
        },
        testing::ExitedWithCode(0), c.origin);
  }
}

TEST_F(CrashHandlersDeathTest, FaultsAreReportedAndDeliveredAgain) {
  EXPECT_EXIT(
      {
        enter();
        psx_crash_trace_install_handlers();
        volatile uintptr_t addr = 16;
        *reinterpret_cast<volatile int *>(addr) = 1;
      },
      testing::KilledBySignal(SIGSEGV), "FATAL: SIGSEGV at address 0x10\n");
  EXPECT_EXIT(
      {
        enter();
        psx_crash_trace_install_handlers();
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "FATAL: SIGABRT\n");
}

TEST(CrashHandlers, ExitOriginKeepsTheLastNamedText) {
  psx_crash_trace_set_exit_origin("menu_quit");
  psx_crash_trace_set_exit_origin(nullptr);
  EXPECT_STREQ(psx_crash_trace_exit_origin(), "menu_quit");
}

}  // namespace
