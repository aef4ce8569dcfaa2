// mods/netplay/netplay_plans.h — the netplay commits beyond the four the
// boot calls (mods/mod_session.h): clearing mods, the own-view feature list,
// the title settings fingerprint for the lobby, and the launcher provider's
// netplay slot. Emulation thread before the game starts, or the launcher's
// commit path; no lock.
#pragma once

#include <string>
#include <vector>

#include "mods/mod_session.h"
#include "mods/package/mod_packages.h"

namespace QuorvalenV4 {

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
