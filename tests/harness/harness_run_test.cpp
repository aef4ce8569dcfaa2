// tests/harness/harness_run_test.cpp — the ways a psx-harness run ends and
// what it leaves: the frame limit with the displayed picture and the dumps,
// the recorded shots, frame hashes and sound, the untouched display a
// program starts on, the time limit, the guest's exit
// status, a program returning to the BIOS, and a fatal stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/harness_test_util.h"

namespace harness_run_test {

using namespace qv_harness_test;

constexpr int kScreenW = 320, kScreenH = 240;
constexpr uint32_t kExeHeaderBytes = 2048, kLoadPhys = 0x10000;

std::vector<std::string> run_args(const std::string &fixture, std::vector<std::string> more) {
  std::vector<std::string> argv = {harness_program().string(), "--exe", fixture_exe(fixture).string(),
                                   "--game-lib", game_library("harness_" + fixture).string()};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

std::string last_line(const std::string &output) {
  const std::vector<std::string> lines = output_lines(output);
  return lines.empty() ? std::string() : lines.back();
}

bool has_line(const std::string &output, const std::string &line) {
  for (const std::string &l : output_lines(output))
    if (l == line) return true;
  return false;
}

uint16_t u16_at(const std::string &bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

// The program paints the screen red with a blue 16 x 8 block at the top
// left; after five frames the run stops normally and every file shows it.
TEST(HarnessRun, FrameLimitEndsNormallyAndLeavesPictureAndDumps) {
  ScratchFolder dir;
  const RunResult r = run_program(run_args("forever", {"--frames", "5", "--timeout-s", "120", "--display-png",
                                                       "shot.png", "--vram-raw", "vram.raw", "--ram-raw", "ram.raw"}),
                                  dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(last_line(r.output), "psx-harness: frame limit of 5 frames reached");
  EXPECT_TRUE(has_line(r.output, "tty: forever: painted")) << r.output;

  const Picture shot = decode_png(read_bytes(dir.file("shot.png")));
  ASSERT_FALSE(shot.rgb.empty()) << "shot.png is no PNG";
  EXPECT_EQ(shot.w, kScreenW);
  EXPECT_EQ(shot.h, kScreenH);
  struct Pixel {
    int x, y;
    uint8_t r, g, b;
  };
  const Pixel kPixels[] = {{0, 0, 0, 0, 255}, {15, 7, 0, 0, 255}, {16, 7, 255, 0, 0},
                           {15, 8, 255, 0, 0}, {319, 239, 255, 0, 0}};
  for (const Pixel &p : kPixels) {
    const uint8_t *px = shot.rgb.data() + 3 * (p.y * shot.w + p.x);
    EXPECT_EQ(px[0], p.r) << p.x << "," << p.y;
    EXPECT_EQ(px[1], p.g) << p.x << "," << p.y;
    EXPECT_EQ(px[2], p.b) << p.x << "," << p.y;
  }

  const std::string vram = read_bytes(dir.file("vram.raw"));
  ASSERT_EQ(vram.size(), 1024u * 512u * 2u);
  EXPECT_EQ(u16_at(vram, 0), 0x7C00u) << "blue, little-endian";
  EXPECT_EQ(u16_at(vram, 2 * (100 * 1024 + 100)), 0x001Fu) << "red";

  const std::string ram = read_bytes(dir.file("ram.raw"));
  ASSERT_EQ(ram.size(), 2u * 1024u * 1024u);
  const std::string exe = read_bytes(fixture_exe("forever"));
  ASSERT_GT(exe.size(), kExeHeaderBytes + 64);
  EXPECT_EQ(ram.compare(kLoadPhys, 64, exe, kExeHeaderBytes, 64), 0) << "the program's first code in RAM";
}

// The recordings of a run: pictures at chosen frames, the hash of every
// frame's picture (the shots' among them), and the sound, here silence.
TEST(HarnessRun, ShotsFrameHashesAndSoundAreRecorded) {
  ScratchFolder dir;
  const RunResult r = run_program(run_args("forever", {"--frames", "6", "--timeout-s", "120", "--shot", "3:early.png",
                                                       "--shot", "6:last.png", "--frame-hashes", "frames.txt",
                                                       "--audio-raw", "sound.raw"}),
                                  dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> shots = lines_starting(r.output, "psx-harness: shot at frame ");
  ASSERT_EQ(shots.size(), 2u) << r.output;
  EXPECT_EQ(shots[0].rfind("psx-harness: shot at frame 3: early.png (320x240, crc32 ", 0), 0u) << shots[0];
  EXPECT_EQ(shots[1].rfind("psx-harness: shot at frame 6: last.png (320x240, crc32 ", 0), 0u) << shots[1];
  for (const char *name : {"early.png", "last.png"}) {
    const Picture shot = decode_png(read_bytes(dir.file(name)));
    ASSERT_FALSE(shot.rgb.empty()) << name << " is no PNG";
    EXPECT_EQ(shot.w, kScreenW) << name;
    EXPECT_EQ(shot.h, kScreenH) << name;
  }
  const std::vector<std::string> frames = output_lines(read_bytes(dir.file("frames.txt")));
  ASSERT_EQ(frames.size(), 6u) << "one line per frame";
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].size(), 2u + 8u) << frames[i];
    EXPECT_EQ(frames[i].substr(0, 2), std::to_string(i + 1) + " ");
  }
  const std::string last_crc = shots[1].substr(shots[1].size() - 9, 8);
  EXPECT_EQ(frames[5].substr(2), last_crc) << "the shot's picture is the frame's";

  const std::string sound = read_bytes(dir.file("sound.raw"));
  EXPECT_EQ(sound.size() % 4, 0u) << "whole 16-bit stereo frames";
  EXPECT_GT(sound.size(), 4u * 735u * 5u) << "about 735 frames of 44,100 Hz per video frame";
  EXPECT_EQ(sound.find_first_not_of('\0'), std::string::npos) << "the program plays nothing";
  EXPECT_EQ(lines_starting(r.output, "psx-harness: sound: " + std::to_string(sound.size() / 4) + " frames, peak 0, ")
                .size(),
            1u)
      << r.output;
}

// A fast boot skips the shell and with it everything the BIOS draws: a
// program that draws nothing shows a black picture, and VRAM holds nothing
// but the zeros it had at power-on.
TEST(HarnessRun, ProgramStartsOnADisplayTheBiosLeftUntouched) {
  ScratchFolder dir;
  const RunResult r = run_program(
      run_args("blank", {"--frames", "3", "--timeout-s", "120", "--display-png", "shot.png", "--vram-raw", "vram.raw"}),
      dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has_line(r.output, "tty: blank: drawing nothing")) << r.output;

  const Picture shot = decode_png(read_bytes(dir.file("shot.png")));
  ASSERT_FALSE(shot.rgb.empty()) << "shot.png is no PNG";
  EXPECT_GT(shot.w, 0);
  EXPECT_GT(shot.h, 0);
  size_t lit = 0;
  for (uint8_t v : shot.rgb) lit += v != 0;
  EXPECT_EQ(lit, 0u) << "the picture is not all black";

  const std::string vram = read_bytes(dir.file("vram.raw"));
  ASSERT_EQ(vram.size(), 1024u * 512u * 2u);
  EXPECT_EQ(vram.find_first_not_of('\0'), std::string::npos) << "VRAM holds a drawing";
}

TEST(HarnessRun, TimeLimitIsAFailure) {
  ScratchFolder dir;
  const RunResult r = run_program(run_args("forever", {"--timeout-s", "0.5"}), dir.path());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(last_line(r.output).rfind("psx-harness: time limit of 0.5 s reached after ", 0), 0u) << r.output;
}

TEST(HarnessRun, GuestExitStatusIsReportedAndTheRunEndsNormally) {
  ScratchFolder dir;
  const RunResult r = run_program(run_args("exits", {"--timeout-s", "120"}), dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has_line(r.output, "tty: exits: leaving with -7")) << r.output;
  EXPECT_EQ(last_line(r.output).rfind("psx-harness: guest exit status -7 after ", 0), 0u) << r.output;
}

// The program is started with the shell's return address: returning runs
// the BIOS boot code again, which finds no disc (the drive is empty) and
// calls the shell, where the run ends before the shell prints anything.
TEST(HarnessRun, ProgramReturningToTheBiosEndsTheRun) {
  ScratchFolder dir;
  const RunResult r = run_program(run_args("returns", {"--timeout-s", "120"}), dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> tty = lines_starting(r.output, "tty: ");
  const std::vector<std::string> want = {"tty: returns: going back"};
  EXPECT_EQ(tty, want) << r.output;
  EXPECT_EQ(last_line(r.output).rfind("psx-harness: the program returned to the BIOS", 0), 0u) << r.output;
}

// A fatal trap ends the process with status 1; the unfinished tty line and
// the requested picture are still written.
TEST(HarnessRun, FatalStopIsStatusOneAndStillWritesItsFiles) {
  ScratchFolder dir;
  const RunResult r = run_program(run_args("fatal", {"--timeout-s", "120", "--display-png", "shot.png"}), dir.path());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("FATAL: BREAK @ PC=0x8001"), std::string::npos) << r.output;
  EXPECT_TRUE(has_line(r.output, "tty: fatal: breaking")) << r.output;
  EXPECT_EQ(read_bytes(dir.file("shot.png")).rfind("\x89PNG", 0), 0u);
}

}  // namespace
