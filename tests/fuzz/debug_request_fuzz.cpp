// Fuzz target: the readers of debug request lines (which come from a
// socket) and of trace-range lists (which come from the environment). The
// readers must stay inside the line and inside their output's capacity,
// and their results inside the bounds they promise.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "diag/debug_request.h"
#include "diag/debug_trace_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string line(reinterpret_cast<const char *>(data), size);  // NUL-terminated copy
  static const char *const kKeys[] = {"id", "cmd", "seq_lo", "seq_hi", "addr_lo", "addr_hi", "count", "s", ""};
  for (const char *key : kKeys) {
    (void)json_get_int(line.c_str(), key, -1);
    for (size_t cap : {1u, 5u, 16u, 64u}) {
      char out[64];
      std::memset(out, 'x', sizeof out);
      if (json_get_str(line.c_str(), key, out, cap) && std::memchr(out, '\0', cap) == nullptr) __builtin_trap();
    }
  }
  uint64_t lo = 0, hi = 0;
  uint32_t alo = 0, ahi = 0, count = 0;
  const uint32_t n = fn_dump_parse(line.c_str(), size * 977u, &lo, &hi, &alo, &ahi, &count);
  if (n < 1 || n > 2048 || n != count) __builtin_trap();

  uint32_t pairs[2 * 8];
  const int got = psx_debug_parse_trace_ranges(line.c_str(), pairs, 8);
  if (got < -2 || got > 8) __builtin_trap();
  for (int i = 0; i < got; ++i)
    if (pairs[2 * i] >= pairs[2 * i + 1] || pairs[2 * i + 1] > 0x1FFFFFFFu) __builtin_trap();
  return 0;
}
