/*
 * Ends the process after a fatal error, or keeps it polling for debug requests while the server is
 * listening. The first caller runs the registered report function, records the reason and has the
 * reports written; later callers go straight to the log line and the ending.
 */
#include "diag/crash/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "diag/crash/crash_handlers.h"
#include "diag/crash/crash_trace.h"
#include "diag/log.h"
#include "diag/server/debug_server.h"
#include "platform/clock.h"

namespace {
std::atomic<PsxFatalReportFn> s_report{nullptr};
std::atomic<bool> s_halted{false};
char s_reason[384];  // the reason outlives the caller's text
constexpr uint64_t kServePollNs = 1000000;
}  // namespace

extern "C" void psx_fatal_set_report(PsxFatalReportFn fn) { s_report.store(fn); }

extern "C" void psx_fatal_halt(const char *message) {
  const char *reason = message ? message : "(fatal)";
  // The flag is swapped before the report function runs, so a halt raised from inside it does not
  // start the reports again.
  if (!s_halted.exchange(true)) {
    if (PsxFatalReportFn fn = s_report.load()) fn(reason);
    std::snprintf(s_reason, sizeof s_reason, "%s", reason);
    if (!g_psx_fatal_reason) g_psx_fatal_reason = s_reason;
    psx_crash_trace_dump(s_reason, nullptr);
    psx_crash_trace_fatal_dump(s_reason);
  }
  std::fflush(stdout);
  psx_log(QV_LOG_FATAL "%s\n", reason);
  int listening = 0, port = 0;
  debug_server_get_status(&listening, &port, nullptr);
  if (!listening) std::exit(1);
  psx_log(QV_LOG_FATAL "%s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for post-mortem ring "
          "queries.\n", reason, port);
  for (;;) {
    debug_server_poll();
    qv::platform::sleep_ns(kServePollNs);
  }
}
