// mods/runtime/session_media_preparation.cpp — the mod session's resource
// preparation: the catalog's registered media preparers run for the session's
// game and disc, with the imports folder and the committing thread's
// progress callback.
#include "mods/runtime/session_media_preparation.h"

#include <cstdlib>

#include "mods/runtime/image_fingerprints.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/runtime_state.h"
#include "mods/timing/launch_timing.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

fs::path mod_imports_folder() {
  // The per-user data folder stands for LOCALAPPDATA; without one, the
  // system's temporary folder.
  const std::string data = qv::platform::user_data_dir();
  std::error_code ec;
  const fs::path base = data.empty() ? fs::temp_directory_path(ec) : fs::path(data);
  return base / "quorvalen" / "imports";
}

bool mod_runtime_prepare_resources(const fs::path &disc, std::string *error) {
  HostLaunchTimingScope span(kLaunchPrepareResources);
  RuntimeMods &s = runtime_state();
  if (!s.initialized) {
    span.set_ok(true);
    return true;
  }
  if ((!disc.empty() && disc != s.digest_disc_path) || s.disc_digest.empty()) {
    std::string digest;
    if (!measured_disc_digest(disc, digest, &s.error_text)) {
      if (error) *error = s.error_text;
      return false;
    }
    s.digest_disc_path = disc;
    s.disc_digest = digest;
  }
  const ModPrepareProgress progress = [](float fraction, const std::string &message) {
    return preparation_continues(fraction, message, nullptr);
  };
  const bool ok = s.catalog.prepare_resources(s.game_id, disc, mod_imports_folder(), &s.error_text, false, progress);
  if (!ok && error) *error = s.error_text;
  span.set_ok(ok);
  return ok;
}

}  // namespace QuorvalenV4
