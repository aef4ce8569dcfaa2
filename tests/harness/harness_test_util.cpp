// tests/harness/harness_test_util.cpp — see harness_test_util.h.
#include "tests/harness/harness_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "frontend/video/stb_image_static.h"
#include "platform/process.h"

namespace qv_harness_test {

// Locates the runners, guest programs and libraries relative to the running test binary, starts
// them as child processes with their output captured, and gives tests helpers to pick that output
// and the resulting files apart. A test typically makes a ScratchFolder, passes its path to
// run_program as the working folder, then filters the output with lines_starting, which builds on
// output_lines.
fs::path build_dir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Two steps up drop the program's name and its folder: /b/tests/prog gives /b.
  return ec ? fs::path("..") : self.parent_path().parent_path();
}

fs::path harness_program() { return build_dir() / "bin" / "psx-harness"; }
fs::path run_exe_program() { return build_dir() / "bin" / "run-exe"; }
fs::path guest_test_exe(const std::string &name) { return build_dir() / "bin" / "guest-tests" / (name + ".exe"); }
fs::path fixture_exe(const std::string &name) {
  return build_dir() / "tests" / "harness-fixtures" / ("harness_" + name + ".exe");
}
fs::path game_library(const std::string &name) { return build_dir() / "tests" / "harness-games" / (name + ".so"); }

RunResult run_program(const std::vector<std::string> &argv, const fs::path &cwd) {
  qv::platform::SpawnOptions opt;
  opt.cwd = cwd.string();
  RunResult r;
  r.status = qv::platform::run_capture(argv, opt, &r.output);
  return r;
}

std::vector<std::string> output_lines(const std::string &output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  // A final line end adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", "",
  // "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_starting(const std::string &output, const std::string &prefix) {
  std::vector<std::string> out;
  for (const std::string &l : output_lines(output))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

ScratchFolder::ScratchFolder() {
  // The process id separates test programs running at once; this counter separates folders made
  // within one process.
  static std::atomic<int> serial{0};
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "harness";
  // Parameterized tests have '/' in their names, which would otherwise split into nested folders.
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  path_ = fs::temp_directory_path() /
          ("qv_harness_" + name + "_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal doesn't throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_bytes(const fs::path &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A fatal assertion returns from this function only, so the calling test carries on.
  ASSERT_TRUE(f.good()) << path;
}

std::string read_bytes(const fs::path &path) {
  std::ifstream f(path, std::ios::binary);
  // A file that can't be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Picture decode_png(const std::string &png) {
  Picture p;
  int channels = 0;
  // The final 3 forces RGB whatever the file holds; channels only receives the file's own count.
  stbi_uc *rgb = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(png.data()), static_cast<int>(png.size()),
                                       &p.w, &p.h, &channels, 3);
  if (!rgb) return Picture{};
  // Widening p.w first keeps the product out of int; 2x2 pixels give 12 bytes.
  p.rgb.assign(rgb, rgb + static_cast<size_t>(p.w) * p.h * 3);
  stbi_image_free(rgb);
  return p;
}

}  // namespace qv_harness_test
