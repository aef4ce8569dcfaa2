#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
                         {SIGHUP, "origin=signal_soft"}, {SIGQUIT, "origin=signal_soft"}};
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

// The terminal's keys end the process softly too, named as the console's
// events: a child in a session of its own whose controlling terminal is a
// pseudo-terminal is sent Ctrl+C, the quit key or a hangup (the terminal
// closed); its report names the event. The same signals sent by a process
// name the signal.
TEST_F(CrashHandlersDeathTest, TheTerminalsKeysAreTheConsolesEvents) {
  struct Case {
    const char *what;
    char key;  // 0: the terminal closes
    const char *origin;
  };
  const Case kCases[] = {{"Ctrl+C", '\x03', "console_ctrl_c"},
                         {"the quit key", '\x1c', "console_ctrl_break"},
                         {"a hangup", 0, "console_close"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::filesystem::remove(dir_ / "psx_last_run_report.json");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(master);
      close(ready[0]);
      if (setsid() < 0) _exit(10);
      const int tty = open(slave.c_str(), O_RDWR);  // the session's controlling terminal
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(11);
      enter();
      psx_crash_trace_install_handlers();
      if (write(ready[1], "r", 1) != 1) _exit(12);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    if (c.key)
      ASSERT_EQ(write(master, &c.key, 1), 1);
    else
      close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.key) close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string report = qvtest::read_file(dir_ / "psx_last_run_report.json");
    EXPECT_NE(report.find(std::string("\"exit_origin\": \"") + c.origin + "\""), std::string::npos) << report.substr(0, 400);
    EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos);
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
