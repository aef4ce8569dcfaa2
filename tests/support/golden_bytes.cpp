/*
 * Reads a fixture from the source tree, after writing it there when the environment asks, so both
 * ways return bytes read from disk.
 */
#include "tests/support/golden_bytes.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qv::test {

std::vector<uint8_t> golden_bytes(const std::string &relative, const std::function<std::vector<uint8_t>()> &make) {
  const std::string path = std::string(QV_TESTS_SOURCE_DIR) + "/" + relative;
  const char *write = std::getenv("QV_WRITE_GOLDEN");
  if (write && std::string(write) == "1") {
    // make() finishes before the file is truncated, so an exception in it leaves the old fixture
    // whole.
    const std::vector<uint8_t> bytes = make();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qv::test
