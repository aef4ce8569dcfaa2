// Fuzz target: the debug commands over the server's trace rings, the
// dispatch trace, the probes and the host timing rings, run on request
// lines from a socket against rings holding a few entries. Every command
// must stay inside its rings and buffers and answer whole lines (the path
// helper of the commands that write files has a target of its own,
// debug_output_fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_traces.h"

using namespace qv::diag;

namespace {

void fill_rings() {
  debug_traces_alloc();
  for (uint32_t i = 0; i < 40; ++i) {
    DebugThreadEntry t{};
    t.kind = i % 12;
    t.current_tcb = i % 3;
    t.frame = i;
    debug_thread_trace_append(t);
    DebugRestoreEntry r{};
    r.byte_seq = i * 3;
    debug_restore_trace_append(r);
    DebugSregEntry s{};
    s.func = i % 2 ? 0x800171D4 : 0;
    s.frame = i;
    debug_sreg_trace_append(s);
    debug_probe_trace_append(DebugProbeEntry{});
    psx_bioscall_record(0xA0 + (i % 3) * 0x10, i % 7, 0, 1, 2, 3, 4, 0);
    DebugFnEntry f{};
    f.func = 0x80010000 + 4 * i;
    debug_fn_entry_append(f);
    debug_fn_exit_append(DebugFnExit{});
    DebugCallFocusEntry c{};
    c.v[0] = f.func;
    debug_call_focus_append(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string line(reinterpret_cast<const char *>(data), size);  // NUL-terminated copy
  static const bool ready = [] {
    for (const DebugCommandRow *rows :
         {kDebugThreadTraceCommands, kDebugFnTraceCommands, kDebugProbeCommands, kDebugHostProfileCommands})
      if (debug_commands_register(rows) != 0) return false;
    fill_rings();
    return true;
  }();
  if (!ready) __builtin_trap();
  for (const DebugCommandRow *rows :
       {kDebugThreadTraceCommands, kDebugFnTraceCommands, kDebugProbeCommands, kDebugHostProfileCommands})
    for (const DebugCommandRow *r = rows; r->name; ++r) {
      // These change what the others read for the rest of the run, or write files.
      static const char *const kSkip[] = {"thread_trace_clear", "restore_trace_clear", "sreg_trace_clear",
                                          "probe_clear", "fn_clear", "call_focus_reset", "event_ring_dump",
                                          "synth_recurse"};
      bool skip = false;
      for (const char *s : kSkip) skip = skip || std::strcmp(s, r->name) == 0;
      if (skip) continue;
      debug_reply_begin();
      r->handler(1, line.c_str());
      debug_reply_end();
      const size_t n = debug_reply_length();
      if (n == 0 || debug_reply_data()[n - 1] != '\n') __builtin_trap();
    }
  return 0;
}
