#include "mods/mod_registries.h"

#include "mods/mod_services.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4 {
namespace {

std::map<std::string, ModBuiltinResolver> &resolver_registry() {
  static std::map<std::string, ModBuiltinResolver> registry;
  return registry;
}

std::map<std::string, ModMediaPreparerPair> &preparer_registry() {
  static std::map<std::string, ModMediaPreparerPair> registry;
  return registry;
}

// Registered by the host before the launcher runs; read on the thread that
// prepares media.
const ModLaunchTimingHooks *g_launch_timing = nullptr;

// Plugin id to its activation callback.
std::map<std::string, void (*)(void)> &plugin_registry() {
  static std::map<std::string, void (*)(void)> registry;
  return registry;
}

}  // namespace

const std::map<std::string, ModBuiltinResolver> &builtin_resolvers() { return resolver_registry(); }

bool mod_register_builtin_resolver(const std::string &id, ModBuiltinResolver resolver) {
  if (!modpkg::valid_id(id) || !resolver) return false;
  return resolver_registry().emplace(id, std::move(resolver)).second;
}

void mod_clear_builtin_resolvers_for_tests() { resolver_registry().clear(); }

const std::map<std::string, ModMediaPreparerPair> &media_preparers() { return preparer_registry(); }

bool mod_register_media_preparer(const std::string &id, ModMediaPreparer first, ModMediaPreparer second) {
  if (!modpkg::valid_id(id) || !first) return false;
  return preparer_registry().emplace(id, ModMediaPreparerPair{std::move(first), std::move(second)}).second;
}

void mod_clear_media_preparers_for_tests() { preparer_registry().clear(); }

bool mod_plugin_registered(const std::string &id) {
  const auto it = plugin_registry().find(id);
  return it != plugin_registry().end() && it->second != nullptr;
}

bool mod_register_activation_plugin(const std::string &id, void (*callback)(void)) {
  if (!modpkg::valid_id(id) || !callback) return false;
  void (*&slot)(void) = plugin_registry()[id];
  if (slot) return false;
  slot = callback;
  return true;
}

void mod_clear_plugins_for_tests() { plugin_registry().clear(); }

void mod_set_launch_timing_hooks(const ModLaunchTimingHooks *hooks) { g_launch_timing = hooks; }
const ModLaunchTimingHooks *mod_launch_timing_hooks() { return g_launch_timing; }

std::vector<std::string> mod_registered_plugin_ids() {
  std::vector<std::string> ids;
  for (const auto &[id, callback] : plugin_registry())
    if (callback) ids.push_back(id);
  return ids;
}

}  // namespace QuorvalenV4
