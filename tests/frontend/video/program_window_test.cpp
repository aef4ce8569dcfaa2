// quorvalen-game with its window, run as a new user would in a fresh folder:
// the built-in BIOS runs paced at the console's frame rate, and closing the
// window ends the program with exit code 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "../frontend_test_util.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

class ProgramWindow : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    qvtest::TempDirTest::SetUp();
    exe_ = dir_ / "quorvalen-game";
    std::error_code ec;
    fs::create_hard_link(QV_GAME_EXE, exe_, ec);
    if (ec) fs::copy_file(QV_GAME_EXE, exe_);
    // The built-in BIOS's ROM image beside the program, as shipped.
    fs::create_directories(dir_ / "bios");
    fs::copy_file(QV_OPENBIOS_ROM, dir_ / "bios" / "openbios.bin");
  }
  void TearDown() override {
    if (proc_.pid > 0) platform::kill_group(proc_);
    qvtest::TempDirTest::TearDown();
  }
  void start(std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), exe_.string());
    platform::SpawnOptions opt;
    opt.cwd = dir_.string();
    opt.env = std::move(env);
    std::string error;
    ASSERT_TRUE(platform::spawn(args, opt, &proc_, &error)) << error;
  }
  // Reads output until pred holds on everything read so far, the program
  // ends its output, or the time runs out.
  template <typename Pred>
  bool read_until(Pred pred, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    char buf[4096];
    while (!pred(out_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{proc_.output_fd, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      const long n = platform::read_output(proc_, buf, sizeof buf);
      if (n <= 0) return pred(out_);
      out_.append(buf, size_t(n));
    }
    return true;
  }
  int finish() {
    const int status = platform::wait(proc_);
    proc_.pid = -1;
    return status;
  }

  fs::path exe_;
  platform::Process proc_;
  std::string out_;
};

// The frame report's rates, in the order printed.
std::vector<double> report_fps(const std::string &out) {
  std::vector<double> fps;
  static const std::regex kLine(R"(quorvalen: frames=\d+ elapsed_ms=\d+ fps=([0-9.]+) )");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kLine); it != std::sregex_iterator(); ++it)
    fps.push_back(std::stod((*it)[1]));
  return fps;
}

TEST_F(ProgramWindow, HiddenWindowRunsPacedAtTheConsoleRate) {
  start({"--hidden-window"}, {"PSX_FRAME_REPORT_MS=1000"});
  // The first report includes start-up; later ones run at the paced rate
  // (59.94 Hz, or a matching panel's rate). A loaded machine can slow any
  // one second, so the rate has to be reached in one of several reports,
  // and none may run faster than the pacer allows.
  auto reached = [](const std::string &o) {
    const std::vector<double> fps = report_fps(o);
    for (size_t i = 1; i < fps.size(); ++i)
      if (fps[i] > 45.0) return true;
    return fps.size() >= 8;
  };
  ASSERT_TRUE(read_until(reached, 40.0)) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: frame report every 1000 ms\n"));
  // A display with OpenGL 3.3 gets the OpenGL renderer without being asked.
  EXPECT_THAT(out_, HasSubstr("quorvalen: GL GPU pipeline ready ("));
  const std::vector<double> fps = report_fps(out_);
  double fastest = 0;
  for (size_t i = 1; i < fps.size(); ++i) fastest = std::max(fastest, fps[i]);
  EXPECT_GT(fastest, 45.0) << out_;
  EXPECT_LT(fastest, 66.0) << out_;
  ::kill(proc_.pid, SIGINT);
  finish();
}

// Sends the window manager's close request to the window titled title, as a
// desktop does when the player closes it.
bool close_window_titled(const std::string &title) {
  Display *dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  bool sent = false;
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  Window root_ret, parent;
  Window *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !sent; ++i) {
      // SDL stores the title as UTF-8 text; an ASCII title compares byte
      // for byte.
      XTextProperty prop{};
      if (XGetWMName(dpy, children[i], &prop) && prop.value) {
        if (title == std::string(reinterpret_cast<const char *>(prop.value), prop.nitems)) {
          XEvent ev{};
          ev.xclient.type = ClientMessage;
          ev.xclient.window = children[i];
          ev.xclient.message_type = protocols;
          ev.xclient.format = 32;
          ev.xclient.data.l[0] = long(del);
          ev.xclient.data.l[1] = CurrentTime;
          sent = XSendEvent(dpy, children[i], False, NoEventMask, &ev) != 0;
        }
        XFree(prop.value);
      }
    }
    if (children) XFree(children);
  }
  XFlush(dpy);
  XCloseDisplay(dpy);
  return sent;
}

TEST_F(ProgramWindow, ClosingTheWindowEndsWithZero) {
  const std::string title = "quorvalen close test " + std::to_string(::getpid());
  start({"--no-launcher", "--window-title", title}, {"PSX_FRAME_REPORT_MS=500"});
  // The window is up once frames are being reported.
  ASSERT_TRUE(read_until([](const std::string &o) { return !report_fps(o).empty(); }, 30.0)) << out_;
  bool sent = false;
  for (int i = 0; i < 50 && !sent; ++i) {
    sent = close_window_titled(title);
    if (!sent) ::usleep(100000);
  }
  ASSERT_TRUE(sent) << "no window titled " << title << "\n" << out_;
  read_until([](const std::string &) { return false; }, 20.0);  // to the end of the output
  EXPECT_EQ(finish(), 0) << out_;
}

}  // namespace
