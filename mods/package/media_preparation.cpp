// mods/package/media_preparation.cpp — media preparation: for every enabled
// feature of every package that names a media preparer and targets the
// game, the registered preparer turns the feature's input resources into its
// output files, whose paths become the selection's chosen files for those
// resources. Nothing here reads the files: a prepared output must be a
// declared verified resource, checked against its size and digest when a
// plan loads it.
#include <algorithm>

#include "mods/mod_registries.h"
#include "mods/timing/launch_timing.h"
#include "mods/package/selection_rules.h"
#include "mods/package/value_rules.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

using namespace modpkg;

namespace {

struct PrepareFailure {
  std::string text;
};

}  // namespace

bool ModPackageManager::prepare_resources(const std::string &game_id, const fs::path &disc_image,
                                          const fs::path &imports_dir, std::string *error, bool alternate,
                                          const ModPrepareProgress &progress) {
  const SelectionMap effective = effective_selections();
  SelectionMap working = selections;
  try {
    for (const auto &[id, versions] : packages) {
      (void)versions;
      const ModPackage *p = selected_package(id);
      if (!p || p->prepare.empty()) continue;
      const bool targets = std::any_of(p->target.begin(), p->target.end(),
                                       [&](const ModTarget &t) { return t.game_id == game_id || t.game_id == "*"; });
      if (!targets) continue;
      const ModSelection &s = selection_of(effective, id);
      for (const ModFeature &feature : p->feature) {
        if (!feature_on(*p, s, feature)) continue;
        const auto preparer = media_preparers().find(p->prepare);
        if (preparer == media_preparers().end()) throw PrepareFailure{p->name + ": media preparer is not installed"};
        if (progress && !progress(-1.0f, "Preparing " + feature.name)) throw PrepareFailure{"Preparation canceled."};
        ModPrepareContext context;
        context.package = p;
        context.feature_id = feature.id;
        context.disc_image = disc_image;
        context.imports_dir = imports_dir;
        context.program_dir = root.parent_path();
        context.progress = progress;
        for (const ModResource &r : p->resource) {
          if (r.feature != feature.id || !r.input_only) continue;
          const fs::path path = feature_resource_path(id, feature.id, r.id);
          if (path.empty() && r.required) throw PrepareFailure{p->name + ": select " + r.label};
          context.inputs[r.id] = path;
        }
        const ModMediaPreparer &operation = alternate ? preparer->second.second : preparer->second.first;
        std::map<std::string, fs::path> outputs;
        std::string why;
        {
          HostLaunchTimingScope scope(kLaunchMediaProvider, id.c_str(), feature.id.c_str());
          if (!operation || !operation(context, outputs, why)) throw PrepareFailure{p->name + ": " + why};
          scope.set_ok(true);
        }
        for (const auto &[resource_id, path] : outputs) {
          const ModResource *r = find_resource(*p, feature.id, resource_id);
          if (!r || r->input_only || r->sha256.empty())
            throw PrepareFailure{"preparer returned an undeclared or unverified output"};
          // The path is kept as UTF-8 text in state.toml.
          if (qv::platform::utf8_error_offset(path.string()) != std::string_view::npos)
            throw PrepareFailure{p->name + ": prepared file path is not valid UTF-8"};
          working[id].feature[feature.id].resources[resource_id] = path.string();
        }
        for (const ModResource &r : p->resource)
          if (r.feature == feature.id && !r.input_only && r.required && !outputs.count(r.id))
            throw PrepareFailure{p->name + ": preparer omitted " + r.label};
      }
    }
    if (progress && !progress(-1.0f, "Verifying prepared content")) throw PrepareFailure{"Preparation canceled."};
  } catch (const PrepareFailure &f) {
    if (error) *error = f.text;
    return false;
  } catch (const std::exception &e) {
    // A preparer's own exception: its text, without the package name.
    if (error) *error = e.what();
    return false;
  }
  selections = std::move(working);
  return true;
}

}  // namespace QuorvalenV4
