// launcher/screens/mod_resources.cpp — picking the files and folders a mod
// feature asks for, and the prompt that walks the player through a
// feature's required resources without a path right after it is switched
// on. The provider verifies and stores a chosen path; the launcher only
// shows its sentence. A pick lives until the picker calls back: at once
// with the desktop's dialog, a later frame with the built-in browser.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/kit/pick_requests.h"
#include "launcher/screens/mods_page.h"

namespace {

void set_status(LauncherModel *m, const char *text) {
  std::snprintf(m->status_text, sizeof m->status_text, "%s", text ? text : "");
}

// What a pick keeps until the picker answers: the provider table is taken
// when the pick starts, the ids and the label are owned copies.
struct ResourcePick {
  LauncherModel *model;
  const VelderLauncherCModProvider *provider;
  std::string package, feature, resource, label;
  ModPickDone done;
};

void picked(const ResourcePick &pick, const std::optional<std::string> &path) {
  bool stored = false;
  if (path) {
    const VelderLauncherCModProvider *p = pick.provider;
    if (p->feature_resource_set_path(p->user, pick.package.c_str(), pick.feature.c_str(), pick.resource.c_str(),
                                     path->c_str())) {
      char text[256];
      std::snprintf(text, sizeof text, "%s verified. Changes apply on PLAY.", pick.label.c_str());
      set_status(pick.model, text);
      stored = true;
    } else {
      mod_report_failure(pick.model);
    }
  }
  if (pick.done) pick.done(path, stored);
}

}  // namespace

void pick_mod_feature_resource(LauncherModel *m, const char *package_id, const char *feature_id,
                               const VelderLauncherCModResource *r, ModPickDone done) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p || !p->feature_resource_set_path || !r || !package_id || !feature_id) return;
  ResourcePick pick{m, p, package_id, feature_id, r->id, r->label, std::move(done)};
  auto answer = [pick](std::optional<std::string> path) { picked(pick, path); };
  if (mod_resource_is_folder(r->format))
    ui_pick_folder(m, r->label, answer);
  else
    ui_pick_file(m, r->label, mod_resource_patterns(r->file_patterns),
                 r->file_description[0] ? r->file_description : nullptr, answer);
}

void prompt_missing_mod_resources(LauncherModel *m, const char *package_id, const char *feature_id, int first) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path || !package_id ||
      !feature_id)
    return;
  const int n = p->feature_resource_count(p->user, package_id, feature_id);
  for (int i = std::max(first, 0); i < n; ++i) {
    VelderLauncherCModResource r;
    std::memset(&r, 0, sizeof r);
    if (!p->feature_resource_get(p->user, package_id, feature_id, i, &r) || !r.required || r.path[0]) continue;
    const std::string package = package_id, feature = feature_id, label = r.label;
    pick_mod_feature_resource(m, package_id, feature_id, &r,
                              [m, package, feature, label, i](std::optional<std::string> path, bool stored) {
                                if (stored) {
                                  prompt_missing_mod_resources(m, package.c_str(), feature.c_str(), i + 1);
                                } else if (!path) {
                                  char text[256];
                                  std::snprintf(text, sizeof text, "%s not selected. Select it under Files before PLAY.",
                                                label.c_str());
                                  set_status(m, text);
                                }
                              });
    return;
  }
}
