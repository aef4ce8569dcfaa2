// input/binds/binds_file.h — what the binding files (keybinds.ini, input.ini,
// config.ini) have in common on disk: telling a missing file from one that
// cannot be read, replacing a file whole through a temporary sibling, and
// composing "key = value" lines that cannot break into further lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::input::binds {

enum class FileState {
  kMissing,  // nothing at the path: a default file may be created
  kPresent,  // something is there (readable or not)
  kUnknown,  // the path could not be examined (permissions, I/O): leave it alone
};

// What is at path. A default file is written only for kMissing: an existing
// file that fails to open is the player's, and is never replaced.
FileState file_state(const std::string &path);

// Replaces path with text: written to a uniquely named temporary sibling
// (qv::platform::SiblingFile), flushed to disk and moved over path, so a crash or a full disk leaves the old file or the new
// one, never a torn one. Through a link the file it names is replaced (the
// link stays), and an existing file keeps its permissions. False (and path
// untouched) on any failure.
bool write_text_atomic(const std::string &path, std::string_view text);

// write_text_atomic for a file written whole from memory, refused (false)
// when something is at path that cannot be read: a file the program cannot
// read is the player's, and is never replaced.
bool rewrite_file(const std::string &path, std::string_view text);

// The text with every control character (CR and LF among them) turned into a
// space: a value written into one line stays in that line.
std::string line_safe(std::string_view text);

// "key = value" with both parts made line-safe: the one way binding writers
// compose an entry line, so a device name or a value holding a line break
// cannot add a section or an entry of its own.
std::string entry_line(std::string_view key, std::string_view value);

// Reads a whole file in binary. kMissing: nothing at the path (text empty);
// kUnreadable: something is there that cannot be read, which a writer must
// leave alone (rewriting it from nothing would lose the player's lines).
enum class ReadResult { kRead, kMissing, kUnreadable };
ReadResult read_whole(const std::string &path, std::string &text);

// ---- INI-style lines -----------------------------------------------------
// One line as every binding reader reads it: blank lines and comments ('#'
// or ';' first) say nothing; "[name]" opens a section (name: the text
// between '[' and the first ']', or the line's end, as written); a line with
// an '=' is an entry (key and value: the text before and after the first
// '=', trimmed); any other line says nothing either.
struct IniLine {
  enum class Kind { kNothing, kSection, kEntry };
  Kind kind = Kind::kNothing;
  std::string name;   // kSection
  std::string key;    // kEntry
  std::string value;  // kEntry
};
IniLine ini_line(std::string_view raw);

// How a writer matches section names and keys: as the file's reader does.
enum class IniCase { kExact, kIgnore };
// Whether line (after blanks) is "key", blanks, then '='.
bool ini_line_sets(std::string_view line, std::string_view key, IniCase match);
// Whether a commented-out entry ("# key = ...") is taken over by the writer
// (the launcher's keybinds files, where the comment shows the player what
// can be set) or left as the comment it is (a runner's settings file).
enum class IniComments { kTakeOver, kLeave };
// Puts entry (a whole "key = value" line) into section [section] of lines:
// over the section's live line for key, else (kTakeOver) over a commented-out
// one, else after the section's last line that is not blank; a missing
// section is added at the end (after a blank line) with the entry. Every
// other line stays as it was.
void ini_set_entry(std::vector<std::string> &lines, std::string_view section, std::string_view key,
                   const std::string &entry, IniCase match, IniComments comments = IniComments::kTakeOver);

// Lines of a text split at LF, one CR before each LF dropped; a last piece
// after the final LF is a line only when it is not empty.
std::vector<std::string> split_lines(std::string_view text);

// The lines a reader of fixed-size line buffers sees: each line of the file
// (its LF dropped) cut into pieces of at most max characters, each piece a
// line of its own. False when the file cannot be opened for reading.
bool read_line_pieces(const std::string &path, size_t max, std::vector<std::string> &lines);

// The text without leading and trailing characters of ws.
std::string trim(std::string_view text, const char *ws = " \t\n\v\f\r");
std::string lower(std::string text);
// Case-insensitive equality of ASCII texts.
bool same_text_nocase(std::string_view a, std::string_view b);
// Copies text into out (at most size - 1 bytes and a terminator); nothing
// for a null out or a size of 0 or less.
void copy_text(char *out, long size, std::string_view text);
// A decimal integer at the start of text (after blanks, with a sign), as
// atoi reads it; 0 without digits.
long leading_decimal(std::string_view text);

}  // namespace qv::input::binds
