/*
 * Runs the program as a child process in a test's folder and gathers what it prints. A test
 * installs the executable, starts it, reads until some text or condition appears, then ends it and
 * takes the exit status. The reading methods append to out_, which a start does not clear, so
 * conditions see the output of earlier runs too unless the test empties it. frame_reports works
 * apart from the process and turns collected text into numbers.
 */
#include "tests/frontend/program_fixture.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>

namespace qvtest::program {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path install_program(const fs::path &folder, const fs::path &program) {
  const fs::path exe = folder / "quorvalen-game";
  std::error_code ec;
  // A hard link shares its contents with the original, so a test that wants another executable
  // here removes this one first, as GuestProgramRun does.
  fs::create_hard_link(program, exe, ec);
  if (ec) fs::copy_file(program, exe);
  return exe;
}

void install_bios(const fs::path &folder, const fs::path &rom) {
  fs::create_directories(folder / "bios");
  fs::copy_file(rom, folder / "bios" / "openbios.bin");
}

void ProgramTest::TearDown() {
  if (proc_.pid > 0) qv::platform::kill_group(proc_);
  qvtest::TempDirTest::TearDown();
}

void ProgramTest::install(const fs::path &program, const fs::path &bios_rom) {
  exe_ = install_program(dir_, program);
  if (!bios_rom.empty()) install_bios(dir_, bios_rom);
}

void ProgramTest::start(std::vector<std::string> args, std::vector<std::string> env, bool inherit_env) {
  args.insert(args.begin(), exe_.string());
  qv::platform::SpawnOptions opt;
  opt.cwd = dir_.string();
  opt.env = std::move(env);
  opt.inherit_env = inherit_env;
  start_argv(args, opt);
}

void ProgramTest::start_argv(const std::vector<std::string> &argv, const qv::platform::SpawnOptions &opt) {
  output_ended_ = false;
  std::string error;
  ASSERT_TRUE(qv::platform::spawn(argv, opt, &proc_, &error)) << error;
}

bool ProgramTest::read_until(const std::function<bool(const std::string &)> &pred, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  // poll ignores a negative descriptor and would only use up the time, so the answer comes at once
  // from what out_ holds.
  if (proc_.output_fd < 0) {
    output_ended_ = true;
    return pred(out_);
  }
  // The whole of out_ is tested before each read, so text split between two reads is found, and
  // text already there needs no read.
  while (!pred(out_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{proc_.output_fd, POLLIN, 0};
    // A quiet or interrupted poll goes back to the deadline check: with 350 ms left, the waits are
    // about 200 and then 150 ms.
    if (::poll(&p, 1, int(std::min<long long>(left, 200))) <= 0) continue;
    const long n = qv::platform::read_output(proc_, buf, sizeof buf);
    if (n <= 0) {
      output_ended_ = true;
      return pred(out_);
    }
    out_.append(buf, size_t(n));
  }
  return true;
}

bool ProgramTest::read_to_end(double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{proc_.output_fd, POLLIN, 0};
    if (::poll(&p, 1, int(std::min<long long>(left, 200))) <= 0) continue;
    const long n = qv::platform::read_output(proc_, buf, sizeof buf);
    if (n <= 0) return true;
    out_.append(buf, size_t(n));
  }
}

bool ProgramTest::read_until(const std::string &text, double seconds) {
  return read_until([&](const std::string &o) { return o.find(text) != std::string::npos; }, seconds);
}

int ProgramTest::finish() {
  const int status = qv::platform::wait(proc_);
  // Keeps TearDown from signalling a process group that has already been waited for.
  proc_.pid = -1;
  return status;
}

// Draining comes first because a program blocked on writing unread output would never exit.
int ProgramTest::finish_reading() {
  char buf[4096];
  long n;
  while ((n = qv::platform::read_output(proc_, buf, sizeof buf)) > 0) out_.append(buf, size_t(n));
  return finish();
}

int ProgramTest::interrupt() {
  // Refused when no program of ours runs (never started, or already ended
  // and reaped): then there is no output to read either.
  if (!qv::platform::send_signal(proc_, SIGINT)) return finish();
  read_until([](const std::string &) { return false; }, 20.0);
  return finish();
}

std::vector<FrameReport> frame_reports(const std::string &out) {
  static const std::regex kLine(
      R"(quorvalen: frames=(\d+) elapsed_ms=(\d+) fps=([0-9.]+) .* render_busy=([0-9.]+)% .* gen_fps=([0-9.]+) )"
      R"(real_fps=[0-9.]+\n)");
  // The line after it, which another thread's line may precede.
  static const std::regex kExtra(R"(quorvalen: frame report extra: ff_frames=(\d+) gen_43=(\d+) gen_wide=(\d+)\n)");
  std::vector<FrameReport> r;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kLine); it != std::sregex_iterator(); ++it) {
    std::smatch extra;
    const auto from = out.begin() + (it->position(0) + it->length(0));
    // A last report whose second line has not arrived yet is dropped.
    if (!std::regex_search(from, out.end(), extra, kExtra)) break;
    // The values follow FrameReport's member order: five from the main line, then three from the
    // extra one.
    r.push_back({std::stol((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                 std::stod((*it)[5]), std::stol(extra[1]), std::stol(extra[2]), std::stol(extra[3])});
  }
  return r;
}

}  // namespace qvtest::program
