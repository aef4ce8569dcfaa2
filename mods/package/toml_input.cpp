#include "mods/package/toml_input.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "config/toml_text.h"
#include "platform/fs.h"

namespace QuorvalenV4::modpkg {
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

toml::value parse_bounded_toml_file(const std::filesystem::path &path) {
  // Only a regular file: a FIFO in a manifest's or the state file's place is
  // refused at once instead of holding the scan.
  std::unique_ptr<FILE, int (*)(FILE *)> f(qv::platform::open_regular_file(path.c_str()), &std::fclose);
  if (!f) throw std::runtime_error("cannot open file");
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f.get())) > 0) {
    bytes.append(buf, n);
    if (bytes.size() > kMaxTomlFileBytes) throw std::runtime_error("file is larger than 1 MiB");
  }
  if (std::ferror(f.get())) throw std::runtime_error("cannot read file");
  if (std::string problem = toml_nesting_problem(bytes); !problem.empty()) throw std::runtime_error(problem);
  return parse_toml_text(std::move(bytes), path.string());
}

std::string required_string(const toml::value &table, const char *key) {
  return toml::find<std::string>(table, key);
}

int64_t required_int(const toml::value &table, const char *key) { return toml::find<int64_t>(table, key); }

bool required_bool(const toml::value &table, const char *key) { return toml::find<bool>(table, key); }

std::string optional_string(const toml::value &table, const char *key, const std::string &fallback) {
  return table.contains(key) ? toml::find<std::string>(table, key) : fallback;
}

std::string lenient_string(const toml::value &table, const char *key, const std::string &fallback) {
  if (!table.contains(key)) return fallback;
  const toml::value &v = table.at(key);
  return v.is_string() ? v.as_string().str : fallback;
}

int64_t lenient_int(const toml::value &table, const char *key, int64_t fallback) {
  if (!table.contains(key)) return fallback;
  const toml::value &v = table.at(key);
  return v.is_integer() ? v.as_integer() : fallback;
}

bool lenient_bool(const toml::value &table, const char *key, bool fallback) {
  if (!table.contains(key)) return fallback;
  const toml::value &v = table.at(key);
  return v.is_boolean() ? v.as_boolean() : fallback;
}

}  // namespace QuorvalenV4::modpkg
