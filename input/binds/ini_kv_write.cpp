// input/binds/ini_kv_write.cpp — the INI writers' matching of sections and
// keys (qv::input::binds::ini_line_sets, qv::input::binds::ini_set_entry), and
// launcher_ini_kv_write: one "key = value" line set inside one section of an
// INI-style file, every other line kept.
#include <string>
#include <strings.h>
#include <vector>

#include "input/binds/binds_file.h"
#include "input/binds/host_keymap.h"

namespace {

// Finds and replaces single entries in INI text held as a list of lines. ini_set_entry changes or
// adds one entry in that list and leaves reading and writing the file to its caller, while
// ini_line_sets only tells whether a line is a live entry for a key. launcher_ini_kv_write does
// the full round: read, split, set, join and replace the file. How names compare, and whether a
// commented-out entry may be reused, is up to the caller.
constexpr size_t kEntryMax = 767;
constexpr size_t kHeaderMax = 95;

size_t first_non_blank(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

bool same(std::string_view a, std::string_view b, qv::input::binds::IniCase match) {
  // Equal lengths are required first: strncasecmp gets plain pointers into views that need not end
  // in a terminator, and the count must not run past either one.
  if (a.size() != b.size()) return false;
  return match == qv::input::binds::IniCase::kIgnore ? strncasecmp(a.data(), b.data(), a.size()) == 0 : a == b;
}

bool is_header(std::string_view line) {
  const size_t i = first_non_blank(line);
  return i < line.size() && line[i] == '[';
}

bool names_section(std::string_view line, std::string_view section, qv::input::binds::IniCase match) {
  if (!is_header(line)) return false;
  const size_t open = first_non_blank(line) + 1;
  const size_t close = line.find(']', open);
  // Compares only what stands between the brackets, so text after ']' does not matter. With no ']'
  // the rest of the line is the name.
  return same(line.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open), section,
              match);
}

bool blank(std::string_view line) { return first_non_blank(line) == line.size(); }

// After pos: the key, optional blanks, then '='.
bool key_then_equals(std::string_view line, size_t pos, std::string_view key, qv::input::binds::IniCase match) {
  // Callers pass a pos no greater than the line's length; otherwise the unsigned subtraction would
  // wrap.
  if (line.size() - pos < key.size() || !same(line.substr(pos, key.size()), key, match)) return false;
  pos += key.size();
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  // Requiring '=' right after the key and its blanks keeps a key from matching a longer one:
  // "Turbo" does not match "TurboToggle = F9".
  return pos < line.size() && line[pos] == '=';
}

bool commented_entry(std::string_view line, std::string_view key, qv::input::binds::IniCase match) {
  size_t i = first_non_blank(line);
  // Exactly one '#' is skipped, so an entry behind "##" is not recognised.
  if (i >= line.size() || line[i] != '#') return false;
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return key_then_equals(line, i, key, match);
}

}  // namespace

namespace qv::input::binds {

bool ini_line_sets(std::string_view line, std::string_view key, IniCase match) {
  const size_t i = first_non_blank(line);
  return i < line.size() && line[i] != '#' && key_then_equals(line, i, key, match);
}

void ini_set_entry(std::vector<std::string> &lines, std::string_view section, std::string_view key,
                   const std::string &entry, IniCase match, IniComments comments) {
  std::string header = "[" + std::string(section) + "]";
  if (header.size() > kHeaderMax) header.resize(kHeaderMax);
  // lines.size() stands for "not found". If several headers carry the name, the first one is used.
  size_t head = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (names_section(lines[i], section, match)) {
      head = i;
      break;
    }
  // Handled before the next case, which calls lines.back() and needs at least one line.
  if (lines.empty()) {
    lines = {header, entry};
    return;
  }
  if (head == lines.size()) {
    // Separates the new section from the text above it, unless the last line is empty already.
    if (!lines.back().empty()) lines.push_back("");
    lines.push_back(header);
    lines.push_back(entry);
    return;
  }
  // The section ends at the next header or the end of the list. Searching only up to there keeps
  // an equal key in another section unchanged.
  size_t end = head + 1;
  while (end < lines.size() && !is_header(lines[end])) ++end;
  size_t target = lines.size();
  // A live entry is looked for through the whole section before any comment is considered, so it
  // wins even when a commented-out one stands above it.
  for (size_t i = head + 1; i < end && target == lines.size(); ++i)
    if (ini_line_sets(lines[i], key, match)) target = i;
  for (size_t i = head + 1; i < end && target == lines.size() && comments == IniComments::kTakeOver; ++i)
    if (commented_entry(lines[i], key, match)) target = i;
  if (target != lines.size()) {
    lines[target] = entry;
    return;
  }
  // Starting at head puts the entry straight under the header when the body is blank. With the
  // header at 0, "a=1" at 1 and a blank line at 2, the entry goes in at 2 and the blank line still
  // separates the next section.
  size_t after = head;  // the last body line holding more than blanks
  for (size_t i = head + 1; i < end; ++i)
    if (!blank(lines[i])) after = i;
  lines.insert(lines.begin() + static_cast<long>(after + 1), entry);
}

}  // namespace qv::input::binds

extern "C" void launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !path[0] || !section || !key) return;
  // A null value is written as an empty one; a null section or key, or a path that is null or
  // empty, has already ended the call.
  std::string entry = qv::input::binds::entry_line(key, value ? value : "");
  if (entry.size() > kEntryMax) entry.resize(kEntryMax);

  // A file that exists but cannot be read is left alone: rewriting it from
  // nothing would lose every other line.
  std::string text;
  if (qv::input::binds::read_whole(path, text) == qv::input::binds::ReadResult::kUnreadable) return;
  std::vector<std::string> lines = qv::input::binds::split_lines(text);
  // Section and key pass through line_safe because both are searched for and a new header is built
  // from the section; each has to be a single line. Letter case is ignored in both.
  qv::input::binds::ini_set_entry(lines, qv::input::binds::line_safe(section), qv::input::binds::line_safe(key), entry, qv::input::binds::IniCase::kIgnore);
  std::string out;
  // Each line gets its own line break, so the file ends with one even if it did not before.
  for (const std::string &line : lines) out += line + "\n";
  qv::input::binds::write_text_atomic(path, out);
}
