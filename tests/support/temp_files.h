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
// name. The file is removed at process exit.
std::string write_process_file(const std::string &stem, const std::string &ext,
                               const std::vector<uint8_t> &bytes);

}  // namespace qv::test
