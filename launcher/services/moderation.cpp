// launcher/services/moderation.cpp — see moderation.h.
#include "launcher/services/moderation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/fs.h"

namespace {

// Keeps a fixed table of player ids, each with a level and a label, that is read from a text file
// and written back whole. A load empties the table and hands each line to read_line, which appends
// entries under the section last seen; note_skip records lines it cannot use and arms a backup for
// the next save. Queries go through find, while velder_moderation_set tests an id against the
// reader's syntax, changes the table and saves. They all share the state s, with no lock.
constexpr size_t kFileMaxBytes = size_t{4} << 20;  // a list far longer than any player keeps

struct ModerationEntry {
  char id[kModerationIdSize];
  char label[kModerationLabelSize];
  int level;
};

// Owned by the launcher's UI thread for the process; a load resets it.
struct ModerationState {
  ModerationEntry entries[kModerationMaxEntries];
  int count;
  // False until a load reads the file or finds none. While it is false a save returns -1, so a
  // file that could not be read is never overwritten by an empty list.
  bool loaded;
  bool keep_backup;  // the last load skipped lines: the first save keeps the old file
  std::string path;  // at most 1,023 characters
  std::string load_error;
};
ModerationState s;

constexpr size_t kLineChunk = 511;  // longer lines are read as several lines
constexpr size_t kPathMax = 1023;

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
// The length without the terminator. An edit of the text above must change this number too, or the
// build stops.
static_assert(sizeof kHeader - 1 == 561);

// Strips blanks from both ends but line ends only from the back, where getline leaves a carriage
// return: " ab \r" gives "ab". Text of blanks alone gives an empty string.
std::string trim(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return text.substr(b, e - b);
}

void copy_cut(char *out, size_t size, const char *text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

// The comparison is exact, and of two entries with the same id the first decides. The pointer
// refers into the table, so a removal or a load can put another player behind it.
const ModerationEntry *find(const char *id) {
  if (!id || !id[0]) return nullptr;
  for (int i = 0; i < s.count; ++i)
    if (std::strcmp(s.entries[i].id, id) == 0) return &s.entries[i];
  return nullptr;
}

// Whether the id reads back as itself from the file: no control character,
// no "=", no blank at either end, no first character that the reader takes
// for a comment or a section.
bool id_fits_file(const char *id) {
  // The id must not be empty, because the test of the last character reads id[n - 1];
  // velder_moderation_set returns early for an empty one.
  const size_t n = std::strlen(id);
  if (id[0] == '[' || id[0] == '#' || id[0] == ';') return false;
  if (id[0] == ' ' || id[0] == '\t' || id[n - 1] == ' ' || id[n - 1] == '\t') return false;
  for (const char *c = id; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F || *c == '=') return false;
  return true;
}

// A label from another player: control characters (a line feed would start
// a line of its own in the file) become blanks; blanks at the ends go.
void clean_label(char *label) {
  // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 names, would be
  // negative and be taken for control characters.
  for (char *c = label; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = ' ';
  const std::string t = trim(label);
  std::memcpy(label, t.c_str(), t.size() + 1);
}

void note_skip(int line_number, const char *why) {
  s.keep_backup = true;
  // Only the first skipped line is described, but each one sets keep_backup above.
  if (!s.load_error.empty()) return;
  char text[160];
  std::snprintf(text, sizeof text, "moderation.ini line %d was skipped: %s.", line_number, why);
  s.load_error = text;
}

void read_line(const std::string &raw, int line_number, int *level) {
  // Text after a NUL byte is dropped, as the table holds C strings. Without a NUL, find gives npos
  // and the whole line stays.
  const std::string line = trim(raw.substr(0, raw.find('\0')));
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  if (line[0] == '[') {
    *level = line == "[ignored]" ? kModerationIgnored : line == "[blocked]" ? kModerationBlocked : kModerationNone;
    // The level is now kModerationNone, so the lines that follow are skipped as well until a known
    // section starts.
    if (*level == kModerationNone) note_skip(line_number, "it names a section other than [ignored] or [blocked]");
    return;
  }
  if (*level == kModerationNone) return note_skip(line_number, "it lies outside the [ignored] and [blocked] sections");
  // The messages here spell out 512 and 39; they must follow kModerationMaxEntries and
  // kModerationIdSize if those change.
  if (s.count >= kModerationMaxEntries) return note_skip(line_number, "the list already holds 512 players");
  // The first "=" splits the line, so "a1 = Bob = x" gives the id "a1" and the label "Bob = x". A
  // line without "=" is an id with an empty label.
  const size_t eq = line.find('=');
  const std::string id = trim(line.substr(0, eq));
  const std::string label = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
  if (id.empty()) return note_skip(line_number, "it has no account id before \"=\"");
  if (id.size() >= kModerationIdSize) return note_skip(line_number, "its account id is longer than 39 characters");
  ModerationEntry &e = s.entries[s.count++];
  copy_cut(e.id, sizeof e.id, id.c_str());
  // Cut, then trimmed again, so the label reads back as itself once saved.
  copy_cut(e.label, sizeof e.label, trim(label.substr(0, kModerationLabelSize - 1)).c_str());
  e.level = *level;
}

// The heading is written with the first matching entry, so a level without players leaves no
// section in the file.
void write_section(std::ostream &out, int level, const char *name) {
  bool any = false;
  for (int i = 0; i < s.count; ++i) {
    if (s.entries[i].level != level) continue;
    if (!any) out << "\n[" << name << "]\n";
    any = true;
    out << s.entries[i].id << " = " << s.entries[i].label << "\n";
  }
}

}  // namespace

extern "C" {

void velder_moderation_load(const char *folder) {
  s.count = 0;
  s.loaded = true;
  s.keep_backup = false;
  s.load_error.clear();
  s.path = std::string(folder && folder[0] ? folder : ".") + "/moderation.ini";
  if (s.path.size() > kPathMax) s.path.resize(kPathMax);
  std::string text;
  if (!qv::platform::read_regular_file(s.path.c_str(), kFileMaxBytes, &text)) {
    // No file yet: an empty list. One that cannot be read, or anything
    // else in its place (a FIFO, a folder), is not read nor replaced.
    if (errno != ENOENT) {
      // Blocks every save until a later load succeeds; velder_moderation_set then changes the list
      // in memory only.
      s.loaded = false;
      s.load_error = "moderation.ini cannot be read, so the list is empty and the file stays as it is.";
    }
    return;
  }
  std::istringstream in(std::move(text));
  int level = kModerationNone, line_number = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    ++line_number;
    // The test at == 0 lets an empty line through once. A line of 1,022 bytes is read in two
    // parts, at 0 and 511, both under the same line number.
    for (size_t at = 0; at == 0 || at < raw.size(); at += kLineChunk) read_line(raw.substr(at, kLineChunk), line_number, &level);
  }
}

// The text belongs to the state, and the next load may replace it; copy it to keep it longer.
const char *velder_moderation_load_error(void) { return s.load_error.c_str(); }

int velder_moderation_save(void) {
  if (!s.loaded) return -1;
  std::ostringstream text;
  text << kHeader;
  write_section(text, kModerationIgnored, "ignored");
  write_section(text, kModerationBlocked, "blocked");
  qv::platform::SiblingFile out(s.path);
  // The order protects the old file: the new text is written to the sibling first, then the backup
  // is made, and only the commit replaces the list. A failure before that leaves the list file as
  // it was.
  if (!out.write(text.str())) return -1;
  if (s.keep_backup) {
    // The old file had lines this list could not hold: keep it whole beside.
    std::string old;
    if (qv::platform::read_regular_file(s.path.c_str(), kFileMaxBytes, &old) &&
        qv::platform::publish_file(s.path + ".bak", old) != qv::platform::Publish::kOk)
      return -1;
  }
  if (out.commit() != qv::platform::Publish::kOk) return -1;
  // Cleared only after the commit, so a save that failed makes the backup again on the next try.
  s.keep_backup = false;
  return 0;
}

int velder_moderation_level(const char *id) {
  const ModerationEntry *e = find(id);
  return e ? e->level : kModerationNone;
}

// A blocked player counts as ignored too, since any level but kModerationNone hides their chat.
int velder_moderation_is_ignored(const char *id) { return velder_moderation_level(id) != kModerationNone; }
int velder_moderation_is_blocked(const char *id) { return velder_moderation_level(id) == kModerationBlocked; }

void velder_moderation_set(const char *id, const char *label, int level) {
  if (!id || !id[0]) return;
  char key[kModerationIdSize];
  copy_cut(key, sizeof key, id);
  if (!id_fits_file(key)) return;
  char name[kModerationLabelSize];
  copy_cut(name, sizeof name, label);
  clean_label(name);
  if (level != kModerationIgnored && level != kModerationBlocked) level = kModerationNone;
  ModerationEntry *e = const_cast<ModerationEntry *>(find(key));
  if (e) {
    // The last entry moves into the gap. Removing index 0 of three puts the former index 2 there,
    // so the order changes and indexes for velder_moderation_get do not outlive a removal.
    if (level == kModerationNone) {
      *e = s.entries[--s.count];
    } else {
      e->level = level;
      // An empty name keeps the label already stored, so a caller may change the level without
      // knowing the name.
      if (name[0]) copy_cut(e->label, sizeof e->label, name);
    }
  } else {
    if (level == kModerationNone || s.count >= kModerationMaxEntries) return;
    ModerationEntry &n = s.entries[s.count++];
    copy_cut(n.id, sizeof n.id, key);
    copy_cut(n.label, sizeof n.label, name);
    n.level = level;
  }
  velder_moderation_save();
}

int velder_moderation_count(void) { return s.count; }

int velder_moderation_get(int index, char *id, size_t id_size, char *label, size_t label_size, int *level) {
  // Outputs stay untouched for an index out of range; after this, each null output is simply left
  // out.
  if (index < 0 || index >= s.count) return 0;
  const ModerationEntry &e = s.entries[index];
  if (id && id_size) copy_cut(id, id_size, e.id);
  if (label && label_size) copy_cut(label, label_size, e.label);
  if (level) *level = e.level;
  return 1;
}

int velder_moderation_blocked_list(char *buf, size_t size) {
  const bool write = buf && size;
  if (write) buf[0] = '\0';
  size_t total = 0, used = 0;
  bool cut = false;
  for (int i = 0; i < s.count; ++i) {
    if (s.entries[i].level != kModerationBlocked) continue;
    const size_t sep = total ? 1 : 0, n = std::strlen(s.entries[i].id);
    if (write && !cut) {
      // Room is needed for the separator, the id and a terminator. With ids "ab" and "cde" and
      // size 6, the first needs 3 and fits; the second needs 2 + 1 + 3 + 1 = 7 and does not, so
      // buf holds "ab" and the result is 6.
      if (used + sep + n + 1 <= size) {
        if (sep) buf[used++] = ';';
        std::memcpy(buf + used, s.entries[i].id, n + 1);
        used += n;
      } else {
        // Once set, shorter ids further on are not written either, so buf is always an unbroken
        // start of the full text.
        cut = true;
      }
    }
    total += sep + n;
  }
  return static_cast<int>(total);
}

}  // extern "C"
