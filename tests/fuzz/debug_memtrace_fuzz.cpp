// Fuzz target: the memory-tracing commands and the commands over the parity,
// profile, starvation, EvCB and phase records, run on request lines from a
// socket against rings holding a few records (the general write ring
// wrapped). Every command must stay inside its rings, tables and buffers and
// answer whole lines that end the reply, which together are one JSON
// object.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_mem_trace.h"
#include "tests/fuzz/fuzz_json.h"

using namespace qv::diag;

namespace {

void fill_rings() {
  debug_mem_trace_alloc();
  debug_evcb_ring_alloc();
  for (uint32_t i = 0; i < kWtraceEntries + 40; ++i) {
    WtraceRecord w{};
    w.addr = 0x1000 + 4 * (i % 64);
    w.nw = i % 5 ? i : 0xFF;
    w.pc = i % 3 ? 0x80020000 + i : 0;
    w.frame = i / 8;
    w.dma_ch = -1;
    wtrace_append(w);
    if (i >= 40) continue;
    wtrace_boot_append(w);
    wtrace_all_append(WtraceShortRecord{0, w.addr, w.nw, w.pc, 0, w.frame, 4});
    WtraceTransRecord t{};
    t.addr = w.addr;
    wtrace_trans_append(t);
    MmioTraceRecord m{};
    m.addr = i % 2 ? 0x1F801070u : 0x1F801800u;
    m.frame = i;
    mmio_write_append(m);
    mmio_read_append(m);
  }
}

bool skipped(const char *name) {
  // These empty what the others read for the rest of the run.
  static const char *const kSkip[] = {"wtrace_reset", "wtrace_clear",  "wtrace_boot_reset", "wtrace_all_reset",
                                      "wtrace_trans_reset", "mmio_clear", "rtrace_clear", "gcp_ring"};
  for (const char *s : kSkip)
    if (std::strcmp(s, name) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string line(reinterpret_cast<const char *>(data), size);  // NUL-terminated copy
  static const bool ready = [] {
    for (const DebugCommandRow *rows : {kDebugMemTraceCommands, kDebugRingCommands})
      if (debug_commands_register(rows) != 0) return false;
    fill_rings();
    return true;
  }();
  if (!ready) __builtin_trap();
  for (const DebugCommandRow *rows : {kDebugMemTraceCommands, kDebugRingCommands})
    for (const DebugCommandRow *r = rows; r->name; ++r) {
      if (skipped(r->name)) continue;
      debug_reply_begin();
      r->handler(1, line.c_str());
      debug_reply_end();
      const size_t n = debug_reply_length();
      if (n == 0 || debug_reply_data()[n - 1] != '\n') __builtin_trap();
      // Read to its end, as a client reads the connection, a reply is one
      // JSON object; the pieces some replies come in end between tokens.
      const std::string_view reply(debug_reply_data(), n);
      if (reply.front() != '{' || !fuzz_json::valid(reply)) __builtin_trap();
    }
  return 0;
}
