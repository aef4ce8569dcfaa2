// tools/translate/file_io.cpp
#include "tools/translate/file_io.h"

#include <fstream>
#include <iterator>

#include "platform/runtime_paths.h"

namespace qv::translate {

bool read_file(const std::string &path, std::vector<uint8_t> &out, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the file for reading";
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  return true;
}

bool read_text_file(const std::string &path, std::string &out, std::string &error) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes, error)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool write_file_if_changed(const std::string &path, const std::string &bytes, std::string &error) {
  std::vector<uint8_t> old;
  std::string ignored;
  if (read_file(path, old, ignored) && old.size() == bytes.size() &&
      std::equal(old.begin(), old.end(), bytes.begin(),
                 [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
    return true;
  std::string why;
  if (!psx::atomic_write_file(path, bytes, &why)) {
    error = path + ": cannot write the file" + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  return true;
}

}  // namespace qv::translate
