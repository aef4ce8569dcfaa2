/*
 * Stops the process with a message, after giving a registered report its chance to run.
 */
#include "diag/fatal.h"
#include "diag/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<PsxFatalReportFn> s_report{nullptr};
std::atomic<bool> s_halting{false};
}  // namespace

extern "C" void psx_fatal_set_report(PsxFatalReportFn fn) { s_report.store(fn); }

extern "C" void psx_fatal_halt(const char *message) {
  if (!message) message = "(no message)";
  // The exchange lets one caller through, so a report that itself halts does not recurse.
  if (!s_halting.exchange(true)) {
    if (PsxFatalReportFn fn = s_report.load()) fn(message);
  }
  std::fflush(stdout);
  psx_log(QV_LOG_FATAL "%s\n", message);
  std::exit(1);
}
