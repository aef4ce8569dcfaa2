#include "platform/fs.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool fsync_path(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

static void sync_parent(const std::string &path) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool replace_file(const std::string &from, const std::string &to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  sync_parent(to);
  return true;
}

bool rename_noreplace(const std::string &from, const std::string &to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  sync_parent(to);
  return true;
}

}  // namespace platform
