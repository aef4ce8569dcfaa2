// mods/runtime/plugin_audit.cpp — the plugin audit: which registered plugins
// no manifest of the given folders declares, so that no plan could ever name
// them.
#include <set>

#include "mods/mod_plugins.h"
#include "mods/package/mod_packages.h"

namespace fs = std::filesystem;

namespace QuorvalenV4 {

ModPluginAudit mod_audit_registered_plugins(const std::vector<fs::path> &folders) {
  ModPluginAudit audit;
  std::set<std::string> declared;
  for (const fs::path &folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      audit.errors.push_back(folder.string() + ": not a directory");
      continue;
    }
    // Directory links are not followed; a file link counts as its target.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->path().filename() != "manifest.toml" || !it->is_regular_file(type_ec)) continue;
      ModPackage package;
      std::string error;
      if (!ModPackageManager::read_manifest(it->path(), package, &error)) {
        audit.errors.push_back(error);
        continue;
      }
      ++audit.manifests;
      for (const ModPlugin &plugin : package.plugin) declared.insert(plugin.id);
    }
    if (ec) audit.errors.push_back(folder.string() + ": " + ec.message());
  }
  audit.declared.assign(declared.begin(), declared.end());
  for (const std::string &id : mod_registered_plugin_ids())
    if (!declared.count(id)) audit.undeclared.push_back(id);
  return audit;
}

}  // namespace QuorvalenV4
