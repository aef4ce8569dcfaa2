#include "diag/server/debug_request.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kKeyMax = 128;  // longer key names are not searched for
constexpr uint64_t kFnDumpWindow = 1048576;
constexpr uint32_t kFnDumpCountDefault = 256, kFnDumpCountMax = 2048;

// Just past the first occurrence of "key" and the blanks and colons after
// it; null when it does not occur.
const char *value_of(const char *line, const char *key) {
  if (!line || !key) return nullptr;
  const size_t n = std::strlen(key);
  if (n + 3 > kKeyMax) return nullptr;
  char quoted[kKeyMax];
  quoted[0] = '"';
  std::memcpy(quoted + 1, key, n);
  quoted[n + 1] = '"';
  quoted[n + 2] = '\0';
  const char *p = std::strstr(line, quoted);
  if (!p) return nullptr;
  p += n + 2;
  while (*p == ' ' || *p == '\t' || *p == ':') ++p;
  return p;
}

bool all_digits(const char *text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// An unsigned number with base prefix at p, blanks around it skipped; false
// when none is there.
bool read_unsigned(const char *&p, uint32_t *out) {
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(p, &end, 0);
  if (end == p) return false;
  *out = static_cast<uint32_t>(v);
  p = end;
  while (*p == ' ' || *p == '\t') ++p;
  return true;
}

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr int kWtraceRangesMax = 8;

}  // namespace

extern "C" {

int json_get_int(const char *line, const char *key, int fallback) {
  const char *p = value_of(line, key);
  if (!p) return fallback;
  if (*p == '"') ++p;
  if (!((*p >= '0' && *p <= '9') || *p == '-')) return fallback;
  errno = 0;
  const long long v = std::strtoll(p, nullptr, 0);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

char *json_get_str(const char *line, const char *key, char *out, size_t capacity) {
  const char *p = value_of(line, key);
  if (!p || !out || capacity == 0) return nullptr;
  size_t n = 0;
  if (*p == '"') {
    for (++p; *p && *p != '"' && n + 1 < capacity; ++p) out[n++] = *p;
    out[n] = '\0';
    return out;
  }
  for (; *p && *p != '}' && *p != ' ' && *p != '\t' && *p != ',' && n + 1 < capacity; ++p) out[n++] = *p;
  out[n] = '\0';
  if (all_digits(out)) {
    // A plain JSON number where an address is read as hexadecimal text.
    const unsigned long long v = std::strtoull(out, nullptr, 10);
    std::snprintf(out, capacity, "0x%llX", v);
  }
  return out;
}

int json_get_hex(const char *line, const char *key, uint32_t *out) {
  char text[32];
  if (!json_get_str(line, key, text, sizeof text)) return 0;
  if (out) *out = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
  return 1;
}

int json_get_u64(const char *line, const char *key, uint64_t *out) {
  char text[32];
  if (!json_get_str(line, key, text, sizeof text)) return 0;
  if (out) *out = std::strtoull(text, nullptr, 0);
  return 1;
}

int64_t json_get_i64(const char *line, const char *key, int64_t fallback) {
  char text[64];
  if (!json_get_str(line, key, text, sizeof text)) return fallback;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 0);
  if (end != text && *end == '\0') return v;
  return json_get_int(line, key, static_cast<int>(fallback));
}

int json_get_decimal(const char *line, const char *key, double *out) {
  if (!line || !key) return 0;
  char quoted[72];
  const int n = std::snprintf(quoted, sizeof quoted, "\"%s\"", key);
  if (n < 0 || static_cast<size_t>(n) >= sizeof quoted) return 0;
  const char *p = std::strstr(line, quoted);
  if (!p) return 0;
  for (p += n; *p == ' ' || *p == '\t' || *p == '"' || *p == ':'; ++p) {
  }
  if (!((*p >= '0' && *p <= '9') || *p == '-' || *p == '.')) return 0;
  const double v = std::strtod(p, nullptr);
  if (out) *out = v;
  return 1;
}

int json_get_int_clamped(const char *line, const char *key, int fallback, int lo, int hi) {
  const int v = json_get_int(line, key, fallback);
  return v < lo ? lo : (v > hi ? hi : v);
}

uint32_t fn_dump_parse(const char *request, uint64_t total, uint64_t *seq_lo, uint64_t *seq_hi, uint32_t *addr_lo,
                       uint32_t *addr_hi, uint32_t *count) {
  uint64_t lo = total > kFnDumpWindow ? total - kFnDumpWindow : 0, hi = total;
  uint32_t alo = 0, ahi = 0xFFFFFFFFu;
  char text[32];
  if (json_get_str(request, "seq_lo", text, sizeof text)) lo = std::strtoull(text, nullptr, 0);
  if (json_get_str(request, "seq_hi", text, sizeof text)) hi = std::strtoull(text, nullptr, 0);
  if (json_get_str(request, "addr_lo", text, sizeof text))
    alo = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
  if (json_get_str(request, "addr_hi", text, sizeof text))
    ahi = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
  const int asked = json_get_int(request, "count", static_cast<int>(kFnDumpCountDefault));
  const uint32_t n = asked < 1 ? 1u : (asked > static_cast<int>(kFnDumpCountMax) ? kFnDumpCountMax : uint32_t(asked));
  if (seq_lo) *seq_lo = lo;
  if (seq_hi) *seq_hi = hi;
  if (addr_lo) *addr_lo = alo;
  if (addr_hi) *addr_hi = ahi;
  if (count) *count = n;
  return n;
}

int debug_parse_pad_type(const char *text, long *out) {
  if (!text) return 0;
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  if (end == text || *end != '\0' || errno != 0 || v < 0 || v > 2) return 0;
  *out = v;
  return 1;
}

int debug_parse_range(const char *text, uint32_t *lo, uint32_t *hi) {
  if (!text) return 0;
  const char *p = text;
  if (!read_unsigned(p, lo)) return 0;
  if (*p != ':' && *p != ';' && *p != ',' && *p != '-') return 0;
  ++p;
  return read_unsigned(p, hi) ? 1 : 0;
}

int debug_parse_wtrace_ranges(const char *text, char *error, int error_size) {
  int count = 0;
  const char *p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (!*p) break;
    if (count == kWtraceRangesMax) {
      std::snprintf(error, static_cast<size_t>(error_size), "more than %d ranges", kWtraceRangesMax);
      return -1;
    }
    char *end = nullptr;
    const unsigned long long lo = std::strtoull(p, &end, 16);
    const char *q = end;
    while (*q == ' ' || *q == '\t') ++q;
    unsigned long long hi = 0;
    char *end2 = nullptr;
    if (end == p || *q != '-' || (hi = std::strtoull(q + 1, &end2, 16), end2 == q + 1)) {
      std::snprintf(error, static_cast<size_t>(error_size), "range %d: expected hex lo-hi", count + 1);
      return -1;
    }
    if ((static_cast<uint32_t>(lo) & kPhysMask) >= (static_cast<uint32_t>(hi) & kPhysMask)) {
      std::snprintf(error, static_cast<size_t>(error_size), "range %d: hi must exceed lo (physical)", count + 1);
      return -1;
    }
    ++count;
    p = end2;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p && *p != ',') {
      std::snprintf(error, static_cast<size_t>(error_size), "range %d: expected hex lo-hi", count);
      return -1;
    }
  }
  return count;
}

}  // extern "C"
