// input/binds/ini_kv_write.cpp — launcher_ini_kv_write: one "key = value"
// line set inside one section of an INI-style file, every other line kept.
#include <string>
#include <strings.h>
#include <vector>

#include "input/binds/binds_file.h"
#include "input/binds/host_keymap.h"

namespace {

constexpr size_t kEntryMax = 767;
constexpr size_t kHeaderMax = 95;

size_t first_non_blank(const std::string &line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

bool is_header(const std::string &line) {
  const size_t i = first_non_blank(line);
  return i < line.size() && line[i] == '[';
}

bool names_section(const std::string &line, const std::string &section) {
  if (!is_header(line)) return false;
  const size_t open = first_non_blank(line) + 1;
  const size_t close = line.find(']', open);
  const std::string name = line.substr(open, close == std::string::npos ? std::string::npos : close - open);
  return name.size() == section.size() && strcasecmp(name.c_str(), section.c_str()) == 0;
}

bool blank(const std::string &line) { return first_non_blank(line) == line.size(); }

// After pos: the key (without case), optional blanks, then '='.
bool key_then_equals(const std::string &line, size_t pos, const std::string &key) {
  if (line.size() - pos < key.size() || strncasecmp(line.c_str() + pos, key.c_str(), key.size()) != 0) return false;
  pos += key.size();
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos < line.size() && line[pos] == '=';
}

bool live_entry(const std::string &line, const std::string &key) {
  const size_t i = first_non_blank(line);
  return i < line.size() && line[i] != '#' && key_then_equals(line, i, key);
}

bool commented_entry(const std::string &line, const std::string &key) {
  size_t i = first_non_blank(line);
  if (i >= line.size() || line[i] != '#') return false;
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return key_then_equals(line, i, key);
}

}  // namespace

extern "C" void launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !path[0] || !section || !key) return;
  std::string entry = binds::entry_line(key, value ? value : "");
  if (entry.size() > kEntryMax) entry.resize(kEntryMax);
  std::string header = "[" + binds::line_safe(section) + "]";
  if (header.size() > kHeaderMax) header.resize(kHeaderMax);
  const std::string sec = binds::line_safe(section);
  const std::string k = binds::line_safe(key);

  // A file that exists but cannot be read is left alone: rewriting it from
  // nothing would lose every other line.
  std::string text;
  if (binds::read_whole(path, text) == binds::ReadResult::kUnreadable) return;
  std::vector<std::string> lines = binds::split_lines(text);

  size_t head = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (names_section(lines[i], sec)) {
      head = i;
      break;
    }
  if (lines.empty()) {
    lines = {header, entry};
  } else if (head == lines.size()) {
    if (!lines.back().empty()) lines.push_back("");
    lines.push_back(header);
    lines.push_back(entry);
  } else {
    size_t end = head + 1;
    while (end < lines.size() && !is_header(lines[end])) ++end;
    size_t target = lines.size();
    for (size_t i = head + 1; i < end && target == lines.size(); ++i)
      if (live_entry(lines[i], k)) target = i;
    for (size_t i = head + 1; i < end && target == lines.size(); ++i)
      if (commented_entry(lines[i], k)) target = i;
    if (target != lines.size()) {
      lines[target] = entry;
    } else {
      size_t after = head;  // the last body line holding more than blanks
      for (size_t i = head + 1; i < end; ++i)
        if (!blank(lines[i])) after = i;
      lines.insert(lines.begin() + static_cast<long>(after + 1), entry);
    }
  }
  std::string out;
  for (const std::string &line : lines) out += line + "\n";
  binds::write_text_atomic(path, out);
}
