// launcher/launcher_boot_timing.h — timing marks the host and the launcher
// print while starting up, and the language hooks every launcher text goes
// through.
#pragma once

extern "C" {

// When PSX_LAUNCHER_BOOT_TIMING (or, when that is unset or empty,
// LNG_BOOT_TIMING) is set and does not start with '0', prints
// "[boot-timing] +<since previous> ms  total <since first> ms  <stage>" to
// standard error. The switch is decided at the first call.
void launcher_boot_timing_mark(const char *stage);
// Forgets the decision and the marks (tests only).
void launcher_boot_timing_reset(void);

// Always "en".
const char *launcher_i18n_language(void);
// The text itself, or "" for null: the one place a translation table goes.
const char *launcher_i18n_text(const char *text);

}  // extern "C"
