#include "config/toml_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"

namespace QuorvalenV4 {

namespace {

// Skips a string starting at text[i] (a quote); returns the index after it,
// or text.size() when it never ends (the library then reports the error).
size_t skip_string(std::string_view text, size_t i) {
  const char quote = text[i];
  const bool triple = text.substr(i, 3) == std::string(3, quote);
  i += triple ? 3 : 1;
  while (i < text.size()) {
    const char c = text[i];
    if (quote == '"' && c == '\\') {
      i += 2;
      continue;
    }
    if (c == quote) {
      if (!triple) return i + 1;
      if (text.substr(i, 3) == std::string(3, quote)) {
        // A closing run may hold up to two more quotes that belong to the text.
        i += 3;
        while (i < text.size() && text[i] == quote) ++i;
        return i;
      }
    }
    if (c == '\n' && !triple) return i;  // the library refuses this line
    ++i;
  }
  return i;
}

// A headline or a note without the full stop some of the library's carry,
// so the sentence they are set into reads as one.
std::string_view without_full_stop(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string toml_nesting_problem(std::string_view text) {
  std::vector<char> open;  // '[' arrays and '{' inline tables
  bool key_context = true;
  int key_parts = 1;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = skip_string(text, i);
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '\n' && open.empty()) {
      key_context = true;
      key_parts = 1;
    } else if (c == '[' && open.empty() && key_context) {
      // A table header: its dotted parts nest tables.
      int parts = 1;
      ++i;
      while (i < text.size() && text[i] != ']' && text[i] != '\n') {
        if (text[i] == '"' || text[i] == '\'') {
          i = skip_string(text, i);
          continue;
        }
        if (text[i] == '.' && ++parts > kMaxTomlNesting) return "table header has too many dotted parts";
        ++i;
      }
      continue;
    } else if (c == '[' || c == '{') {
      open.push_back(c);
      if (int(open.size()) > kMaxTomlNesting) return "arrays and tables nest too deep";
      key_context = c == '{';
      key_parts = 1;
    } else if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
      key_context = false;
    } else if (c == ',' && !open.empty() && open.back() == '{') {
      key_context = true;
      key_parts = 1;
    } else if (c == '=') {
      key_context = false;
    } else if (c == '.' && key_context && ++key_parts > kMaxTomlNesting) {
      return "key has too many dotted parts";
    }
    ++i;
  }
  return {};
}

toml::value parse_toml_text(std::string text, const std::string &name) {
  if (const size_t bad = qv::platform::utf8_error_offset(text); bad != std::string_view::npos)
    throw toml::syntax_error(fmt::format("byte {} is not valid UTF-8", bad), toml::source_location());
  if (std::string problem = toml_nesting_problem(text); !problem.empty())
    throw toml::syntax_error(problem, toml::source_location());
  std::istringstream in(std::move(text));
  return toml::parse(in, name);
}

toml::value parse_toml_file(const std::filesystem::path &path) {
  std::unique_ptr<FILE, int (*)(FILE *)> f(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!f) {
    // open_regular_file gives EINVAL for a FIFO, a device or a socket.
    if (errno == EINVAL) throw std::runtime_error(path.string() + " is not a regular file");
    throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  }
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f.get())) > 0) {
    bytes.append(buf, n);
    if (bytes.size() > kMaxConfigFileBytes) throw std::runtime_error(path.string() + " is larger than 16 MiB");
  }
  if (std::ferror(f.get())) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  return parse_toml_text(std::move(bytes), path.string());
}

std::string toml_error_sentence(const std::exception &e) {
  const std::string what = e.what();
  const std::string_view kTag = "[error] ";
  if (what.compare(0, kTag.size(), kTag) != 0) return what.substr(0, what.find('\n'));
  std::vector<std::string_view> lines;
  for (size_t at = 0; at <= what.size();) {
    const size_t end = std::min(what.find('\n', at), what.size());
    lines.emplace_back(what.data() + at, end - at);
    at = end + 1;
  }
  std::string_view headline = lines[0].substr(kTag.size());
  // "toml::parse_key_value_pair: ..." or "toml::value::as_string(): ...".
  if (headline.substr(0, 6) == "toml::")
    if (const size_t colon = headline.find(": "); colon != std::string_view::npos) headline.remove_prefix(colon + 2);
  // The excerpt: " 3 | text" lines, each followed by "   | ^--- note"; a
  // report about two places (a key defined twice) ends with the later one.
  unsigned long line = 0;
  std::string_view note;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    const size_t bar = l.find(" | ");
    if (bar == std::string_view::npos) continue;
    std::string_view left = l.substr(0, bar);
    while (!left.empty() && left.front() == ' ') left.remove_prefix(1);
    if (!left.empty() && std::isdigit(static_cast<unsigned char>(left.front()))) {
      if (!line) line = std::strtoul(std::string(left).c_str(), nullptr, 10);
      continue;
    }
    std::string_view marks = l.substr(bar + 3);
    while (!marks.empty() && (marks.front() == '^' || marks.front() == '~' || marks.front() == ' ')) marks.remove_prefix(1);
    if (marks.substr(0, 4) == "--- ") marks.remove_prefix(4);
    if (!marks.empty()) note = marks;
  }
  if (const auto *located = dynamic_cast<const toml::exception *>(&e); located && located->location().line() > 0)
    line = located->location().line();
  std::string sentence = line ? "line " + std::to_string(line) + ": " : std::string();
  sentence += without_full_stop(headline);
  if (note = without_full_stop(note); !note.empty()) sentence += " (" + std::string(note) + ")";
  return sentence;
}

}  // namespace QuorvalenV4
