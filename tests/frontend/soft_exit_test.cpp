#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <atomic>

#include "diag/crash/crash_handlers.h"
#include "frontend/boot/soft_exit.h"
#include "tests/frontend/frontend_test_util.h"

namespace {

std::atomic<uint64_t> s_main_work{0};

// An exit handler registered while the program runs, as a library registers
// the destructor of a static it builds at first use (the graphics driver's
// code generator does at its first shader): it must find the main thread
// parked, or it would tear down what that thread is still using.
void report_main_thread() {
  const uint64_t before = s_main_work.load();
  usleep(50 * 1000);
  std::fputs(s_main_work.load() == before ? "main thread parked\n" : "main thread still working\n", stderr);
}

class SoftExitDeathTest : public qvtest::TempDirTest {};  // the exit report goes to its folder

TEST_F(SoftExitDeathTest, AnInterruptParksTheMainThreadBeforeExitHandlersRegisteredLateRun) {
  const std::string dir = dir_.string();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::_Exit(9);
        psx_crash_trace_install_handlers();
        soft_exit_arm();
        std::atexit(report_main_thread);
        kill(getpid(), SIGINT);
        for (;;) {  // busy between safe points, like a frame being drawn
          s_main_work.fetch_add(1);
          soft_exit_poll();
        }
      },
      testing::ExitedWithCode(0), "main thread parked\n");
}

}  // namespace
