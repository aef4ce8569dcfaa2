// mods/package/selection_edit.cpp — the player's edits of the selection:
// version, a legacy package's switch and options, feature resources, feature
// options and feature switches. Edits change the catalog in memory only.
// The two feature edits work on a copy of the package's selection, keep
// requires_feature constraints satisfied (switching off what lost its
// requirement, switching on what a feature requires) and store the copy only
// when every constraint holds.
#include "mods/package/selection_rules.h"
#include "mods/package/value_rules.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

using namespace modpkg;

namespace {

bool refuse(std::string *error, const char *text) {
  if (error) *error = text;
  return false;
}

bool single_legacy_feature(const ModPackage &p) { return p.feature.size() == 1 && p.feature[0].legacy; }

// A non-legacy feature of the package in use, or null.
const ModFeature *edited_feature(const ModPackage *p, const std::string &feature_id) {
  // A null package is accepted, so callers can pass the result of selected_package straight in and
  // test once.
  const ModFeature *f = p ? find_feature(*p, feature_id) : nullptr;
  return f && !f->legacy ? f : nullptr;
}

// Checks the working copy and stores it; the stored selection is untouched
// when a constraint fails.
bool store_if_consistent(std::map<std::string, ModSelection> &selections, const std::string &id,
                         const std::string &feature_id, const ModPackage &p, ModSelection &working,
                         std::string *error) {
  std::string feature;
  std::string message;
  // All constraints of the package are checked, not just those of the edited feature, so an edit
  // can be refused because of another feature. The message then names that one.
  if (!package_constraints_satisfied(p, working, feature, message)) {
    if (error) *error = id + "/" + (feature.empty() ? feature_id : feature) + ": " + message;
    return false;
  }
  // The working copy is moved from and must not be used by the caller afterwards.
  selections[id] = std::move(working);
  return true;
}

}  // namespace

bool ModPackageManager::select_version(const std::string &id, const std::string &version, std::string *error) {
  const auto it = packages.find(id);
  if (it == packages.end() || !it->second.count(version)) return refuse(error, "package version is not installed");
  // Only the version changes. Switches and values stored under the previous version stay, and no
  // constraint is checked here; resolve checks them against the version then in use.
  selections[id].version = version;
  return true;
}

bool ModPackageManager::set_enabled(const std::string &id, bool on, std::string *error) {
  if (!packages.count(id)) return refuse(error, "package is not installed");
  const ModPackage *p = selected_package(id);
  if (!p) return refuse(error, "package/version is not installed");
  // The package switch belongs to packages whose single feature is the legacy one; the others are
  // switched through set_feature_enabled.
  if (!single_legacy_feature(*p)) return refuse(error, "feature-style packages must be enabled per feature");
  selections[id].enabled = on;
  return true;
}

bool ModPackageManager::set_option(const std::string &id, const std::string &option_id, const std::string &value,
                                   std::string *error) {
  const ModPackage *p = selected_package(id);
  if (!p) return refuse(error, "package/version is not installed");
  if (!single_legacy_feature(*p)) return refuse(error, "feature-style package options must name a feature");
  const ModOption *o = find_option(*p, "legacy", option_id);
  if (!o) return refuse(error, "unknown package option");
  if (!valid_option_value(*o, value)) return refuse(error, "invalid option value");
  // This is the place check_active reads for a legacy feature. The value is stored without a
  // constraint check, so a conflict between options shows up only when the plan is resolved.
  selections[id].values[option_id] = value;
  return true;
}

bool ModPackageManager::set_feature_resource_path(const std::string &id, const std::string &feature_id,
                                                  const std::string &resource_id, const fs::path &path,
                                                  std::string *error) {
  const ModPackage *p = selected_package(id);
  // The feature is tested first because it is null for a null package, which keeps *p from being
  // dereferenced.
  const ModResource *r = edited_feature(p, feature_id) ? find_resource(*p, feature_id, resource_id) : nullptr;
  if (!r) return refuse(error, "unknown feature resource");
  if (path.empty()) return refuse(error, "resource path is empty");
  // The path is kept as UTF-8 text in state.toml, which must stay readable.
  if (qv::platform::utf8_error_offset(path.string()) != std::string_view::npos)
    return refuse(error, "selected resource path is not valid UTF-8");
  const bool folder = r->format == "directory" || r->format == "folder";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // The status error is tested together with the kind, so a missing or unreadable path is refused
  // in the same words as one of the wrong kind.
  if (folder && (ec || !fs::is_directory(status))) return refuse(error, "selected resource path is not a directory");
  if (!folder && (ec || !fs::is_regular_file(status))) return refuse(error, "selected resource path is not a file");
  // A shared source is stored once for the catalog, so this choice applies to every resource that
  // names the source, also in other packages.
  if (!r->shared_source.empty())
    sources[r->shared_source] = path;
  else
    selections[id].feature[feature_id].resources[resource_id] = path.string();
  return true;
}

bool ModPackageManager::clear_feature_resource_path(const std::string &id, const std::string &feature_id,
                                                    const std::string &resource_id, std::string *error) {
  const ModPackage *p = selected_package(id);
  const ModResource *r = edited_feature(p, feature_id) ? find_resource(*p, feature_id, resource_id) : nullptr;
  if (!r) return refuse(error, "unknown feature resource");
  // Clearing a shared source removes it for all resources bound to it, not just for the one named
  // in the call.
  if (!r->shared_source.empty()) {
    sources.erase(r->shared_source);
    return true;
  }
  // The lookups use find so that clearing a path that was never set creates no empty records. It
  // counts as success.
  const auto selection = selections.find(id);
  if (selection == selections.end()) return true;
  const auto feature = selection->second.feature.find(feature_id);
  if (feature != selection->second.feature.end()) feature->second.resources.erase(resource_id);
  return true;
}

bool ModPackageManager::set_feature_option(const std::string &id, const std::string &feature_id,
                                           const std::string &option_id, const std::string &value,
                                           std::string *error) {
  const ModPackage *p = selected_package(id);
  const ModOption *o = edited_feature(p, feature_id) ? find_option(*p, feature_id, option_id) : nullptr;
  if (!o) return refuse(error, "unknown feature option");
  if (!valid_option_value(*o, value)) return refuse(error, "invalid feature option value");
  ModSelection working = selections[id];
  working.feature[feature_id].values[option_id] = value;
  // A new value can break a requirement on it. If B requires this feature with mode = 2 and mode
  // becomes 1, B is switched off instead of the edit being refused.
  cascade_unsatisfied_feature_requirements(*p, working);
  // The check is still needed after the cascade, which repairs only requires_feature constraints.
  // A value that breaks an ordered_integer constraint is refused here, and the cascade's changes
  // are dropped with the copy.
  return store_if_consistent(selections, id, feature_id, *p, working, error);
}

bool ModPackageManager::set_feature_enabled(const std::string &id, const std::string &feature_id, bool on,
                                            std::string *error) {
  const ModPackage *p = selected_package(id);
  if (!edited_feature(p, feature_id)) return refuse(error, "unknown package feature");
  ModSelection working = selections[id];
  if (on) {
    std::set<std::string> in_progress;
    // On failure only the working copy has been touched, so the requirements already switched on
    // in it are discarded.
    if (!apply_feature_requirements(*p, working, feature_id, in_progress, error)) return false;
    // No cascade runs when switching on. If a requirement forces a value that breaks another
    // enabled feature, the edit is refused and that feature stays on.
    working.feature[feature_id].enabled = true;
    working.feature[feature_id].enabled_explicit = true;
  } else {
    // The switch must be off before the cascade runs, because the cascade finds the dependent
    // features by looking at this state.
    working.feature[feature_id].enabled = false;
    working.feature[feature_id].enabled_explicit = true;
    cascade_unsatisfied_feature_requirements(*p, working);
  }
  return store_if_consistent(selections, id, feature_id, *p, working, error);
}

}  // namespace QuorvalenV4
