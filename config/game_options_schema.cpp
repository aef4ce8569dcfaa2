// config/game_options_schema.cpp — game_options.toml, the schema of the
// persistent game options shipped beside game.toml: one [[option]] table per
// guest-RAM field.
#include <string>
#include <system_error>

#include "config/config_internal.h"
#include "config/game_options.h"

namespace QuorvalenV4 {

namespace fs = std::filesystem;
using namespace config_detail;

namespace {

// The options file keeps one "name=value" line per option and skips lines
// that begin with '#': a name holding a line break or '=', or beginning with
// '#', would not read back as itself (and could forge a format_version line
// that refuses the whole file).
bool storable_name(const std::string &name) {
  return name.find_first_of("\r\n=") == std::string::npos && (name.empty() || name[0] != '#');
}

// The name as the message shows it: line breaks spelled out.
std::string shown_name(const std::string &name) {
  std::string out;
  for (const char c : name) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace

std::vector<GameOption> load_game_options(const fs::path &path) {
  std::vector<GameOption> out;
  if (path.empty()) return out;
  std::error_code ec;
  const fs::file_type type = fs::status(path, ec).type();
  if (ec || type == fs::file_type::not_found || type == fs::file_type::none) return out;

  toml::value root;
  try {
    root = parse_toml_file(path);
  } catch (const toml::syntax_error &e) {
    fail("TOML syntax error in {}: {}", path.string(), toml_error_sentence(e));
  }
  return reading_keys(path.string(), [&] {
    const toml::value *options = find_key(root, "option");
    if (!options) return out;
    for (const toml::value &t : options->as_array()) {
      GameOption o;
      o.name = toml::find<std::string>(t, "name");
      if (!storable_name(o.name))
        fail("game_options [[option]] name '{}' cannot be kept in the options file: a name holds no line break "
             "or '=' and does not begin with '#'",
             shown_name(o.name));
      o.addr = parse_hex(toml::find<std::string>(t, "addr"), fmt::format("game_options [[option]] '{}' addr", o.name));
      const int64_t size = toml::find(t, "size").as_integer();
      o.size = static_cast<int32_t>(static_cast<uint32_t>(size));  // the low 32 bits count
      if (o.size != 1 && o.size != 2) fail("game_options [[option]] '{}' size must be 1 or 2: {}", o.name, size);
      if (auto v = find_key(t, "init_store_pc"))
        o.init_store_pc = parse_hex(str_of(*v), fmt::format("game_options '{}' init_store_pc", o.name));
      // A min without max is no range.
      if (auto max = find_key(t, "max")) {
        o.has_range = true;
        o.max = max->as_integer();
        if (auto min = find_key(t, "min")) o.min = min->as_integer();
        if (o.max < o.min) fail("game_options '{}' max ({}) < min ({})", o.name, o.max, o.min);
      }
      out.push_back(std::move(o));
    }
    return out;
  });
}

}  // namespace QuorvalenV4
