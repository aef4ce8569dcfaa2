/*
 * Finds the running executable through /proc and the user's folders through environment variables,
 * with an empty string for failure.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <unistd.h>

namespace qv::platform {

std::string executable_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long path silently, so a completely filled buffer counts as failure.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return {};
  return std::string(buf, static_cast<size_t>(n));
}

static std::string xdg_dir(const char *var, const char *home_suffix) {
  const char *v = std::getenv(var);
  if (v && v[0] == '/') return v;
  const char *home = std::getenv("HOME");
  if (!home || !home[0]) return {};
  return std::string(home) + home_suffix;
}

std::string user_data_dir() { return xdg_dir("XDG_DATA_HOME", "/.local/share"); }
std::string user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", "/.cache"); }

}  // namespace qv::platform
