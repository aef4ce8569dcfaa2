// tests/frontend/menu/relaunch_probe.cpp — relaunches itself once. The first
// run opens a file without close-on-exec, registers an exit handler, prints
// a line without a line feed (so only a flush before the new run shows it)
// and relaunches; the second run prints its arguments, whether that
// descriptor reached it and whether it is another process, and ends with
// kSecondRunStatus, so a caller that gets 0 got the first run's end.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/menu/relaunch.h"

namespace {
constexpr int kSecondRunStatus = 7;
}

int main(int argc, char **argv) {
  const char *fd_text = std::getenv("QV_PROBE_FD");
  if (!fd_text) {
    const int fd = open("/dev/null", O_RDONLY);  // inheritable
    char text[64];
    std::snprintf(text, sizeof text, "%d", fd);
    setenv("QV_PROBE_FD", text, 1);
    std::snprintf(text, sizeof text, "%d", int(getpid()));
    setenv("QV_PROBE_PID", text, 1);
    std::atexit([] { std::printf("\nexit handler ran\n"); });
    std::printf("first run, fd %d;", fd);
    psx_relaunch_self(argc, argv);
    std::printf("\nrelaunch failed (%s)\n", std::strerror(errno));
    return 3;
  }
  std::printf("\nsecond run:");
  for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
  const int fd = std::atoi(fd_text);
  std::printf("\nfd %d %s\n", fd, fcntl(fd, F_GETFD) == -1 && errno == EBADF ? "closed" : "open");
  const char *first = std::getenv("QV_PROBE_PID");
  std::printf("%s process\n", first && std::atoi(first) != int(getpid()) ? "another" : "the same");
  return kSecondRunStatus;
}
