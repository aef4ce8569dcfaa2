// mods/package/manifest_content.cpp — the last sections of the manifest:
// [[overlay]] (byte ranges laid over the disc), the targets' disc digests
// that overlays need, [[plugin]] and [[derived_disc]].
//
// File overlays are the only entries whose payload the reader opens: the
// file is read whole and must match its declared SHA-256. A payload file or
// a derived disc's delta must also resolve, links followed, to a place
// inside the package folder: the lexical rule alone would let a link inside
// the package point anywhere.
#include <limits>

#include "mods/package/file_digest.h"
#include "mods/package/manifest_internal.h"
#include "mods/package/toml_input.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {
namespace {

// Accepts a null pointer, so the result of find_resource can be passed straight in. A slice needs
// a known size to be bounded and a hash to identify its source, hence the demand for both;
// input-only resources and formats other than "file" are refused.
bool verified_file_resource(const ModResource *r) {
  return r && !r->input_only && r->format == "file" && r->size != 0 && valid_sha256_text(r->sha256);
}

// Fills resource, resource_offset and size of an overlay that takes its bytes from a declared
// resource. The caller must have set o.feature already, because the resource is looked up within
// that feature. Nothing is opened here; the slice is checked against the declared size alone.
void read_resource_overlay(const toml::value &t, const ModPackage &p, ModOverlay &o) {
  if (p.format_version < 10) manifest_fail("resource overlays require format_version 10");
  o.resource = required_string(t, "resource");
  const ModResource *r = find_resource(p, o.feature, o.resource);
  if (!verified_file_resource(r)) manifest_fail("overlay requires a verified same-feature file resource");
  o.resource_offset = lenient_int(t, "resource_offset", 0);
  const int64_t size = required_int(t, "size");
  // Subtracting instead of adding keeps huge values from overflowing, and the order of the tests
  // keeps the difference from going negative. With a resource of 100 bytes and offset 60, a size
  // of 40 passes and 41 fails; offset 100 leaves 0 bytes, so no positive size fits.
  const bool ok = o.resource_offset >= 0 && size > 0 && o.resource_offset <= r->size && size <= r->size - o.resource_offset;
  if (!ok) manifest_fail("overlay resource slice is out of bounds");
  o.size = size;
}

// Records a condition on a feature named by package and feature id. Only the form of the two ids
// is checked; whether such a package or feature exists is not looked up during this read.
void read_when_feature(const toml::value &t, const ModPackage &p, ModOverlay &o) {
  if (p.format_version < 4) manifest_fail("overlay when_feature requires format_version 4");
  const toml::value &w = t.at("when_feature");
  const std::string unknown = first_unknown_key(w, {"package", "feature", "enabled"});
  if (!unknown.empty()) manifest_fail("overlay when_feature has unknown field: " + unknown);
  o.has_when_feature = true;
  o.when_feature_package = required_string(w, "package");
  o.when_feature_feature = required_string(w, "feature");
  o.when_feature_enabled = required_bool(w, "enabled");
  if (!valid_id(o.when_feature_package) || !valid_id(o.when_feature_feature))
    manifest_fail("overlay when_feature references an invalid id");
}

// Takes each overlay through owner, target, offset, source, hashes, order and conditions, and
// appends it only once all of them hold. The size comes from the payload for a file overlay and
// from the declared slice for a resource overlay.
void read_overlays(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("overlay")) return;
  if (!read.feature_style) manifest_fail("disc overlays require explicit [[feature]] ownership");
  // Counts every entry, including those with an explicit order. If the second of three entries
  // sets order 10, the three orders are 0, 10 and 2.
  int64_t counter = 0;
  for (const toml::value &t : toml::find<toml::array>(read.root, "overlay")) {
    ModOverlay o;
    o.feature = required_string(t, "feature");
    if (!find_feature(p, o.feature)) manifest_fail("overlay references unknown feature");
    const std::string target = required_string(t, "target");
    if (target == "disc_raw")
      o.target = ModPatchTarget::disc_raw;
    else if (target == "disc_user")
      o.target = ModPatchTarget::disc_user;
    else
      manifest_fail("overlay target must be disc_raw or disc_user");
    o.offset = required_int(t, "offset");
    if (o.offset < 0) manifest_fail("overlay offset is negative");
    // The two flags are equal both when neither key is present and when both are, so one
    // comparison refuses both cases.
    if (t.contains("file") == t.contains("resource")) manifest_fail("overlay requires exactly one file or resource");
    const bool file_overlay = t.contains("file");
    if (file_overlay) {
      const std::string file = required_string(t, "file");
      if (!safe_archive_name(file)) manifest_fail("overlay file path is unsafe");
      o.file = join_package_path(p.path, file);
    } else {
      read_resource_overlay(t, p, o);
    }
    // For a file overlay this hash is compared with the payload further down; for a resource
    // overlay only its form is checked here.
    o.sha256 = required_string(t, "sha256");
    o.expected_sha256 = optional_string(t, "expected_sha256", "");
    if (!valid_sha256_text(o.sha256) || (!o.expected_sha256.empty() && !valid_sha256_text(o.expected_sha256)))
      manifest_fail("overlay hashes must be lowercase SHA-256");
    // A file overlay may leave expected_sha256 out, in which case it stays empty.
    if (!file_overlay && o.expected_sha256.empty()) manifest_fail("resource overlay requires expected_sha256");
    if (file_overlay) {
      std::error_code ec;
      // The containment test applies to a path that exists. For a missing file it is skipped, and
      // the failed read below supplies the message.
      if (std::filesystem::exists(o.file, ec) && !contained_in_folder(o.file, p.path))
        manifest_fail("overlay file path is unsafe");
      std::vector<uint8_t> payload;
      std::string error;
      if (!read_file(o.file, payload, &error)) manifest_fail(error);
      if (payload.empty()) manifest_fail("overlay payload is empty");
      // A view over the payload buffer, so hashing needs no second copy; it is valid only while
      // payload lives and is not resized.
      const std::string_view bytes(reinterpret_cast<const char *>(payload.data()), payload.size());
      if (fingerprint_text(bytes) != o.sha256) manifest_fail("overlay payload checksum failed");
      o.size = int64_t(payload.size());
    }
    if (uint64_t(o.offset) > std::numeric_limits<uint64_t>::max() - uint64_t(o.size))
      manifest_fail("overlay range overflows");
    o.order = lenient_int(t, "order", counter);
    read_conditions(t, p, o.feature, o.when, "overlay");
    if (t.contains("when_feature")) read_when_feature(t, p, o);
    p.overlay.push_back(std::move(o));
    ++counter;
  }
  // Reached with an empty list when the overlay array has no entries; such a package need not
  // declare any disc digest.
  if (p.overlay.empty()) return;
  for (const ModTarget &target : p.target)
    if (!valid_sha256_text(target.disc_sha256))
      manifest_fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
}

// Reads the plugin declarations: owner, id, order, netplay kind and conditions. The feature must
// have been read before, since an unknown owner ends the read.
void read_plugins(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("plugin")) return;
  if (!read.feature_style) manifest_fail("plugins require explicit [[feature]] ownership");
  if (p.format_version < 5) manifest_fail("plugins require format_version 5");
  int64_t counter = 0;
  for (const toml::value &t : toml::find<toml::array>(read.root, "plugin")) {
    ModPlugin plugin;
    plugin.feature = required_string(t, "feature");
    if (!find_feature(p, plugin.feature)) manifest_fail("plugin references unknown feature");
    plugin.id = required_string(t, "id");
    if (!valid_id(plugin.id)) manifest_fail("invalid plugin id");
    plugin.order = lenient_int(t, "order", counter);
    const std::string netplay = lenient_string(t, "netplay", "");
    if (!netplay.empty() && netplay != "local_view" && netplay != "input" && netplay != "host_output")
      manifest_fail("plugin netplay must be \"local_view\", \"input\" or \"host_output\"");
    // At most one of the three flags becomes true; a missing or empty netplay key leaves all three
    // false.
    plugin.netplay_local_view = netplay == "local_view";
    plugin.netplay_input = netplay == "input";
    plugin.netplay_host_output = netplay == "host_output";
    read_conditions(t, p, plugin.feature, plugin.when, "plugin");
    p.plugin.push_back(std::move(plugin));
    ++counter;
  }
}

// Accepts entries only in packages without a top-level "feature" key, so conditions are resolved
// against the single feature "legacy" that read_features creates for them.
void read_derived_discs(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("derived_disc")) return;
  if (read.feature_style)
    manifest_fail("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
  for (const toml::value &t : toml::find<toml::array>(read.root, "derived_disc")) {
    ModDerivedDisc d;
    d.kind = lenient_string(t, "kind", "vcdiff");
    // All required keys are fetched before any rule is tested, so a missing output_sha256 is
    // reported ahead of a wrong kind.
    const std::string patch = required_string(t, "patch");
    d.patch_sha256 = required_string(t, "patch_sha256");
    d.output_size = required_int(t, "output_size");
    d.output_sha256 = required_string(t, "output_sha256");
    if (d.kind != "vcdiff") manifest_fail("derived_disc kind must be vcdiff");
    if (!safe_archive_name(patch)) manifest_fail("derived_disc patch path is unsafe");
    if (!valid_sha256_text(d.patch_sha256) || !valid_sha256_text(d.output_sha256))
      manifest_fail("derived_disc hashes must be lowercase SHA-256");
    if (d.output_size <= 0) manifest_fail("derived_disc output_size must be positive");
    read_conditions(t, p, "legacy", d.when, "derived_disc");
    d.patch = join_package_path(p.path, patch);
    std::error_code ec;
    // With the error_code overload a failed lookup gives false instead of throwing, so it is
    // reported as a missing asset too. Links are followed, which is why the containment test still
    // has to come after it.
    if (!std::filesystem::is_regular_file(d.patch, ec)) manifest_fail("derived_disc patch asset is missing: " + patch);
    if (!contained_in_folder(d.patch, p.path)) manifest_fail("derived_disc patch path is unsafe");
    p.derived_disc.push_back(std::move(d));
  }
}

}  // namespace

// Runs after the header, features, options and resources are in the package, because the entries
// here refer back to them. The three sections fill separate lists; their order decides which error
// is reported first.
void read_manifest_content(ManifestRead &read) {
  read_overlays(read);
  read_plugins(read);
  read_derived_discs(read);
}

}  // namespace QuorvalenV4::modpkg
