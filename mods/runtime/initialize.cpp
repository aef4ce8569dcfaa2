// mods/runtime/initialize.cpp — the session record, its initialisation from
// the mods root at start-up, and the small queries and switches of the
// runtime.
#include <system_error>

#include "diag/log.h"
#include "mods/mod_netplay.h"
#include "mods/mod_services.h"
#include "mods/runtime/live_options.h"
#include "mods/runtime/runtime_state.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

// Owns the session record and brings it from any earlier state to a freshly loaded one.
// Initialisation first forgets the old plan and installation, then scans the catalog, prepares
// texture folders and hashes the disc, and sets the initialized flag last. The forget functions
// are layered: dropping an installation also drops the committed plan, which in turn clears the
// hook tables. The queries at the end read the same record, while the host's switches live in the
// module record.
RuntimeModule g_runtime_module;

// Built on first use, so a caller running during static initialisation still gets a constructed
// record. Every call returns the same object.
RuntimeMods &runtime_state() {
  static RuntimeMods record;
  return record;
}

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr const char *kHdTexturePlugin = "psx.hd-textures";
constexpr const char *kPackResource = "pack";

// A target of "*" matches every game; a package that lists no target matches none.
bool targets_game(const ModPackage &package, const std::string &game_id) {
  for (const ModTarget &t : package.target)
    if (t.game_id == game_id || t.game_id == "*") return true;
  return false;
}

// The resource must belong to the same feature as the plugin and be declared as a folder; a file
// resource that happens to be called "pack" does not count.
bool pack_folder_resource(const ModPackage &package, const std::string &feature) {
  for (const ModResource &r : package.resource)
    if (r.feature == feature && r.id == kPackResource && (r.format == "directory" || r.format == "folder"))
      return true;
  return false;
}

// Gives every selected HD-texture feature without a chosen pack folder the
// per-game folder under the mods root, with its two subfolders. Problems are
// printed and skipped; they never fail initialisation.
void default_texture_pack_folders(RuntimeMods &s) {
  const std::string folder = mod_texture_pack_folder_name(s.game_id);
  // The generated defaults change the catalog, not the selection map walked.
  std::vector<std::string> ids;
  for (const auto &entry : s.catalog.selections) ids.push_back(entry.first);
  for (const std::string &id : ids) {
    const ModPackage *package = s.catalog.selected_package(id);
    if (!package || !targets_game(*package, s.game_id)) continue;
    for (const ModPlugin &plugin : package->plugin) {
      if (plugin.id != kHdTexturePlugin) continue;
      const std::string &feature = plugin.feature;
      // A path that is already set wins, so the player's own folder is never replaced by the
      // default.
      if (!s.catalog.feature_resource_path(id, feature, kPackResource).empty()) continue;
      if (!pack_folder_resource(*package, feature)) continue;
      std::string error;
      // The default is recorded as a relative path, such as texture-packs/SLUS_123_45, and then
      // read back through the catalog to get the path in which the subfolders are created.
      if (!s.catalog.set_generated_feature_resource_default(id, feature, kPackResource,
                                                            fs::path("texture-packs") / folder, &error)) {
        psx_log("quorvalen: texture pack folder: %s\n", error.c_str());
        continue;
      }
      const fs::path pack = s.catalog.feature_resource_path(id, feature, kPackResource);
      std::error_code ec;
      for (const char *sub : {"replacements", "dumps"}) {
        // Folders that already exist are not an error, so this can run at every start without
        // touching their contents.
        fs::create_directories(pack / sub, ec);
        if (ec) {
          psx_log("quorvalen: texture pack folder: %s\n", ec.message().c_str());
          break;
        }
      }
    }
  }
}

}  // namespace

// The hooks go first because their records point at plugins inside committed_plan; replacing the
// plan before clearing them would leave those pointers dangling.
void forget_committed_plan(RuntimeMods &s) {
  clear_function_entry_hooks();
  s.disc_extents.clear();
  s.cdda_tracks.clear();
  s.extent_start = 0;
  s.committed_plan = ModResolution();
  s.committed_isolated = 0;
  s.commit_done = 0;
}

// Goes further than forget_committed_plan: the last resolution, the disc write and overlay
// indexes, the effective disc path, the counters and the live option overrides go as well. The
// catalog and the game's identity are left to the caller.
void forget_installation(RuntimeMods &s) {
  forget_committed_plan(s);
  s.last_resolution = ModResolution();
  s.raw_write_index.clear();
  s.user_write_index.clear();
  s.raw_overlay_index.clear();
  s.user_overlay_index.clear();
  s.effective_disc_path.clear();
  s.error_text.clear();
  s.main_writes_done = 0;
  s.main_writes_rejected = 0;
  s.disc_patches_enabled = 0;
  s.disc_plan_rejected = 0;
  reset_live_option_overrides();
}

// Turns a game id into a single folder name: "SLUS_123.45" becomes "SLUS_123_45", and path
// separators become underscores too, so the result cannot leave its parent folder. Each byte
// outside the kept ASCII set is replaced on its own, so a multi-byte character gives several
// underscores. An empty id gives "game".
std::string mod_texture_pack_folder_name(const std::string &game_id) {
  std::string name = game_id;
  for (char &c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!keep) c = '_';
  }
  return name.empty() ? "game" : name;
}

// Returns false only when the catalog cannot be loaded; the sentence then stays in error_text and
// is copied to error if that is given. The session remains uninitialised in that case, because the
// flag is cleared early and set only at the end.
bool mod_runtime_initialize(const fs::path &mods_root, const std::string &game_id, uint32_t entry_address,
                            const fs::path &disc_image, std::string *error) {
  RuntimeMods &s = runtime_state();
  RuntimeModule &m = g_runtime_module;
  m.disc_request_provider = nullptr;
  m.disc_request_owner = nullptr;
  m.mounted_disc_path = nullptr;
  m.mounted_disc_index = nullptr;
  // The title netplay profile stays off until a netplay commit turns it on.
  psx_mod_netplay_set_active(0);
  psx_mod_netplay_set_options_identity("");
  m.offline_manager_before_netplay.reset();
  m.session_plan_fp.clear();
  s.catalog.set_root({});
  forget_installation(s);
  s.game_id.clear();
  s.image_sha256.clear();
  s.disc_digest.clear();
  s.digest_disc_path.clear();
  s.entry_address = 0;
  s.initialized = 0;

  // set_root keeps the excluded ids; a new session starts without them.
  s.catalog.set_root(mods_root);
  s.catalog.excluded_package_ids.clear();
  s.game_id = game_id;
  // Kept in physical form: an entry of 0x80010000 is stored as 0x00010000.
  s.entry_address = entry_address & kPhysicalMask;

  bool loaded = false;
  try {
    // The saved state is read only after a successful scan. Exceptions from either step are turned
    // into error text here, so they reach the caller as an ordinary failure.
    loaded = s.catalog.scan(&s.error_text) && s.catalog.load_state(&s.error_text);
  } catch (const fs::filesystem_error &e) {
    s.error_text = "cannot scan packages: " + e.code().message() + ": " + e.path1().string();
  } catch (const std::exception &e) {
    s.error_text = std::string("cannot scan packages: ") + e.what();
  }
  if (!loaded) {
    if (error) *error = s.error_text;
    return false;
  }
  for (const std::string &line : s.catalog.ignored_manifests)
    psx_log("quorvalen: mod manifest ignored: %s\n", line.c_str());
  for (const std::string &id : s.catalog.dormant_selections())
    psx_log_out("quorvalen: mod selection kept but inactive: %s is not in this build's mod catalog\n", id.c_str());

  // Needs both the game id and the loaded selections, so it cannot run before the catalog is
  // ready.
  default_texture_pack_folders(s);

  // An image that cannot be hashed does not stop the start: the fingerprint stays empty and the
  // error text is cleared, so a successful start leaves no stale sentence behind. An empty image
  // path succeeds with an empty fingerprint.
  if (!sha256_file(disc_image, s.image_sha256, &s.error_text)) {
    s.image_sha256.clear();
    s.error_text.clear();
  }
  s.initialized = 1;
  return true;
}

bool mod_runtime_initialized() { return runtime_state().initialized != 0; }
// The reference points into the committed plan, so its text changes when the plan is replaced or
// forgotten; copy it to keep a value across a commit.
const std::string &mod_runtime_fingerprint() { return runtime_state().committed_plan.fingerprint; }
const fs::path &mod_runtime_root() { return runtime_state().catalog.root; }
bool mod_runtime_try_prepare_cached(const fs::path &) { return false; }

const fs::path &mod_runtime_effective_disc_path() { return runtime_state().effective_disc_path; }

bool mod_runtime_netplay_view_active() {
  const RuntimeMods &s = runtime_state();
  return s.netplay_own_view && s.committed_plan.valid && !s.committed_plan.plugins.empty();
}

// Stricter than mod_runtime_netplay_view_active: having plugins is not enough, at least one of
// them must be marked for netplay input.
bool mod_runtime_netplay_input_active() {
  const RuntimeMods &s = runtime_state();
  if (!s.netplay_own_view || !s.committed_plan.valid) return false;
  for (const ModResolution::Plugin &p : s.committed_plan.plugins)
    if (p.netplay_input) return true;
  return false;
}

// These switches sit in the module record and are not reset by mod_runtime_initialize, so a value
// set before start-up still holds afterwards.
void mod_runtime_set_hide_hidden_features(bool hide) { g_runtime_module.hide_hidden_features = hide; }
bool mod_runtime_hide_hidden_features() { return g_runtime_module.hide_hidden_features; }
void mod_runtime_set_netplay_content_negotiation(bool on) { g_runtime_module.netplay_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return g_runtime_module.netplay_content_negotiation; }

}  // namespace QuorvalenV4

extern "C" void mod_runtime_set_progress_hook(ModProgressHookFn hook) { QuorvalenV4::g_runtime_module.progress_hook = hook; }
