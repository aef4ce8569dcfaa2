// tests/harness/pad_program_test.cpp — a key held on the X display reaches
// the guest: psx-harness samples the keyboard into port 1 each frame through
// the keybinds file, and the pad program prints the word it reads through
// the serial port. xdotool presses the key through the X server (XTEST), so
// the key travels the whole road a player's does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "tests/harness/harness_test_util.h"

namespace {

using namespace qv_harness_test;

// The harness's output as it comes.
class Running {
 public:
  explicit Running(const std::vector<std::string> &argv) {
    std::string error;
    started_ = platform::spawn(argv, {}, &proc_, &error);
    if (!started_) output_ = error;
  }
  ~Running() {
    if (started_ && !waited_) platform::kill_group(proc_);
  }
  // Reads until a line equal to line has come; false at the end of output.
  bool wait_for(const std::string &line) {
    for (;;) {
      if (seen(line)) return true;
      char buf[4096];
      const long n = platform::read_output(proc_, buf, sizeof buf);
      if (n <= 0) return seen(line);
      output_.append(buf, static_cast<size_t>(n));
    }
  }
  int finish() {
    char buf[4096];
    long n;
    while ((n = platform::read_output(proc_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
    waited_ = true;
    return platform::wait(proc_);
  }
  bool started() const { return started_; }
  const std::string &output() const { return output_; }

 private:
  bool seen(const std::string &line) const {
    for (const std::string &l : output_lines(output_))
      if (l == line) return true;
    return false;
  }
  platform::Process proc_;
  bool started_ = false, waited_ = false;
  std::string output_;
};

int xdotool(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  return platform::run_capture(argv, {}, &out);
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
                   "120"});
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

TEST(PadProgram, HeldPadsReachTheGuestWithoutAWindow) {
  ScratchFolder dir;
  // PSX_HOLD_PADS overrides every sample: Square held, then nothing changes.
  const RunResult r = run_program({"/usr/bin/env", "PSX_HOLD_PADS=7FFF", "SDL_VIDEODRIVER=dummy",
                                   harness_program().string(), "--exe", guest_test_exe("pad_test").string(),
                                   "--game-lib", game_library("pad_test").string(), "--pad-input",
                                   dir.file("input").string(), "--frames", "30"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "quorvalen: PSX_HOLD_PADS 1 port(s)").size(), 1u) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: pad: 7FFF").empty()) << r.output;
}

// The pad functions of the BIOS (InitPad, StartPad, StopPad): the buffers
// they fill each vertical blank hold what the pad in port 1 answers (there
// is a pad only while the host samples one), and "no pad" for the empty
// port 2.
TEST(PadProgram, TheBiosFillsThePadBuffersEachVerticalBlank) {
  struct Case {
    const char *what;
    const char *hold;  // PSX_HOLD_PADS, or null
    bool host_pad;     // --pad-input: the host samples an analog pad into port 1
    const char *port1;
  };
  const Case cases[] = {
      {"no host input: no pad", nullptr, false, "tty: biospad: port 1 status FF id FF buttons 5555"},
      {"nothing pressed", nullptr, true, "tty: biospad: port 1 status 00 id 73 buttons FFFF"},
      {"Square held", "PSX_HOLD_PADS=7FFF", true, "tty: biospad: port 1 status 00 id 73 buttons 7FFF"},
  };
  for (const Case &c : cases) {
    ScratchFolder dir;
    std::vector<std::string> argv = {"/usr/bin/env", "SDL_VIDEODRIVER=dummy"};
    if (c.hold) argv.push_back(c.hold);
    argv.insert(argv.end(), {harness_program().string(), "--exe", guest_test_exe("biospad_test").string(),
                             "--game-lib", game_library("biospad_test").string(), "--timeout-s", "120"});
    if (c.host_pad) argv.insert(argv.end(), {"--pad-input", dir.file("input").string()});
    const RunResult r = run_program(argv, dir.path());
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, c.port1).size(), 1u) << c.what << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "tty: biospad: port 2 status FF").size(), 1u) << c.what << "\n" << r.output;
    EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << c.what << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << c.what << "\n" << r.output;
  }
}

}  // namespace
