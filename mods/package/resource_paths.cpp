// mods/package/resource_paths.cpp — where the file or folder of a feature
// resource is (the player's or a preparer's choice, the package's own
// default, a default the mod runtime generated under the mods root, a source
// shared by several resources), and the loader through which a plan reads
// verified media.
#include "mods/mod_registries.h"
#include "mods/package/file_digest.h"
#include "mods/package/plan_internal.h"
#include "mods/package/value_rules.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace modpkg {

// An empty result covers a missing default, one of the wrong kind and one that leads out of the
// package folder; the caller cannot tell them apart.
fs::path package_default_path(const ModPackage &package, const ModResource &resource) {
  const fs::path candidate = join_package_path(package.path, resource.default_path);
  const bool folder = resource.format == "directory" || resource.format == "folder";
  std::error_code ec;
  // The status follows links, so a link to a regular file passes as a file. Its real location is
  // checked further down.
  const fs::file_status status = fs::status(candidate, ec);
  if (ec || (folder ? !fs::is_directory(status) : !fs::is_regular_file(status))) return {};
  // Inside the package, also through a link; the package folder itself (a
  // folder default that leads back to it) is inside too.
  const fs::path file = fs::canonical(candidate, ec);
  if (ec) return {};
  const fs::path base = fs::canonical(package.path, ec);
  if (ec) return {};
  // Both paths are canonical by now, so links and ".." are resolved. With base /m/p, the file
  // /m/p/a/b.bin gives "a/b.bin" and passes, /m/x.bin gives "../x.bin" and is refused, and /m/p
  // itself gives "." and passes.
  const fs::path relative = file.lexically_relative(base);
  // The empty test must come first, because begin() of an empty path may not be dereferenced.
  if (relative.empty() || (relative.has_root_name() && relative.has_root_directory()) || *relative.begin() == "..")
    return {};
  // The path is returned as joined, not in its canonical form, so a link inside the package stays
  // visible in the result.
  return candidate;
}

fs::path effective_resource_path(const ModPackage &package, const ModSelection &selection,
                                 const std::string &feature_id, const std::string &resource_id,
                                 const fs::path &fallback) {
  const ModFeature *f = find_feature(package, feature_id);
  // Legacy features have no resource paths, not even the fallback.
  if (!f || f->legacy) return {};
  if (const auto it = selection.feature.find(feature_id); it != selection.feature.end()) {
    const auto chosen = it->second.resources.find(resource_id);
    // An empty stored choice counts as no choice, and the search goes on to the defaults.
    if (chosen != it->second.resources.end() && !chosen->second.empty()) return fs::path(chosen->second);
  }
  const ModResource *r = find_resource(package, feature_id, resource_id);
  // Once the manifest names a default, its result is final: if the check rejects it the answer is
  // empty, and the fallback is not tried.
  if (r && !r->default_path.empty() && !package.path.empty()) return package_default_path(package, *r);
  return fallback;
}

bool MediaLoader::operator()(const ModResource &resource, ModMediaBytes &media, std::string &error) {
  // The feature is part of the key because two features may use the same resource id.
  const auto key = std::make_pair(resource.feature, resource.id);
  if (const auto it = cache_.find(key); it != cache_.end()) {
    media = it->second;
    return true;
  }
  const fs::path path = effective_resource_path(package_, selection_, resource.feature, resource.id, {});
  // A failed load is not cached, so a later request for the same resource tries again and reports
  // its own error.
  if (!load_mod_media(path, resource.format, uint64_t(resource.size), resource.sha256, media, &error)) return false;
  cache_[key] = media;
  return true;
}

}  // namespace modpkg

using namespace modpkg;

fs::path ModPackageManager::generated_resource_default(const std::string &package_id, const std::string &feature_id,
                                                       const std::string &resource_id) const {
  const auto it = generated_resource_defaults.find({package_id, feature_id, resource_id});
  return it == generated_resource_defaults.end() ? fs::path() : it->second;
}

bool ModPackageManager::set_generated_feature_resource_default(const std::string &package_id,
                                                               const std::string &feature_id,
                                                               const std::string &resource_id,
                                                               const fs::path &relative, std::string *error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  const ModPackage *p = selected_package(package_id);
  const ModResource *r = p ? find_resource(*p, feature_id, resource_id) : nullptr;
  // A resource with a shared source takes its path from that source, so it cannot have a generated
  // default. Absolute paths are refused because joining one to the root would discard the root.
  if (!r || !r->shared_source.empty() || relative.empty() || relative.has_root_name() || relative.has_root_directory())
    return fail("invalid generated resource default");
  // Each part is checked, so "a/../b" is refused although it would stay under the root. A trailing
  // separator, as in "a/", yields an empty last part and is refused too.
  for (const fs::path &part : relative)
    if (part.empty() || part == "." || part == "..")
      return fail("generated resource default must stay relative to mods root");
  std::error_code ec;
  // The file need not exist yet: making the path absolute does not look at the target.
  const fs::path absolute = fs::absolute(root / relative, ec);
  if (ec) return fail(ec.message());
  generated_resource_defaults[{package_id, feature_id, resource_id}] = absolute;
  return true;
}

fs::path ModPackageManager::feature_resource_path(const std::string &package_id, const std::string &feature_id,
                                                  const std::string &resource_id) const {
  const ModPackage *p = selected_package(package_id);
  if (!p) return {};
  const ModResource *r = find_resource(*p, feature_id, resource_id);
  if (r && !r->shared_source.empty()) {
    // A binding is returned as stored, without testing that the file is still there.
    if (const auto it = sources.find(r->shared_source); it != sources.end()) return it->second;
    // No binding yet: the first package (in id order) whose resource bound
    // to the same source has a path supplies it.
    for (const auto &[id, versions] : packages) {
      (void)versions;
      // Only packages with a stored selection are searched. The switches of their features play no
      // part, so a feature that is off can still supply the path.
      const auto selection = selections.find(id);
      if (selection == selections.end()) continue;
      const ModPackage *other = find_selected(packages, id, selection->second);
      if (!other) continue;
      for (const ModResource &candidate : other->resource) {
        if (candidate.shared_source != r->shared_source) continue;
        const fs::path path =
            effective_resource_path(*other, selection->second, candidate.feature, candidate.id,
                                    generated_resource_default(other->id, candidate.feature, candidate.id));
        if (!path.empty()) return path;
      }
    }
    // A resource with a shared source does not fall back to its own path separately; its package
    // took part in the search above if it has a selection.
    return {};
  }
  return effective_resource_path(*p, selection_of(selections, package_id), feature_id, resource_id,
                                 generated_resource_default(package_id, feature_id, resource_id));
}

}  // namespace QuorvalenV4
