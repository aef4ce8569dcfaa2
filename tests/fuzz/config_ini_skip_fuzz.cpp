// Fuzz target: config.ini's SkipLauncher reader over an arbitrary file. A
// value it reads is rewritten to the other one and read back as that, with
// every other line as it was; a file it reads nothing from keeps its bytes
// through a rewrite unless the line is there with a value it refused, which
// the rewrite then replaces by one it reads.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/settings/config_ini_skip.h"
#include "tests/fuzz/fuzz_scratch_file.h"

using qv::frontend::settings::config_ini_set_skip_launcher;
using qv::frontend::settings::config_ini_skip_launcher;

namespace config_ini_skip_fuzz {

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines as the rewrite keeps them (a last line without its
// ending gains one).
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

size_t differing_lines(const std::vector<std::string> &a, const std::vector<std::string> &b) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace config_ini_skip_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace config_ini_skip_fuzz;
  const std::string &file = fuzz_scratch_file("config_ini", ".ini");
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
  const std::optional<bool> before = config_ini_skip_launcher(file);
  const bool wanted = before ? !*before : true;
  config_ini_set_skip_launcher(file, wanted);
  const std::string after = read_all(file);
  const std::optional<bool> again = config_ini_skip_launcher(file);
  if (before) {
    if (again != wanted) __builtin_trap();
    if (differing_lines(lines_of(input), lines_of(after)) != 1) __builtin_trap();
  } else if (after != input) {
    // Only a line the reader refused may have been rewritten, and then it reads.
    if (again != wanted || differing_lines(lines_of(input), lines_of(after)) != 1) __builtin_trap();
  }
  return 0;
}
