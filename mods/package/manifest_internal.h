// mods/package/manifest_internal.h — the pieces the sections of the manifest
// reader share: the failure that ends a read, the state of one read, the
// condition keys every kind of entry carries, and the ordered-integer test
// of constraints that the selection checks use as well.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include <toml.hpp>

#include "mods/package/mod_packages.h"

namespace QuorvalenV4::modpkg {

// Ends a manifest read with one fixed sentence; the frame puts the path in front.
struct ManifestFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void manifest_fail(const std::string &message);

// One read: the parsed document and the package it fills. feature_style is
// decided once, by the presence of the top-level key "feature".
struct ManifestRead {
  const toml::value &root;
  ModPackage &package;
  bool feature_style = false;
};

// The sections, in the order the read takes them.
void read_manifest_header_and_features(ManifestRead &read);  // header, targets, features, options, resources
void read_manifest_rules(ManifestRead &read);                // constraints, requirements
void read_manifest_patches(ManifestRead &read);
void read_manifest_content(ManifestRead &read);              // overlays, plugins, derived discs

// Fills when (empty on entry) from the keys when_option, when_value and when
// of an entry owned by feature_id; kind names the entry in messages.
void read_conditions(const toml::value &table, const ModPackage &package, const std::string &feature_id,
                     ModConditionMap &when, const char *kind);

// The first key of the table (in byte order) that allowed does not list, or
// empty when there is none.
std::string first_unknown_key(const toml::value &table, std::initializer_list<const char *> allowed);

// The ordered-integer test of one constraint over the values lookup gives.
// False for a constraint of another kind (no message). On failure error gets
// "constraint references a non-integer value" or "<name> must be less than or
// equal to <name>" (greater ... for nonincreasing); a name is the option's
// label, or its id when the option does not exist.
using ModValueLookup = std::function<std::string(const std::string &option_id)>;
bool constraint_satisfied(const ModPackage &package, const ModConstraint &constraint, const ModValueLookup &lookup,
                          std::string *error);

// Whether 8 bytes hold a LUI of a non-zero register r (rs 0) followed by an
// ORI of r into r, as little-endian R3000A words.
bool linked_lui_ori(const uint8_t *bytes);

}  // namespace QuorvalenV4::modpkg
