// tests/support/temp_files.h — files a test writes into the shared test folder.
//
// CTest runs the cases of one test program in parallel processes that share
// their working folder, so every such file is named after the process and
// removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Writes bytes to "<stem>_<pid><ext>" in the current folder and returns the
// name. The file is removed at process exit. A death test's child process
// writes its parent's file (same stem, same bytes) rather than one of its
// own that nothing would remove.
std::string write_process_file(const std::string &stem, const std::string &ext,
                               const std::vector<uint8_t> &bytes);

// The running test's own folder, made the current folder while this lives,
// so that files the code under test writes beside itself (crash notes and
// reports, freeze dumps, dump commands) land there and go with it. A death
// test's child process that runs the test again (the "threadsafe" style)
// finds its parent's folder and works there too; only the process that made
// the folder removes it.
class TestFolder {
 public:
  explicit TestFolder(const std::string &test_name);
  ~TestFolder();
  TestFolder(const TestFolder &) = delete;
  TestFolder &operator=(const TestFolder &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_, back_;
  bool owner_ = false;
  int creator_ = 0;  // the process that made it (a forked child must not remove it)
};

}  // namespace qv::test
