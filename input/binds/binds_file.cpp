// input/binds/binds_file.cpp — see binds_file.h.
#include "input/binds/binds_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

namespace binds {

FileState file_state(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileState::kPresent;
  return errno == ENOENT ? FileState::kMissing : FileState::kUnknown;
}

bool write_text_atomic(const std::string &path, std::string_view text) {
  if (path.empty()) return false;
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".tmp.%lu", static_cast<unsigned long>(::getpid()));
  const std::string tmp = path + suffix;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  const char *p = text.data();
  size_t left = text.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && platform::replace_file(tmp, path)) return true;
  ::unlink(tmp.c_str());
  return false;
}

std::string line_safe(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string entry_line(std::string_view key, std::string_view value) {
  return line_safe(key) + " = " + line_safe(value);
}

}  // namespace binds
