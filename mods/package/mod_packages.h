// mods/package/mod_packages.h — mod packages: the records of one validated
// manifest.toml, the player's selection, the catalog under the mods root and
// the content plan a selection resolves into.
//
// Index of this file:
//   Enumerations           channels, origins, patch targets, encodings ...
//   Package records        ModPackage and the entries it declares
//   Selection records      ModSelection, ModFeatureSelection
//   Content plan           ModResolution and its records
//   Resolver and preparer contexts
//   Catalog                ModPackageManager
//
// Records are plain values: copying a package copies every entry. Every id,
// name and value is compared byte for byte (case-sensitive, no trimming);
// maps are ordered by byte-wise key comparison, so the same catalog and
// selection always give the same plan and the same texts.
//
// The catalog holds no lock: the mod runtime keeps one catalog and serialises
// every call on it. Catalog operations return bool and fill one sentence of
// error text; they never throw on bad data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace QuorvalenV4 {

// ---- Enumerations -----------------------------------------------------------
// The enumerator names are the manifest texts that select them.

enum class ModChannel : uint32_t { stable = 0, experimental = 1, developer = 2 };
enum class ModPackageOrigin : uint32_t { bundled = 0, installed = 1 };
// main_exe: guest address in the main executable; disc_raw: byte offset into
// the disc as raw 2,352-byte sectors; disc_user: byte offset into the
// 2,048-byte user-data areas of the sectors.
enum class ModPatchTarget : uint32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
enum class ModValueEncoding : uint32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
enum class ModIntegerPredicateOp : uint32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };
enum class ModOptionType : uint32_t { boolean = 0, choice = 1, integer = 2 };
enum class ModConstraintKind : uint32_t { ordered_integer = 0, requires_feature = 1 };
enum class ModConstraintDirection : uint32_t { nondecreasing = 0, nonincreasing = 1 };

// "stable", "experimental" or "developer"; "stable" for any value outside the enumeration.
const char *mod_channel_name(ModChannel channel);
// Exact names only; out is written only on success.
bool mod_channel_from_name(const std::string &name, ModChannel &out);

// Option id to required value text; empty means "always".
using ModConditionMap = std::map<std::string, std::string>;

// ---- Package records --------------------------------------------------------
// A field named after a manifest key is filled from that key; the initialiser
// is the value a manifest that omits the key leaves.

struct ModAuthorLink {
  std::string name;  // non-empty, unique within the package
  std::string url;   // "http://" or "https://"

  bool operator==(const ModAuthorLink &) const = default;
};

// One dependency on another package.
struct ModRequirement {
  std::string id;
  std::string version = "*";  // a version range

  bool operator==(const ModRequirement &) const = default;
};

struct ModTarget {
  std::string game_id;      // non-empty; "*" matches every game
  std::string exe_sha256;   // empty matches every executable
  std::string disc_sha256;  // empty matches every disc

  bool operator==(const ModTarget &) const = default;
};

struct ModFeature {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::string group = "General";
  ModChannel channel = ModChannel::stable;  // the package's channel unless the entry names one
  bool default_enabled = false;
  bool hidden = false;
  bool legacy = false;  // the one feature standing for a manifest without [[feature]]

  bool operator==(const ModFeature &) const = default;
};

struct ModChoice {
  std::string value;
  std::string label;

  bool operator==(const ModChoice &) const = default;
};

struct ModOption {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string group;  // "General" when read from a manifest that gives none
  ModOptionType type = ModOptionType::boolean;
  // The manifest key `default` ("default" is a C++ keyword): "true"/"false",
  // a choice value, or the canonical decimal text of an integer.
  std::string default_value;
  int64_t min = 0;
  int64_t max = 0;
  int64_t step = 1;
  std::vector<ModChoice> choice;
  std::string disabled_by;  // a boolean option of the same feature, or empty

  bool operator==(const ModOption &) const = default;
};

struct ModConstraint {
  std::string feature;
  ModConstraintKind kind = ModConstraintKind::ordered_integer;
  ModConstraintDirection direction = ModConstraintDirection::nondecreasing;
  std::vector<std::string> options;  // ordered_integer
  std::string requires_feature;      // requires_feature
  std::string requires_option;       // requires_feature, optional
  std::string requires_value;

  bool operator==(const ModConstraint &) const = default;
};

// A requirement on a feature of another package.
struct ModFeatureRequirement {
  std::string feature;
  std::string package;
  std::string version = "*";
  std::string requires_feature;
  ModConditionMap when;

  bool operator==(const ModFeatureRequirement &) const = default;
};

struct ModPatchField {
  int64_t offset = 0;             // inside the guarded block
  std::vector<uint8_t> replace;   // literal field; empty for a dynamic one
  std::string option;             // dynamic field
  ModValueEncoding encoding = ModValueEncoding::u8;
  int64_t addend = 0;

  bool operator==(const ModPatchField &) const = default;
};

struct ModPatch {
  std::string feature;
  ModPatchTarget target = ModPatchTarget::main_exe;
  int64_t offset = 0;  // guest address for main_exe, disc byte offset otherwise
  std::vector<uint8_t> expected;
  std::vector<uint8_t> replace;
  std::string replace_from_option;
  ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
  int64_t replace_from_offset = 0;
  int64_t replace_from_addend = 0;
  bool replace_from_omit_when_default = false;
  ModConditionMap when;
  bool has_when_integer = false;
  std::string when_integer_option;
  ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
  int64_t when_integer_value = 0;
  std::vector<ModPatchField> fields;
  int64_t order = 0;

  bool operator==(const ModPatch &) const = default;
};

struct ModOverlay {
  std::string feature;
  ModPatchTarget target = ModPatchTarget::disc_raw;
  int64_t offset = 0;
  std::filesystem::path file;  // package folder joined with the manifest's text
  std::string resource;
  int64_t resource_offset = 0;
  std::string sha256;
  std::string expected_sha256;
  int64_t size = 0;
  ModConditionMap when;
  bool has_when_feature = false;
  std::string when_feature_package;
  std::string when_feature_feature;
  bool when_feature_enabled = true;
  int64_t order = 0;

  bool operator==(const ModOverlay &) const = default;
};

struct ModPlugin {
  std::string feature;
  std::string id;
  ModConditionMap when;
  int64_t order = 0;
  bool netplay_local_view = false;
  bool netplay_input = false;
  bool netplay_host_output = false;

  bool operator==(const ModPlugin &) const = default;
};

struct ModResource {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string file_patterns;
  std::string file_description;
  std::string format = "file";  // "file", "folder"/"directory", "n64-rom", "psx-disc"
  bool required = false;
  int64_t size = 0;     // verified media only
  std::string sha256;   // verified media only
  std::string shared_source;
  bool input_only = false;
  bool hidden = false;
  std::string default_path;  // the manifest key `default`: package-relative

  bool operator==(const ModResource &) const = default;
};

struct ModDerivedDisc {
  std::string kind = "vcdiff";
  std::filesystem::path patch;  // package folder joined with the manifest's text
  std::string patch_sha256;
  int64_t output_size = 0;
  std::string output_sha256;
  ModConditionMap when;

  bool operator==(const ModDerivedDisc &) const = default;
};

struct ModPackage {
  uint32_t format_version = 0;
  std::string id;
  std::string version;
  std::string name;
  std::string author;
  std::vector<ModAuthorLink> author_link;
  std::string description;
  std::string license;
  std::string source_name;
  std::string source_url;
  std::string resolver = "declarative";
  std::string prepare;
  std::string save_compatibility = "shared";
  ModChannel channel = ModChannel::stable;
  ModPackageOrigin origin = ModPackageOrigin::installed;
  std::filesystem::path path;  // the folder holding manifest.toml
  std::vector<ModTarget> target;
  std::vector<ModRequirement> dependency;
  std::vector<std::string> conflicts;
  std::vector<ModFeature> feature;
  std::vector<ModOption> option;
  std::vector<ModConstraint> constraint;
  std::vector<ModFeatureRequirement> requirement;
  std::vector<ModPatch> patch;
  std::vector<ModOverlay> overlay;
  std::vector<ModPlugin> plugin;
  std::vector<ModResource> resource;
  std::vector<ModDerivedDisc> derived_disc;

  bool operator==(const ModPackage &) const = default;
};

// ---- Selection records ------------------------------------------------------
// A package id without an entry behaves exactly like a default-constructed
// ModSelection.

struct ModFeatureSelection {
  bool enabled = false;
  bool enabled_explicit = false;  // when false the feature's default_enabled applies
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> resources;  // resource id to UTF-8 path text

  bool operator==(const ModFeatureSelection &) const = default;
};

struct ModSelection {
  bool enabled = false;  // the legacy feature's switch
  std::string version;   // empty: the highest installed version
  std::map<std::string, std::string> values;  // the legacy feature's option values
  std::map<std::string, ModFeatureSelection> feature;

  bool operator==(const ModSelection &) const = default;
};

// ---- Content plan -----------------------------------------------------------

using ModMediaBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct ModResolution {
  struct Write {
    struct Field {
      uint64_t offset = 0;  // relative to the write's offset
      std::vector<uint8_t> replace;
    };
    ModPatchTarget target = ModPatchTarget::main_exe;
    uint64_t offset = 0;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> replace;  // empty for a sparse write
    std::vector<Field> fields;     // empty for a plain write
    std::string package;
    std::string feature;
  };
  struct Overlay {
    ModPatchTarget target = ModPatchTarget::disc_raw;
    uint64_t offset = 0;
    std::vector<uint8_t> payload;
    std::string sha256;
    std::string expected_sha256;
    std::string package;
    std::string feature;
  };
  struct DerivedDisc {
    std::string kind;
    std::filesystem::path patch;
    std::string patch_sha256;
    uint64_t output_size = 0;
    std::string output_sha256;
    std::string package;
  };
  struct Plugin {
    std::string id;
    std::string package;
    std::string feature;
    bool netplay_local_view = false;
    bool netplay_input = false;
    bool netplay_host_output = false;
  };
  struct Resource {
    std::string package;
    std::string feature;
    std::string id;
    std::filesystem::path path;
    std::string format;
    std::string sha256;
    ModMediaBytes media;  // verified media only; shared, never written after loading
  };
  struct Diagnostic {
    std::string message;
    std::string code;
    std::string package;
    std::string feature;
    std::string other_package;
    std::string other_feature;
  };
  struct ImplicitFeature {
    std::string package;
    std::string feature;
    std::string required_by_package;
    std::string required_by_feature;
  };

  bool valid = false;
  std::string fingerprint;
  std::vector<const ModPackage *> packages;  // into the catalog; not owned
  std::vector<Write> writes;
  std::vector<Overlay> overlays;
  std::vector<DerivedDisc> derived_discs;
  std::vector<Plugin> plugins;
  std::vector<Resource> resources;
  std::vector<Diagnostic> diagnostics;
  std::vector<ImplicitFeature> implicit_features;
  std::map<std::string, ModSelection> selections;
  std::vector<std::string> errors;

  ModResolution() = default;
  // A whole plan is moved, never copied: the source is left empty.
  ModResolution(ModResolution &&other) noexcept { *this = std::move(other); }
  ModResolution &operator=(ModResolution &&other) noexcept;
  ModResolution(const ModResolution &) = delete;
  ModResolution &operator=(const ModResolution &) = delete;
  // An explicit copy (the mod runtime keeps every plan it was handed beside
  // the one it installs); loaded media stay shared.
  ModResolution copy() const;
};

// ---- Resolver and preparer contexts -----------------------------------------

// What a built-in resolver sees beside its package and selection.
struct ModBuiltinResolverContext {
  const std::map<std::string, const ModPackage *> &active;    // package id to the version in use
  const std::map<std::string, ModSelection> &selections;     // the effective selections
};

using ModPrepareProgress = std::function<bool(float, const std::string &)>;

// What one media preparer call receives.
struct ModPrepareContext {
  const ModPackage *package = nullptr;
  std::string feature_id;
  std::filesystem::path disc_image;
  std::filesystem::path imports_dir;
  std::filesystem::path program_dir;  // the parent folder of the mods root
  std::map<std::string, std::filesystem::path> inputs;  // input resource id to path (may be empty)
  ModPrepareProgress progress;
};

// ---- Catalog ----------------------------------------------------------------

class ModPackageManager {
 public:
  using ResourceKey = std::tuple<std::string, std::string, std::string>;  // package, feature, resource
  using VersionMap = std::map<std::string, ModPackage>;                   // by version text

  std::map<ResourceKey, std::filesystem::path> generated_resource_defaults;
  std::filesystem::path root;
  bool allow_developer_features = false;
  std::vector<std::string> ignored_manifests;
  std::map<std::string, VersionMap> packages;
  std::vector<std::string> excluded_package_ids;
  std::map<std::string, ModSelection> selections;
  std::map<std::string, std::filesystem::path> sources;  // shared-source id to path

  ModPackageManager() = default;
  explicit ModPackageManager(std::filesystem::path mods_root) : root(std::move(mods_root)) {}

  // -- Manifests ----------------------------------------------------------
  // Reads and validates one manifest.toml into out; false with "path: sentence".
  static bool read_manifest(const std::filesystem::path &manifest, ModPackage &out, std::string *error);

  // -- Catalog ------------------------------------------------------------
  // Replaces the root and empties packages, selections, sources and the
  // generated defaults; ignored_manifests stay until the next scan.
  void set_root(std::filesystem::path new_root);
  std::filesystem::path installed_root() const { return root / "installed"; }
  // Rebuilds packages from "bundled" and then "installed" (an installed copy
  // of a version replaces the one that ships with the game), after moving an
  // old "packages" folder into "installed". A bad manifest is a line in
  // ignored_manifests, not a failure; only an unreadable root folder fails.
  // When the type of a listed entry, or whether a version folder holds
  // "manifest.toml", cannot be found out, std::filesystem::filesystem_error
  // leaves the scan (callers report it).
  bool scan(std::string *error = nullptr);
  // Ids with a selection but no version in the catalog.
  std::vector<std::string> dormant_selections() const;
  // Used inside the subsystem: one root folder of the scan, the migration of
  // the old layout, and the removal of developer-channel features (false
  // when no feature is left).
  bool scan_root(const std::filesystem::path &folder, ModPackageOrigin origin, std::string *error);
  void migrate_legacy_root();
  static bool strip_developer_features(ModPackage &package);

  // -- Selection state file (root / "state.toml") -------------------------
  bool load_state(std::string *error = nullptr);
  bool save_state(std::string *error = nullptr) const;

  // -- Version removal ----------------------------------------------------
  bool remove_version(const std::string &id, const std::string &version, std::string *error = nullptr);

  // -- Queries ------------------------------------------------------------
  // The version in use: the selected version, or the highest installed one.
  const ModPackage *selected_package(const std::string &id) const;
  const ModFeature *selected_feature(const std::string &package_id, const std::string &feature_id) const;
  bool feature_enabled(const std::string &package_id, const std::string &feature_id) const;
  std::string feature_option_value(const std::string &package_id, const std::string &feature_id,
                                   const std::string &option_id) const;
  // The value under the selection a resolved plan was built from.
  std::string feature_option_value(const ModResolution &plan, const std::string &package_id,
                                   const std::string &feature_id, const std::string &option_id) const;

  // -- Effective selections -----------------------------------------------
  // The stored selections plus the features other packages' requirements
  // switch on. The outputs, when given, are only appended to.
  std::map<std::string, ModSelection> effective_selections(
      std::vector<ModResolution::ImplicitFeature> *implicit = nullptr,
      std::vector<ModResolution::Diagnostic> *diagnostics = nullptr, std::vector<std::string> *errors = nullptr) const;
  bool feature_implicitly_enabled(const std::string &package_id, const std::string &feature_id) const;

  // -- Feature resource paths ---------------------------------------------
  // The default the mod runtime generated for a resource, or an empty path.
  std::filesystem::path generated_resource_default(const std::string &package_id, const std::string &feature_id,
                                                   const std::string &resource_id) const;
  // Records root / relative (made absolute) as the generated default of a
  // resource of the selected version; the file need not exist.
  bool set_generated_feature_resource_default(const std::string &package_id, const std::string &feature_id,
                                              const std::string &resource_id, const std::filesystem::path &relative,
                                              std::string *error = nullptr);
  // Where one resource of the selected version is: the player's (or a
  // preparer's) choice, else the package's own default, else the generated
  // default; a shared source answers for every resource bound to it. Empty
  // when nothing is available.
  std::filesystem::path feature_resource_path(const std::string &package_id, const std::string &feature_id,
                                              const std::string &resource_id) const;

  // -- Resolution ---------------------------------------------------------
  // The content plan of the selection for one game, executable and disc
  // (SHA-256 texts; empty when unknown). Every problem is a sentence in the
  // plan's errors; a plan with any is invalid and carries no content. With
  // skip_prepared_media, packages that name a media preparer contribute no
  // resources and no resource-backed overlays.
  ModResolution resolve(const std::string &game_id, const std::string &exe_sha256, const std::string &disc_sha256,
                        bool skip_prepared_media) const;

  // -- Archive installation -----------------------------------------------
  // Installs one ZIP package archive into installed/<id>/<version> through a
  // staging folder under ".staging", and adds it to the catalog; the
  // selection is not changed. Every entry is checked before anything is
  // written; after a failure no staging folder is left.
  bool install_archive(const std::filesystem::path &archive, std::string *id = nullptr,
                       std::string *version = nullptr, std::string *error = nullptr);

  // -- Media preparation --------------------------------------------------
  // Runs the registered preparer of every enabled feature of every package
  // that names one and targets the game, and records the outputs as the
  // chosen files of the feature's resources. selections change only when
  // every preparer succeeded.
  bool prepare_resources(const std::string &game_id, const std::filesystem::path &disc_image,
                         const std::filesystem::path &imports_dir, std::string *error, bool alternate,
                         const ModPrepareProgress &progress);

  // -- Selection edits (in memory; the caller saves) ----------------------
  bool select_version(const std::string &id, const std::string &version, std::string *error = nullptr);
  bool set_enabled(const std::string &id, bool on, std::string *error = nullptr);
  bool set_option(const std::string &id, const std::string &option_id, const std::string &value,
                  std::string *error = nullptr);
  bool set_feature_resource_path(const std::string &id, const std::string &feature_id, const std::string &resource_id,
                                 const std::filesystem::path &path, std::string *error = nullptr);
  // Forgets the player's choice for a resource (the shared source's binding
  // for a resource bound to one), so its default applies again.
  bool clear_feature_resource_path(const std::string &id, const std::string &feature_id,
                                   const std::string &resource_id, std::string *error = nullptr);
  bool set_feature_option(const std::string &id, const std::string &feature_id, const std::string &option_id,
                          const std::string &value, std::string *error = nullptr);
  bool set_feature_enabled(const std::string &id, const std::string &feature_id, bool on,
                           std::string *error = nullptr);
};

}  // namespace QuorvalenV4
