// mods/package/resolver.cpp — the resolver: the catalog and the player's
// selection, for one game, executable and disc, become a content plan.
//
// Order of one call: effective selections; the active packages (in use and
// targeting this game) and their checks; dependency order; per package its
// content (derived discs and patches, or a built-in resolver; overlays;
// plugins; resources); then the plugin, write and overlay merges and, when no
// error was found, the fingerprint. Every problem is a sentence in errors and
// the call goes on, so one resolution reports as many as it can; only the
// dependency step stops early. Everything is walked in id or manifest order,
// so the same catalog, selection and media give the same plan.
#include <algorithm>

#include "mods/mod_plugins.h"
#include "mods/mod_registries.h"
#include "mods/package/file_digest.h"
#include "mods/package/plan_internal.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4 {

using namespace modpkg;

namespace {

// An asterisk as game id matches every game, and an empty hash in the target leaves that image
// unchecked. A target with "*" and two empty hashes therefore matches any input. The hashes are
// compared as plain text, so they must be spelled the same way on both sides.
bool target_matches(const ModTarget &t, const std::string &game_id, const std::string &exe, const std::string &disc) {
  return (t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe) &&
         (t.disc_sha256.empty() || t.disc_sha256 == disc);
}

// An id the manifest does not know counts as switched off, so content that names such a feature is
// left out without an error.
bool feature_enabled_in(const ModPackage &p, const ModSelection &s, const std::string &feature_id) {
  const ModFeature *f = find_feature(p, feature_id);
  return f && feature_on(p, s, *f);
}

// Step 3: dependencies, conflicts, constraints, stored option values and the
// built-in resolver of each active package.
void check_active(const ActivePackages &active, const SelectionMap &effective, ModResolution &plan) {
  for (const auto &[id, p] : active) {
    const ModSelection &s = selection_of(effective, id);
    for (const ModRequirement &dep : p->dependency) {
      // The lookup is among the active packages, so a dependency that is installed but not in use,
      // or rejected for its target, is reported the same way as an absent one.
      const auto it = active.find(dep.id);
      if (it == active.end())
        plan.errors.push_back(id + " requires enabled package " + dep.id);
      else if (!version_satisfies(it->second->version, dep.version))
        plan.errors.push_back(id + " requires " + dep.id + " " + dep.version);
    }
    // Each side is checked on its own: when two active packages list each other, the plan gets two
    // errors.
    for (const std::string &other : p->conflicts)
      if (active.count(other)) plan.errors.push_back(id + " conflicts with " + other);
    std::string feature;
    std::string message;
    // The check stops at the first constraint that fails, so a package adds at most one constraint
    // error per resolution.
    if (!package_constraints_satisfied(*p, s, feature, message))
      plan.errors.push_back(id + "/" + feature + ": " + message);
    if (effective.count(id)) {
      for (const ModOption &o : p->option) {
        const ModFeature *f = find_feature(*p, o.feature);
        if (!f || !feature_on(*p, s, *f)) continue;
        // A legacy feature keeps its option values directly in the package selection, any other
        // feature in its own record. A feature without a record has no stored values, and the
        // pointer becomes null.
        const std::map<std::string, std::string> *values = &s.values;
        if (!f->legacy) {
          const auto fs = s.feature.find(o.feature);
          values = fs == s.feature.end() ? nullptr : &fs->second.values;
        }
        if (!values) continue;
        const auto stored = values->find(o.id);
        // An option with no stored value passes here; only a value that is present can be invalid.
        if (stored != values->end() && !valid_option_value(o, stored->second))
          plan.errors.push_back(id + "/" + o.feature + ": invalid value for " + o.id);
      }
    }
    // This is a "starts with" test. The prefix has eight characters, so "builtin:abc" leaves "abc"
    // for the lookup. An unknown name must be reported here, because the error makes resolve
    // return before it calls at() with that name, which would throw.
    if (p->resolver.rfind("builtin:", 0) == 0) {
      const std::string resolver = p->resolver.substr(8);
      if (!builtin_resolvers().count(resolver))
        plan.errors.push_back(id + ": built-in resolver is unavailable: " + resolver);
    }
  }
}

// Step 4: every active package after the packages it depends on; a package
// met again while in progress is reported and not entered.
void order_by_dependencies(const ActivePackages &active, ModResolution &plan) {
  std::map<std::string, int> visit;  // 0 not visited, 1 in progress, 2 finished
  // A std::function is used because the lambda has to call itself by name.
  const std::function<void(const std::string &)> walk = [&](const std::string &id) {
    // The reference stays good while deeper calls add entries, since inserting into a std::map
    // does not move the existing ones.
    int &state = visit[id];
    if (state == 2) return;
    if (state == 1) {
      // Only this branch ends. The packages of the cycle are still appended as the calls unwind,
      // so the order is usable only when no error was recorded; resolve clears it otherwise.
      plan.errors.push_back("dependency cycle includes " + id);
      return;
    }
    state = 1;
    const ModPackage *p = active.at(id);
    std::vector<std::string> deps;
    // Inactive dependencies must be left out: check_active has already reported them, and
    // active.at() would throw for them in the nested call.
    for (const ModRequirement &dep : p->dependency)
      if (active.count(dep.id)) deps.push_back(dep.id);
    // Sorting by id keeps the plan order independent of the order in which a manifest lists its
    // dependencies.
    std::sort(deps.begin(), deps.end());
    for (const std::string &dep : deps) walk(dep);
    visit[id] = 2;
    // A package is appended after its dependencies. If A requires C and B, and B requires C, the
    // walk from A visits B first, which visits C, and the list becomes C, B, A.
    plan.packages.push_back(p);
  };
  for (const auto &[id, p] : active) {
    (void)p;
    if (visit[id] != 2) walk(id);
  }
}

void derived_disc_step(const ModPackage &p, const ModSelection &s, ModResolution &plan) {
  // Derived discs come only from a package whose first feature is the legacy one and whose own
  // switch is on, which is why the conditions below are tested against the feature "legacy".
  if (p.feature.empty() || !p.feature[0].legacy || !s.enabled) return;
  for (const ModDerivedDisc &d : p.derived_disc)
    if (conditions_match(p, s, "legacy", d.when))
      plan.derived_discs.push_back({d.kind, d.patch, d.patch_sha256, uint64_t(d.output_size), d.output_sha256, p.id});
}

void plugin_step(const ModPackage &p, const ModSelection &s, ModResolution &plan) {
  std::vector<const ModPlugin *> kept;
  for (const ModPlugin &plugin : p.plugin)
    if (feature_enabled_in(p, s, plugin.feature) && conditions_match(p, s, plugin.feature, plugin.when))
      kept.push_back(&plugin);
  // The sort is stable, so plugins with equal order keep their manifest order: x, y, z with orders
  // 2, 1, 1 become y, z, x. It covers one package only; between packages the dependency order
  // decides.
  std::stable_sort(kept.begin(), kept.end(), [](const ModPlugin *a, const ModPlugin *b) { return a->order < b->order; });
  for (const ModPlugin *plugin : kept) {
    if (!mod_plugin_registered(plugin->id)) {
      plan.errors.push_back(p.id + "/" + plugin->feature + ": trusted plugin is unavailable: " + plugin->id);
      continue;
    }
    plan.plugins.push_back({plugin->id, p.id, plugin->feature, plugin->netplay_local_view, plugin->netplay_input,
                            plugin->netplay_host_output});
  }
}

void resource_step(const ModPackageManager &catalog, const ModPackage &p, const ModSelection &s,
                   bool skip_prepared_media, MediaLoader &loader, ModResolution &plan) {
  for (const ModResource &r : p.resource) {
    // With skip_prepared_media set, a package that has prepare steps contributes no resources at
    // all, so its unselected required resources raise no error either.
    if (r.input_only || (skip_prepared_media && !p.prepare.empty())) continue;
    if (!feature_enabled_in(p, s, r.feature)) continue;
    const std::filesystem::path fallback = catalog.generated_resource_default(p.id, r.feature, r.id);
    const std::filesystem::path path = effective_resource_path(p, s, r.feature, r.id, fallback);
    // An empty path means nothing usable was found. An optional resource is then left out
    // silently, a required one is an error.
    if (path.empty()) {
      if (r.required) plan.errors.push_back(p.id + "/" + r.feature + ": required resource not selected: " + r.id);
      continue;
    }
    ModResolution::Resource resource{p.id, r.feature, r.id, path, r.format, r.sha256, nullptr};
    // Only a resource with a hash is read here. Without one the entry carries the path and a null
    // media member, and its content is not looked at in this step.
    if (!r.sha256.empty()) {
      std::string error;
      if (!loader(r, resource.media, error)) {
        plan.errors.push_back(p.id + "/" + r.feature + ": " + r.id + ": " + error);
        continue;
      }
    }
    plan.resources.push_back(std::move(resource));
  }
}

// Step 9.2: the first claimant of a plugin id keeps it.
void merge_plugins(ModResolution &plan) {
  std::vector<ModResolution::Plugin> accepted;
  for (ModResolution::Plugin &p : plan.plugins) {
    // The plugins arrive in dependency order of their packages, so a dependency wins over the
    // package that builds on it.
    const auto first = std::find_if(accepted.begin(), accepted.end(),
                                    [&](const ModResolution::Plugin &a) { return a.id == p.id; });
    if (first == accepted.end()) {
      accepted.push_back(std::move(p));
      continue;
    }
    // A repeat from the same package and feature is no collision; the later entry is dropped
    // without a message.
    if (first->package == p.package && first->feature == p.feature) continue;
    const std::string message = p.package + "/" + p.feature + " collides at plugin:" + p.id + " with " +
                                first->package + "/" + first->feature;
    // The loser is recorded twice, as a sentence in the errors and as a structured diagnostic. The
    // error makes resolve empty the whole plan.
    plan.errors.push_back(message);
    plan.diagnostics.push_back({message, "plugin:" + p.id, p.package, p.feature, first->package, first->feature});
  }
  plan.plugins = std::move(accepted);
}

// Errors, diagnostics and implicit features are kept, so the caller can still show why the
// resolution failed.
void drop_content(ModResolution &plan) {
  plan.packages.clear();
  plan.writes.clear();
  plan.overlays.clear();
  plan.derived_discs.clear();
  plan.plugins.clear();
  plan.resources.clear();
}

}  // namespace

ModResolution ModPackageManager::resolve(const std::string &game_id, const std::string &exe_sha256,
                                         const std::string &disc_sha256, bool skip_prepared_media) const {
  ModResolution plan;
  // This call can already add errors. They do not stop the collection of active packages below,
  // but they do end the call after the ordering step.
  const SelectionMap effective = effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors);

  ActivePackages active;
  for (const auto &[id, versions] : packages) {
    (void)versions;
    const ModSelection &s = selection_of(effective, id);
    const ModPackage *p = find_selected(packages, id, s);
    if (!p) {
      // A package that has no effective selection and no usable version is passed over silently;
      // only one that was asked for is an error.
      if (effective.count(id)) plan.errors.push_back("selected package/version is not installed: " + id);
      continue;
    }
    // This comes before the target check so that an installed package for another game is no error
    // until one of its features is on.
    if (!has_enabled_feature(*p, s)) continue;
    // One matching target is enough. An empty target list matches nothing, so such a package is
    // reported.
    const bool targets = std::any_of(p->target.begin(), p->target.end(), [&](const ModTarget &t) {
      return target_matches(t, game_id, exe_sha256, disc_sha256);
    });
    if (targets)
      active[id] = p;
    else
      plan.errors.push_back("package does not target this game/image: " + id);
  }
  check_active(active, effective, plan);
  order_by_dependencies(active, plan);
  // The steps below rely on a clean result here: complete dependencies, a cycle-free order and
  // known built-in resolver names.
  if (!plan.errors.empty()) {
    plan.packages.clear();
    return plan;
  }

  for (const ModPackage *p : plan.packages) {
    const ModSelection &s = selection_of(effective, p->id);
    // One loader serves the overlay and resource steps of a package, so media used by both is
    // loaded once. It is bound to this package and selection and must not be shared with the next
    // package.
    MediaLoader loader(*p, s);
    if (p->resolver == "declarative") {
      derived_disc_step(*p, s, plan);
      plan_patch_step(*p, s, plan);
    } else {
      const ModBuiltinResolver &resolver = builtin_resolvers().at(p->resolver.substr(8));
      const ModBuiltinResolverContext context{active, effective};
      // The general message is added only while the error list is empty, so it does not follow a
      // more precise one.
      if (!resolver(*p, s, context, plan.writes, plan.errors) && plan.errors.empty())
        plan.errors.push_back(p->id + ": built-in resolver failed");
    }
    plan_overlay_step(*p, s, active, effective, skip_prepared_media, loader, plan);
    plugin_step(*p, s, plan);
    resource_step(*this, *p, s, skip_prepared_media, loader, plan);
  }

  // The count is of entries, not packages: two matching entries of one package are an error too,
  // and its id is then listed twice.
  if (plan.derived_discs.size() > 1) {
    std::string names;
    for (const ModResolution::DerivedDisc &d : plan.derived_discs) names += (names.empty() ? "" : ", ") + d.package;
    plan.errors.push_back("more than one derived-disc provider is active: " + names);
  }
  // The merges run even after errors in the loop above, so collisions are reported in the same
  // call.
  merge_plugins(plan);
  merge_writes(plan);
  merge_overlays(plan);

  if (!plan.errors.empty()) {
    drop_content(plan);
    return plan;
  }
  // The fingerprint is taken after the merges, so it covers the accepted plugins, writes and
  // overlays rather than the raw claims.
  plan.fingerprint = fingerprint_text(canonical_resolution(plan.packages, effective, plan.writes, plan.overlays,
                                                           plan.derived_discs, plan.plugins, plan.resources,
                                                           disc_sha256));
  plan.selections = effective;
  // This is set only here, so each early return leaves the plan without it.
  plan.valid = true;
  return plan;
}

}  // namespace QuorvalenV4
