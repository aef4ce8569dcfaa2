// Fuzz target: the readers of debug request lines (which come from a
// socket) and of trace-range lists and start switches (which come from the
// environment), and the pad-override commands run on the line. The readers
// must stay inside the line and inside their output's capacity, their
// results inside the bounds they promise, and every reply must stay one
// line per command.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_input.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_trace_ranges.h"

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
  double decimal = 0;
  (void)json_get_decimal(line.c_str(), "tolerance", &decimal);
  (void)json_get_i64(line.c_str(), "start", -1);
  uint64_t lo = 0, hi = 0;
  uint32_t alo = 0, ahi = 0, count = 0;
  const uint32_t n = fn_dump_parse(line.c_str(), size * 977u, &lo, &hi, &alo, &ahi, &count);
  if (n < 1 || n > 2048 || n != count) __builtin_trap();

  uint32_t pairs[2 * 8];
  const int got = psx_debug_parse_trace_ranges(line.c_str(), pairs, 8);
  if (got < -2 || got > 8) __builtin_trap();
  for (int i = 0; i < got; ++i)
    if (pairs[2 * i] >= pairs[2 * i + 1] || pairs[2 * i + 1] > 0x1FFFFFFFu) __builtin_trap();

  long type = -1;
  if (debug_parse_pad_type(line.c_str(), &type) && (type < 0 || type > 2)) __builtin_trap();
  uint32_t lo32 = 0, hi32 = 0;
  (void)debug_parse_range(line.c_str(), &lo32, &hi32);
  char error[96];
  const int ranges = debug_parse_wtrace_ranges(line.c_str(), error, sizeof error);
  if (ranges < -1 || ranges > 8) __builtin_trap();

  static const bool registered = debug_commands_register(kDebugInputCommands) == 0;
  if (!registered) __builtin_trap();
  for (const char *name : {"set_input", "press", "clear_input", "input_route_append", "input_route_start",
                           "input_route_status"}) {
    debug_reply_begin();
    debug_command_find(name)(static_cast<int>(size), line.c_str());
    debug_reply_end();
    const char *reply = debug_reply_data();
    const size_t n = debug_reply_length();
    if (n == 0 || reply[n - 1] != '\n' || std::memchr(reply, '\n', n) != reply + n - 1) __builtin_trap();
  }
  uint8_t axes[4];
  (void)debug_server_get_input_override();
  (void)debug_server_get_axis_override(axes);
  return 0;
}

// The diagnostics' source table tells the function trace about a new
// registration; there is no trace in this target.
extern "C" void fntrace_refresh_full_path(void) {}
