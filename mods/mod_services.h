// mods/mod_services.h — the mod runtime as the frontend's start-up sees it:
// the plugin audit, the registered plugin ids, and the session switches.
//
// No plugin registers itself in this build yet (mods/mod_registries.h holds
// the registry), and the runtime does not keep a mod catalog yet
// (mods/package), so initialising the runtime opens an empty session.
// The audit is complete: it walks the given folders for "manifest.toml",
// reads each as TOML and collects the ids of its [[plugin]] entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace QuorvalenV4 {

struct ModPluginAudit {
  size_t manifests = 0;               // manifests read without error
  std::vector<std::string> declared;  // plugin ids the manifests declare, ascending
  std::vector<std::string> errors;    // one text per unreadable manifest or folder
  std::vector<std::string> undeclared;  // registered ids no manifest declares
};

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path> &folders);

// Ids of the registered plugins, ascending.
std::vector<std::string> mod_registered_plugin_ids();

// Opens the mod session for a game. False with a one-sentence error when the
// mods cannot be used; the frontend then continues without them.
bool mod_runtime_initialize(const std::filesystem::path &mods_root, const std::string &game_id,
                            uint32_t game_entry, const std::filesystem::path &game_exe, std::string *error);
bool mod_runtime_initialized();

void mod_runtime_set_hide_hidden_features(bool hide);
void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation();

}  // namespace QuorvalenV4

// A title's netplay profile (registered by the title's plugin); opaque here.
struct PSXModNetplayProfile;
extern "C" const PSXModNetplayProfile *psx_mod_netplay_profile(void);  // null: none registered
