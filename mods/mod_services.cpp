/*
 * Compares the registered plugin ids with those declared by manifests on disk, and keeps the
 * session's settings in one file-wide record. The audit gathers ids from all folders into one set
 * before comparing, so a plugin may be declared under any of them.
 */
#include "mods/mod_services.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <toml.hpp>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

struct SessionState {
  bool initialized = false;
  bool hide_hidden_features = false;
  bool content_negotiation = false;
  std::string game_id;
  fs::path mods_root;
};
SessionState s_session;

// Reads one manifest and adds the ids of its [[plugin]] entries; false with
// the reader's message on failure.
bool read_manifest_plugins(const fs::path &manifest, std::set<std::string> &ids, std::string &error) {
  // The parser reports bad syntax by throwing; the catch turns that into text, so one broken
  // manifest does not end the audit.
  try {
    std::ifstream file(manifest, std::ios::binary);
    if (!file) {
      error = "cannot be read";
      return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // The TOML library reads past its buffer on some text that is not UTF-8.
    if (const size_t bad = platform::utf8_error_offset(bytes.str()); bad != std::string_view::npos) {
      error = "byte " + std::to_string(bad) + " is not valid UTF-8";
      return false;
    }
    std::istringstream in(bytes.str());
    toml::value root = toml::parse(in, manifest.string());
    // A manifest without plugins is valid and counts as read.
    if (!root.is_table() || !root.contains("plugin")) return true;
    const toml::value &plugins = root.at("plugin");
    if (!plugins.is_array()) {
      error = "plugin must be an array of tables";
      return false;
    }
    for (const auto &entry : plugins.as_array()) {
      if (!entry.is_table() || !entry.contains("id") || !entry.at("id").is_string()) {
        error = "plugin entry needs a string id";
        return false;
      }
      // Ids go in as they are met: if the second entry lacks an id, the first stays declared
      // although the manifest is reported as an error.
      ids.insert(entry.at("id").as_string());
    }
    return true;
  } catch (const std::exception &e) {
    error = e.what();
    return false;
  }
}

}  // namespace

ModPluginAudit mod_audit_registered_plugins(const std::vector<fs::path> &folders) {
  ModPluginAudit audit;
  std::set<std::string> declared;
  for (const fs::path &folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      audit.errors.push_back(folder.string() + ": not a directory");
      continue;
    }
    // A failed step turns the iterator into the end iterator, so only ec tells a broken walk from
    // a finished one; it is checked after the loop.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      // With its own error code, a failed type query skips just this entry and is not reported as
      // a failed walk.
      if (!it->is_regular_file(sec) || it->path().filename() != "manifest.toml") continue;
      std::string error;
      if (read_manifest_plugins(it->path(), declared, error))
        ++audit.manifests;
      else
        audit.errors.push_back(it->path().string() + ": " + error);
    }
    if (ec) audit.errors.push_back(folder.string() + ": " + ec.message());
  }
  audit.declared.assign(declared.begin(), declared.end());
  // With a and b registered and b and c declared, undeclared receives a; c is no error and appears
  // only in declared.
  for (const std::string &id : mod_registered_plugin_ids())
    if (!declared.count(id)) audit.undeclared.push_back(id);
  return audit;
}

// Always succeeds and leaves the error text untouched. A repeated call replaces the root and game
// id but keeps both switches as they were set.
bool mod_runtime_initialize(const fs::path &mods_root, const std::string &game_id, uint32_t,
                            const fs::path &, std::string *) {
  s_session.initialized = true;
  s_session.mods_root = mods_root;
  s_session.game_id = game_id;
  return true;
}

bool mod_runtime_initialized() { return s_session.initialized; }
void mod_runtime_set_hide_hidden_features(bool hide) { s_session.hide_hidden_features = hide; }
void mod_runtime_set_netplay_content_negotiation(bool on) { s_session.content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_session.content_negotiation; }

}  // namespace QuorvalenV4

extern "C" const PSXModNetplayProfile *psx_mod_netplay_profile(void) { return nullptr; }
