// tests/harness/harness_cli_test.cpp — psx-harness refuses bad command lines
// and unreadable or unsuitable files with exit status 2 and exactly one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/disc/disc_fixture.h"
#include "tests/harness/harness_test_util.h"

namespace harness_cli_test {

using namespace qv_harness_test;

// Runs the real psx-harness program once per table row and holds each refusal to the same form:
// status 2, a single output line starting with the program's name, no escape byte, and the
// fragment the row asks for. The input files are written into a scratch folder first, and that
// folder is handed to run_program, so rows can give them by bare name. The help test checks the
// other way out, status 0 with the options listed.
TEST(HarnessCli, BadArgumentsAndFilesGiveStatusTwoAndOneLine) {
  ScratchFolder dir;
  // Serves two rows, once as the program and once as the translated library, and is refused in
  // both roles.
  write_bytes(dir.file("notes.txt"), "these are not instructions\n");
  // A magic that clears the screen and retitles the terminal if echoed raw.
  write_bytes(dir.file("escape.exe"), "\x1b[2J\x1b]0;" + std::string(4096, '\x07'));
  write_bytes(dir.file("short.bin"), std::string(100, '\x01'));
  // 512 KiB, the size of a console BIOS image, so this file gets past the length complaint that
  // short.bin meets and is refused for its contents.
  write_bytes(dir.file("zeros.bin"), std::string(524288, '\0'));
  // The cue sheet itself exists but game.bin is never written, so the refusal comes from mounting
  // the disc and not from a missing sheet.
  write_bytes(dir.file("game.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const std::string cpu = guest_test_exe("cpu_test").string();
  const std::string cpu_lib = game_library("cpu_test").string();
  const std::string discboot = (build_dir() / "tests" / "harness-discs" / "DISCBOOT.cue").string();
  // A volume whose SYSTEM.CNF boots a file it does not hold.
  std::string image;
  const std::vector<disc_test::Bytes> volume = disc_test::iso_volume(40);
  for (uint32_t lba = 0; lba < volume.size(); ++lba) {
    // The image is made of raw sectors, so each volume block is wrapped together with its own
    // position; the blocks must be appended in ascending order for the two to agree.
    const disc_test::Bytes raw = disc_test::mode2_form1_sector(lba, volume[lba].data());
    image.append(raw.begin(), raw.end());
  }
  write_bytes(dir.file("no_boot.bin"), image);
  write_bytes(dir.file("bad.toml"), "[widescreen]\nfull_2d = true\n");

  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Texts are fragments, searched for anywhere in the line. The escape.exe row closes its quote
  // after eight bytes (ESC [ 2 J ESC ] 0 ;), which shows that the 4,096 bell bytes behind them are
  // not quoted.
  const std::vector<Case> cases = {
      {{}, "give the program to run with --exe FILE or --disc FILE"},
      {{"--exe", cpu, "--frames", "many"}, "--frames must be a whole number"},
      {{"--exe", "missing.exe"}, "cannot read missing.exe: no such file"},
      {{"--exe", "notes.txt", "--game-lib", cpu_lib}, "notes.txt: "},
      {{"--exe", "escape.exe", "--game-lib", cpu_lib}, "got '\\x1B[2J\\x1B]0;'"},
      {{"--bios", "short.bin", "--exe", cpu}, "short.bin is not a BIOS image: it holds 100 bytes"},
      {{"--bios", "zeros.bin", "--exe", cpu}, "zeros.bin is not the built-in BIOS this program was built with"},
      {{"--bios", "missing.bin", "--exe", cpu}, "cannot read missing.bin: no such file"},
      {{"--disc", "game.cue"}, "cannot mount game.cue: not a disc image the drive can read"},
      {{"--disc", "no_boot.bin", "--game-lib", cpu_lib},
       "cannot find the program of no_boot.bin: no_boot.bin does not hold cdrom:\\ZKVQ_627.19;1, the program its "
       "SYSTEM.CNF boots"},
      {{"--disc", discboot, "--game-lib", cpu_lib},
       "was translated from another program than cdrom:\\DISCBOOT.EXE;1 of " + discboot},
      {{"--disc", "missing.cue"}, "cannot read missing.cue"},
      {{"--exe", cpu, "--game-lib", cpu_lib, "--disc", "game.cue"},
       "cannot mount game.cue: not a disc image the drive can read"},
      {{"--exe", cpu}, "no translated code for " + cpu + ": run it through tools/run-exe, or give --game-lib"},
      {{"--exe", cpu, "--game-lib", "notes.txt"}, "cannot load notes.txt: "},
      {{"--exe", cpu, "--game-lib", game_library("dma_test").string()},
       "was translated from another program than " + cpu},
      {{"--exe", cpu, "--game-lib", cpu_lib, "--display-png", "no/such/folder/shot.png"},
       "cannot write no/such/folder/shot.png: the folder no/such/folder does not exist"},
      {{"--exe", cpu, "--game-lib", cpu_lib, "--ram-raw", "."}, "cannot write .: not a file name"},
      {{"--exe", cpu, "--game-lib", cpu_lib, "--game", "bad.toml"}, "cannot load bad.toml: "},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {harness_program().string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(argv, dir.path());
    const std::vector<std::string> lines = output_lines(r.output);
    EXPECT_EQ(r.status, 2) << c.says << "\n" << r.output;
    // Has to stop the test on a mismatch, since the checks below read lines[0]; the remaining rows
    // are then not run.
    ASSERT_EQ(lines.size(), 1u) << c.says << "\n" << r.output;
    EXPECT_EQ(lines[0].rfind("psx-harness: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << "want: " << c.says << "\ngot:  " << lines[0];
  }
}

TEST(HarnessCli, HelpDescribesTheOptionsAndExitsZero) {
  ScratchFolder dir;
  const RunResult r = run_program({harness_program().string(), "--help"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  // Only the names are looked for, so the wording of the help can change freely.
  for (const char *option : {"--bios", "--exe", "--disc", "--frames", "--display-png", "--vram-raw", "--ram-raw",
                             "--timeout-s", "--game-lib", "--game", "--widescreen"})
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

}  // namespace
