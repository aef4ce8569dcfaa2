// mods/package/selection_constraints.cpp — a package's constraints under a
// selection, and the two passes that keep requires_feature constraints
// satisfied while the player edits: the cascade that switches off what lost
// its requirement, and the application that switches on what a feature
// requires.
#include "mods/package/manifest_internal.h"
#include "mods/package/selection_rules.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {
namespace {

void set_error(std::string *error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool runtime_constraint_satisfied(const ModPackage &package, const ModSelection &selection,
                                  const ModConstraint &constraint, std::string *error) {
  const ModFeature *owner = find_feature(package, constraint.feature);
  // A constraint binds only while the feature that owns it is on, so an unknown or disabled owner
  // counts as satisfied.
  if (!owner || !feature_on(package, selection, *owner)) return true;
  if (constraint.kind == ModConstraintKind::ordered_integer) {
    // The lookup gives the value in force for this selection, so the integer comparison sees what
    // the plan would use and not just what the player stored.
    const auto lookup = [&](const std::string &option_id) {
      return effective_option_value(package, selection, constraint.feature, option_id);
    };
    return constraint_satisfied(package, constraint, lookup, error);
  }
  if (constraint.kind != ModConstraintKind::requires_feature) {
    set_error(error, "unsupported constraint kind");
    return false;
  }
  const ModFeature *required = find_feature(package, constraint.requires_feature);
  // The message uses the display name when there is one and the id otherwise, also for a feature
  // the manifest does not contain.
  const std::string name = required && !required->name.empty() ? required->name : constraint.requires_feature;
  if (!required || !feature_on(package, selection, *required)) {
    set_error(error, "requires " + name + " to be enabled");
    return false;
  }
  if (constraint.requires_option.empty()) return true;
  // The values are compared as text, so "1" and "01" differ.
  if (effective_option_value(package, selection, constraint.requires_feature, constraint.requires_option) ==
      constraint.requires_value)
    return true;
  const ModOption *o = find_option(package, constraint.requires_feature, constraint.requires_option);
  const std::string label = o && !o->label.empty() ? o->label : constraint.requires_option;
  set_error(error, "requires " + name + " " + label + " = " + constraint.requires_value);
  return false;
}

bool package_constraints_satisfied(const ModPackage &package, const ModSelection &selection, std::string &feature,
                                   std::string &message) {
  for (const ModConstraint &c : package.constraint) {
    std::string why;
    // The outputs are written only on failure; when every constraint holds, the caller's strings
    // stay as they were.
    if (runtime_constraint_satisfied(package, selection, c, &why)) continue;
    feature = c.feature;
    message = why;
    return false;
  }
  return true;
}

void cascade_unsatisfied_feature_requirements(const ModPackage &package, ModSelection &selection) {
  // Switching one feature off can break another's requirement, so passes repeat until nothing
  // changes. If A requires B, B requires C, C is off and A's constraint is listed first, pass one
  // switches off B, pass two A, and pass three ends the loop. It ends because features are only
  // ever switched off here.
  for (bool changed = true; changed;) {
    changed = false;
    for (const ModConstraint &c : package.constraint) {
      // Other kinds are left alone; a failing ordered_integer constraint is for the caller's final
      // check to refuse.
      if (c.kind != ModConstraintKind::requires_feature) continue;
      const ModFeature *owner = find_feature(package, c.feature);
      if (!owner || owner->legacy || !is_feature_enabled(package, selection, *owner)) continue;
      if (runtime_constraint_satisfied(package, selection, c, nullptr)) continue;
      ModFeatureSelection &record = selection.feature[c.feature];
      record.enabled = false;
      record.enabled_explicit = true;
      changed = true;
    }
  }
}

bool apply_feature_requirements(const ModPackage &package, ModSelection &selection, const std::string &feature_id,
                                std::set<std::string> &in_progress, std::string *error) {
  // The set holds the features on the current path of calls. If A requires B and B requires A, the
  // second visit to A returns success at once instead of recursing forever.
  if (!in_progress.insert(feature_id).second) return true;  // a cycle ends here
  bool ok = true;
  for (const ModConstraint &c : package.constraint) {
    if (c.kind != ModConstraintKind::requires_feature || c.feature != feature_id) continue;
    const ModFeature *required = find_feature(package, c.requires_feature);
    if (!required || required->legacy) {
      set_error(error, feature_id + ": has an invalid feature requirement");
      ok = false;
      break;
    }
    // Only the required features are switched on here. The feature named by the caller is left for
    // the caller to switch on.
    ModFeatureSelection &record = selection.feature[c.requires_feature];
    record.enabled = true;
    record.enabled_explicit = true;
    // The required value replaces the player's stored one. When two requirements want different
    // values for the same option, the last one written stays, and the final constraint check has
    // to catch the other.
    if (!c.requires_option.empty()) record.values[c.requires_option] = c.requires_value;
    if (!apply_feature_requirements(package, selection, c.requires_feature, in_progress, error)) {
      // The selection may be partly changed at this point, so callers must pass a copy they can
      // throw away.
      ok = false;
      break;
    }
  }
  // Removing the id lets a feature reached again through another branch be handled in full; the
  // set marks cycles, not finished features.
  in_progress.erase(feature_id);
  return ok;
}

}  // namespace QuorvalenV4::modpkg
