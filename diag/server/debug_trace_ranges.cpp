#include "diag/server/debug_trace_ranges.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
const char *skip_blanks(const char *p) {
  while (blank(*p)) ++p;
  return p;
}

// One unsigned 32-bit number with base detection; null when there is none,
// it is negative or it is out of range.
const char *read_number(const char *p, uint32_t *out) {
  p = skip_blanks(p);
  if (*p < '0' || *p > '9') return nullptr;  // no sign, no missing number
  char *end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(p, &end, 0);
  if (end == p || errno == ERANGE || v > 0xFFFFFFFFull) return nullptr;
  *out = static_cast<uint32_t>(v);
  return end;
}

}  // namespace

extern "C" int psx_debug_parse_trace_ranges(const char *text, uint32_t *out, int capacity) {
  if (!text || !out || capacity < 0) return -1;
  const char *p = skip_blanks(text);
  if (!*p) return 0;
  int pairs = 0;
  for (;;) {
    uint32_t start = 0, end = 0;
    p = read_number(p, &start);
    if (!p) return -1;
    p = skip_blanks(p);
    if (*p != ',') return -1;
    p = read_number(p + 1, &end);
    if (!p) return -1;
    start &= kPhysMask;
    end &= kPhysMask;
    if (start >= end) return -1;
    if (pairs == capacity) return -2;
    out[2 * pairs] = start;
    out[2 * pairs + 1] = end;
    ++pairs;
    p = skip_blanks(p);
    if (!*p) return pairs;
    if (*p != ';') return -1;
    p = skip_blanks(p + 1);
    if (!*p) return -1;  // a ";" followed by nothing
  }
}
