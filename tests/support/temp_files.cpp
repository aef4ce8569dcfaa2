#include "tests/support/temp_files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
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
  // A death test's child that runs the test again (and may end without
  // removing anything) takes its parent's file instead of leaving its own.
  // The files go to the system's temporary folder, never the folder the
  // test runs in (under CTest, the build tree).
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  const std::string dir = (ec || tmp.empty() ? std::string("/tmp") : tmp.string()) + "/";
  const std::string parents = dir + stem + "_" + std::to_string(getppid()) + ext;
  std::string path = parents;
  if (::access(parents.c_str(), F_OK) != 0) {
    path = dir + stem + "_" + std::to_string(getpid()) + ext;
    written().paths.push_back(path);
  }
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

TestFolder::TestFolder(const std::string &test_name) {
  std::error_code ec;
  back_ = std::filesystem::current_path(ec).string();
  std::string name = test_name;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  const auto folder_of = [&](pid_t pid) { return (tmp / ("qv_test_" + std::to_string(pid) + "_" + name)).string(); };
  // A death test's child runs the test again in a process of its own.
  const std::string parents = folder_of(getppid());
  if (std::filesystem::is_directory(parents, ec)) {
    path_ = parents;
  } else {
    path_ = folder_of(getpid());
    std::filesystem::remove_all(path_, ec);
    owner_ = std::filesystem::create_directories(path_, ec);
    creator_ = getpid();
  }
  std::filesystem::current_path(path_, ec);
}

TestFolder::~TestFolder() {
  std::error_code ec;
  if (!back_.empty()) std::filesystem::current_path(back_, ec);
  if (owner_ && getpid() == creator_) std::filesystem::remove_all(path_, ec);
}

}  // namespace qv::test
