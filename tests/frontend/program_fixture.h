// tests/frontend/program_fixture.h — quorvalen-game run as a player runs it,
// for the tests of the whole program: a copy of it in the test's own folder
// (with the built-in BIOS beside it where the test wants one), started with
// arguments and environment, its output read until a condition holds or a
// time runs out, and its end. The windows it opens are program_window.h's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/frontend/frontend_test_util.h"

namespace qvtest::program {

// Puts the program at folder/quorvalen-game (a hard link where the file
// system allows, else a copy) and returns that path.
std::filesystem::path install_program(const std::filesystem::path &folder, const std::filesystem::path &program);

// The built-in BIOS's ROM image beside the program, as shipped:
// folder/bios/openbios.bin.
void install_bios(const std::filesystem::path &folder, const std::filesystem::path &rom);

// A test of its own folder (dir_) with one run of the program at a time:
// proc_ is the running program, out_ all it has written so far. A program
// still running when the test ends is killed with its process group.
class ProgramTest : public qvtest::TempDirTest {
 protected:
  void TearDown() override;

  // Puts the program in dir_ as exe_, and the BIOS ROM beside it unless
  // bios_rom is empty.
  void install(const std::filesystem::path &program, const std::filesystem::path &bios_rom = {});

  // Starts exe_ with args in dir_, env added to the environment (or, with
  // inherit_env false, as the whole of it); a failure to start fails the
  // test.
  void start(std::vector<std::string> args, std::vector<std::string> env, bool inherit_env = true);
  // Starts argv (the program first) with opt; a failure fails the test.
  void start_argv(const std::vector<std::string> &argv, const qv::platform::SpawnOptions &opt);

  // Reads output into out_ until pred holds on everything read so far, the
  // program ends its output, or the time runs out; whether pred holds.
  bool read_until(const std::function<bool(const std::string &)> &pred, double seconds);
  // Whether the program has ended its output (read_until saw its end).
  bool output_ended() const { return output_ended_; }
  // The same until out_ holds text.
  bool read_until(const std::string &text, double seconds);
  bool read_until(const char *text, double seconds) { return read_until(std::string(text), seconds); }
  // Reads output into out_ until its end, when every process that writes
  // it has ended (a new run the program started for itself included);
  // false when the time runs out first.
  bool read_to_end(double seconds);

  // Waits for the program's end; its exit status (128 + signal when a
  // signal ended it).
  int finish();
  // Reads the rest of the output into out_ first, then waits.
  int finish_reading();
  // Ctrl+C in the terminal: SIGINT, the output read to its end (20 s at
  // the most), and the exit status; -1 at once when no program runs.
  int interrupt();

  std::filesystem::path exe_;
  qv::platform::Process proc_;
  std::string out_;

 private:
  bool output_ended_ = false;
};

// One line of the program's frame report (PSX_FRAME_REPORT_MS): the frames
// presented since the start and the time since the first stamp; the frame
// rate, the render thread's busy share, the generated frames' rate and the
// frames fast-forwarded, over its interval.
struct FrameReport {
  long frames = 0;
  double elapsed_ms = 0, fps = 0, render_busy = 0, gen_fps = 0;
  long ff_frames = 0;
  long gen_43 = 0, gen_wide = 0;  // generated frames shown 4:3 and native-wide
};
// Every frame report line of out, in the order printed.
std::vector<FrameReport> frame_reports(const std::string &out);

}  // namespace qvtest::program
