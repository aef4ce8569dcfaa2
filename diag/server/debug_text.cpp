/*
 * Builds a reply by printf-style appends into one buffer, with len_ marking the end of the text.
 * Entries go through add, the ending through close, and send passes the result on as a line.
 */
#include "diag/server/debug_text.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "diag/server/debug_commands.h"

namespace qv::diag {

DebugText::DebugText(size_t size) : buf_(new (std::nothrow) char[size + kReserve]), cap_(size) {
  if (buf_) buf_[0] = '\0';
}

bool DebugText::add(const char *format, ...) {
  if (!buf_ || len_ >= cap_) return false;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf_.get() + len_, cap_ - len_, format, args);
  va_end(args);
  // vsnprintf has already written a cut-off piece, so the terminator goes back to the old end.
  // With 4 bytes left, 3 characters fit and 4 do not.
  if (n < 0 || static_cast<size_t>(n) >= cap_ - len_) {
    buf_[len_] = '\0';
    return false;
  }
  len_ += static_cast<size_t>(n);
  return true;
}

void DebugText::close(const char *format, ...) {
  if (!buf_) return;
  const size_t room = cap_ + kReserve - len_;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf_.get() + len_, room, format, args);
  va_end(args);
  // When the text is cut, len_ advances only by the characters stored, room - 1.
  if (n > 0) len_ += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
}

void DebugText::send() const { debug_server_send_line(c_str()); }

bool debug_text_fields(DebugText &text, const DebugField *fields, const uint32_t *values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const bool fit = fields[i].hex ? text.add(",\"%s\":\"0x%08X\"", fields[i].key, values[i])
                                   : text.add(",\"%s\":%u", fields[i].key, values[i]);
    // Fields already added stay in the text; dropping the partial entry takes a truncate to the
    // size before it.
    if (!fit) return false;
  }
  return true;
}

}  // namespace qv::diag
