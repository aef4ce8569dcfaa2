// config/game_toml_upsert.cpp — the one edit the program makes to game.toml:
// the line of one boolean key in its [controller] section, replaced or
// added, every other line kept (comments, layout, other sections).
//
// The edit works on lines, not on a parsed document, so that the file keeps
// its comments. A missing game.toml is created holding the section alone.
// Two guards the line edit alone would not give:
// - game.toml is the game's own configuration: a file that is there but
//   cannot be read is left alone rather than replaced by a lone
//   [controller] section (that would lose the whole configuration), and the
//   new text is written to a temporary sibling and moved into place, so an
//   interrupted write never leaves half a file.
// - a [controller] table the line edit does not recognise (an inline table,
//   dotted or quoted keys) could turn the result into a duplicate key or
//   table; the new text must parse and hold the key with the new value, or
//   nothing is written.
#include "config/game_toml_upsert.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <toml.hpp>

#include "config/toml_text.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line without its leading blanks and tabs.
std::string_view trimmed_front(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  return line.substr(i);
}

std::string_view trimmed(std::string_view s) {
  s = trimmed_front(s);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool starts_table(std::string_view line) {
  const std::string_view t = trimmed_front(line);
  return !t.empty() && t.front() == '[';
}

// "[controller]" with blanks anywhere around the name and anything after the
// "]"; not "[controller.sub]", "[[controller]]" or "[]".
bool is_controller_header(std::string_view line) {
  if (!starts_table(line)) return false;
  const std::string_view t = trimmed_front(line);
  const size_t close = t.find(']');
  return close != std::string_view::npos && trimmed(t.substr(1, close - 1)) == "controller";
}

// A line that sets key: the key, blanks or tabs, then "=".
bool sets_key(std::string_view line, std::string_view key) {
  std::string_view t = trimmed_front(line);
  if (t.substr(0, key.size()) != key) return false;
  t.remove_prefix(key.size());
  return !trimmed_front(t).empty() && trimmed_front(t).front() == '=';
}

// The whole file, or false when it cannot be read. Opened through the
// regular-file reader, so a FIFO put in game.toml's place is refused at once
// instead of holding the launcher's hand-off.
bool read_whole(const fs::path &path, std::string &text) {
  std::unique_ptr<FILE, int (*)(FILE *)> f(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!f) return false;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
  return !std::ferror(f.get());
}

// Lines split at line feeds, each without a final carriage return; the empty
// rest after a final line feed is not a line.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = last ? text.size() : end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The text with the key's line in [controller] replaced or added. Every line
// ends in a line feed alone; the last one only when the file's did.
std::string upserted(const std::string &text, const std::string &key, const std::string &new_line) {
  std::vector<std::string> lines = split_lines(text);
  size_t header = 0;
  while (header < lines.size() && !is_controller_header(lines[header])) ++header;
  if (header == lines.size()) {
    std::string out = joined(lines);
    if (!lines.empty()) out += '\n';
    return out + "\n[controller]\n" + new_line + "\n";
  }
  size_t end = header + 1;
  while (end < lines.size() && !starts_table(lines[end])) ++end;

  size_t insert_after = header;
  bool replaced = false;
  for (size_t i = header + 1; i < end; ++i) {
    const std::string_view t = trimmed_front(lines[i]);
    if (!t.empty()) insert_after = i;  // a comment counts as content
    if (t.empty() || t.front() == '#') continue;
    if (sets_key(lines[i], key)) {
      lines[i] = new_line;
      replaced = true;
      break;
    }
  }
  if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_after) + 1, new_line);
  std::string out = joined(lines);
  if (!text.empty() && text.back() == '\n') out += '\n';
  return out;
}

// The edited text parses and its [controller] table holds the key with the
// value: the line edit did what it meant to.
bool holds(const std::string &text, const std::string &key, bool value, const fs::path &path) {
  try {
    const toml::value root = parse_toml_text(text, path.string());
    const toml::value &controller = toml::find(root, "controller");
    return toml::find<bool>(controller, key) == value;
  } catch (const std::exception &) {
    return false;
  }
}

}  // namespace

bool upsert_game_toml_controller_bool(const fs::path &game_toml, const char *key, bool value) {
  if (!key || !*key) return false;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(game_toml, ec);
  const bool missing = st.type() == fs::file_type::not_found;
  if (ec && !missing) return false;
  std::string text;
  if (!missing && !read_whole(game_toml, text)) return false;
  const std::string new_line = std::string(key) + " = " + (value ? "true" : "false");
  const std::string edited = upserted(text, key, new_line);
  if (!holds(edited, key, value, game_toml)) return false;
  if (missing) {
    // Created only where nothing is yet: a game.toml that appeared
    // meanwhile stays as it is.
    qv::platform::SiblingFile created(game_toml.string(), 0644);
    return created.write(edited) && created.commit_new() == qv::platform::Publish::kOk;
  }
  if (edited == text) return true;
  // Through a link, the file it names is replaced, not the link.
  const fs::path target = fs::is_symlink(game_toml, ec) ? fs::canonical(game_toml, ec) : game_toml;
  if (ec) return false;
  return psx::atomic_write_file(target, edited);
}

}  // namespace QuorvalenV4
