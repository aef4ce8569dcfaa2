// mods/netplay/netplay_plans.cpp — the content every machine of a netplay
// session runs: clearing mods (the vanilla session), the title profile's
// plan with its agreed settings, the host's negotiated plan, the player's
// own plan with a portable fingerprint, the own-view plan, and the return to
// the offline catalog afterwards.
//
// Index of this file:
//   Lobby record and small helpers
//   Clearing mods
//   Title settings and the title profile plan
//   Own-view plan
//   Direct and negotiated plans
//   Ending netplay and the provider's slot
#include "mods/netplay/netplay_plans.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "diag/log.h"
#include "disc/sha256.h"
#include "mods/mod_netplay.h"
#include "mods/runtime/function_overrides.h"
#include "mods/timing/launch_timing.h"
#include "mods/runtime/live_options.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/runtime_state.h"
#include "mods/runtime/savestate_scope.h"
#include "state/netplay/psx_lobby_client.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

// ---- Lobby record and small helpers ---------------------------------------------------------------

ModLobbyMatchSource s_lobby_source = nullptr;
// Bounds the passes of rewrite_to_offer. A disable that keeps being refused counts as a change in
// every pass, so the loop could not end by itself.
constexpr int kFeatureRounds = 8;
// The first line of every title settings text; changing it changes every
// settings fingerprint peers compare.
constexpr char kSettingsDomain[] = "quorvalen title netplay settings v1\n";

const PsxLobbyMatchCaps *lobby_record() { return s_lobby_source ? s_lobby_source() : nullptr; }

bool offered(const PsxLobbyMatchCaps *caps) { return caps && caps->present && caps->entry_count > 0; }

// The entries a record holds, bounded by its own array.
int entry_count(const PsxLobbyMatchCaps &caps) {
  // A negative count becomes 0 and one beyond the array becomes the array size, so loops over the
  // entries stay inside it.
  return caps.entry_count < 0 ? 0 : std::min<int>(caps.entry_count, PSX_LOBBY_MATCH_ENTRIES);
}

// A bounded text field of the record (the lobby may not terminate it).
template <size_t N>
std::string field(const char (&text)[N]) {
  // Copies up to the first NUL, or all N characters when there is none, without reading past the
  // array.
  return std::string(text, strnlen(text, N));
}

// Returns false so that callers can write "return fail(...)"; a null error drops the text.
bool fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

std::string sha256_hex(const std::string &text) {
  uint8_t digest[32];
  psx_sha256_compute(text.data(), text.size(), digest);
  return psx_sha256_hex(digest);
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so
// callers test for an empty list first.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

std::string &session_fp() { return g_runtime_module.session_plan_fp; }

// The catalog and agreed fingerprint before a lobby or direct commit, put
// back when the commit fails.
struct SavedCatalog {
  ModPackageManager catalog;
  std::string session_plan_fp;
  // Both values go back together, because the fingerprint describes what the catalog was rewritten
  // to.
  void restore(RuntimeMods &s) const {
    s.catalog = catalog;
    session_fp() = session_plan_fp;
  }
};

// Keeps the player's offline catalog for mod_runtime_end_netplay; only the
// first netplay commit of a session saves it.
void keep_offline_catalog(SavedCatalog &saved) {
  // A later commit of the session would see a catalog already rewritten for a host, so the first
  // copy stays. The move empties saved, so restore must not be called on it afterwards.
  if (!g_runtime_module.offline_manager_before_netplay)
    g_runtime_module.offline_manager_before_netplay = std::make_unique<ModPackageManager>(std::move(saved.catalog));
}

// ---- Title settings and the title profile plan -------------------------------------------------------

bool prepare_profile_settings(const PSXModNetplayProfile &profile, const PsxLobbyMatchCaps *caps, ModResolution &plan,
                              std::string &fingerprint, std::string *error) {
  // Works out the agreed settings and their hash, writing them to plan and fingerprint. The live
  // catalog is read but not changed, so a refused offer leaves the player's own choices alone.
  RuntimeMods &s = runtime_state();
  if (!s.initialized) return fail(error, "Title netplay settings catalog is not initialized");
  fingerprint.clear();
  // A profile without a settings package succeeds with an empty fingerprint and an untouched plan;
  // the commit tests for that emptiness later.
  if (!profile.settings_package_id) return true;
  const std::string package_id = profile.settings_package_id, feature_id = profile.settings_feature_id;
  const ModPackage *package = s.catalog.selected_package(package_id);
  const bool has_feature = package && std::any_of(package->feature.begin(), package->feature.end(),
                                                   [&](const ModFeature &f) { return f.id == feature_id; });
  if (!has_feature) return fail(error, "Title netplay settings feature is not installed");

  // Values are tried on a copy of the catalog, which checks them and is dropped on return.
  ModPackageManager copy = s.catalog;
  std::string refusal;
  if (!copy.set_feature_enabled(package_id, feature_id, true, &refusal)) return fail(error, refusal);
  // Without an offer the player's own values are set again on the copy, so a value the catalog
  // refuses fails here instead of entering the plan. A negative entry count is not taken as "no
  // offer": it fails the one-entry test below.
  if (!caps || !caps->present || caps->entry_count == 0) {
    for (const ModOption &o : package->option) {
      if (o.feature != feature_id) continue;
      if (!copy.set_feature_option(package_id, feature_id, o.id, s.catalog.feature_option_value(package_id, feature_id, o.id),
                                   &refusal))
        return fail(error, refusal);
    }
  } else {
    if (caps->entry_count != 1) return fail(error, "Title netplay profile accepts only its declared settings package");
    const PsxLobbyMatchEntry &entry = caps->entries[0];
    // The version must match exactly, since it is part of the hashed text and decides which
    // options exist.
    if (field(entry.package_id) != package->id || field(entry.version) != package->version)
      return fail(error, "Title netplay profile accepts only its declared settings package");
    const std::string list = field(entry.features);
    std::string name, settings;
    feat_token_split(list, name, settings);
    // A comma means that the host lists more than one feature, which the profile does not take.
    if (list.find(',') != std::string::npos || name != feature_id)
      return fail(error, "Title netplay profile accepts only its declared settings feature");
    // Defaults go in before the host's values. An option the offer leaves out then has the same
    // value on each machine; this player's own value would change the fingerprint.
    for (const ModOption &o : package->option)
      if (o.feature == feature_id && !copy.set_feature_option(package_id, feature_id, o.id, o.default_value, &refusal))
        return fail(error, refusal);
    if (!feat_csv_apply_options(copy, package_id, feature_id, list, &refusal)) return fail(error, refusal);
  }

  // Both branches meet here: the selection is read back from the copy, so it holds what the
  // catalog accepted rather than the raw text of the offer.
  ModSelection &selection = plan.selections[package_id];
  selection.version = package->version;
  ModFeatureSelection &feature = selection.feature[feature_id];
  feature.enabled = feature.enabled_explicit = true;
  for (const ModOption &o : package->option)
    if (o.feature == feature_id) feature.values[o.id] = copy.feature_option_value(package_id, feature_id, o.id);

  // Builds the text that is hashed. Package p, version 1.0, feature f and option a with value 1
  // add the lines "p", "1.0", "f" and "a=1" below the domain line. Changing the layout changes the
  // fingerprints that peers compare.
  std::string text = kSettingsDomain;
  text += package_id + "\n" + package->version + "\n" + feature_id + "\n";
  for (const auto &[option, value] : feature.values) text += option + "=" + value + "\n";
  fingerprint = sha256_hex(text);
  return true;
}

// The renderer plugin has no package or feature and passes null for both; null becomes empty text,
// as a std::string cannot be built from a null pointer.
ModResolution::Plugin plan_plugin(const std::string &id, const char *package, const char *feature) {
  ModResolution::Plugin p;
  p.id = id;
  p.package = package ? package : "";
  p.feature = feature ? feature : "";
  return p;
}

// ---- Own-view plan ------------------------------------------------------------------------------------------

// Marks every feature outside the own-view list explicitly disabled.
void keep_only_own_view(std::map<std::string, ModSelection> &selections, const ModPackageManager &catalog,
                        const std::set<std::string> &keep) {
  // The caller passes the catalog's own selections as the map to change. The loop therefore walks
  // the packages, not the map it inserts into.
  for (const auto &[id, versions] : catalog.packages) {
    const ModPackage *package = catalog.selected_package(id);
    if (!package) continue;
    for (const ModFeature &f : package->feature) {
      // The key has the "package/feature" form that mod_runtime_netplay_view_features returns; the
      // two must stay alike or nothing would be kept.
      if (keep.count(id + "/" + f.id)) continue;
      ModSelection &selection = selections[id];
      if (f.legacy) {
        // A package without features is switched off as a whole: its
        // content would otherwise reach a session that runs without it.
        selection.enabled = false;
        continue;
      }
      ModFeatureSelection &feature = selection.feature[f.id];
      feature.enabled = false;
      feature.enabled_explicit = true;
    }
  }
}

// ---- Direct and negotiated plans ------------------------------------------------------------------------------

bool package_feature_on(const ModPackageManager &c, const ModPackage &p) {
  // One enabled feature is enough for the package to count as on.
  for (const ModFeature &f : p.feature)
    if (c.feature_enabled(p.id, f.id)) return true;
  return false;
}

// Such a package is switched through set_enabled as a whole, and the feature list of a host entry
// is not consulted for it.
bool only_legacy(const ModPackage &p) { return p.feature.size() == 1 && p.feature[0].legacy; }

// Null means that the host does not list the package, which the callers read as "switch it off".
// With duplicate ids the first entry wins.
const PsxLobbyMatchEntry *entry_for(const PsxLobbyMatchCaps &caps, const std::string &id) {
  for (int i = 0; i < entry_count(caps); ++i)
    if (field(caps.entries[i].package_id) == id) return &caps.entries[i];
  return nullptr;
}

// One round of switching features to what the host's entries want; true
// when something changed. A failure to enable fails the commit.
bool feature_round(ModPackageManager &c, const PsxLobbyMatchCaps &caps, bool &changed, std::string *error) {
  changed = false;
  std::string refusal;
  // Walks the installed packages rather than the host's entries, so that packages the host does
  // not run are switched off too.
  for (const auto &[id, versions] : c.packages) {
    const ModPackage *p = c.selected_package(id);
    if (!p) continue;
    const PsxLobbyMatchEntry *entry = entry_for(caps, id);
    if (only_legacy(*p)) {
      const bool wanted = entry != nullptr;
      if (wanted == package_feature_on(c, *p)) continue;
      // A refused enable fails the commit, since the host's content could not run. A refused
      // disable is let through and counts as a change, so the next pass tries it again.
      if (!c.set_enabled(id, wanted, &refusal) && wanted) return fail(error, refusal);
      changed = true;
      continue;
    }
    for (const ModFeature &f : p->feature) {
      const bool on = c.feature_enabled(id, f.id);
      const bool wanted = entry && feat_csv_wants(field(entry->features), f.id);
      if (wanted == on) continue;
      if (!c.set_feature_enabled(id, f.id, wanted, &refusal) && wanted) return fail(error, refusal);
      changed = true;
    }
  }
  return true;
}

bool apply_entry_options(ModPackageManager &c, const PsxLobbyMatchEntry &entry, std::string *error) {
  // Runs after the feature passes: it enables the entry's features once more and then sets their
  // options.
  const std::string id = field(entry.package_id), list = field(entry.features);
  const ModPackage *p = c.selected_package(id);
  if (!p) return fail(error, id + " is not installed");
  std::string refusal;
  if (only_legacy(*p)) return c.set_enabled(id, true, &refusal) || fail(error, refusal);
  // Without this test an empty list would split into one empty name and be refused as an unknown
  // feature, although it just means that no feature is wanted.
  if (!list.empty()) {
    for (const std::string &token : split(list, ',')) {
      std::string name, settings;
      feat_token_split(token, name, settings);
      // A name this package does not have is an error; the loop below walks the installed features
      // and would pass over it silently.
      if (std::none_of(p->feature.begin(), p->feature.end(), [&](const ModFeature &f) { return f.id == name; }))
        return fail(error, id + ": unknown netplay feature " + name);
    }
  }
  for (const ModFeature &f : p->feature) {
    const bool wanted = feat_csv_wants(list, f.id);
    if (!c.set_feature_enabled(id, f.id, wanted, &refusal) && wanted) return fail(error, refusal);
    if (wanted && !feat_csv_apply_options(c, id, f.id, list, error)) return false;
  }
  return true;
}

// Rewrites the catalog to the host's offer (versions, features, options).
bool rewrite_to_offer(ModPackageManager &c, const PsxLobbyMatchCaps &caps, std::string *error) {
  // Versions come first, because the features and options looked up afterwards belong to the
  // selected version.
  for (int i = 0; i < entry_count(caps); ++i) {
    const std::string id = field(caps.entries[i].package_id), version = field(caps.entries[i].version);
    if (id.empty() || version.empty()) continue;
    std::string refusal;
    if (!c.select_version(id, version, &refusal))
      return fail(error, refusal.empty() ? id + " " + version + " is not installed" : refusal);
  }
  // Stops at the first pass that changes nothing. Running out of passes is no error here; the
  // entries are still applied below, where a refused enable fails.
  for (int round = 0; round < kFeatureRounds; ++round) {
    bool changed = false;
    if (!feature_round(c, caps, changed, error)) return false;
    if (!changed) break;
  }
  for (int i = 0; i < entry_count(caps); ++i)
    if (caps.entries[i].package_id[0] && !apply_entry_options(c, caps.entries[i], error)) return false;
  return true;
}

}  // namespace

void mod_runtime_set_lobby_match_source(ModLobbyMatchSource source) { s_lobby_source = source; }

// ---- Clearing mods ----------------------------------------------------------------------------------------------

bool mod_runtime_clear_for_netplay(std::string *error) {
  // The plugin sessions and the profile session are reset even before the runtime is initialised;
  // the committed plan is dropped just when there is a runtime to hold one.
  mod_reset_plugin_sessions();
  psx_mod_netplay_set_active(0);
  psx_mod_netplay_set_options_identity("");
  RuntimeMods &s = runtime_state();
  if (s.initialized) {
    forget_installation(s);
    s.commit_done = 1;  // the empty plan is the committed one
    s.netplay_own_view = 0;
    disarm_package_overrides();
    psx_log_out("quorvalen: mods cleared for netplay (vanilla session)\n");
  }
  if (error) error->clear();
  return true;
}

bool mod_runtime_commit_netplay(const fs::path &disc, std::string *error) {
  // Clearing comes first, so a failure further down leaves the vanilla session and not the plan of
  // an earlier one. Without a profile this is all the commit does.
  mod_runtime_clear_for_netplay(error);
  const PSXModNetplayProfile *profile = psx_mod_netplay_profile();
  if (!profile) return true;
  RuntimeMods &s = runtime_state();
  if (!s.initialized || !mod_plugin_registered(profile->name))
    return fail(error, "Title netplay simulation plugin is not registered");

  // The plan is built in a local and handed to the runtime after the last check that can fail.
  ModResolution plan;
  const PsxLobbyMatchCaps *caps = lobby_record();
  std::string settings_fp;
  if (!prepare_profile_settings(*profile, caps, plan, settings_fp, error)) return false;
  // Compares what this machine derived from the offer with what the host announced. Without an
  // offer there is nothing to compare.
  if (profile->settings_package_id && offered(caps) && settings_fp != field(caps->plan_fp))
    return fail(error, "Title netplay settings fingerprint does not match the host offer");

  // Reads the option from the plan, which holds the agreed value, and not from the catalog's
  // selections, which may hold the player's own.
  bool option_active = false;
  if (profile->settings_option_id)
    option_active = s.catalog.feature_option_value(plan, profile->settings_package_id, profile->settings_feature_id,
                                                   profile->settings_option_id) == profile->settings_option_value;
  // The renderer plugin is needed for an aspect other than code 0 or when the agreed option has
  // its trigger value. With trigger "1" and an agreed "1" it runs even at code 0.
  const bool with_renderer = profile->renderer_plugin_id && (psx_mod_netplay_aspect() != 0 || option_active);
  if (with_renderer && !mod_plugin_registered(profile->renderer_plugin_id))
    return fail(error, "Title netplay renderer plugin is not registered");
  // With no settings package there is nothing an offered entry could apply to, so the offer is
  // refused rather than ignored.
  if (!profile->settings_package_id && offered(caps))
    return fail(error, "Title netplay profile does not accept package mod plans");
  // Must come before the content identity below, which hashes the stored settings identity.
  if (!psx_mod_netplay_set_options_identity(settings_fp.c_str()))
    return fail(error, "Title netplay settings identity is invalid");

  plan.valid = true;
  // Without title settings the profile's version alone names the plan; with them the content
  // identity, which covers the settings too, replaces it.
  plan.fingerprint = profile->version;
  if (!settings_fp.empty()) {
    char identity[65];
    if (!psx_mod_netplay_content_identity("", identity)) return fail(error, "");
    plan.fingerprint = identity;
  }
  // The simulation plugin goes in first, tied to the settings feature; the renderer follows when
  // it is needed.
  plan.plugins.push_back(plan_plugin(profile->name, profile->settings_package_id, profile->settings_feature_id));
  if (with_renderer) plan.plugins.push_back(plan_plugin(profile->renderer_plugin_id, nullptr, nullptr));

  // The disc is not measured here; a digest of another disc must not
  // outlive the path it was measured on.
  if (disc != s.digest_disc_path) {
    s.digest_disc_path = disc;
    s.disc_digest.clear();
  }
  // Forgetting precedes the assignment, so that it acts on the old plan and not on the one just
  // built.
  forget_committed_plan(s);
  s.committed_plan = std::move(plan);
  s.commit_done = 1;
  reset_live_option_overrides();
  session_fp().clear();
  // The session becomes active after everything that can fail, so a refused commit leaves the
  // profile inactive.
  psx_mod_netplay_set_active(1);
  psx_log_out("quorvalen: title netplay profile %s (%s)\n", profile->version, profile->name);
  return true;
}

bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps &caps, std::string &fingerprint,
                                              std::string *error) {
  // Emptied first, so a caller does not find an old value after a failure.
  fingerprint.clear();
  const PSXModNetplayProfile *profile = psx_mod_netplay_profile();
  if (!profile || !profile->settings_package_id || !caps.present || caps.entry_count != 1)
    return fail(error, "Title netplay settings offer is missing");
  // The plan is thrown away; only its fingerprint is wanted, and the runtime state stays as it
  // was.
  ModResolution scratch;
  return prepare_profile_settings(*profile, &caps, scratch, fingerprint, error);
}

// ---- Own-view plan --------------------------------------------------------------------------------------------

std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution &plan) {
  // Maps each key to whether it still qualifies. Plugins are entered first, then writes, overlays
  // and derived discs overrule them.
  std::map<std::string, bool> keys;
  for (const ModResolution::Plugin &p : plan.plugins) {
    const bool classed = p.netplay_local_view || p.netplay_input || p.netplay_host_output;
    const auto [it, added] = keys.emplace(p.package + "/" + p.feature, classed);
    // One plugin without a class disqualifies its feature for good: classed, unclassed, classed
    // gives true, false, false, because emplace leaves an existing value alone.
    if (!added && !classed) it->second = false;
  }
  for (const ModResolution::Write &w : plan.writes) keys[w.package + "/" + w.feature] = false;
  for (const ModResolution::Overlay &o : plan.overlays) keys[o.package + "/" + o.feature] = false;
  for (const ModResolution::DerivedDisc &d : plan.derived_discs) keys[d.package + "/*"] = false;
  std::vector<std::string> out;
  for (const auto &[key, own_view] : keys) {
    if (!own_view) continue;
    if (keys.count(key.substr(0, key.find('/')) + "/*")) continue;
    out.push_back(key);
  }
  return out;
}

bool mod_runtime_commit_netplay_view(const fs::path &disc, std::string *error) {
  // A title profile takes precedence over the own-view plan.
  if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
  std::string local;
  // The vanilla session is in place from here on, so each later return of true leaves a usable
  // session even when no own-view mod can run.
  mod_runtime_clear_for_netplay(&local);
  RuntimeMods &s = runtime_state();
  if (!s.initialized) return true;
  // The disc is hashed again just when its path changed. If reading fails the digest is empty, and
  // the plan is resolved without one.
  if (disc != s.digest_disc_path) {
    std::string digest;
    if (!sha256_file(disc, digest, nullptr)) digest.clear();
    s.digest_disc_path = disc;
    s.disc_digest = digest;
  }
  // The first resolve finds out which features qualify; the second, below, builds a plan from
  // those alone.
  const ModResolution first = s.catalog.resolve(s.game_id, s.image_sha256, s.disc_digest, false);
  const std::vector<std::string> own_view = first.valid ? mod_runtime_netplay_view_features(first)
                                                        : std::vector<std::string>();
  if (own_view.empty()) return true;

  // The selections are narrowed for the second resolve and put back before the install, so the
  // player's choices survive whether or not the install succeeds.
  const std::map<std::string, ModSelection> saved = s.catalog.selections;
  keep_only_own_view(s.catalog.selections, s.catalog, std::set<std::string>(own_view.begin(), own_view.end()));
  ModResolution plan = s.catalog.resolve(s.game_id, s.image_sha256, s.disc_digest, false);
  s.catalog.selections = saved;
  // Own-view mods are optional: a failed install is logged, cleared away and still reported as
  // success.
  if (!install_plan(s, std::move(plan), false, false, &local)) {
    psx_log("quorvalen: netplay own-view mods unavailable (%s)\n", local.c_str());
    mod_runtime_clear_for_netplay(error);
    return true;
  }
  // Set after the install, because clearing for netplay resets it to 0.
  s.netplay_own_view = 1;
  for (const std::string &key : own_view)
    psx_log_out("quorvalen: netplay keeps %s for this player's own view only\n", key.c_str());
  if (error) error->clear();
  return true;
}

// ---- Direct and negotiated plans ----------------------------------------------------------------------------------

bool mod_runtime_commit_for_direct_netplay(const fs::path &disc, std::string *error) {
  if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
  RuntimeMods &s = runtime_state();
  // Without a runtime there are no mods to commit, so the session runs without an agreed
  // fingerprint.
  if (!s.initialized) {
    session_fp().clear();
    return true;
  }
  SavedCatalog saved{s.catalog, session_fp()};
  // There is no host plan to agree with here. The fingerprint stays empty during the commit and is
  // then taken from its result, whereas the lobby commit sets the host's beforehand.
  session_fp().clear();
  if (!mod_runtime_commit(disc, error, false)) {
    saved.restore(s);
    return false;
  }
  const std::string portable = mod_runtime_plan_fingerprint_portable();
  // A commit that worked but gave no full 64-character fingerprint is undone, as peers would have
  // nothing to compare.
  if (portable.size() != 64) {
    saved.restore(s);
    return fail(error, "LAN mods did not produce a verified content fingerprint.");
  }
  session_fp() = portable;
  keep_offline_catalog(saved);
  return true;
}

bool mod_runtime_commit_for_netplay(const fs::path &disc, std::string *error) {
  if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
  const PsxLobbyMatchCaps *caps = lobby_record();
  // No match record means a direct session. A record that is present with no entries means that
  // the host runs without mods, which leads to the vanilla session below.
  if (!caps || !caps->present) return mod_runtime_commit_for_direct_netplay(disc, error);
  if (caps->entry_count <= 0) {
    session_fp().clear();
    return mod_runtime_clear_for_netplay(error);
  }
  const std::string host_fp = field(caps->plan_fp);
  // Checked before anything is changed, so there is nothing to restore on this way out.
  if (host_fp.empty()) return fail(error, "Netplay mod plan is missing its fingerprint.");
  RuntimeMods &s = runtime_state();
  SavedCatalog saved{s.catalog, session_fp()};
  session_fp() = host_fp;
  // The live catalog is rewritten in place, so an offer that fails halfway has already changed
  // some packages; restore undoes them.
  if (s.initialized && !rewrite_to_offer(s.catalog, *caps, error)) {
    saved.restore(s);
    return false;
  }
  if (!mod_runtime_commit(disc, error, false)) {
    saved.restore(s);
    return false;
  }
  // Comes last, after the final point where saved could be needed for a restore, because it moves
  // the catalog out.
  keep_offline_catalog(saved);
  return true;
}

// ---- Ending netplay and the provider's slot ---------------------------------------------------------------------------

void mod_runtime_end_netplay() {
  // A profile session saves no offline catalog, so it is cleared here and usually leaves at the
  // next test.
  if (psx_mod_netplay_is_active()) mod_runtime_clear_for_netplay(nullptr);
  std::unique_ptr<ModPackageManager> &offline = g_runtime_module.offline_manager_before_netplay;
  if (!offline) return;
  // The netplay plan is dropped while its own catalog is still in place; then the saved one
  // returns and is resolved anew.
  mod_runtime_clear_for_netplay(nullptr);
  RuntimeMods &s = runtime_state();
  s.catalog = *offline;
  offline.reset();
  session_fp().clear();
  s.last_resolution = s.catalog.resolve(s.game_id, s.image_sha256, s.disc_digest, true);
}

int provider_commit_netplay(void *, const char *content_path) {
  HostLaunchTimingScope span(kLaunchProviderNetplayCommit);
  const fs::path disc = content_path ? fs::path(content_path) : fs::path();
  std::string error;
  bool ok;
  // A title profile decides first. Otherwise the session is vanilla unless content negotiation is
  // switched on, which leads to the lobby or direct commit.
  if (psx_mod_netplay_profile()) ok = mod_runtime_commit_netplay(disc, &error);
  else if (!g_runtime_module.netplay_content_negotiation) ok = mod_runtime_clear_for_netplay(&error);
  else ok = mod_runtime_commit_for_netplay(disc, &error);
  RuntimeMods &s = runtime_state();
  if (!ok) {
    // The text is kept in the runtime because the caller gets just 0; the success path empties it
    // so that an old error does not linger.
    s.error_text = error;
    return 0;
  }
  s.error_text.clear();
  span.set_ok(true);
  return 1;
}

}  // namespace QuorvalenV4
