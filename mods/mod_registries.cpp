/*
 * Keeps two process-wide tables of callables by id, which registration fills and callers read by
 * const reference. Each map is a function-local static, so a registration made during static
 * initialisation of another source file finds it already constructed.
 */
#include "mods/mod_registries.h"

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

}  // namespace

const std::map<std::string, ModBuiltinResolver> &builtin_resolvers() { return resolver_registry(); }

bool mod_register_builtin_resolver(const std::string &id, ModBuiltinResolver resolver) {
  if (!modpkg::valid_id(id) || !resolver) return false;
  // emplace leaves an existing entry alone and reports false in second, which becomes the refusal.
  return resolver_registry().emplace(id, std::move(resolver)).second;
}

void mod_clear_builtin_resolvers_for_tests() { resolver_registry().clear(); }

const std::map<std::string, ModMediaPreparerPair> &media_preparers() { return preparer_registry(); }

// An empty second is accepted, so test it before calling: invoking an empty std::function throws.
bool mod_register_media_preparer(const std::string &id, ModMediaPreparer first, ModMediaPreparer second) {
  if (!modpkg::valid_id(id) || !first) return false;
  return preparer_registry().emplace(id, ModMediaPreparerPair{std::move(first), std::move(second)}).second;
}

void mod_clear_media_preparers_for_tests() { preparer_registry().clear(); }

}  // namespace QuorvalenV4
