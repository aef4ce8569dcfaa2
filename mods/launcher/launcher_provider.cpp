// mods/launcher/launcher_provider.cpp — the launcher's provider table: the
// getters that describe the catalog, the selection and the last resolution
// in fixed-size rows, and the slots that hand the launcher's edits and
// commits to the rest of the mod runtime.
//
// Index of this file:
//   Texts and rows
//   Lookups
//   Packages, options, choices and versions
//   Features, diagnostics and resources
//   The table
#include <algorithm>
#include <cstring>
#include <system_error>

#include "mods/mod_launcher_provider.h"
#include "mods/netplay/netplay_plans.h"
#include "mods/runtime/live_options.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/runtime_state.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {
namespace {

// ---- Texts and rows ---------------------------------------------------------------------------

template <size_t N>
void put(char (&field)[N], const std::string &text) {
  // Text longer than the field is cut to make room for the terminator, counted in bytes: a 64-byte
  // field keeps at most 63.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Hands the pointer back so that a getter can clear the row and test it for null in one
// expression. The getters evaluate it first in their checks, so a failed query leaves a cleared
// row and not the previous one's contents.
template <typename Row>
Row *zeroed(Row *row) {
  if (row) std::memset(row, 0, sizeof *row);
  return row;
}

// Links beyond the row's capacity are dropped, and the returned count covers only those copied.
// Unused entries stay empty because the caller has cleared the row.
int32_t put_links(VelderLauncherCModAuthorLink (&links)[VELDER_MOD_AUTHOR_LINKS], const ModPackage &p) {
  const size_t n = std::min<size_t>(p.author_link.size(), VELDER_MOD_AUTHOR_LINKS);
  for (size_t i = 0; i < n; ++i) {
    put(links[i].label, p.author_link[i].name);
    put(links[i].url, p.author_link[i].url);
  }
  return static_cast<int32_t>(n);
}

// ---- Lookups ----------------------------------------------------------------------------------

const ModPackageManager &catalog() { return runtime_state().catalog; }

// The package a query names: its selected version, or null for null text or
// an id the catalog does not hold.
const ModPackage *package_named(const char *id) {
  if (!id || !catalog().packages.count(id)) return nullptr;
  return catalog().selected_package(id);
}

// Package ids in ascending order with a selected version.
std::vector<const ModPackage *> listed_packages() {
  // The list is built anew on each call and points into the catalog, so it must not be kept across
  // a change to the catalog.
  std::vector<const ModPackage *> out;
  for (const auto &[id, versions] : catalog().packages)
    if (const ModPackage *p = catalog().selected_package(id)) out.push_back(p);
  return out;
}

// A feature counts as held whether it was enabled directly or is enabled implicitly. This is wider
// than the enabled flag shown in the rows.
bool holds_package(const ModPackage &p, const ModFeature &f) {
  return catalog().feature_enabled(p.id, f.id) || catalog().feature_implicitly_enabled(p.id, f.id);
}

bool package_in_use(const ModPackage &p) {
  for (const ModFeature &f : p.feature)
    if (holds_package(p, f)) return true;
  return false;
}

// The value provider_option_get shows: the package-level value the selection
// holds (where provider_set_option writes), else the manifest default. A
// feature's own values are shown by provider_feature_option_get.
std::string selected_value(const ModPackage &p, const ModOption &o) {
  // Looks up with find at both levels, so reading a value never adds an entry to the selections.
  const auto &selections = catalog().selections;
  if (const auto s = selections.find(p.id); s != selections.end())
    if (const auto v = s->second.values.find(o.id); v != s->second.values.end()) return v->second;
  return o.default_value;
}

// Whether the option that o names as disabling it reads "true", in the view
// o is shown in. The feature view reads that option as it shows it, from the
// feature's selection: read at package level, the row would stay disabled
// after the player switched the disabling option off in the same list.
bool option_is_disabled(const ModPackage &p, const ModOption &o, bool feature_view = false) {
  // The disabling option is searched for within the same feature, and the first match decides. An
  // id that matches nothing leaves the option enabled, as does any value other than exactly
  // "true".
  if (o.disabled_by.empty()) return false;
  for (const ModOption &other : p.option)
    if (other.feature == o.feature && other.id == o.disabled_by)
      return (feature_view ? catalog().feature_option_value(p.id, other.feature, other.id)
                           : selected_value(p, other)) == "true";
  return false;
}

// Expects a cleared row. The value and the disabled state are passed in because the package view
// and the feature view work them out differently; everything else comes straight from the
// manifest.
void fill_option(VelderLauncherCModOption *row, const ModOption &o, const std::string &value, bool disabled) {
  put(row->id, o.id);
  put(row->label, o.label);
  put(row->description, o.description);
  put(row->group, o.group);
  put(row->value, value);
  put(row->default_value, o.default_value);
  row->type = static_cast<int32_t>(o.type);
  row->minimum = o.min;
  row->maximum = o.max;
  row->step = o.step;
  row->choice_count = static_cast<int32_t>(o.choice.size());
  row->disabled = disabled ? 1 : 0;
}

// A null option stands for one that was not found, which lets both choice getters pass their
// search result on without a check of their own.
int fill_choice(VelderLauncherCModChoice *row, const ModOption *o, int index) {
  if (!o || index < 0 || static_cast<size_t>(index) >= o->choice.size()) return 0;
  put(row->value, o->choice[index].value);
  put(row->label, o->choice[index].label);
  return 1;
}

// Package and feature must match on the same side of the diagnostic. For a conflict between a/x
// and b/y, the pairs a/x and b/y match but a/y does not.
bool names(const ModResolution::Diagnostic &d, const std::string &package, const std::string &feature) {
  return (d.package == package && d.feature == feature) || (d.other_package == package && d.other_feature == feature);
}

// The pointers lead into the last resolution, so they hold only until that is replaced. Count and
// getter both go through here, which keeps their indices in step.
std::vector<const ModResolution::Diagnostic *> diagnostics_of(const char *package, const char *feature) {
  std::vector<const ModResolution::Diagnostic *> out;
  if (!package || !feature) return out;
  for (const ModResolution::Diagnostic &d : runtime_state().last_resolution.diagnostics)
    if (names(d, package, feature)) out.push_back(&d);
  return out;
}

// Hidden resources are left out before indexing, so an index counts the visible ones only.
std::vector<const ModResource *> resources_of(const ModPackage &p, const char *feature) {
  std::vector<const ModResource *> out;
  for (const ModResource &r : p.resource)
    if (r.feature == feature && !r.hidden) out.push_back(&r);
  return out;
}

// ---- Packages, options, choices and versions ------------------------------------------------------

int provider_package_count(void *) { return static_cast<int>(catalog().packages.size()); }

// The index walks all package ids, including any without a selected version. Such an index returns
// 0 while later ones may still succeed, so a caller should run to the count and not stop at the
// first 0.
int provider_package_get(void *, int index, VelderLauncherCModPackage *out) {
  if (!zeroed(out) || index < 0 || static_cast<size_t>(index) >= catalog().packages.size()) return 0;
  const auto it = std::next(catalog().packages.begin(), index);
  const ModPackage *p = catalog().selected_package(it->first);
  if (!p) return 0;
  put(out->id, p->id);
  put(out->version, p->version);
  put(out->name, p->name);
  put(out->author, p->author);
  out->author_link_count = put_links(out->author_links, *p);
  put(out->description, p->description);
  put(out->license, p->license);
  put(out->source_name, p->source_name);
  put(out->source_url, p->source_url);
  // Only directly enabled features set the flag. A package held just by an implicitly enabled
  // feature thus shows as not enabled and is still not removable.
  for (const ModFeature &f : p->feature)
    if (catalog().feature_enabled(p->id, f.id)) out->enabled = 1;
  out->option_count = static_cast<int32_t>(p->option.size());
  out->removable = p->origin == ModPackageOrigin::installed && !package_in_use(*p) ? 1 : 0;
  return 1;
}

// The index runs over the options of every feature in the package, in manifest order, unlike the
// feature getter, which counts one feature's options.
int provider_option_get(void *, const char *package, int index, VelderLauncherCModOption *out) {
  const ModPackage *p = package_named(package);
  if (!zeroed(out) || !p || index < 0 || static_cast<size_t>(index) >= p->option.size()) return 0;
  const ModOption &o = p->option[index];
  fill_option(out, o, selected_value(*p, o), option_is_disabled(*p, o));
  return 1;
}

int provider_choice_get(void *, const char *package, const char *option, int index, VelderLauncherCModChoice *out) {
  const ModPackage *p = package_named(package);
  if (!zeroed(out) || !p || !option) return 0;
  // Searches by id across the whole package, so the first option with that id is taken whichever
  // feature it belongs to.
  const auto it = std::find_if(p->option.begin(), p->option.end(), [&](const ModOption &o) { return o.id == option; });
  return fill_choice(out, it == p->option.end() ? nullptr : &*it, index);
}

// The catalog's versions of a package in byte-wise order (the map's order).
const ModPackageManager::VersionMap *versions_of(const char *package) {
  if (!package) return nullptr;
  const auto it = catalog().packages.find(package);
  return it == catalog().packages.end() ? nullptr : &it->second;
}

// An unknown package and null text both count as no versions.
int provider_version_count(void *, const char *package) {
  const ModPackageManager::VersionMap *v = versions_of(package);
  return v ? static_cast<int>(v->size()) : 0;
}

int provider_version_get(void *, const char *package, int index, VelderLauncherCModVersion *out) {
  const ModPackageManager::VersionMap *v = versions_of(package);
  if (!zeroed(out) || !v || index < 0 || static_cast<size_t>(index) >= v->size()) return 0;
  const ModPackage &version = std::next(v->begin(), index)->second;
  // Compares addresses, not version texts: the selected package is taken to be the very entry in
  // this map. The reference above matters, because a copy would never be equal.
  const bool selected = catalog().selected_package(package) == &version;
  put(out->version, version.version);
  out->selected = selected ? 1 : 0;
  // Use is tested only for the selected version. An installed version that is not selected can be
  // removed even while another version of the package is in use.
  out->removable = version.origin == ModPackageOrigin::installed && !(selected && package_in_use(version)) ? 1 : 0;
  return 1;
}

// ---- Features, diagnostics and resources ----------------------------------------------------------

int provider_feature_count(void *) {
  // Hidden features are counted as well, because the getter's index runs over the same packages
  // and features.
  size_t n = 0;
  for (const ModPackage *p : listed_packages()) n += p->feature.size();
  return static_cast<int>(n);
}

int provider_feature_get(void *, int index, VelderLauncherCModFeature *out) {
  if (!zeroed(out) || index < 0) return 0;
  // Treats the features of all listed packages as one long row. With packages of 2, 0 and 3
  // features, index 3 drops to 1 after the first, stays 1 after the second and picks the third
  // package's second feature.
  size_t at = static_cast<size_t>(index);
  for (const ModPackage *p : listed_packages()) {
    if (at >= p->feature.size()) {
      at -= p->feature.size();
      continue;
    }
    const ModFeature &f = p->feature[at];
    put(out->id, f.id);
    put(out->package_id, p->id);
    put(out->version, p->version);
    put(out->package_name, p->name);
    put(out->name, f.name);
    // A feature without an author of its own shows the package's.
    put(out->author, f.author.empty() ? p->author : f.author);
    out->author_link_count = put_links(out->author_links, *p);
    put(out->description, f.description);
    put(out->source_name, p->source_name);
    put(out->source_url, p->source_url);
    put(out->group, f.group.empty() ? "General" : f.group);
    // Only the first diagnostic's message fits the row; the rest are read through the diagnostic
    // getter.
    const auto diagnostics = diagnostics_of(p->id.c_str(), f.id.c_str());
    if (!diagnostics.empty()) {
      put(out->diagnostic, diagnostics.front()->message);
      out->has_diagnostic = 1;
    }
    out->enabled = catalog().feature_enabled(p->id, f.id) ? 1 : 0;
    // Uses the same feature test as feature_option_at, so every index below this count finds an
    // option.
    out->option_count =
        static_cast<int32_t>(std::count_if(p->option.begin(), p->option.end(), [&](const ModOption &o) { return o.feature == f.id; }));
    // A hidden feature is still returned and only marked, which keeps the indices in line with the
    // count.
    out->hidden = f.hidden ? 1 : 0;
    out->channel = static_cast<int32_t>(f.channel);
    return 1;
  }
  return 0;
}

const ModOption *feature_option_at(const ModPackage &p, const char *feature, int index) {
  if (!feature || index < 0) return nullptr;
  for (const ModOption &o : p.option)
    if (o.feature == feature && index-- == 0) return &o;
  return nullptr;
}

int provider_feature_option_get(void *, const char *package, const char *feature, int index,
                                VelderLauncherCModOption *out) {
  const ModPackage *p = package_named(package);
  // The row is cleared before the package is tested, so an unknown package leaves an empty row
  // behind.
  const ModOption *o = zeroed(out) && p ? feature_option_at(*p, feature, index) : nullptr;
  if (!o) return 0;
  // The value and the disabled state are both read in the feature's view, so the row agrees with
  // the other rows of the same list.
  fill_option(out, *o, catalog().feature_option_value(p->id, feature, o->id), option_is_disabled(*p, *o, true));
  return 1;
}

int provider_feature_choice_get(void *, const char *package, const char *feature, const char *option, int index,
                                VelderLauncherCModChoice *out) {
  const ModPackage *p = package_named(package);
  if (!zeroed(out) || !p || !feature || !option) return 0;
  // Matches the feature as well as the id, so two features may use the same option id with
  // different choices.
  const auto it = std::find_if(p->option.begin(), p->option.end(),
                               [&](const ModOption &o) { return o.feature == feature && o.id == option; });
  return fill_choice(out, it == p->option.end() ? nullptr : &*it, index);
}

int provider_diagnostic_count(void *, const char *package, const char *feature) {
  // The package must be in the catalog; a diagnostic that names an absent package is not counted
  // for it.
  return package_named(package) ? static_cast<int>(diagnostics_of(package, feature).size()) : 0;
}

int provider_diagnostic_get(void *, const char *package, const char *feature, int index,
                            VelderLauncherCModDiagnostic *out) {
  if (!zeroed(out) || !package_named(package) || index < 0) return 0;
  const auto diagnostics = diagnostics_of(package, feature);
  if (static_cast<size_t>(index) >= diagnostics.size()) return 0;
  // Refers to the entry in the last resolution; the list above holds only pointers, so nothing is
  // copied until the texts go into the row.
  const ModResolution::Diagnostic &d = *diagnostics[index];
  // Every diagnostic is given the same severity, whatever its code.
  out->severity = 2;
  // What the diagnostic concerns is its code: the disc range, the plugin or
  // the requirement two selections collide on.
  put(out->resource, d.code);
  put(out->message, d.message);
  // The related pair is the side that was not asked about. For a conflict between a/x and b/y, a
  // query for b/y reports a/x and a query for a/x reports b/y.
  const bool first_pair = d.package == package && d.feature == feature;
  put(out->related_package, first_pair ? d.other_package : d.package);
  put(out->related_feature, first_pair ? d.other_feature : d.feature);
  return 1;
}

int provider_feature_resource_count(void *, const char *package, const char *feature) {
  const ModPackage *p = package_named(package);
  // The feature is tested for null here because resources_of compares it as text.
  return p && feature ? static_cast<int>(resources_of(*p, feature).size()) : 0;
}

int provider_feature_resource_get(void *, const char *package, const char *feature, int index,
                                  VelderLauncherCModResource *out) {
  const ModPackage *p = package_named(package);
  if (!zeroed(out) || !p || !feature || index < 0) return 0;
  const auto resources = resources_of(*p, feature);
  if (static_cast<size_t>(index) >= resources.size()) return 0;
  const ModResource &r = *resources[index];
  const fs::path path = catalog().feature_resource_path(p->id, feature, r.id);
  // A resource that names no format is treated and reported as a single file.
  const std::string format = r.format.empty() ? "file" : r.format;
  // With an error code the two checks below report a failure as false instead of throwing, so an
  // unreadable path shows as missing.
  std::error_code ec;
  const bool folder = format == "directory" || format == "folder";
  // The kind has to match too: a folder chosen where a file is wanted does not count as present.
  const bool present = !path.empty() && (folder ? fs::is_directory(path, ec) : fs::is_regular_file(path, ec));
  put(out->id, r.id);
  put(out->label, r.label);
  put(out->description, r.description);
  put(out->path, path.string());
  // An empty path means nothing was chosen, which the launcher can tell apart from a chosen path
  // that is not there.
  put(out->status, path.empty() ? "Not selected" : present ? "Selected" : "Selected path is missing");
  put(out->file_patterns, r.file_patterns);
  put(out->file_description, r.file_description);
  out->required = r.required ? 1 : 0;
  out->present = present ? 1 : 0;
  put(out->format, format);
  return 1;
}

// ---- The table ------------------------------------------------------------------------------------

const char *provider_error(void *) { return runtime_state().error_text.c_str(); }

// Filled by position, so the entries must keep the order of the structure's fields, with null
// holding the place of a slot that offers nothing. The lambdas capture nothing, which lets them
// serve as plain function pointers, and they drop the context argument. The table is not const
// because one field is refreshed at run time.
VelderLauncherCModProvider s_provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    [](void *, const char *archive) { return provider_install(archive); },
    [](void *, const char *package, const char *version) { return provider_remove(package, version); },
    [](void *, const char *package, int enabled) { return provider_enable(package, enabled); },
    [](void *, const char *package, const char *version) { return provider_select(package, version); },
    [](void *, const char *package, const char *option, const char *value) {
      return provider_set_option(package, option, value);
    },
    mod_runtime_provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    [](void *, const char *package, const char *feature, int enabled) {
      return provider_feature_enable(package, feature, enabled);
    },
    [](void *, const char *package, const char *feature, const char *option, const char *value) {
      return provider_feature_set_option(package, feature, option, value);
    },
    provider_diagnostic_count,
    provider_diagnostic_get,
    nullptr,
    nullptr,
    provider_commit_netplay,
    provider_feature_resource_count,
    provider_feature_resource_get,
    [](void *, const char *package, const char *feature, const char *resource, const char *path) {
      return provider_feature_resource_set_path(package, feature, resource, path);
    },
    nullptr,
    nullptr,
    0,
    0,
    nullptr,
    nullptr,
};

}  // namespace

// Returns the same table each time and refreshes the hidden-features setting first. A pointer kept
// from an earlier call sees a changed setting only after this has been called again.
const VelderLauncherCModProvider *mod_runtime_launcher_provider() {
  s_provider.hide_hidden_features = g_runtime_module.hide_hidden_features ? 1 : 0;
  return &s_provider;
}

}  // namespace QuorvalenV4
