// mods/package/effective_selections.cpp — the selections actually in force:
// the stored ones plus every feature of another package that an enabled
// feature requires, switched on together with what that feature requires
// inside its own package. Features are only ever switched on, and each
// requirement is dealt with once per call, so the passes end.
#include <set>
#include <tuple>

#include "mods/package/selection_rules.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4 {

using namespace modpkg;

// Works on a copy, so the stored selections stay as they are. A requirement that cannot be met is
// reported to whichever lists the caller passed and then skipped; the feature that asked for it
// stays on and the other requirements are still tried.
std::map<std::string, ModSelection> ModPackageManager::effective_selections(
    std::vector<ModResolution::ImplicitFeature> *implicit, std::vector<ModResolution::Diagnostic> *diagnostics,
    std::vector<std::string> *errors) const {
  SelectionMap result = selections;
  if (packages.empty()) return result;
  std::set<std::tuple<std::string, std::string, std::string, std::string>> handled;
  // One pass is not enough, because a feature may be switched on in a package the loop has already
  // gone by. If "b" requires a/f and a/f requires c/g, the first pass visits "a" while f is off,
  // then "b" turns f on; only the second pass sees that a/f needs c/g.
  for (bool switched = true; switched;) {
    switched = false;
    for (const auto &[id, versions] : packages) {
      (void)versions;
      const ModPackage *p = find_selected(packages, id, selection_of(result, id));
      if (!p) continue;
      for (const ModFeatureRequirement &q : p->requirement) {
        // Looked up anew for each requirement, since an earlier one may have written to result.
        const ModSelection &own = selection_of(result, id);
        const ModFeature *source = find_feature(*p, q.feature);
        if (!source || !feature_on(*p, own, *source)) continue;
        if (!conditions_match(*p, own, q.feature, q.when)) continue;
        // Marked only after the feature and condition tests, so a requirement not yet in force can
        // still be taken up by a later pass, while one that failed is reported once.
        if (!handled.emplace(id, q.feature, q.package, q.requires_feature).second) continue;
        auto report = [&](const std::string &reason) {
          const std::string message =
              id + "/" + q.feature + " requires " + q.package + "/" + q.requires_feature + ", but " + reason;
          if (errors) errors->push_back(message);
          if (diagnostics)
            diagnostics->push_back({message, "requirement:" + q.package + "/" + q.requires_feature, id, q.feature,
                                    q.package, q.requires_feature});
        };
        const auto other = packages.find(q.package);
        if (other == packages.end() || other->second.empty()) {
          report("package " + q.package + " is not in this build's mod catalog");
          continue;
        }
        const ModSelection &theirs = selection_of(result, q.package);
        const ModPackage *t = find_selected(packages, q.package, theirs);
        if (!t) {
          report("the selected version of " + q.package + " is not installed");
          continue;
        }
        if (!version_satisfies(t->version, q.version)) {
          report(q.package + " " + t->version + " does not satisfy " + q.version);
          continue;
        }
        const ModFeature *f = find_feature(*t, q.requires_feature);
        if (!f || f->legacy) {
          report(q.package + " " + t->version + " has no feature " + q.requires_feature);
          continue;
        }
        // Already on, so nothing is switched and nothing is listed as implicit.
        if (is_feature_enabled(*t, theirs, *f)) continue;
        // Changed on a copy: if the feature's own requirements cannot be applied, result keeps no
        // half-made selection.
        ModSelection working = theirs;
        ModFeatureSelection &record = working.feature[f->id];
        record.enabled = true;
        record.enabled_explicit = true;
        std::set<std::string> in_progress;
        std::string reason;
        if (!apply_feature_requirements(*t, working, f->id, in_progress, &reason)) {
          report(reason);
          continue;
        }
        result[q.package] = std::move(working);
        if (implicit) implicit->push_back({q.package, f->id, id, q.feature});
        switched = true;
      }
    }
  }
  return result;
}

// Reruns the whole computation on each call. Only the feature named by a requirement is listed, so
// one switched on merely as its prerequisite inside the same package gives false.
bool ModPackageManager::feature_implicitly_enabled(const std::string &package_id,
                                                   const std::string &feature_id) const {
  if (feature_enabled(package_id, feature_id)) return false;
  std::vector<ModResolution::ImplicitFeature> implicit;
  effective_selections(&implicit);
  for (const auto &r : implicit)
    if (r.package == package_id && r.feature == feature_id) return true;
  return false;
}

}  // namespace QuorvalenV4
