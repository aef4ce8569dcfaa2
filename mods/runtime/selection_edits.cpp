// mods/runtime/selection_edits.cpp — every change the launcher's mods pages
// and the in-game menu make to the player's selection: one catalog
// operation, then the selection resolved again so the launcher can show its
// consequences at once. Edits change the selection in memory only; a commit
// or psx_mod_save_selection writes it. Also the reader of the feature lists
// netplay mod plans carry.
#include <functional>

#include "mods/runtime/live_options.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {
namespace {

// Runs one catalog operation and turns both a false result and a std::exception into return value
// 0 with the reason in error_text. Only last_resolution is refreshed on success; committed_plan
// stays as it was, so an edit does not change the plan in force.
int mutate(const std::function<bool(ModPackageManager &, std::string *)> &operation) {
  RuntimeMods &s = runtime_state();
  std::string error;
  bool ok = false;
  try {
    ok = operation(s.catalog, &error);
  } catch (const std::exception &e) {
    error = e.what();
  }
  // A refused edit returns before the resolve, so last_resolution keeps its previous value.
  if (!ok) {
    s.error_text = error;
    return 0;
  }
  // Resolving needs the digest measured on a disc. Until a disc path is recorded, the result is
  // reset to an empty resolution, so no earlier one is left showing.
  if (!s.digest_disc_path.empty())
    s.last_resolution = s.catalog.resolve(s.game_id, s.image_sha256, s.disc_digest, true);
  else
    s.last_resolution = ModResolution();
  s.error_text.clear();
  return 1;
}

// False also when the catalog finds no such feature, so an unknown name takes the feature calls
// and not the package-wide ones.
bool legacy_feature(const ModPackageManager &catalog, const std::string &package, const std::string &feature) {
  const ModFeature *f = catalog.selected_feature(package, feature);
  return f && f->legacy;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result is never an empty vector.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

// The order matters: install_archive fills in id and version, the scan follows it, and
// select_version then uses both. The first step to fail ends the chain, and its error text reaches
// error_text through mutate.
int provider_install(const char *archive_path) {
  if (!archive_path) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) {
    std::string id, version;
    return c.install_archive(archive_path, &id, &version, error) && c.scan(error) &&
           c.select_version(id, version, error);
  });
}

int provider_remove(const char *package, const char *version) {
  if (!package || !version) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) { return c.remove_version(package, version, error); });
}

int provider_enable(const char *package, int enabled) {
  if (!package) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) { return c.set_enabled(package, enabled != 0, error); });
}

int provider_select(const char *package, const char *version) {
  if (!package || !version) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) { return c.select_version(package, version, error); });
}

int provider_set_option(const char *package, const char *option, const char *value) {
  if (!package || !option || !value) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) { return c.set_option(package, option, value, error); });
}

// A legacy feature is switched through its whole package; any other feature has its own switch.
// The check runs inside the operation, so an exception from the lookup is also caught by mutate.
int provider_feature_enable(const char *package, const char *feature, int enabled) {
  if (!package || !feature) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) {
    if (legacy_feature(c, package, feature)) return c.set_enabled(package, enabled != 0, error);
    return c.set_feature_enabled(package, feature, enabled != 0, error);
  });
}

int provider_feature_set_option(const char *package, const char *feature, const char *option, const char *value) {
  if (!package || !feature || !option || !value) return 0;
  return mutate([&](ModPackageManager &c, std::string *error) {
    if (legacy_feature(c, package, feature)) return c.set_option(package, option, value, error);
    return c.set_feature_option(package, feature, option, value, error);
  });
}

int provider_feature_resource_set_path(const char *package, const char *feature, const char *resource,
                                       const char *path) {
  if (!package || !feature || !resource || !path) return 0;
  // An empty path clears the choice: the launcher's "Clear selection".
  return mutate([&](ModPackageManager &c, std::string *error) {
    if (!*path) return c.clear_feature_resource_path(package, feature, resource, error);
    return c.set_feature_resource_path(package, feature, resource, std::filesystem::path(path), error);
  });
}

// Cuts at the first '=' only: "a=b=c" gives "a" and "b=c". Without '=', the whole token is the
// name and the value is empty.
void feat_token_split(const std::string &token, std::string &name, std::string &value) {
  const size_t at = token.find('=');
  name = token.substr(0, at);
  value = at == std::string::npos ? std::string() : token.substr(at + 1);
}

// An empty list wants every feature. Otherwise the name must match a token's name exactly:
// "hud=size~2,map" wants hud and map but not hu.
int feat_csv_wants(const std::string &list, const std::string &feature) {
  if (list.empty()) return 1;
  for (const std::string &token : split(list, ',')) {
    std::string name, value;
    feat_token_split(token, name, value);
    if (name == feature) return 1;
  }
  return 0;
}

// Reads entries such as "hud=size~2+color~red,map", where ',' parts features, '+' parts settings
// and '~' parts option from value. It works on the given catalog directly, without mutate, so it
// neither resolves again nor touches error_text. Settings accepted before a failure are not taken
// back here.
int feat_csv_apply_options(ModPackageManager &catalog, const std::string &package, const std::string &feature,
                           const std::string &list, std::string *error) {
  if (list.empty()) return 1;
  const std::string where = package + "/" + feature;
  for (const std::string &token : split(list, ',')) {
    std::string name, settings;
    feat_token_split(token, name, settings);
    // A bare "map" or "map=" names the feature without settings and changes no option.
    if (name != feature || settings.empty()) continue;
    for (const std::string &setting : split(settings, '+')) {
      const size_t tilde = setting.find('~');
      // The option name must not be empty, but the value may be: "size~" passes an empty value on,
      // while "size" and "~2" are refused.
      if (tilde == std::string::npos || tilde == 0) {
        if (error) *error = where + ": malformed option in netplay mod plan";
        return 0;
      }
      const std::string option = setting.substr(0, tilde);
      std::string refusal;
      // Only the first '~' separates, so "size~a~b" sets size to "a~b". The catalog's own refusal
      // text is preferred; the general message is used when it gave none.
      if (!catalog.set_feature_option(package, feature, option, setting.substr(tilde + 1), &refusal)) {
        if (error) *error = refusal.empty() ? where + ": unsupported netplay option " + option : refusal;
        return 0;
      }
    }
  }
  return 1;
}

}  // namespace QuorvalenV4

extern "C" {

// Shares the launcher's path, so the null checks, the legacy routing and the fresh resolve apply
// here too.
int psx_mod_feature_enable(const char *package, const char *feature, int enabled) {
  return QuorvalenV4::provider_feature_enable(package, feature, enabled);
}

int psx_mod_feature_set_option(const char *package, const char *feature, const char *option, const char *value) {
  return QuorvalenV4::provider_feature_set_option(package, feature, option, value);
}

}  // extern "C"
