// tests/harness/pad_key_test.cpp — a key held on the X display reaches the
// guest: psx-harness samples the keyboard into port 1 each frame through the
// keybinds file, and the pad program prints the word it reads through the
// serial port. xdotool presses the key through the X server (XTEST), so the
// key travels the whole road a player's does. The test needs the keyboard
// focus, so it runs alone (see its CMake entry).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "tests/harness/harness_test_util.h"

namespace pad_key_test {

using namespace qv_harness_test;

// The harness's output as it comes.
class Running {
 public:
  // Runs argv in the folder cwd (the test's scratch folder).
  Running(const std::vector<std::string> &argv, const fs::path &cwd) {
    std::string error;
    qv::platform::SpawnOptions opt;
    opt.cwd = cwd.string();
    started_ = qv::platform::spawn(argv, opt, &proc_, &error);
    if (!started_) output_ = error;
  }
  ~Running() {
    if (started_ && !waited_) qv::platform::kill_group(proc_);
  }
  // Reads until a line equal to line has come; false at the end of output.
  bool wait_for(const std::string &line) {
    for (;;) {
      if (seen(line)) return true;
      char buf[4096];
      const long n = qv::platform::read_output(proc_, buf, sizeof buf);
      if (n <= 0) return seen(line);
      output_.append(buf, static_cast<size_t>(n));
    }
  }
  int finish() {
    char buf[4096];
    long n;
    while ((n = qv::platform::read_output(proc_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
    waited_ = true;
    return qv::platform::wait(proc_);
  }
  bool started() const { return started_; }
  const std::string &output() const { return output_; }

 private:
  bool seen(const std::string &line) const {
    for (const std::string &l : output_lines(output_))
      if (l == line) return true;
    return false;
  }
  qv::platform::Process proc_;
  bool started_ = false, waited_ = false;
  std::string output_;
};

int xdotool(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  return qv::platform::run_capture(argv, {}, &out);
}

// Releases the key whatever happens: the X server is shared with other tests.
struct KeyUp {
  ~KeyUp() { xdotool({"keyup", "x"}); }
};

TEST(PadProgram, AKeyHeldOnTheDisplayReachesTheGuestsPadWord) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  ASSERT_EQ(xdotool({"version"}), 0) << "xdotool is missing (scripts/setup-deps installs it)";
  ScratchFolder dir;
  Running harness({harness_program().string(), "--exe", guest_test_exe("pad_test").string(), "--game-lib",
                   game_library("pad_test").string(), "--pad-input", dir.file("input").string(), "--timeout-s",
                   "120"},
                  dir.path());
  ASSERT_TRUE(harness.started()) << harness.output();
  ASSERT_TRUE(harness.wait_for("tty: pad: FFFF")) << harness.output();

  // X on the keyboard is Cross (bit 14) in the default keybinds.ini.
  KeyUp release;
  ASSERT_EQ(xdotool({"search", "--sync", "--name", "^psx-harness$", "windowfocus", "--sync", "%1"}), 0);
  ASSERT_EQ(xdotool({"keydown", "x"}), 0);
  ASSERT_TRUE(harness.wait_for("tty: pad: BFFF")) << harness.output();
  ASSERT_EQ(xdotool({"keyup", "x"}), 0);
  ASSERT_TRUE(harness.wait_for("tty: pad: released")) << harness.output();
  EXPECT_EQ(harness.finish(), 0) << harness.output();
  EXPECT_EQ(lines_starting(harness.output(), "psx-harness: guest exit status 0 ").size(), 1u) << harness.output();
  EXPECT_TRUE(fs::exists(dir.file("input") / "keybinds.ini")) << "the default binds were written";
  EXPECT_TRUE(fs::exists(dir.file("input") / "input.ini"));
}

}  // namespace
