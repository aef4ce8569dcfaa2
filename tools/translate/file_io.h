// tools/translate/file_io.h — whole-file reads and change-aware writes for
// the build-time tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::translate {

bool read_file(const std::string &path, std::vector<uint8_t> &out, std::string &error);
bool read_text_file(const std::string &path, std::string &out, std::string &error);

// Writes the bytes atomically unless the file already holds exactly them,
// so that unchanged generated sources keep their time stamps.
bool write_file_if_changed(const std::string &path, const std::string &bytes, std::string &error);

}  // namespace qv::translate
