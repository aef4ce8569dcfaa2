// launcher/model/model_internal.h — helpers the model's files share: bounded
// text copies, file probes, the host's offered flags and profile tests.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/launcher_model.h"

namespace qv::launcher::model {

// Copies at most capacity - 1 bytes of text (null as empty) and terminates.
inline void copy_text(char *out, size_t capacity, const char *text) {
  if (!out || !capacity) return;
  std::snprintf(out, capacity, "%s", text ? text : "");
}
template <size_t N>
void copy_text(char (&out)[N], const char *text) {
  copy_text(out, N, text);
}

inline bool empty(const char *text) { return !text || !text[0]; }

// 1 when the path is a regular file that opens for reading; opened as
// qv::platform::open_regular_file opens it, without waiting (a hand-edited
// rom.cfg may name a FIFO).
bool file_opens(const char *path);
// True when something other than a regular file is at the path; found with
// stat, which opens nothing.
bool names_special_file(const char *path);

// The part after the last '/' or '\'.
const char *file_name_part(const char *path);

// Whether the model's profile is the PlayStation one, and whether it is a
// disc profile (media kind 1).
bool is_psx(const LauncherModel *m);
bool disc_profile(const LauncherModel *m);

// The pad button count of the profile (at most 24), 12 without one.
int profile_button_count(const LauncherModel *m);

// The game states a CRC-32, SHA-256 or SHA-1 expectation.
bool states_expectation(const LauncherModel *m);
// Some known dump is accepted.
bool accepts_some_dump(const LauncherModel *m);

// The rewind depths and capture intervals the rewind service keeps
// (settings.toml's reader and the service snap any other value to one of
// these): what the controls offer and what construction keeps.
inline constexpr std::initializer_list<int> kRewindDepths = {50, 100, 150, 200};
inline constexpr std::initializer_list<int> kRewindIntervals = {1, 4, 8, 12, 15};

// The factory rewind rules shared by construction and restoring defaults:
// a depth or interval outside those sets becomes 50 or 15.
void normalise_rewind(VelderLauncherCSettings &s);

// "[launcher] ..." lines to standard error.
void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::launcher::model
