// tools/translate/file_io.cpp
#include "tools/translate/file_io.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/runtime_paths.h"

namespace qv::translate {

namespace fs = std::filesystem;

// Reads whole files or their heads, and rewrites a file only when its content differs. The readers
// all end in read_file_head, which calls check_regular_file before opening anything, so folders
// and devices are turned away with a sentence in error. write_file_if_changed uses the same path
// to fetch the old content for its comparison.
bool check_regular_file(const std::string &path, std::string &error) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::regular) return true;
  if (st.type() == fs::file_type::not_found) error = path + ": no such file";
  else if (st.type() == fs::file_type::directory) error = path + ": a folder, not a file";
  else if (ec) error = path + ": cannot open the file for reading (" + ec.message() + ")";
  else error = path + ": not a regular file";
  return false;
}

bool read_file_head(const std::string &path, size_t max_bytes, std::vector<uint8_t> &out, std::string &error) {
  out.clear();
  if (!check_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the file for reading";
    return false;
  }
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    error = path + ": cannot open the file for reading (" + ec.message() + ")";
    return false;
  }
  // The buffer takes the smaller of the two sizes: a 10-byte file with max_bytes 4 gives 4 bytes,
  // and read_file's SIZE_MAX leaves the file size as the limit.
  out.resize(static_cast<size_t>(std::min<uintmax_t>(size, max_bytes)));
  in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
  // Getting fewer bytes than the size promised, as when the file shrinks in between, counts as an
  // error, and out is emptied so no partial data is returned.
  if (in.bad() || static_cast<size_t>(in.gcount()) != out.size()) {
    error = path + ": read error";
    out.clear();
    return false;
  }
  return true;
}

bool read_file(const std::string &path, std::vector<uint8_t> &out, std::string &error) {
  return read_file_head(path, SIZE_MAX, out, error);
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
  // An unreadable or absent old file just leads to the write, its message dropped. Sizes are
  // compared first because std::equal takes no end for bytes. The cast matters where char is
  // signed: byte 0xFF would otherwise compare as 255 against -1.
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
