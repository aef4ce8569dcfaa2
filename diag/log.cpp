/*
 * Formats printf-style messages to standard error or standard output; both entry points hand their
 * argument list to one helper, which writes and then flushes.
 */
#include "diag/log.h"

#include <cstdarg>
#include <cstdio>

namespace {
// One line to a stream, flushed.
void write_line(FILE *stream, const char *fmt, va_list ap) {
  std::vfprintf(stream, fmt, ap);
  std::fflush(stream);
}
}  // namespace

extern "C" void psx_log(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write_line(stderr, fmt, ap);
  va_end(ap);
}

extern "C" void psx_log_out(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write_line(stdout, fmt, ap);
  va_end(ap);
}
