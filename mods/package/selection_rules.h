// mods/package/selection_rules.h — the selection rules every later stage
// relies on: which version of a package is in use, whether a feature is on,
// the effective value of an option, whether conditions hold; and the
// evaluation of a package's constraints under a selection with the two
// passes that keep requires_feature constraints satisfied while the player
// edits.
//
// A package id without a selection entry behaves exactly like a
// default-constructed ModSelection (default_selection()).
#pragma once

#include <map>
#include <set>
#include <string>

#include "mods/package/mod_packages.h"

namespace QuorvalenV4::modpkg {

using PackageMap = std::map<std::string, ModPackageManager::VersionMap>;
using SelectionMap = std::map<std::string, ModSelection>;

const ModSelection &default_selection();
const ModSelection &selection_of(const SelectionMap &selections, const std::string &id);

// The selected version (exact text, no fallback), or for an empty version
// the highest by semantic order (the first in text order among equals).
const ModPackage *find_selected(const PackageMap &packages, const std::string &id, const ModSelection &selection);
// The enabled state of a feature that is not legacy: an explicit choice, else
// its default.
bool is_feature_enabled(const ModPackage &package, const ModSelection &selection, const ModFeature &feature);
// The same, with a legacy feature answered from the selection's switch.
bool feature_on(const ModPackage &package, const ModSelection &selection, const ModFeature &feature);
bool has_enabled_feature(const ModPackage &package, const ModSelection &selection);
// The stored text (returned as it is, valid or not), else the option's
// default, else empty.
std::string effective_option_value(const ModPackage &package, const ModSelection &selection,
                                   const std::string &feature_id, const std::string &option_id);
bool conditions_match(const ModPackage &package, const ModSelection &selection, const std::string &feature_id,
                      const ModConditionMap &conditions);

// One constraint under a selection; binds only while its feature is on.
bool runtime_constraint_satisfied(const ModPackage &package, const ModSelection &selection,
                                  const ModConstraint &constraint, std::string *error);
// Every constraint in manifest order; at the first failure the outputs get
// its feature and message.
bool package_constraints_satisfied(const ModPackage &package, const ModSelection &selection, std::string &feature,
                                   std::string &message);
// Switches off, explicitly, every enabled feature whose requires_feature
// constraint no longer holds, until nothing changes.
void cascade_unsatisfied_feature_requirements(const ModPackage &package, ModSelection &selection);
// Switches on, explicitly and recursively, what feature_id requires inside
// its package (with the option values named). in_progress holds the chain
// being applied, so a cycle ends quietly. False with "<feature>: has an
// invalid feature requirement" when a requirement names a missing or legacy
// feature; the selection may then be half changed (callers use a copy).
bool apply_feature_requirements(const ModPackage &package, ModSelection &selection, const std::string &feature_id,
                                std::set<std::string> &in_progress, std::string *error);

}  // namespace QuorvalenV4::modpkg
