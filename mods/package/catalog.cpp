// mods/package/catalog.cpp — the catalog of the mods root: the scan of
// "bundled" and "installed", the one-time move of the old "packages" folder
// into "installed", the removal of developer-channel features, and the
// removal of one installed version.
//
// Layout under the root: bundled/<id>/<version>/manifest.toml (ships with the
// game, never removed), installed/<id>/<version>/manifest.toml (installed by
// the player), packages/<id>/<version> (the old layout), .staging (archive
// installation), state.toml (the selection).
#include <algorithm>
#include <set>

#include "mods/package/selection_rules.h"
#include "mods/package/value_rules.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

using namespace modpkg;

namespace {

// A folder, or a link to one; entries that are neither are skipped. A type
// that cannot be found (a link that loops, a folder that cannot be searched)
// is not a reason to leave a package out without a word: the file-system
// error leaves the scan, and the mod runtime reports it.
bool entry_is_folder(const fs::directory_entry &entry) {
  fs::file_type type = entry.symlink_status().type();
  if (type == fs::file_type::symlink || type == fs::file_type::none || type == fs::file_type::unknown)
    type = entry.status().type();
  return type == fs::file_type::directory;
}

// Calls visit(id folder, version folder) for each version folder under root,
// both levels sharing one error code; stops at the first listing error and
// leaves it in ec.
template <class Visit>
void walk_versions(const fs::path &root, std::error_code &ec, Visit visit) {
  for (fs::directory_iterator ids(root, ec), end; !ec && ids != end; ids.increment(ec)) {
    if (!entry_is_folder(*ids)) continue;
    for (fs::directory_iterator versions(ids->path(), ec); !ec && versions != end; versions.increment(ec)) {
      if (!entry_is_folder(*versions)) continue;
      visit(ids->path(), versions->path());
    }
    if (ec) return;
  }
}

}  // namespace

void ModPackageManager::set_root(fs::path new_root) {
  root = std::move(new_root);
  packages.clear();
  selections.clear();
  sources.clear();
  generated_resource_defaults.clear();
}

bool ModPackageManager::scan(std::string *error) {
  packages.clear();
  ignored_manifests.clear();
  migrate_legacy_root();
  if (!scan_root(root / "bundled", ModPackageOrigin::bundled, error)) return false;
  return scan_root(root / "installed", ModPackageOrigin::installed, error);
}

bool ModPackageManager::scan_root(const fs::path &folder, ModPackageOrigin origin, std::string *error) {
  std::error_code ec;
  if (!fs::exists(fs::status(folder, ec)) || ec) return true;
  walk_versions(folder, ec, [&](const fs::path &id_folder, const fs::path &version_folder) {
    const fs::path manifest = version_folder / "manifest.toml";
    if (!fs::exists(manifest)) return;  // throws when the test itself fails
    ModPackage package;
    std::string why;
    if (!read_manifest(manifest, package, &why)) {
      ignored_manifests.push_back(why);
      return;
    }
    if (id_folder.filename().string() != package.id || version_folder.filename().string() != package.version) {
      ignored_manifests.push_back(manifest.string() + ": package path does not match manifest id/version");
      return;
    }
    if (std::find(excluded_package_ids.begin(), excluded_package_ids.end(), package.id) != excluded_package_ids.end())
      return;
    if (!allow_developer_features && !strip_developer_features(package)) return;
    package.origin = origin;
    packages[package.id][package.version] = std::move(package);
  });
  if (ec) {
    if (error) *error = "cannot scan packages: " + ec.message();
    return false;
  }
  return true;
}

void ModPackageManager::migrate_legacy_root() {
  const fs::path legacy = root / "packages";
  std::error_code ec;
  if (!fs::exists(fs::status(legacy, ec)) || ec) return;
  size_t failed = 0;
  walk_versions(legacy, ec, [&](const fs::path &id_folder, const fs::path &version_folder) {
    const fs::path relative = id_folder.filename() / version_folder.filename();
    const fs::path target = installed_root() / relative;
    std::error_code e;
    if (fs::exists(root / "bundled" / relative, e) || fs::exists(target, e)) {
      fs::remove_all(version_folder, e);
      return;
    }
    fs::create_directories(target.parent_path(), e);
    if (e) {
      ++failed;
      return;
    }
    fs::rename(version_folder, target, e);
    if (!e) return;
    e.clear();
    fs::copy(version_folder, target, fs::copy_options::recursive, e);
    if (e) {
      ++failed;
      return;
    }
    fs::remove_all(version_folder, e);
  });
  if (failed > 0 || ec) {
    ignored_manifests.push_back(legacy.string() + ": could not migrate " + std::to_string(failed) +
                                " package version(s) to " + installed_root().string() +
                                "; the old catalog was left in place");
    return;
  }
  std::error_code ignored;
  fs::remove_all(legacy, ignored);
}

bool ModPackageManager::strip_developer_features(ModPackage &package) {
  std::set<std::string> removed;
  for (const ModFeature &f : package.feature)
    if (f.channel == ModChannel::developer) removed.insert(f.id);
  if (removed.empty()) return !package.feature.empty();
  const auto owned = [&](const auto &entry) { return removed.count(entry.feature) != 0; };
  std::erase_if(package.feature, [&](const ModFeature &f) { return removed.count(f.id) != 0; });
  std::erase_if(package.option, owned);
  std::erase_if(package.constraint, owned);
  std::erase_if(package.requirement, owned);
  std::erase_if(package.patch, owned);
  std::erase_if(package.overlay, owned);
  std::erase_if(package.plugin, owned);
  std::erase_if(package.resource, owned);
  return !package.feature.empty();
}

std::vector<std::string> ModPackageManager::dormant_selections() const {
  std::vector<std::string> ids;
  for (const auto &[id, selection] : selections)
    if (!packages.count(id)) ids.push_back(id);
  return ids;
}

bool ModPackageManager::remove_version(const std::string &id, const std::string &version, std::string *error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  std::vector<ModResolution::ImplicitFeature> implicit;
  const SelectionMap effective = effective_selections(&implicit);
  const ModPackage *active = find_selected(packages, id, selection_of(effective, id));
  if (active && active->version == version && has_enabled_feature(*active, selection_of(effective, id))) {
    for (const ModResolution::ImplicitFeature &r : implicit)
      if (r.package == id) return fail("cannot remove a version required by " + r.required_by_package + "/" + r.required_by_feature);
    return fail("cannot remove an active package version");
  }
  for (const auto &[other, versions] : packages) {
    (void)versions;
    if (other == id) continue;
    const ModPackage *p = find_selected(packages, other, selection_of(effective, other));
    if (!p || !has_enabled_feature(*p, selection_of(effective, other))) continue;
    for (const ModRequirement &dep : p->dependency)
      if (dep.id == id && version_satisfies(version, dep.version))
        return fail("cannot remove a version required by " + other);
  }
  const auto package_it = packages.find(id);
  if (package_it == packages.end() || !package_it->second.count(version)) return fail("package version is not installed");
  const ModPackage &package = package_it->second.at(version);
  if (package.origin == ModPackageOrigin::bundled) return fail("cannot remove a bundled package; it ships with the game");
  std::error_code ec;
  fs::remove_all(package.path, ec);
  if (ec) return fail("cannot remove package version: " + ec.message());
  package_it->second.erase(version);
  if (package_it->second.empty()) packages.erase(package_it);
  return true;
}

}  // namespace QuorvalenV4
