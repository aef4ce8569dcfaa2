// tests/harness/pad_program_test.cpp — pads held through PSX_HOLD_PADS reach
// the guest's own serial-port driver and the BIOS's pad buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "tests/harness/harness_test_util.h"

namespace pad_program_test {

using namespace qv_harness_test;

TEST(PadProgram, HeldPadsReachTheGuestWithoutAWindow) {
  ScratchFolder dir;
  // PSX_HOLD_PADS overrides every sample: Square held, then nothing changes.
  const RunResult r = run_program({"/usr/bin/env", "PSX_HOLD_PADS=7FFF", "SDL_VIDEODRIVER=dummy",
                                   harness_program().string(), "--exe", guest_test_exe("pad_test").string(),
                                   "--game-lib", game_library("pad_test").string(), "--pad-input",
                                   dir.file("input").string(), "--frames", "30"},
                                  dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "quorvalen: PSX_HOLD_PADS 1 port(s)").size(), 1u) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: pad: 7FFF").empty()) << r.output;
}

// The pad functions of the BIOS (InitPad, StartPad, StopPad): the buffers
// they fill each vertical blank hold what the pad in port 1 answers (there
// is a pad only while the host samples one or a script drives it), and "no
// pad" for the empty port 2.
TEST(PadProgram, TheBiosFillsThePadBuffersEachVerticalBlank) {
  struct Case {
    const char *what;
    const char *hold;    // PSX_HOLD_PADS, or null
    bool host_pad;       // --pad-input: the host samples an analog pad into port 1
    const char *script;  // --pad-script: a digital pad pressed by frame, or null
    const char *port1;
  };
  const Case cases[] = {
      {"no host input: no pad", nullptr, false, nullptr, "tty: biospad: port 1 status FF id FF buttons 5555"},
      {"nothing pressed", nullptr, true, nullptr, "tty: biospad: port 1 status 00 id 73 buttons FFFF"},
      {"Square held", "PSX_HOLD_PADS=7FFF", true, nullptr, "tty: biospad: port 1 status 00 id 73 buttons 7FFF"},
      {"scripted: Square and Up from the first frame", nullptr, false, "1 square+up\n",
       "tty: biospad: port 1 status 00 id 41 buttons 7FEF"},
      {"scripted: pressed only after the frames the program reads", nullptr, false, "100000 square\n",
       "tty: biospad: port 1 status 00 id 41 buttons FFFF"},
  };
  for (const Case &c : cases) {
    ScratchFolder dir;
    std::vector<std::string> argv = {"/usr/bin/env", "SDL_VIDEODRIVER=dummy"};
    if (c.hold) argv.push_back(c.hold);
    argv.insert(argv.end(), {harness_program().string(), "--exe", guest_test_exe("biospad_test").string(),
                             "--game-lib", game_library("biospad_test").string(), "--timeout-s", "120"});
    if (c.host_pad) argv.insert(argv.end(), {"--pad-input", dir.file("input").string()});
    if (c.script) {
      write_bytes(dir.file("pad.txt"), c.script);
      argv.insert(argv.end(), {"--pad-script", dir.file("pad.txt").string()});
    }
    const RunResult r = run_program(argv, dir.path());
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, c.port1).size(), 1u) << c.what << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "tty: biospad: port 2 status FF").size(), 1u) << c.what << "\n" << r.output;
    EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << c.what << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << c.what << "\n" << r.output;
  }
}

}  // namespace
