// launcher/launcher_boot_timing.cpp — see launcher_boot_timing.h.
#include "launcher/launcher_boot_timing.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace {

// Prints boot stage timings to stderr when an environment variable asks for them, and supplies
// fixed English text lookups. The first mark reads the environment and sets the zero point; later
// marks reuse that decision until a reset.
struct BootTiming {
  bool decided = false, enabled = false;
  uint64_t start_ns = 0, previous_ns = 0;
};
BootTiming s_timing;

// Treats an empty variable as unset, so the second name still gets its turn.
const char *set_value(const char *name) {
  const char *value = std::getenv(name);
  return value && value[0] ? value : nullptr;
}

}  // namespace

extern "C" {

void launcher_boot_timing_mark(const char *stage) {
  BootTiming &t = s_timing;
  const uint64_t now = qv::platform::monotonic_ns();
  if (!t.decided) {
    t.decided = true;
    const char *value = set_value("PSX_LAUNCHER_BOOT_TIMING");
    if (!value) value = set_value("LNG_BOOT_TIMING");
    // Only the first character is tested: "0" turns timing off, "1" or "yes" turns it on.
    t.enabled = value && value[0] != '0';
    t.start_ns = t.previous_ns = now;
  }
  if (!t.enabled) return;
  std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", (now - t.previous_ns) / 1e6,
               (now - t.start_ns) / 1e6, stage && stage[0] ? stage : "?");
  std::fflush(stderr);
  // Uses the time taken on entry, so the cost of printing counts toward the next stage.
  t.previous_ns = now;
}

// The next mark reads the environment again and restarts the total at zero.
void launcher_boot_timing_reset(void) { s_timing = BootTiming{}; }

const char *launcher_i18n_language(void) { return "en"; }

const char *launcher_i18n_text(const char *text) { return text ? text : ""; }

}  // extern "C"
