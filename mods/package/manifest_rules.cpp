// mods/package/manifest_rules.cpp — the manifest sections that state rules:
// the condition keys of entries, [[constraint]] (between options and
// features of one package) and [[requirement]] (on features of other
// packages), and the ordered-integer test of constraints.
#include <algorithm>
#include <set>
#include <vector>

#include "mods/package/manifest_internal.h"
#include "mods/package/toml_input.h"
#include "mods/package/value_rules.h"

namespace QuorvalenV4::modpkg {

// Turns the constraint and requirement entries of a parsed manifest into records on the package,
// checking each against the features and options that package already holds. Those must therefore
// be filled in before read_manifest_rules runs. read_conditions merges the two ways of writing a
// condition into one map, and requirements use it here. constraint_satisfied takes its values
// through a lookup, so the reader can test option defaults with it and other callers can test
// other values. Checks report through manifest_fail and the code after them relies on it not
// returning: a pointer is dereferenced right after its null check.
void read_conditions(const toml::value &table, const ModPackage &package, const std::string &feature_id,
                     ModConditionMap &when, const char *kind) {
  const std::string kind_name = kind;
  const std::string option = optional_string(table, "when_option", "");
  const std::string value = optional_string(table, "when_value", "");
  if (option.empty() != value.empty())
    manifest_fail(kind_name + " condition requires both when_option and when_value");
  if (!option.empty()) when[option] = value;
  if (table.contains("when")) {
    // Ascending key order, whatever order the library keeps the table in.
    const auto given = toml::find<std::map<std::string, std::string>>(table, "when");
    for (const auto &[key, text] : given) {
      // emplace keeps an entry that is already there, so a key given in both forms passes only if
      // the texts agree: when_option "a" with when_value "1" accepts when = {a = "1"} and rejects
      // when = {a = "2"}.
      const auto [it, added] = when.emplace(key, text);
      if (!added && it->second != text) manifest_fail(kind_name + " has conflicting conditions for " + key);
    }
  }
  // Runs over the merged map, so both forms get the same checks. Options are looked up under
  // feature_id.
  for (const auto &[key, text] : when) {
    const ModOption *o = find_option(package, feature_id, key);
    if (!o) manifest_fail(kind_name + " references unknown option");
    if (!valid_option_value(*o, text)) manifest_fail(kind_name + " condition has invalid option value");
  }
}

// Tests each option against its predecessor, which is enough because the order is transitive.
// Nondecreasing values 2, 5, 5 pass; 2, 5, 4 fail at the pair 5, 4. A kind other than
// ordered_integer gives false and leaves error untouched. error may be null.
bool constraint_satisfied(const ModPackage &package, const ModConstraint &constraint, const ModValueLookup &lookup,
                          std::string *error) {
  if (constraint.kind != ModConstraintKind::ordered_integer) return false;
  auto name = [&](const std::string &id) {
    const ModOption *o = find_option(package, constraint.feature, id);
    return o ? o->label : id;
  };
  for (size_t i = 1; i < constraint.options.size(); ++i) {
    const std::string &first = constraint.options[i - 1];
    const std::string &second = constraint.options[i];
    int64_t a = 0;
    int64_t b = 0;
    // Middle options are looked up twice, once as second and once as first, so lookup must give
    // the same text for the same id.
    if (!parse_canonical_int64(lookup(first), a) || !parse_canonical_int64(lookup(second), b)) {
      if (error) *error = "constraint references a non-integer value";
      return false;
    }
    const bool nondecreasing = constraint.direction == ModConstraintDirection::nondecreasing;
    // Equal neighbours pass in both directions.
    if (nondecreasing ? a <= b : a >= b) continue;
    if (error)
      *error = name(first) + (nondecreasing ? " must be less than or equal to " : " must be greater than or equal to ") +
               name(second);
    return false;
  }
  return true;
}

namespace {

// Needs c.feature and c.kind set by the caller: options are looked up under that feature, and the
// closing defaults test refuses other kinds.
void read_ordered_integer(const toml::value &t, const ModPackage &p, ModConstraint &c) {
  const std::string direction = required_string(t, "direction");
  c.options = toml::find<std::vector<std::string>>(t, "options");
  if (direction == "nondecreasing")
    c.direction = ModConstraintDirection::nondecreasing;
  else if (direction == "nonincreasing")
    c.direction = ModConstraintDirection::nonincreasing;
  else
    manifest_fail("ordered_integer direction must be nondecreasing or nonincreasing");
  // With fewer than two options constraint_satisfied has no pair to compare and would accept
  // anything.
  if (c.options.size() < 2) manifest_fail("ordered_integer requires at least two options");
  std::set<std::string> seen;
  for (const std::string &id : c.options) {
    const ModOption *o = find_option(p, c.feature, id);
    if (!o || o->type != ModOptionType::integer) manifest_fail("ordered_integer must reference same-feature integer options");
    // A repeated id would distort the order: a, b, a could hold only when both values are equal.
    if (!seen.insert(id).second) manifest_fail("ordered_integer contains a duplicate option");
  }
  std::string why;
  // The lookup result is dereferenced unchecked because the loop above has found every id in
  // c.options.
  const auto defaults = [&](const std::string &id) { return find_option(p, c.feature, id)->default_value; };
  // Defaults 10 and 5 under nondecreasing are rejected here, so a package left at its defaults
  // meets the constraint.
  if (!constraint_satisfied(p, c, defaults, &why)) manifest_fail("constraint defaults are invalid: " + why);
}

void read_requires_feature(const toml::value &t, const ModPackage &p, ModConstraint &c) {
  if (p.format_version < 4) manifest_fail("requires_feature constraints require format_version 4");
  c.requires_feature = required_string(t, "requires_feature");
  if (!find_feature(p, c.requires_feature)) manifest_fail("requires_feature references unknown feature");
  c.requires_option = lenient_string(t, "requires_option", "");
  c.requires_value = lenient_string(t, "requires_value", "");
  // Both or neither; with neither, the constraint names just the feature.
  if (c.requires_option.empty() != c.requires_value.empty())
    manifest_fail("requires_feature option constraint requires both requires_option and requires_value");
  if (c.requires_option.empty()) return;
  // Looked up under the required feature, not under c.feature.
  const ModOption *o = find_option(p, c.requires_feature, c.requires_option);
  if (!o) manifest_fail("requires_feature references unknown option");
  if (!valid_option_value(*o, c.requires_value)) manifest_fail("requires_feature references invalid option value");
}

void read_constraints(ManifestRead &read) {
  ModPackage &p = read.package;
  // Returning before the version test lets older formats load as long as they have no constraints.
  if (!read.root.contains("constraint")) return;
  if (p.format_version < 3) manifest_fail("constraints require format_version 3");
  for (const toml::value &t : toml::find<toml::array>(read.root, "constraint")) {
    ModConstraint c;
    c.feature = required_string(t, "feature");
    const std::string kind = required_string(t, "kind");
    // Must precede the kind-specific readers, which rely on c.feature being known.
    if (!find_feature(p, c.feature)) manifest_fail("constraint references unknown feature");
    if (kind == "ordered_integer") {
      c.kind = ModConstraintKind::ordered_integer;
      read_ordered_integer(t, p, c);
    } else if (kind == "requires_feature") {
      c.kind = ModConstraintKind::requires_feature;
      read_requires_feature(t, p, c);
    } else {
      manifest_fail("unknown constraint kind");
    }
    p.constraint.push_back(std::move(c));
  }
}

void read_requirements(ManifestRead &read) {
  ModPackage &p = read.package;
  if (!read.root.contains("requirement")) return;
  if (!read.feature_style) manifest_fail("requirements require explicit [[feature]] ownership");
  if (p.format_version < 7) manifest_fail("requirements require format_version 7");
  for (const toml::value &t : toml::find<toml::array>(read.root, "requirement")) {
    const std::string unknown = first_unknown_key(
        t, {"feature", "package", "requires_feature", "version", "when", "when_option", "when_value"});
    if (!unknown.empty()) manifest_fail("requirement has unknown field: " + unknown);
    ModFeatureRequirement r;
    r.feature = required_string(t, "feature");
    if (!find_feature(p, r.feature)) manifest_fail("requirement references unknown feature");
    r.package = required_string(t, "package");
    r.requires_feature = required_string(t, "requires_feature");
    r.version = lenient_string(t, "version", "*");
    // The other package is not looked up here, so only the form of its ids is tested.
    if (!valid_id(r.package) || !valid_id(r.requires_feature)) manifest_fail("requirement references an invalid id");
    if (r.package == p.id)
      manifest_fail("requirement names its own package; use a requires_feature [[constraint]] instead");
    if (r.version.empty()) manifest_fail("requirement version is empty");
    // Conditions are on options of r.feature in this package, not on those of the required
    // feature.
    read_conditions(t, p, r.feature, r.when, "requirement");
    p.requirement.push_back(std::move(r));
  }
}

}  // namespace

void read_manifest_rules(ManifestRead &read) {
  read_constraints(read);
  read_requirements(read);
}

}  // namespace QuorvalenV4::modpkg
