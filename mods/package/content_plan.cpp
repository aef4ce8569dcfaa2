/*
 * Moves a resolution between objects or duplicates it through a named call, field by field in both
 * cases, so a field added to the type must be listed in each by hand.
 */
#include "mods/package/mod_packages.h"

namespace QuorvalenV4 {

ModResolution &ModResolution::operator=(ModResolution &&other) noexcept {
  // Without this return, a self-move would reach the clears below and empty its own containers.
  if (this == &other) return *this;
  // Copied and not reset: the source keeps its flag although its containers end up empty.
  valid = other.valid;
  fingerprint = std::move(other.fingerprint);
  packages = std::move(other.packages);
  writes = std::move(other.writes);
  overlays = std::move(other.overlays);
  derived_discs = std::move(other.derived_discs);
  plugins = std::move(other.plugins);
  resources = std::move(other.resources);
  diagnostics = std::move(other.diagnostics);
  implicit_features = std::move(other.implicit_features);
  selections = std::move(other.selections);
  errors = std::move(other.errors);
  // A moved-from container is only "valid but unspecified": the source is
  // promised empty.
  other.fingerprint.clear();
  other.packages.clear();
  other.writes.clear();
  other.overlays.clear();
  other.derived_discs.clear();
  other.plugins.clear();
  other.resources.clear();
  other.diagnostics.clear();
  other.implicit_features.clear();
  other.selections.clear();
  other.errors.clear();
  return *this;
}

// Leaves the source as it was, at the price of duplicating each container.
ModResolution ModResolution::copy() const {
  ModResolution c;
  c.valid = valid;
  c.fingerprint = fingerprint;
  c.packages = packages;
  c.writes = writes;
  c.overlays = overlays;
  c.derived_discs = derived_discs;
  c.plugins = plugins;
  c.resources = resources;
  c.diagnostics = diagnostics;
  c.implicit_features = implicit_features;
  c.selections = selections;
  c.errors = errors;
  return c;
}

}  // namespace QuorvalenV4
