// mods/package/manifest_reader.cpp — the frame of the manifest reader and the
// sections read first: the package header, [[target]], dependency,
// conflicts, [[feature]], [[option]] and [[resource]].
//
// The read stops at the first broken rule; the error text is the manifest
// path, ": " and one fixed sentence (or, for syntax, a missing required key
// or a key of the wrong type, the TOML library's report made one sentence
// with its line). No sentence of these sections carries a value from the
// manifest.
#include <algorithm>
#include <set>
#include <utility>

#include "mods/package/manifest_internal.h"
#include "mods/package/toml_input.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {

// The exception passes through all section readers and is caught in read_manifest, so code after a
// call to this function can rely on the tested rule.
void manifest_fail(const std::string &message) { throw ManifestFailure(message); }

// Picks the smallest unlisted key instead of the first one met, so the message does not depend on
// the table's iteration order: with "zeta" and "alpha" both unlisted, the answer is "alpha".
std::string first_unknown_key(const toml::value &table, std::initializer_list<const char *> allowed) {
  std::string first;
  for (const auto &entry : table.as_table()) {
    const std::string &key = entry.first;
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char *a) { return key == a; });
    if (!known && (first.empty() || key < first)) first = key;
  }
  return first;
}

namespace {

// The newest format accepted. The section readers compare the package's version with the one that
// introduced each feature, so a new key needs both a higher limit here and its own test there.
constexpr int64_t kMaxFormatVersion = 10;
// 512 MiB, inclusive: a declared size of 536870912 passes and 536870913 fails.
constexpr int64_t kMaxVerifiedMediaBytes = 536870912;

// rfind with position 0 can match only at the start, which makes it a prefix test. It is
// case-sensitive and looks at nothing after the prefix.
bool http_url(const std::string &url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

// Fills the package-wide fields that later sections depend on: format_version gates their keys,
// name, author, description and channel feed the legacy feature, and prepare decides whether input
// resources are allowed.
void read_header(ManifestRead &read) {
  const toml::value &root = read.root;
  ModPackage &p = read.package;
  // Kept in 64 bits until the range test further down. Narrowed at once, 4294967297 would become 1
  // and pass as a supported version.
  const int64_t format_version = required_int(root, "format_version");
  p.id = required_string(root, "id");
  p.version = required_string(root, "version");
  p.name = required_string(root, "name");
  p.author = optional_string(root, "author", "");
  if (root.contains("author_link")) {
    std::set<std::string> names;
    for (const toml::value &link : toml::find<toml::array>(root, "author_link")) {
      ModAuthorLink l{required_string(link, "name"), required_string(link, "url")};
      // The insert reports false for a name already in the set, so one condition covers both
      // duplicates and, by the test before it, empty names.
      if (l.name.empty() || !names.insert(l.name).second) manifest_fail("empty or duplicate author link name");
      if (!http_url(l.url)) manifest_fail("author link URL must use http or https");
      p.author_link.push_back(std::move(l));
    }
  }
  p.description = optional_string(root, "description", "");
  p.license = optional_string(root, "license", "");
  p.source_name = optional_string(root, "source_name", "");
  p.source_url = optional_string(root, "source_url", "");
  if (!p.source_url.empty()) {
    if (!http_url(p.source_url)) manifest_fail("source URL must use http or https");
    // The fallback name is used only together with a URL; without one, source_name stays as given.
    if (p.source_name.empty()) p.source_name = "Project page";
  }
  p.resolver = optional_string(root, "resolver", "declarative");
  p.save_compatibility = optional_string(root, "save_compatibility", "shared");
  // An absent key leaves the channel at the default of ModPackage; a present one must be a known
  // name.
  if (root.contains("channel") && !mod_channel_from_name(required_string(root, "channel"), p.channel))
    manifest_fail("channel must be stable, experimental or developer");
  if (format_version < 1 || format_version > kMaxFormatVersion) manifest_fail("unsupported format_version");
  p.format_version = uint32_t(format_version);
  if (!valid_id(p.id)) manifest_fail("invalid package id");
  if (!parse_semver(p.version).valid) manifest_fail("invalid semantic version");
  if (p.name.empty()) manifest_fail("package name is empty");
  if (p.resolver != "declarative" && p.resolver.rfind("builtin:", 0) != 0)
    manifest_fail("resolver must be declarative or builtin:<id>");
  if (p.save_compatibility != "shared" && p.save_compatibility != "isolated")
    manifest_fail("save_compatibility must be shared or isolated");
  p.prepare = lenient_string(root, "prepare", "");
  // An empty value means no preparation and is valid in every format version.
  if (!p.prepare.empty() && (p.format_version < 9 || !valid_id(p.prepare)))
    manifest_fail("media preparation requires format_version 9 and a valid provider id");
}

// Reads the games the package applies to, the packages it needs and those it conflicts with. Both
// target hashes are optional here; read_overlays later insists on a valid disc hash for every
// target if the package has overlays.
void read_targets_and_links(ManifestRead &read) {
  const toml::value &root = read.root;
  ModPackage &p = read.package;
  if (root.contains("target")) {
    for (const toml::value &t : toml::find<toml::array>(root, "target")) {
      ModTarget target;
      target.game_id = required_string(t, "game_id");
      target.exe_sha256 = optional_string(t, "exe_sha256", "");
      target.disc_sha256 = optional_string(t, "disc_sha256", "");
      if (target.game_id.empty()) manifest_fail("target game_id is empty");
      p.target.push_back(std::move(target));
    }
  }
  // Placed outside the block above so that a missing key and an empty array end in the same error.
  if (p.target.empty()) manifest_fail("package has no [[target]] entries");
  if (root.contains("dependency")) {
    for (const toml::value &d : toml::find<toml::array>(root, "dependency")) {
      ModRequirement dep;
      dep.id = required_string(d, "id");
      dep.version = optional_string(d, "version", "*");
      if (!valid_id(dep.id)) manifest_fail("invalid dependency id");
      p.dependency.push_back(std::move(dep));
    }
  }
  if (root.contains("conflicts")) p.conflicts = toml::find<std::vector<std::string>>(root, "conflicts");
  for (const std::string &id : p.conflicts)
    if (!valid_id(id)) manifest_fail("invalid conflict id");
}

// Leaves at least one feature in the package in either style. A package without the "feature" key
// gets exactly one, with the id "legacy" and its texts and channel copied from the header, so that
// entries without an owner still have a feature to belong to.
void read_features(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.feature_style) {
    ModFeature legacy;
    legacy.id = "legacy";
    legacy.name = p.name;
    legacy.author = p.author;
    legacy.description = p.description;
    legacy.channel = p.channel;
    legacy.legacy = true;
    p.feature.push_back(std::move(legacy));
    return;
  }
  std::set<std::string> ids;
  for (const toml::value &t : toml::find<toml::array>(read.root, "feature")) {
    ModFeature f;
    f.id = required_string(t, "id");
    f.name = required_string(t, "name");
    f.author = optional_string(t, "author", "");
    f.description = optional_string(t, "description", "");
    f.group = optional_string(t, "group", "General");
    f.default_enabled = lenient_bool(t, "default_enabled", false);
    f.hidden = lenient_bool(t, "hidden", false);
    // The package's channel is the default; a feature may replace it only from format version 6
    // on.
    f.channel = p.channel;
    if (t.contains("channel")) {
      const std::string channel = required_string(t, "channel");
      if (p.format_version < 6) manifest_fail("per-feature channel requires format_version 6");
      if (!mod_channel_from_name(channel, f.channel)) manifest_fail("channel must be stable, experimental or developer");
    }
    // valid_id is tested first, so only well-formed ids enter the set.
    if (!valid_id(f.id) || !ids.insert(f.id).second) manifest_fail("invalid or duplicate feature id");
    if (f.name.empty()) manifest_fail("feature name is empty");
    p.feature.push_back(std::move(f));
  }
  // Reached when the key is present but its array is empty, since feature style is decided by
  // presence alone.
  if (p.feature.empty()) manifest_fail("package has no [[feature]] entries");
}

// In a package without feature style the entry's own "feature" key is not looked at; the owner is
// "legacy" regardless.
std::string owning_feature(const ManifestRead &read, const toml::value &entry) {
  return read.feature_style ? required_string(entry, "feature") : std::string("legacy");
}

// Reads bounds, step and default of an integer option. The default must lie on the grid that
// starts at min: with min -10 and step 5, a default of 5 is 15 away and passes, while 4 is 14 away
// and fails. The test step > 0 stands before the remainder to prevent a division by zero.
void read_integer_option(const toml::value &t, ModOption &o) {
  o.min = required_int(t, "min");
  o.max = required_int(t, "max");
  o.step = lenient_int(t, "step", 1);
  const int64_t def = required_int(t, "default");
  // The difference is exact as an unsigned quantity because def >= min.
  const bool ok = o.min <= o.max && o.step > 0 && o.min <= def && def <= o.max &&
                  (uint64_t(def) - uint64_t(o.min)) % uint64_t(o.step) == 0;
  if (!ok) manifest_fail("invalid integer bounds/default");
  // Stored as text, because default_value is shared by all three option types.
  o.default_value = std::to_string(def);
}

// Reads all options first and checks the links between them afterwards. The features must be
// complete before this runs.
void read_options(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("option")) return;
  // Keyed by feature and id together, so two features may each have an option with the same id.
  std::set<std::pair<std::string, std::string>> taken;
  for (const toml::value &t : toml::find<toml::array>(read.root, "option")) {
    ModOption o;
    o.feature = owning_feature(read, t);
    o.id = required_string(t, "id");
    o.label = required_string(t, "label");
    o.description = optional_string(t, "description", "");
    o.group = optional_string(t, "group", "General");
    o.disabled_by = optional_string(t, "disabled_by", "");
    const std::string type = required_string(t, "type");
    if (!find_feature(p, o.feature)) manifest_fail("option references unknown feature");
    if (!valid_id(o.id) || !taken.emplace(o.feature, o.id).second) manifest_fail("invalid or duplicate option id");
    if (type == "boolean") {
      o.type = ModOptionType::boolean;
      o.default_value = lenient_string(t, "default", "false");
      if (o.default_value != "true" && o.default_value != "false")
        manifest_fail("boolean default must be true or false");
    } else if (type == "choice") {
      o.type = ModOptionType::choice;
      o.default_value = required_string(t, "default");
      for (const toml::value &c : toml::find<toml::array>(t, "choice"))
        o.choice.push_back({required_string(c, "value"), required_string(c, "label")});
      // An empty choice list fails here as well, because the default can then match nothing.
      const bool declared = std::any_of(o.choice.begin(), o.choice.end(),
                                        [&](const ModChoice &c) { return c.value == o.default_value; });
      if (!declared) manifest_fail("choice default is not declared");
    } else if (type == "integer") {
      o.type = ModOptionType::integer;
      read_integer_option(t, o);
    } else {
      manifest_fail("unknown option type");
    }
    p.option.push_back(std::move(o));
  }
  // A second pass, so that disabled_by may name an option declared later in the file.
  for (const ModOption &o : p.option) {
    if (o.disabled_by.empty()) continue;
    if (o.disabled_by == o.id) manifest_fail("option disabled_by references itself");
    // Searched in the option's own feature only; an equally named option of another feature does
    // not count.
    const ModOption *other = find_option(p, o.feature, o.disabled_by);
    if (!other || other->type != ModOptionType::boolean)
      manifest_fail("option disabled_by must name a boolean option in the same feature");
  }
}

// Two spellings of the same format; both are accepted wherever a folder is allowed.
bool folder_format(const std::string &format) { return format == "directory" || format == "folder"; }

// The source-binding rules of one resource (a default, a hidden or shared
// input), in the order the format versions introduced them.
void check_source_binding(const ModPackage &p, const ModResource &r) {
  const bool old = p.format_version < 9;
  if (!r.default_path.empty()) {
    // A default excludes every other way to name the source: an input, a shared source, or a hash,
    // which means verified media cannot have one either. A visible default has no version test of
    // its own, while a hidden one needs version 9.
    const bool ok = safe_archive_name(r.default_path) && !r.input_only && r.sha256.empty() &&
                    r.shared_source.empty() && (r.format == "file" || folder_format(r.format));
    if (!ok) manifest_fail("resource default must be a safe package-relative file or folder");
    if (r.hidden && old) manifest_fail("source bindings require format_version 9");
  } else if (!r.input_only) {
    if (r.hidden) {
      if (old) manifest_fail("source bindings require format_version 9");
      if (!r.shared_source.empty()) manifest_fail("shared_source requires an input resource and valid id");
    } else if (!r.shared_source.empty()) {
      // Both outcomes fail; the version only decides which message is given.
      if (old) manifest_fail("source bindings require format_version 9");
      manifest_fail("shared_source requires an input resource and valid id");
    }
  } else {
    if (old) manifest_fail("source bindings require format_version 9");
    if (!r.shared_source.empty() && !valid_id(r.shared_source))
      manifest_fail("shared_source requires an input resource and valid id");
    // An input-only resource needs a preparer named in the header, so read_header must have stored
    // prepare by now.
    if (p.prepare.empty()) manifest_fail("source inputs require a trusted preparer");
  }
}

// Reads each resource in full before check_source_binding, which looks at several of its fields
// together. The owner and the id are tested after that, so a binding error is reported ahead of a
// duplicate id.
void read_resources(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("resource")) return;
  if (p.format_version < 5) manifest_fail("resources require format_version 5");
  std::set<std::pair<std::string, std::string>> taken;
  for (const toml::value &t : toml::find<toml::array>(read.root, "resource")) {
    ModResource r;
    r.feature = owning_feature(read, t);
    r.id = required_string(t, "id");
    r.label = required_string(t, "label");
    r.description = lenient_string(t, "description", "");
    r.file_patterns = lenient_string(t, "file_patterns", "");
    r.file_description = lenient_string(t, "file_description", "");
    r.format = lenient_string(t, "format", "file");
    r.required = lenient_bool(t, "required", false);
    // Either identity key, or one of the two media formats, makes the resource verified, and then
    // both size and sha256 are required. A "file" with only a size therefore fails for the missing
    // hash, and a folder with a hash fails on its format.
    const bool verified = t.contains("size") || t.contains("sha256") || r.format == "n64-rom" || r.format == "psx-disc";
    if (verified) {
      if (p.format_version < 8) manifest_fail("verified media requires format_version 8");
      r.size = required_int(t, "size");
      r.sha256 = required_string(t, "sha256");
      const bool ok = r.size >= 1 && r.size <= kMaxVerifiedMediaBytes && valid_sha256_text(r.sha256) &&
                      (r.format == "file" || r.format == "n64-rom" || r.format == "psx-disc");
      if (!ok) manifest_fail("invalid verified media identity or format");
    }
    r.shared_source = lenient_string(t, "shared_source", "");
    r.input_only = lenient_bool(t, "input_only", false);
    r.hidden = lenient_bool(t, "hidden", false);
    r.default_path = lenient_string(t, "default", "");
    check_source_binding(p, r);
    if (!find_feature(p, r.feature)) manifest_fail("resource references unknown feature");
    if (!valid_id(r.id) || !taken.emplace(r.feature, r.id).second) manifest_fail("invalid or duplicate resource id");
    if (r.label.empty()) manifest_fail("resource label is empty");
    // Verified resources have already passed a narrower test, so this catches unknown formats
    // among the others.
    if (r.format != "file" && !folder_format(r.format) && r.format != "n64-rom" && r.format != "psx-disc")
      manifest_fail("unsupported resource format");
    p.resource.push_back(std::move(r));
  }
}

}  // namespace

// The order matters: the header supplies the version and the texts of the legacy feature,
// feature_style must be set before read_features branches on it, and options and resources look up
// their owners among the features.
void read_manifest_header_and_features(ManifestRead &read) {
  read_header(read);
  read_targets_and_links(read);
  read.feature_style = read.root.contains("feature");
  read_features(read);
  read_options(read);
  read_resources(read);
}

}  // namespace QuorvalenV4::modpkg

namespace QuorvalenV4 {

// Parses the file and runs the sections in sequence, turning any standard exception into a false
// result with a message. The sections append to out as they go, so after a failure it may be
// partly filled; its content counts only when the result is true.
bool ModPackageManager::read_manifest(const std::filesystem::path &manifest, ModPackage &out, std::string *error) {
  try {
    const toml::value root = modpkg::parse_bounded_toml_file(manifest);
    // Clears what an earlier read may have left, since the sections append to the lists. It comes
    // after parsing, so a file that cannot be parsed leaves out unchanged.
    out = ModPackage();
    // Set before any section runs, because overlay and derived disc paths are joined to this
    // folder.
    out.path = manifest.parent_path();
    // Holds references to root and out, so both must outlive it; here they do, as it ends with the
    // same block as root.
    modpkg::ManifestRead read{root, out};
    modpkg::read_manifest_header_and_features(read);
    modpkg::read_manifest_rules(read);
    modpkg::read_manifest_patches(read);
    modpkg::read_manifest_content(read);
    return true;
  } catch (const std::exception &e) {
    // The caller may pass null when it needs only the result.
    if (error) *error = manifest.string() + ": " + modpkg::toml_error_sentence(e);
    return false;
  }
}

}  // namespace QuorvalenV4
