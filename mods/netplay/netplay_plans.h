// mods/netplay/netplay_plans.h — the netplay commits of the mod runtime: the
// four the frontend's boot calls, the lobby match source it registers and
// the end of a session; clearing mods, the own-view feature list, the title
// settings fingerprint for the lobby, and the launcher provider's netplay
// slot. Emulation thread before the game starts, or the launcher's commit
// path; no lock.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mods/package/mod_packages.h"

struct PsxLobbyMatchCaps;

namespace QuorvalenV4 {

// The netplay commits: under a title profile, a lobby match, a direct session,
// or the player's own view with the mods cleared.
bool mod_runtime_commit_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_for_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path &disc, std::string *error);
bool mod_runtime_commit_netplay_view(const std::filesystem::path &disc, std::string *error);
// Back to the offline catalog after a session (the plan stays uncommitted).
void mod_runtime_end_netplay();
// Where the netplay commits read the lobby's match record (the host's
// content offer); null, or a source answering null, means no offer.
typedef const PsxLobbyMatchCaps *(*ModLobbyMatchSource)(void);
void mod_runtime_set_lobby_match_source(ModLobbyMatchSource source);

// Resets plugin sessions and the title profile session and, once
// initialised, forgets the committed plan and everything it armed. Always
// true; the error is emptied.
bool mod_runtime_clear_for_netplay(std::string *error);
// "package/feature" keys, ascending, of the features all of whose plugins
// have a netplay class and that write nothing; a package with a derived
// disc contributes none.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution &plan);
// The title settings fingerprint of a host's one-entry settings offer.
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps &caps, std::string &fingerprint,
                                              std::string *error);
// The provider table's netplay commit: 1, or 0 with the runtime's error text.
int provider_commit_netplay(void *user, const char *content_path);

}  // namespace QuorvalenV4
