// mods/package/plan_internal.h — the stages of a resolution that the
// resolver runs per package and over the whole plan: resource paths and the
// media loader, the patch and overlay steps, the final write and overlay
// merges, and the canonical text the fingerprint hashes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/package/mod_packages.h"
#include "mods/package/selection_rules.h"

namespace QuorvalenV4::modpkg {

using ActivePackages = std::map<std::string, const ModPackage *>;

// "main_exe", "disc_raw" or "disc_user".
const char *target_name(ModPatchTarget target);
// Two lowercase hex digits per byte, no separators.
std::string hex_bytes(const std::vector<uint8_t> &bytes);

// The package's own default for a resource: the package folder joined with
// the resource's default when that names the expected kind (a folder for
// "directory" and "folder" resources, else a regular file) and stays inside
// the package folder through links; else empty.
std::filesystem::path package_default_path(const ModPackage &package, const ModResource &resource);
// The selection's recorded path, else the package default (when the
// resource has one), else fallback; empty for a legacy or unknown feature.
std::filesystem::path effective_resource_path(const ModPackage &package, const ModSelection &selection,
                                              const std::string &feature_id, const std::string &resource_id,
                                              const std::filesystem::path &fallback);

// Loads the verified media of one planned package once each (a failed load
// is tried again on the next request).
class MediaLoader {
 public:
  MediaLoader(const ModPackage &package, const ModSelection &selection) : package_(package), selection_(selection) {}
  bool operator()(const ModResource &resource, ModMediaBytes &media, std::string &error);

 private:
  const ModPackage &package_;
  const ModSelection &selection_;
  std::map<std::pair<std::string, std::string>, ModMediaBytes> cache_;
};

// The package's patches as guarded writes (declarative packages).
void plan_patch_step(const ModPackage &package, const ModSelection &selection, ModResolution &plan);
// The package's overlays with their payloads read and checked.
void plan_overlay_step(const ModPackage &package, const ModSelection &selection, const ActivePackages &active,
                       const SelectionMap &effective, bool skip_prepared_media, MediaLoader &loader,
                       ModResolution &plan);

// Checks every write, then every overlay, against those accepted before it;
// the first in plan order wins. Replaces the plan's lists with the accepted
// ones and adds errors and diagnostics.
void merge_writes(ModResolution &plan);
void merge_overlays(ModResolution &plan);

// The text a valid plan's fingerprint is the SHA-256 of.
std::string canonical_resolution(const std::vector<const ModPackage *> &packages, const SelectionMap &selections,
                                 const std::vector<ModResolution::Write> &writes,
                                 const std::vector<ModResolution::Overlay> &overlays,
                                 const std::vector<ModResolution::DerivedDisc> &derived_discs,
                                 const std::vector<ModResolution::Plugin> &plugins,
                                 const std::vector<ModResolution::Resource> &resources,
                                 const std::string &source_disc);

}  // namespace QuorvalenV4::modpkg
