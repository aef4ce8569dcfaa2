#include "platform/process_counters.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qv::platform {

bool process_page_faults(uint64_t *out) {
  rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return false;
  *out = static_cast<uint64_t>(ru.ru_minflt) + static_cast<uint64_t>(ru.ru_majflt);
  return true;
}

// /proc/self/io is a handful of "name: value" lines; "rchar" counts every
// byte handed to read-like calls, the closest match to a read transfer count.
bool process_io_read_bytes(uint64_t *out) {
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char *p = std::strstr(text, "rchar:");
  if (!p) return false;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(p + 6, &end, 10);
  if (end == p + 6) return false;
  *out = v;
  return true;
}

}  // namespace qv::platform
