// tests/harness/run_exe_test.cpp — run-exe runs a program it knows nothing
// about (no symbols, no settings), caches its library by the EXE's SHA-256,
// boots a disc image with its program translated, and refuses bad arguments
// with one line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "disc/sha256.h"
#include "tests/harness/harness_test_util.h"

namespace run_exe_test {

using namespace qv_harness_test;

std::string sha256_hex(const fs::path &path) {
  uint8_t digest[32];
  if (psx_sha256_file(path, digest) != PSX_FILE_HASH_OK) return {};
  std::string hex;
  for (uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// Guest test programs without their ELF: only the EXE is there to go by.
// Four of them, since each translation and compile costs seconds: dma_test;
// exc_test, whose last function (a critical-section call) lies right before
// data that the program writes; selfmod_test, which rewrites its own
// instructions, so the patched functions run interpreted; and
// mdec_slices_test, whose header names no stack and which keeps a 23 KB
// array on the stack it is started on.
class RunExe : public ::testing::TestWithParam<const char *> {};

TEST_P(RunExe, RunsAProgramItKnowsNothingAboutAndCachesItsLibrary) {
  ScratchFolder dir;
  const fs::path exe = dir.file("program.exe");
  fs::copy_file(guest_test_exe(GetParam()), exe);
  const std::vector<std::string> argv = {run_exe_program().string(), "program.exe", "--timeout-s", "120"};

  for (int round = 0; round < 2; ++round) {
    const RunResult r = run_program(argv, dir.path());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
    EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
    EXPECT_EQ(lines_starting(r.output, "tty: DONE ").size(), 1u) << r.output;
    EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
    const std::vector<std::string> said = lines_starting(r.output, "run-exe: ");
    ASSERT_EQ(said.size(), 1u) << r.output;
    EXPECT_NE(said[0].find("/run-exe-cache/" + sha256_hex(exe) + "/game.so"), std::string::npos) << said[0];
    if (round == 1) {
      EXPECT_EQ(said[0].rfind("run-exe: cached ", 0), 0u) << "the second run builds nothing";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GuestPrograms, RunExe, ::testing::Values("dma_test", "exc_test", "selfmod_test", "mdec_slices_test"));

// A disc image in place of the EXE: the program its SYSTEM.CNF boots is
// translated (cached by that program's SHA-256) and the BIOS boots the disc.
TEST(RunExeDisc, BootsADiscImageWithItsProgramTranslated) {
  ScratchFolder dir;
  const fs::path discs = build_dir() / "tests" / "harness-discs";
  fs::copy_file(discs / "DISCBOOT.cue", dir.file("DISCBOOT.cue"));
  fs::copy_file(discs / "DISCBOOT.bin", dir.file("DISCBOOT.bin"));
  const RunResult r =
      run_program({run_exe_program().string(), "DISCBOOT.cue", "--timeout-s", "120"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "run-exe: DISCBOOT.cue boots cdrom:\\DISCBOOT.EXE;1").size(), 1u) << r.output;
  const std::vector<std::string> library = lines_starting(r.output, "run-exe: translated into ");
  const std::vector<std::string> cached = lines_starting(r.output, "run-exe: cached ");
  const std::string said = library.empty() ? (cached.empty() ? std::string() : cached[0]) : library[0];
  EXPECT_NE(said.find("/run-exe-cache/" + sha256_hex(guest_test_exe("discboot_test")) + "/game.so"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: discboot: started from the disc").size(), 1u) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
}

TEST(RunExeArguments, BadArgumentsGiveStatusTwoAndOneLine) {
  ScratchFolder dir;
  write_bytes(dir.file("notes.txt"), "these are not instructions\n");
  write_bytes(dir.file("empty.iso"), std::string(40 * 2048, '\0'));
  // The first 20 sectors of the demo disc: its volume descriptor says the
  // file system spans far more.
  {
    std::ifstream in(build_dir() / "tests" / "harness-discs" / "DISCBOOT.bin", std::ios::binary);
    std::string head(20 * 2352, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    write_bytes(dir.file("cut.bin"), head);
  }
  write_bytes(dir.file("escape.exe"), "\x1b[2J\x1b]0;" + std::string(4096, '\x07'));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{}, "run-exe: give the PS-X EXE to run"},
      {{"--frames", "3"}, "run-exe: the first argument must be the PS-X EXE, not '--frames'"},
      {{"missing.exe"}, "run-exe: cannot read missing.exe: no such file"},
      {{"notes.txt"}, "run-exe: notes.txt: "},
      {{"empty.iso"}, "run-exe: empty.iso holds no SYSTEM.CNF at its root"},
      {{"cut.bin"}, "run-exe: cut.bin ends early: it holds 20 of the "},
      {{"escape.exe"}, "run-exe: escape.exe: Invalid magic identifier. Expected 'PS-X EXE', got "
                       "'\\x1B[2J\\x1B]0;'"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {run_exe_program().string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(argv, dir.path());
    const std::vector<std::string> lines = output_lines(r.output);
    EXPECT_EQ(r.status, 2) << r.output;
    ASSERT_EQ(lines.size(), 1u) << r.output;
    EXPECT_EQ(lines[0].rfind(c.says, 0), 0u) << "want: " << c.says << "\ngot:  " << lines[0];
  }
}

}  // namespace
