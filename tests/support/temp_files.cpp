#include "tests/support/temp_files.h"

#include <cstdio>
#include <unistd.h>

namespace qv::test {

namespace {
// Death tests fork: a child that exits must not remove its parent's files.
struct WrittenFiles {
  pid_t owner = getpid();
  std::vector<std::string> paths;
  ~WrittenFiles() {
    if (getpid() != owner) return;
    for (const auto &p : paths) std::remove(p.c_str());
  }
};
WrittenFiles &written() {
  static WrittenFiles w;
  return w;
}
}  // namespace

std::string write_process_file(const std::string &stem, const std::string &ext,
                               const std::vector<uint8_t> &bytes) {
  std::string path = stem + "_" + std::to_string(getpid()) + ext;
  written().paths.push_back(path);
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

}  // namespace qv::test
