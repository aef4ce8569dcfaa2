/*
 * Clears the result path and answers at once so the caller goes on without the launcher, and
 * prints startup timings for named stages.
 */
#include "launcher/launcher_core.h"

#include <cstdio>

#include "diag/switches.h"
#include "platform/clock.h"
#include "diag/log.h"

extern "C" int velder_launcher_run_window(const char *, VelderLauncherCSettings *, VelderLauncherCGameInfo *,
                                          const char *, const char *, char *result, size_t capacity) {
  if (result && capacity) result[0] = '\0';
  return kLauncherResultContinue;
}

extern "C" void launcher_boot_timing_mark(const char *stage) {
  static const bool enabled = psx_switch("PSX_LAUNCHER_BOOT_TIMING") || psx_switch("LNG_BOOT_TIMING");
  if (!enabled) return;
  static uint64_t first_ns = 0, previous_ns = 0;
  uint64_t now = platform::monotonic_ns();
  // The first mark is its own baseline; marks 5 and 12 ms later print +5.0 total 5.0, then +7.0
  // total 12.0.
  if (!first_ns) first_ns = previous_ns = now;
  psx_log("[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", (now - previous_ns) / 1e6,
          (now - first_ns) / 1e6, stage ? stage : "");
  previous_ns = now;
}
