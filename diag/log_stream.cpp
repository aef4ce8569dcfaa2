/*
 * Formats one printf-style message to the caller's stream, then flushes it.
 */
#include "diag/log_stream.h"

#include <cstdarg>
#include <cstdio>

extern "C" void psx_log_to(FILE *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stream, fmt, ap);
  va_end(ap);
  std::fflush(stream);
}
