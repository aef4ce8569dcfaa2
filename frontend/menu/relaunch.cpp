// frontend/menu/relaunch.cpp — see relaunch.h.
//
// On this system the new run is the same executable (/proc/self/exe)
// started with an argument vector: no command line is built or parsed on
// the way, so the quoting below is not needed for the relaunch itself and is
// kept for the command lines the design hands to Windows.
#include "frontend/menu/relaunch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

bool needs_quotes(const char *arg) { return !arg || !arg[0] || std::strpbrk(arg, " \t\n\v\"") != nullptr; }

// Appends through out (when not null) and counts every character.
struct Writer {
  char *buf;
  size_t size, length = 0;
  void put(char c) {
    if (buf && length + 1 < size) buf[length] = c;
    ++length;
  }
  void put_n(char c, size_t n) {
    for (size_t i = 0; i < n; ++i) put(c);
  }
};

void quote_into(const char *arg, Writer &w) {
  if (!needs_quotes(arg)) {
    for (const char *c = arg; *c; ++c) w.put(*c);
    return;
  }
  w.put('"');
  for (const char *c = arg ? arg : ""; *c;) {
    size_t slashes = 0;
    while (c[slashes] == '\\') ++slashes;
    if (c[slashes] == '\0') {  // before the closing quote: doubled
      w.put_n('\\', 2 * slashes);
      break;
    }
    if (c[slashes] == '"') {  // before a quote: doubled, and the quote escaped
      w.put_n('\\', 2 * slashes + 1);
      w.put('"');
    } else {
      w.put_n('\\', slashes);
      w.put(c[slashes]);
    }
    c += slashes + 1;
  }
  w.put('"');
}

}  // namespace

extern "C" {

size_t psx_win_cmdline_quote(const char *arg, char *buf, size_t size) {
  Writer w{buf, size};
  quote_into(arg, w);
  if (buf && size) buf[w.length < size ? w.length : size - 1] = '\0';
  return w.length;
}

char *psx_win_cmdline_join(int argc, const char *const *argv) {
  size_t total = 1;
  for (int i = 0; i < argc; ++i) total += psx_win_cmdline_quote(argv[i], nullptr, 0) + 1;
  char *out = static_cast<char *>(std::malloc(total));
  if (!out) return nullptr;
  size_t at = 0;
  for (int i = 0; i < argc; ++i) {
    if (i) out[at++] = ' ';
    at += psx_win_cmdline_quote(argv[i], out + at, total - at);
  }
  out[at] = '\0';
  return out;
}

void psx_relaunch_self(int argc, char **argv) {
  std::vector<std::string> args;
  if (!qv::platform::own_arguments(&args)) {
    if (!argv || argc <= 0) {
      errno = EINVAL;  // nothing to start again with
      return;
    }
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  }
  // The caller has shut the runtime down: nothing is left for exit handlers,
  // and whoever started this run learns at once that it ended well.
  if (qv::platform::start_self(args)) std::_Exit(0);
}

}  // extern "C"
