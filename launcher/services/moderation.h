// launcher/services/moderation.h — the player's private list of netplay
// accounts they ignore (chat hidden) or block (hidden everywhere, and the
// matchmaker is asked not to pair them), kept in "moderation.ini" in the
// folder given to the load. Entries are keyed by the lobby service's opaque
// account id (compared exactly); the label is only the name last seen, kept
// so the file reads well, and is never matched.
//
// The table is process-wide and used from the launcher's UI thread only.
// Every change saves the file at once, through a temporary sibling and a
// rename, so a crash leaves either the old list or the new one.
#pragma once

#include <cstddef>

extern "C" {

constexpr int kModerationMaxEntries = 512;
constexpr int kModerationIdSize = 40;     // 39 characters
constexpr int kModerationLabelSize = 64;  // 63 characters
enum { kModerationNone = 0, kModerationIgnored = 1, kModerationBlocked = 2 };

// Empties the table, remembers "<folder>/moderation.ini" ("." for a null or
// empty folder) and reads the file when it exists. Lines that cannot be read
// are skipped and described by velder_moderation_load_error; the first save
// after such a load keeps the old file as "moderation.ini.bak".
void velder_moderation_load(const char *folder);
// The sentence describing the first line the last load skipped (or why the
// file could not be read), "" when the file read cleanly.
const char *velder_moderation_load_error(void);
// Writes the file; 0 on success, -1 before any load or when it cannot be written.
int velder_moderation_save(void);
int velder_moderation_level(const char *id);
int velder_moderation_is_ignored(const char *id);
int velder_moderation_is_blocked(const char *id);
// Adds, changes (level 1 or 2) or removes (level 0) the id's entry and saves.
// An id the file could not hold (control characters, "=", blanks at either
// end, or a first character of "[", "#" or ";") is refused; control
// characters of a label become blanks.
void velder_moderation_set(const char *id, const char *label, int level);
int velder_moderation_count(void);
int velder_moderation_get(int index, char *id, size_t id_size, char *label, size_t label_size, int *level);
// The blocked ids joined by ";" into buf (cut where the next id does not
// fit); the length of the whole text, so a result >= size means it was cut.
int velder_moderation_blocked_list(char *buf, size_t size);

}  // extern "C"
