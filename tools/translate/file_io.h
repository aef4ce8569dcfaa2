// tools/translate/file_io.h — whole-file reads and change-aware writes for
// the build-time tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::translate {

// False with one sentence in error when path names no regular file (a
// folder, a device, nothing at all).
bool check_regular_file(const std::string &path, std::string &error);

// Reads a regular file whole; read_file_head stops after max_bytes, so a
// huge file is never read past what the caller can use.
bool read_file(const std::string &path, std::vector<uint8_t> &out, std::string &error);
bool read_file_head(const std::string &path, size_t max_bytes, std::vector<uint8_t> &out, std::string &error);
bool read_text_file(const std::string &path, std::string &out, std::string &error);

// Writes the bytes atomically unless the file already holds exactly them,
// so that unchanged generated sources keep their time stamps.
bool write_file_if_changed(const std::string &path, const std::string &bytes, std::string &error);

}  // namespace qv::translate
