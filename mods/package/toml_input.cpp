/*
 * Reads a TOML file whole under a size limit, hands the text to parse_toml_text, and reads typed
 * values out of the parsed tables. The lenient readers test the type before they convert, while
 * the others leave a mismatch to the library's exception.
 */
#include "mods/package/toml_input.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "config/toml_text.h"
#include "platform/fs.h"

namespace QuorvalenV4::modpkg {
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
    // Checked after every chunk, so the text exceeds the limit by at most one buffer before the
    // read stops. A file of exactly 1 MiB passes.
    if (bytes.size() > kMaxTomlFileBytes) throw std::runtime_error("file is larger than 1 MiB");
  }
  // fread returns 0 at the end of the file and on an error alike; without this test a partly read
  // file would be parsed as if complete.
  if (std::ferror(f.get())) throw std::runtime_error("cannot read file");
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
  // Nothing is converted: an integer 2 under the key gives the fallback, not "2".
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
