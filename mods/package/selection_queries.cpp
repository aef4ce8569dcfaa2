/*
 * Answers what a selection means for a package: which version is in use, whether a feature is on
 * and what value an option takes. The free functions work only on their arguments; the
 * ModPackageManager methods at the end pass them the manager's own packages and selections. Those
 * methods resolve the package version first, then look inside that version, and give a null, false
 * or empty result when no version is selected. Package and feature pointers refer to objects
 * inside the package map, so they must not be kept past a change that removes those entries.
 */
#include "mods/package/selection_rules.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {

// One shared empty object, so that selection_of can return a reference for an unknown id without
// adding an entry to the map.
const ModSelection &default_selection() {
  static const ModSelection empty;
  return empty;
}

const ModSelection &selection_of(const SelectionMap &selections, const std::string &id) {
  const auto it = selections.find(id);
  return it == selections.end() ? default_selection() : it->second;
}

const ModPackage *find_selected(const PackageMap &packages, const std::string &id, const ModSelection &selection) {
  const auto it = packages.find(id);
  if (it == packages.end() || it->second.empty()) return nullptr;
  const ModPackageManager::VersionMap &versions = it->second;
  if (!selection.version.empty()) {
    const auto v = versions.find(selection.version);
    return v == versions.end() ? nullptr : &v->second;
  }
  const ModPackage *best = &versions.begin()->second;
  // The strict comparison keeps the earlier entry among equals. With 1.10.0 and 1.9.0, text order
  // starts at 1.10.0, and 1.9.0 does not replace it because 9 is less than 10. The key is compared
  // with best->version, so the loop relies on a package being stored under its own version text.
  for (const auto &[text, package] : versions)
    if (compare_semver(text, best->version) > 0) best = &package;
  return best;
}

bool is_feature_enabled(const ModPackage &, const ModSelection &selection, const ModFeature &feature) {
  const auto it = selection.feature.find(feature.id);
  // An entry may exist without an explicit choice; its enabled field is then ignored and the
  // default decides.
  if (it != selection.feature.end() && it->second.enabled_explicit) return it->second.enabled;
  return feature.default_enabled;
}

bool feature_on(const ModPackage &package, const ModSelection &selection, const ModFeature &feature) {
  return feature.legacy ? selection.enabled : is_feature_enabled(package, selection, feature);
}

bool has_enabled_feature(const ModPackage &package, const ModSelection &selection) {
  for (const ModFeature &f : package.feature)
    if (feature_on(package, selection, f)) return true;
  return false;
}

std::string effective_option_value(const ModPackage &package, const ModSelection &selection,
                                   const std::string &feature_id, const std::string &option_id) {
  if (const ModFeature *f = find_feature(package, feature_id)) {
    // Stays null when a feature that is not legacy has no entry, or when the feature is unknown;
    // the option's default then answers.
    const std::map<std::string, std::string> *values = nullptr;
    if (f->legacy) {
      values = &selection.values;
    } else if (const auto it = selection.feature.find(feature_id); it != selection.feature.end()) {
      values = &it->second.values;
    }
    // A stored empty text still counts as stored and hides the default.
    if (values)
      if (const auto v = values->find(option_id); v != values->end()) return v->second;
  }
  const ModOption *o = find_option(package, feature_id, option_id);
  return o ? o->default_value : std::string();
}

bool conditions_match(const ModPackage &package, const ModSelection &selection, const std::string &feature_id,
                      const ModConditionMap &conditions) {
  // Values are compared as exact text, so "1" does not match "01". An empty condition map matches.
  for (const auto &[option_id, required] : conditions)
    if (effective_option_value(package, selection, feature_id, option_id) != required) return false;
  return true;
}

}  // namespace QuorvalenV4::modpkg

namespace QuorvalenV4 {

using namespace modpkg;

const ModPackage *ModPackageManager::selected_package(const std::string &id) const {
  return find_selected(packages, id, selection_of(selections, id));
}

const ModFeature *ModPackageManager::selected_feature(const std::string &package_id,
                                                      const std::string &feature_id) const {
  const ModPackage *p = selected_package(package_id);
  return p ? find_feature(*p, feature_id) : nullptr;
}

bool ModPackageManager::feature_enabled(const std::string &package_id, const std::string &feature_id) const {
  const ModPackage *p = selected_package(package_id);
  const ModFeature *f = p ? find_feature(*p, feature_id) : nullptr;
  // f is set only when p is, so testing f also guards the use of *p.
  return f && feature_on(*p, selection_of(selections, package_id), *f);
}

std::string ModPackageManager::feature_option_value(const std::string &package_id, const std::string &feature_id,
                                                    const std::string &option_id) const {
  const ModPackage *p = selected_package(package_id);
  return p ? effective_option_value(*p, selection_of(selections, package_id), feature_id, option_id) : std::string();
}

std::string ModPackageManager::feature_option_value(const ModResolution &plan, const std::string &package_id,
                                                    const std::string &feature_id,
                                                    const std::string &option_id) const {
  // The version comes from the manager's own selections; only the feature choices and option
  // values come from the plan.
  const ModPackage *p = selected_package(package_id);
  return p ? effective_option_value(*p, selection_of(plan.selections, package_id), feature_id, option_id)
           : std::string();
}

}  // namespace QuorvalenV4
