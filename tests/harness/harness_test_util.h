// tests/harness/harness_test_util.h — starting psx-harness and run-exe from
// the tests, and the files they use.
//
// The runners and the guest programs are found from the test program's own
// folder (tests/ of the build tree), so no absolute path is compiled in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv_harness_test {

namespace fs = std::filesystem;

fs::path build_dir();
fs::path harness_program();          // bin/psx-harness
fs::path run_exe_program();          // bin/run-exe
fs::path guest_test_exe(const std::string &name);  // bin/guest-tests/<name>.exe
fs::path fixture_exe(const std::string &name);     // tests/harness-fixtures/harness_<name>.exe
fs::path game_library(const std::string &name);    // tests/harness-games/<name>.so

struct RunResult {
  int status = -1;     // exit status (128 + signal when killed)
  std::string output;  // standard output and standard error together
};

// Runs argv in folder cwd, the test's scratch folder: a run leaves its files
// (reports, freeze dumps, memory cards) there, never in the build tree.
RunResult run_program(const std::vector<std::string> &argv, const fs::path &cwd);

// The output's lines without their line ends.
std::vector<std::string> output_lines(const std::string &output);
// Lines that begin with prefix.
std::vector<std::string> lines_starting(const std::string &output, const std::string &prefix);

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const fs::path &path() const { return path_; }
  fs::path file(const std::string &name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Writes bytes to a file (the test fails when it cannot).
void write_bytes(const fs::path &path, const std::string &bytes);
std::string read_bytes(const fs::path &path);

// A PNG's picture as 8-bit RGB, row after row; empty (0 x 0, no bytes) when
// png is no PNG.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};
Picture decode_png(const std::string &png);

}  // namespace qv_harness_test
