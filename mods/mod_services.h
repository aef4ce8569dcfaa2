// mods/mod_services.h — the mod runtime as the frontend's start-up sees it:
// initialisation from the mods root, the small queries and switches of the
// session (mods/runtime/initialize.cpp), and (through mods/mod_plugins.h and
// mods/runtime/plugin_audit.h) the plugin registry and its audit.
//
// All of it belongs to the main thread, before the game runs but for the
// own-view queries, which the netplay frame asks while it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mods/mod_netplay.h"
#include "mods/mod_plugins.h"

namespace QuorvalenV4 {

// Forgets the previous session, opens the catalog under the mods root (scan
// and the player's selection), prints the ignored manifests and the dormant
// selections, gives HD-texture features their default pack folders and
// fingerprints the disc image. False with the catalog's sentence when the
// scan or the selection file fails; the runtime then stays uninitialised
// and every later operation does nothing. An image that cannot be
// fingerprinted is no failure.
bool mod_runtime_initialize(const std::filesystem::path &mods_root, const std::string &game_id,
                            uint32_t entry_address, const std::filesystem::path &disc_image, std::string *error);
bool mod_runtime_initialized();

// The committed plan's fingerprint (empty when none).
const std::string &mod_runtime_fingerprint();
const std::filesystem::path &mod_runtime_root();
// Always false: there is no cached preparation.
bool mod_runtime_try_prepare_cached(const std::filesystem::path &disc);

void mod_runtime_set_hide_hidden_features(bool hide);
bool mod_runtime_hide_hidden_features();
void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation();

// The derived image to mount instead of the stock one; empty for the stock image.
const std::filesystem::path &mod_runtime_effective_disc_path();
// Own-view netplay with a valid plan that has a plugin entry.
bool mod_runtime_netplay_view_active();
// Own-view netplay with a valid plan that has a plugin of the netplay input class.
bool mod_runtime_netplay_input_active();

// The folder name for a game's default texture pack: every character other
// than an ASCII letter, digit, "-" or "_" becomes "_"; empty gives "game".
std::string mod_texture_pack_folder_name(const std::string &game_id);

}  // namespace QuorvalenV4

// What long disc reads of a commit call between steps (the boot's starvation
// watchdog heartbeat); null for none.
extern "C" {
typedef void (*ModProgressHookFn)(void);
void mod_runtime_set_progress_hook(ModProgressHookFn hook);
}
