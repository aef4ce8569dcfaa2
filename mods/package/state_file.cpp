// mods/package/state_file.cpp — state.toml, the player's mod selection:
// format_version 2, [sources], one [[package]] per selection and one
// [[feature]] per feature choice. Read once after the first scan; written
// whole, through a uniquely named temporary sibling and a rename, when edits
// are kept.
//
// Every text written is valid TOML: control characters are escaped, and a
// text that is not UTF-8 (a path taken from a foreign file system, say) is
// refused before anything is written. Otherwise one strange path would make
// the whole file unreadable, and the next start would switch every mod off.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "mods/package/selection_rules.h"
#include "mods/package/toml_input.h"
#include "mods/package/value_rules.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

using namespace modpkg;

namespace {

struct StateFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A string, boolean or integer value as its text; false for any other type.
bool scalar_text(const toml::value &v, std::string &out) {
  if (v.is_string()) {
    out = v.as_string().str;
  } else if (v.is_boolean()) {
    out = v.as_boolean() ? "true" : "false";
  } else if (v.is_integer()) {
    out = std::to_string(v.as_integer());
  } else {
    return false;
  }
  return true;
}

// The table under key as a map ordered by key, so that the first bad entry is
// the same one on every run.
std::map<std::string, const toml::value *> ordered_table(const toml::value &parent, const char *key) {
  std::map<std::string, const toml::value *> out;
  if (!parent.contains(key)) return out;
  (void)toml::find<toml::table>(parent, key);  // the library's error for another type
  for (const auto &entry : parent.at(key).as_table()) out.emplace(entry.first, &entry.second);
  return out;
}

std::map<std::string, std::string> read_values(const toml::value &table, const char *message) {
  std::map<std::string, std::string> values;
  for (const auto &[key, value] : ordered_table(table, "values")) {
    std::string text;
    if (!scalar_text(*value, text)) throw StateFailure(message);
    values[key] = text;
  }
  return values;
}

// Option and resource ids written without quotes when they are plain.
bool bare_key(const std::string &key) {
  if (key.empty()) return false;
  for (unsigned char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

namespace modpkg {

// A TOML basic string: backslash and quote escaped, line feed and carriage
// return as \n and \r, other control characters (tab aside) as \u00XX,
// everything else as it is.
std::string quote_toml(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace modpkg

bool ModPackageManager::load_state(std::string *error) {
  selections.clear();
  sources.clear();
  const fs::path path = root / "state.toml";
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  try {
    const toml::value doc = parse_bounded_toml_file(path);
    const int64_t format_version = required_int(doc, "format_version");
    if (format_version != 1 && format_version != 2) throw StateFailure("unsupported state format_version");
    for (const auto &[name, value] : ordered_table(doc, "sources")) {
      if (!valid_id(name) || !value->is_string()) throw StateFailure("invalid shared source binding");
      sources[name] = fs::path(value->as_string().str);
    }
    if (doc.contains("package")) {
      for (const toml::value &t : toml::find<toml::array>(doc, "package")) {
        ModSelection s;
        const std::string id = required_string(t, "id");
        if (!valid_id(id)) throw StateFailure("invalid state package id");
        s.enabled = lenient_bool(t, "enabled", false);
        s.version = lenient_string(t, "version", "");
        s.values = read_values(t, "state option values must be scalar");
        selections[id] = std::move(s);
      }
    }
    if (format_version == 2 && doc.contains("feature")) {
      for (const toml::value &t : toml::find<toml::array>(doc, "feature")) {
        const std::string package_id = required_string(t, "package_id");
        const std::string id = required_string(t, "id");
        if (!valid_id(package_id) || !valid_id(id)) throw StateFailure("invalid state feature identity");
        ModFeatureSelection f;
        f.enabled = required_bool(t, "enabled");
        f.enabled_explicit = true;
        f.values = read_values(t, "state feature option values must be scalar");
        for (const auto &[resource, value] : ordered_table(t, "resources")) {
          if (!valid_id(resource)) throw StateFailure("invalid state feature resource id");
          if (!value->is_string()) throw StateFailure("state feature resource paths must be strings");
          f.resources[resource] = value->as_string().str;
        }
        selections[package_id].feature[id] = std::move(f);
      }
    }
    return true;
  } catch (const std::exception &e) {
    if (error) *error = path.string() + ": " + toml_error_sentence(e);
    return false;
  }
}

bool ModPackageManager::save_state(std::string *error) const {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // The whole text first: nothing is written when a text is not UTF-8.
  std::string text = "format_version = 2\n";
  bool utf8 = true;
  auto quoted = [&](const std::string &s) {
    utf8 = utf8 && qv::platform::utf8_error_offset(s) == std::string_view::npos;
    return quote_toml(s);
  };
  auto key = [&](const std::string &k) { return bare_key(k) ? k : quoted(k); };
  auto values = [&](const char *table, const std::map<std::string, std::string> &map) {
    if (map.empty()) return;
    text += std::string("[") + table + "]\n";
    for (const auto &[k, v] : map) text += key(k) + " = " + quoted(v) + "\n";
  };
  if (!sources.empty()) {
    text += "\n[sources]\n";
    for (const auto &[name, path] : sources) text += quoted(name) + " = " + quoted(path.string()) + "\n";
  }
  for (const auto &[id, s] : selections) {
    text += "\n[[package]]\nid = " + quoted(id) + "\n";
    if (!s.version.empty()) text += "version = " + quoted(s.version) + "\n";
    const ModPackage *p = find_selected(packages, id, s);
    if (p && p->feature.size() == 1 && p->feature[0].legacy) {
      text += std::string("enabled = ") + (s.enabled ? "true" : "false") + "\n";
      values("package.values", s.values);
    }
  }
  for (const auto &[id, s] : selections) {
    const ModPackage *p = find_selected(packages, id, s);
    for (const auto &[feature_id, f] : s.feature) {
      text += "\n[[feature]]\npackage_id = " + quoted(id) + "\nid = " + quoted(feature_id) + "\n";
      bool enabled = f.enabled;
      if (!f.enabled_explicit && p)
        if (const ModFeature *feature = find_feature(*p, feature_id)) enabled = feature->default_enabled;
      text += std::string("enabled = ") + (enabled ? "true" : "false") + "\n";
      values("feature.values", f.values);
      values("feature.resources", f.resources);
    }
  }
  if (!utf8) return fail("cannot write state: a path or value is not valid UTF-8");

  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail("cannot create mods directory: " + ec.message());
  // A uniquely named sibling rather than one "state.toml.tmp": two instances
  // saving at once never write the same temporary file. The rename replaces
  // the old file in one step, so a failed one leaves it as it was. A sibling
  // that could not be published is removed, not kept: under its unique name
  // nothing would ever read it, and one more would pile up beside the
  // catalog at every failed commit.
  qv::platform::SiblingFile file((root / "state.toml").string());
  if (!file.is_open()) return fail(std::string("cannot write ") + file.tried());
  file.write(text);
  switch (file.commit()) {
    case qv::platform::Publish::kOk: return true;
    case qv::platform::Publish::kCannotWrite: return fail(std::string("cannot finish ") + file.tried());
    default: return fail("cannot publish state: " + std::error_code(errno, std::generic_category()).message());
  }
}

}  // namespace QuorvalenV4
