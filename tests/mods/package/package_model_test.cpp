/*
 * Pins down what the package and plan types promise to code that holds or passes them: default
 * values, exact lookups, independent copies, a move that empties its source and media shared
 * between copies. The tests build the values in memory and need no files. Lookups return pointers
 * into the package itself, so those pointers last only as long as its vectors are left unchanged.
 */
#include <gtest/gtest.h>

#include "mods/package/value_rules.h"

namespace package_model_test {

using namespace QuorvalenV4;
using namespace QuorvalenV4::modpkg;

namespace {

ModFeature feature(const char *id, bool legacy = false) {
  ModFeature f;
  f.id = id;
  f.legacy = legacy;
  return f;
}

TEST(PackageModel, DefaultPackage) {
  const ModPackage p;
  EXPECT_EQ(p.resolver, "declarative");
  EXPECT_EQ(p.save_compatibility, "shared");
  EXPECT_EQ(p.channel, ModChannel::stable);
  EXPECT_EQ(p.origin, ModPackageOrigin::installed);
  EXPECT_EQ(p.format_version, 0u);
  EXPECT_TRUE(p.target.empty() && p.feature.empty() && p.option.empty() && p.resource.empty() && p.patch.empty() &&
              p.overlay.empty() && p.plugin.empty() && p.derived_disc.empty() && p.constraint.empty() &&
              p.requirement.empty() && p.dependency.empty() && p.conflicts.empty() && p.author_link.empty());
  // A lookup that finds nothing gives null, also on a package without any entries.
  EXPECT_EQ(find_feature(p, "legacy"), nullptr);
  EXPECT_EQ(find_option(p, "legacy", "x"), nullptr);
  EXPECT_EQ(find_resource(p, "legacy", "x"), nullptr);
}

TEST(PackageModel, LookupsCompareWholeTextsExactly) {
  ModPackage p;
  p.feature = {feature("speed"), feature("legacy", true)};
  ModOption level;
  level.feature = "speed";
  level.id = "level";
  // The two options share the id "level", so only the feature can tell them apart.
  ModOption legacy_level = level;
  legacy_level.feature = "legacy";
  legacy_level.label = "from legacy";
  p.option = {level, legacy_level};
  ModResource pack;
  pack.feature = "speed";
  pack.id = "pack";
  p.resource = {pack};

  // Comparing addresses shows that the lookup returns the package's own element and not a copy.
  EXPECT_EQ(find_feature(p, "speed"), &p.feature[0]);
  EXPECT_EQ(find_feature(p, "Speed"), nullptr);
  EXPECT_EQ(find_feature(p, "speed "), nullptr);
  EXPECT_EQ(find_option(p, "speed", "level"), &p.option[0]);
  EXPECT_EQ(find_option(p, "legacy", "level"), &p.option[1]);
  EXPECT_EQ(find_option(p, "other", "level"), nullptr);
  EXPECT_EQ(find_option(p, "speed", "Level"), nullptr);
  EXPECT_EQ(find_resource(p, "speed", "pack"), &p.resource[0]);
  EXPECT_EQ(find_resource(p, "legacy", "pack"), nullptr);
}

TEST(PackageModel, CopiesAreIndependent) {
  ModPackage a;
  a.feature = {feature("one")};
  ModPackage b = a;
  // Changes both the vector and an element that came from a, so a copy sharing either one would
  // show up in the checks.
  b.feature.push_back(feature("two"));
  b.feature[0].name = "changed";
  ASSERT_EQ(a.feature.size(), 1u);
  EXPECT_TRUE(a.feature[0].name.empty());
}

TEST(PackageModel, PlanMoveLeavesTheSourceEmpty) {
  const ModPackage package;
  ModResolution a;
  a.valid = true;
  a.fingerprint = std::string(64, 'a');
  // The plan holds pointers to packages, so the package is declared first and outlives it.
  a.packages = {&package};
  a.writes.resize(2);
  a.overlays.resize(1);
  a.derived_discs.resize(1);
  a.plugins.resize(1);
  a.resources.resize(1);
  a.diagnostics.resize(1);
  a.implicit_features.resize(1);
  a.selections["x"] = {};
  a.errors = {"e"};
  ModResolution b;
  // Five writes are already there; two afterwards prove that the move replaces them rather than
  // appending.
  b.writes.resize(5);
  b = std::move(a);
  EXPECT_TRUE(b.valid);
  EXPECT_EQ(b.writes.size(), 2u);
  EXPECT_EQ(b.selections.count("x"), 1u);
  // Reading a moved-from object is intended here. The standard library leaves a moved-from string
  // in an unspecified state, so emptiness is a promise of the plan type itself.
  EXPECT_TRUE(a.fingerprint.empty() && a.packages.empty() && a.writes.empty() && a.overlays.empty() &&
              a.derived_discs.empty() && a.plugins.empty() && a.resources.empty() && a.diagnostics.empty() &&
              a.implicit_features.empty() && a.selections.empty() && a.errors.empty());
  const ModResolution fresh;
  EXPECT_FALSE(fresh.valid);
  EXPECT_TRUE(fresh.fingerprint.empty());
}

TEST(PackageModel, ResourceCopiesShareTheirMedia) {
  ModResolution::Resource r;
  r.media = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  ModResolution::Resource copy = r;
  EXPECT_EQ(copy.media.get(), r.media.get());
  // Dropping the first owner must leave the bytes alive, since the copy still holds a share of
  // them.
  r = {};
  ASSERT_TRUE(copy.media);
  EXPECT_EQ(*copy.media, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace

}  // namespace package_model_test
