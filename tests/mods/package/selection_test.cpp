/*
 * Builds small package trees from generated manifests, scans them into a catalog and checks how
 * stored selections become versions in use, option values and switched-on features. The steps of a
 * test share one catalog, so packages must be added before scan() and later edits build on the
 * state that earlier edits left behind. Some tests write to catalog.selections directly, which
 * skips the checks of the setters and reaches states they refuse. Effective selections are
 * computed as a separate result, and the tests compare them with the stored ones.
 */
#include <gtest/gtest.h>

#include "mods/package/selection_rules.h"
#include "tests/mods/package/catalog_fixture.h"

namespace selection_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using namespace QuorvalenV4::modpkg;
using namespace mod_test;

namespace {

class Selection : public CatalogTest {
 protected:
  // The pointer behind this reference is null when the stored version is not installed, so call it
  // just for ids whose selection resolves.
  const ModPackage &package(const std::string &id) { return *catalog.selected_package(id); }
  // Returns a copy of the stored record, not the effective state. The lookups use operator[], so
  // asking for an id or feature without a record adds an empty one to the stored selections.
  ModFeatureSelection feature_record(const std::string &id, const std::string &feature) {
    return catalog.selections[id].feature[feature];
  }
};

// The empty feature id makes this an option of the package itself. A package with this body has no
// named features and is addressed through the feature id "legacy".
const std::string kLevel = int_option("", "level", 0, 10, 4, "Level");

TEST_F(Selection, VersionInUseAndOptionValues) {
  // Added out of order on purpose: the newest version must win by number, where 10 is above 9. A
  // comparison as text would pick 1.9.0.
  for (const char *v : {"1.2.0", "1.10.0", "1.9.0"}) add("a", v, kLevel);
  // The two spellings compare as equal versions, so this pins the tie: "01.2.3" wins, which is
  // added first and also sorts first as text.
  add("b", "01.2.3", kLevel);
  add("b", "1.2.3", kLevel);
  scan();
  EXPECT_EQ(catalog.selected_package("a")->version, "1.10.0");
  EXPECT_EQ(catalog.selected_package("b")->version, "01.2.3");
  EXPECT_EQ(catalog.feature_option_value("a", "legacy", "level"), "4");
  EXPECT_EQ(catalog.feature_option_value("a", "legacy", "none"), "");
  // Written past set_option, so nothing validates it. Reading returns stored text as it is, even
  // when it is no integer or, like "gone", belongs to no declared option; without a stored value
  // an undeclared option reads as empty.
  catalog.selections["a"].values["level"] = "not even a number";
  catalog.selections["a"].values["gone"] = "kept";
  EXPECT_EQ(catalog.feature_option_value("a", "legacy", "level"), "not even a number");
  EXPECT_EQ(catalog.feature_option_value("a", "legacy", "gone"), "kept");
  // An empty condition list matches although the package is still off and holds a malformed value.
  EXPECT_TRUE(conditions_match(package("a"), catalog.selections["a"], "legacy", {}));
  EXPECT_FALSE(catalog.feature_enabled("a", "legacy"));
  // A package without named features is switched by this package-level flag, which starts off.
  catalog.selections["a"].enabled = true;
  EXPECT_TRUE(catalog.feature_enabled("a", "legacy"));

  // A stored version that is not installed does not fall back to the newest one. The package
  // resolves to null and its feature counts as off, although enabled is still true.
  catalog.selections["a"].version = "2.0.0";
  EXPECT_EQ(catalog.selected_package("a"), nullptr);
  EXPECT_FALSE(catalog.feature_enabled("a", "legacy"));
  std::string error;
  // The value 1 lies within 0 to 10, so the refusal comes from the missing version and not from
  // the option.
  EXPECT_FALSE(catalog.set_option("a", "level", "1", &error));
  EXPECT_EQ(error, "package/version is not installed");
  EXPECT_TRUE(catalog.select_version("a", "1.9.0"));
  EXPECT_EQ(catalog.selected_package("a")->version, "1.9.0");

  // The plan form reads the plan's selection.
  ModResolution plan;
  // 7 differs from both the text stored in the catalog and the default 4, so reading it back shows
  // that the plan was consulted. The plan has no entry for b, which therefore reads its default.
  plan.selections["a"].values["level"] = "7";
  EXPECT_EQ(catalog.feature_option_value(plan, "a", "legacy", "level"), "7");
  EXPECT_EQ(catalog.feature_option_value(plan, "b", "legacy", "level"), "4");
}

// Package body with one feature that is on by default and three integers that default to 2. The
// constraint compares neighbours in the order of its options list, so a is checked against b and
// then b against c.
std::string ordered(const std::string &direction) {
  return feature("f", "default_enabled = true\n") + int_option("f", "a", 0, 10, 2, "A") +
         int_option("f", "b", 0, 10, 2, "B") + int_option("f", "c", 0, 10, 2, "C") +
         "\n[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"" + direction +
         "\"\noptions = [\"a\", \"b\", \"c\"]\n";
}

TEST_F(Selection, OrderedIntegerConstraintsUnderASelection) {
  add("up", "1.0.0", ordered("nondecreasing"));
  add("down", "1.0.0", ordered("nonincreasing"));
  scan();
  struct Case {
    const char *package;
    std::vector<std::string> values;  // a, b, c; empty: the default
    bool feature_on;
    std::string message;  // empty: satisfied
  };
  // The first failing pair gives the message. For 1, 5, 3 going up, 1 <= 5 holds and 5 <= 3 fails,
  // so B and C are named; going down, 1 >= 5 fails at once and names A and B. Equal values pass
  // both directions, "007" is refused for its leading zeros, and 9, 1, 0 passes because the
  // feature is off.
  const Case cases[] = {
      {"up", {"1", "5", "3"}, true, "B must be less than or equal to C"},
      {"up", {"2", "2", "2"}, true, ""},
      {"down", {"2", "2", "2"}, true, ""},
      {"down", {"1", "5", "3"}, true, "A must be greater than or equal to B"},
      {"up", {"007", "8", "9"}, true, "constraint references a non-integer value"},
      {"up", {"9", "1", "0"}, false, ""},
      {"up", {"", "1", ""}, true, "A must be less than or equal to B"},
  };
  for (const Case &c : cases) {
    ModSelection s;
    ModFeatureSelection &f = s.feature["f"];
    f.enabled = c.feature_on;
    // The feature is on by default, so the stored state is marked as an explicit choice; the row
    // with the feature off relies on that.
    f.enabled_explicit = true;
    const char *ids[] = {"a", "b", "c"};
    // An empty entry is left out of the selection instead of being stored as an empty string, so
    // the default applies. The last row thus becomes 2, 1, 2 and fails at 2 <= 1.
    for (int i = 0; i < 3; ++i)
      if (!c.values[size_t(i)].empty()) f.values[ids[i]] = c.values[size_t(i)];
    // Marker texts: a satisfied check must leave message as it was, and a failed one must
    // overwrite both.
    std::string feature = "untouched";
    std::string message = "untouched";
    EXPECT_EQ(package_constraints_satisfied(package(c.package), s, feature, message), c.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(feature, "f");
      EXPECT_EQ(message, c.message);
    } else {
      EXPECT_EQ(message, "untouched");
    }
  }
}

// Features a..e of one package: a requires b, b requires c, e requires c with
// speed = 2; x requires y with mode = fast, y requires z; p and q require
// each other; r requires the developer-only feature dev, s requires r.
std::string chains() {
  std::string text;
  for (const char *f : {"a", "b", "c", "e", "x", "y", "z", "p", "q", "r", "s"}) text += feature(f);
  // The catalog under test drops features of this channel, so a requirement on dev points at a
  // feature that is not there.
  text += feature("dev", "channel = \"developer\"\n");
  text += int_option("c", "speed", 0, 5, 2, "Speed");
  text += "\n[[option]]\nfeature = \"y\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"slow\"\n"
          "choice = [{value = \"slow\", label = \"Slow\"}, {value = \"fast\", label = \"Fast\"}]\n";
  // The order of these calls sets the constraint indices that the test below uses: e's requirement
  // is 2 and r's is 7. Insert new ones at the end.
  text += requires_constraint("a", "b") + requires_constraint("b", "c") + requires_constraint("e", "c", "speed", "2") +
          requires_constraint("x", "y", "mode", "fast") + requires_constraint("y", "z") + requires_constraint("p", "q") +
          requires_constraint("q", "p") + requires_constraint("r", "dev") + requires_constraint("s", "r");
  return text;
}

TEST_F(Selection, FeatureSwitchesCascadeAndApplyRequirements) {
  add("pkg", "1.0.0", chains());
  scan();
  std::string error;
  // Switching a on switches b and c on, explicitly.
  ASSERT_TRUE(catalog.set_feature_enabled("pkg", "a", true, &error)) << error;
  // Just a was named in the call. b follows from a's requirement and c from b's, and the cascaded
  // switches are recorded as explicit choices too.
  for (const char *f : {"a", "b", "c"}) {
    EXPECT_TRUE(catalog.feature_enabled("pkg", f)) << f;
    EXPECT_TRUE(feature_record("pkg", f).enabled_explicit) << f;
  }
  // Switching c off switches b and a off with it.
  ASSERT_TRUE(catalog.set_feature_enabled("pkg", "c", false, &error)) << error;
  for (const char *f : {"a", "b", "c"}) {
    EXPECT_FALSE(catalog.feature_enabled("pkg", f)) << f;
    EXPECT_TRUE(feature_record("pkg", f).enabled_explicit) << f;
  }
  // A changed required option switches its dependant off; changing it back
  // does not switch it on again.
  ASSERT_TRUE(catalog.set_feature_enabled("pkg", "e", true, &error)) << error;
  // c came back on with e, at the default speed of 2 that e needs. Setting 3 is accepted and e
  // gives way; an ordered_integer constraint acts the other way and refuses the edit, as
  // EditRefusals shows.
  ASSERT_TRUE(catalog.set_feature_option("pkg", "c", "speed", "3", &error)) << error;
  EXPECT_FALSE(catalog.feature_enabled("pkg", "e"));
  EXPECT_EQ(catalog.feature_option_value("pkg", "c", "speed"), "3");
  ASSERT_TRUE(catalog.set_feature_option("pkg", "c", "speed", "2", &error)) << error;
  EXPECT_FALSE(catalog.feature_enabled("pkg", "e"));
  // Requirements with option values, and a cycle.
  ASSERT_TRUE(catalog.set_feature_enabled("pkg", "x", true, &error)) << error;
  EXPECT_TRUE(catalog.feature_enabled("pkg", "y") && catalog.feature_enabled("pkg", "z"));
  // The default is "slow", so switching x on has also rewritten an option of y, while y in turn
  // brought z along.
  EXPECT_EQ(catalog.feature_option_value("pkg", "y", "mode"), "fast");
  // p and q require each other, so the cascade has to end when it returns to a feature it has
  // already switched on.
  ASSERT_TRUE(catalog.set_feature_enabled("pkg", "p", true, &error)) << error;
  EXPECT_TRUE(catalog.feature_enabled("pkg", "q"));
  // A requirement on a feature the build removed.
  const ModSelection before = catalog.selections["pkg"];
  EXPECT_FALSE(catalog.set_feature_enabled("pkg", "r", true, &error));
  EXPECT_EQ(error, "r: has an invalid feature requirement");
  // The failure lies one step down the chain, so the message names r and not s, the feature that
  // was asked for.
  EXPECT_FALSE(catalog.set_feature_enabled("pkg", "s", true, &error));
  EXPECT_EQ(error, "r: has an invalid feature requirement");
  EXPECT_EQ(catalog.selections["pkg"], before);
  // Under the same removal the constraint of r names the missing feature by id.
  ModSelection with_r = before;
  // Stored by hand because set_feature_enabled refuses r. The initialiser lists the two enabled
  // flags first and the option values third.
  with_r.feature["r"] = {true, true, {}, {}};
  const ModConstraint &r_needs_dev = package("pkg").constraint[7];
  // Guards the fixed index: if the constraints in chains() are reordered, the test stops here
  // instead of checking another rule.
  ASSERT_EQ(r_needs_dev.feature, "r");
  EXPECT_FALSE(runtime_constraint_satisfied(package("pkg"), with_r, r_needs_dev, &error));
  EXPECT_EQ(error, "requires dev to be enabled");
  // The message of a required option holding another value.
  ModSelection e_on;
  e_on.feature["e"] = {true, true, {}, {}};
  // c is on, so the first half of e's requirement holds and the value 3 against the required 2 is
  // what fails. The message uses the option's label Speed, not its id.
  e_on.feature["c"] = {true, true, {{"speed", "3"}}, {}};
  EXPECT_FALSE(runtime_constraint_satisfied(package("pkg"), e_on, package("pkg").constraint[2], &error));
  EXPECT_EQ(error, "requires c name Speed = 2");
}

TEST_F(Selection, EditRefusals) {
  add("leg", "1.0.0", kLevel);
  // A package with named features, for the per-feature setters. The defaults 0 and 10 satisfy the
  // ordering from the start, and the three resources cover a file, a folder and an input that is
  // stored under a shared name.
  add("fs", "1.0.0",
      feature("main", "default_enabled = true\n") + int_option("main", "min", 0, 10, 0, "Minimum") +
          int_option("main", "max", 0, 10, 10, "Maximum") +
          "\n[[constraint]]\nfeature = \"main\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\n"
          "options = [\"min\", \"max\"]\n"
          "\n[[resource]]\nfeature = \"main\"\nid = \"rom\"\nlabel = \"ROM\"\n"
          "\n[[resource]]\nfeature = \"main\"\nid = \"dir\"\nlabel = \"Folder\"\nformat = \"folder\"\n"
          "\n[[resource]]\nfeature = \"main\"\nid = \"src\"\nlabel = \"Source\"\ninput_only = true\n"
          "shared_source = \"disc.src\"\n",
      "prepare = \"prep\"");
  add("gone", "1.0.0", kLevel);
  scan();
  // Leaves gone installed at 1.0.0 but selected at 9.0.0, which separates "package/version is not
  // installed" from the message for an unknown id.
  catalog.selections["gone"].version = "9.0.0";
  const fs::path file = dir / "rom.bin";
  const fs::path folder = dir / "assets";
  // Resource paths are checked on disk, so both a real file and a real folder are needed to test
  // each against the wrong kind.
  disc_test::write_text(file, "x");
  fs::create_directories(folder);

  using Edit = std::function<bool(std::string *)>;
  struct Case {
    const char *what;
    Edit edit;
    const char *message;
  };
  ModPackageManager &c = catalog;
  // The rows run in order on one catalog, so whatever a row manages to store stays for those after
  // it. Nothing is created at the path that is not UTF-8, yet its message is about the encoding,
  // so that check comes before the one for a file.
  const Case cases[] = {
      {"empty version", [&](std::string *e) { return c.select_version("leg", "", e); }, "package version is not installed"},
      {"unknown package version", [&](std::string *e) { return c.select_version("none", "1.0.0", e); },
       "package version is not installed"},
      {"enable unknown", [&](std::string *e) { return c.set_enabled("none", true, e); }, "package is not installed"},
      {"enable missing version", [&](std::string *e) { return c.set_enabled("gone", true, e); },
       "package/version is not installed"},
      {"enable feature-style", [&](std::string *e) { return c.set_enabled("fs", true, e); },
       "feature-style packages must be enabled per feature"},
      {"option of feature-style", [&](std::string *e) { return c.set_option("fs", "min", "1", e); },
       "feature-style package options must name a feature"},
      {"unknown option", [&](std::string *e) { return c.set_option("leg", "nope", "1", e); }, "unknown package option"},
      {"invalid option", [&](std::string *e) { return c.set_option("leg", "level", "11", e); }, "invalid option value"},
      {"unknown resource", [&](std::string *e) { return c.set_feature_resource_path("fs", "main", "x", file, e); },
       "unknown feature resource"},
      {"legacy resource", [&](std::string *e) { return c.set_feature_resource_path("leg", "legacy", "x", file, e); },
       "unknown feature resource"},
      {"empty path", [&](std::string *e) { return c.set_feature_resource_path("fs", "main", "rom", "", e); },
       "resource path is empty"},
      {"folder resource, a file", [&](std::string *e) { return c.set_feature_resource_path("fs", "main", "dir", file, e); },
       "selected resource path is not a directory"},
      {"file resource, a folder", [&](std::string *e) { return c.set_feature_resource_path("fs", "main", "rom", folder, e); },
       "selected resource path is not a file"},
      {"file resource, missing", [&](std::string *e) { return c.set_feature_resource_path("fs", "main", "rom", dir / "no", e); },
       "selected resource path is not a file"},
      {"path not UTF-8",
       [&](std::string *e) { return c.set_feature_resource_path("fs", "main", "rom", dir / "caf\xe9", e); },
       "selected resource path is not valid UTF-8"},
      {"unknown feature option", [&](std::string *e) { return c.set_feature_option("fs", "main", "x", "1", e); },
       "unknown feature option"},
      {"legacy feature option", [&](std::string *e) { return c.set_feature_option("leg", "legacy", "level", "1", e); },
       "unknown feature option"},
      {"invalid feature option", [&](std::string *e) { return c.set_feature_option("fs", "main", "min", "-1", e); },
       "invalid feature option value"},
      {"maximum below minimum",
       [&](std::string *e) {
         // The first call must succeed, since 5 <= 10, for the second to run at all. Then a
         // maximum of 4 falls below the stored minimum of 5 and is refused; the minimum stays at
         // 5.
         return c.set_feature_option("fs", "main", "min", "5", e) && c.set_feature_option("fs", "main", "max", "4", e);
       },
       "fs/main: Minimum must be less than or equal to Maximum"},
      {"unknown feature", [&](std::string *e) { return c.set_feature_enabled("fs", "none", true, e); },
       "unknown package feature"},
      {"legacy feature", [&](std::string *e) { return c.set_feature_enabled("leg", "legacy", true, e); },
       "unknown package feature"},
  };
  for (const Case &k : cases) {
    // Fresh for each row, so a message left by an earlier row cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(k.edit(&error)) << k.what;
    EXPECT_EQ(error, k.message) << k.what;
  }
  EXPECT_EQ(catalog.feature_option_value("fs", "main", "max"), "10");

  std::string error;
  ASSERT_TRUE(catalog.set_feature_resource_path("fs", "main", "rom", file, &error)) << error;
  ASSERT_TRUE(catalog.set_feature_resource_path("fs", "main", "dir", folder, &error)) << error;
  ASSERT_TRUE(catalog.set_feature_resource_path("fs", "main", "src", file, &error)) << error;
  // src is absent here: it declares a shared_source, so its path is kept in the catalog's sources
  // under "disc.src" and not with the feature.
  EXPECT_EQ(catalog.selections["fs"].feature["main"].resources,
            (std::map<std::string, std::string>{{"dir", folder.string()}, {"rom", file.string()}}));
  EXPECT_EQ(catalog.sources.at("disc.src"), file);

  // Switching off a feature on by default stores the explicit choice.
  EXPECT_TRUE(catalog.feature_enabled("fs", "main"));
  ASSERT_TRUE(catalog.set_feature_enabled("fs", "main", false, &error));
  EXPECT_FALSE(catalog.feature_enabled("fs", "main"));
  EXPECT_TRUE(feature_record("fs", "main").enabled_explicit);
  // With main off its constraint no longer binds.
  EXPECT_TRUE(catalog.set_feature_option("fs", "main", "max", "0", &error)) << error;
}

TEST_F(Selection, EffectiveSelectionsSwitchOnWhatOthersRequire) {
  // The same requirement is listed twice on purpose; it must still give one implicit entry.
  add("a", "1.0.0", feature("x", "default_enabled = true\n") + requirement("x", "b", "y", "version = \">=1.0.0\"\n") +
                        requirement("x", "b", "y", "version = \">=1.0.0\"\n"));
  // y reaches out in two ways: a constraint on z within b, which needs level 2 where the default
  // is 0, and a requirement on w in another package.
  add("b", "1.0.0",
      feature("y") + feature("z") + int_option("z", "level", 0, 5, 0) + requires_constraint("y", "z", "level", "2") +
          requirement("y", "c", "w"));
  add("c", "1.0.0", feature("w"));
  add("d", "1.0.0", feature("v", "default_enabled = true\n") + requirement("v", "b", "y"));
  scan();
  std::vector<ModResolution::ImplicitFeature> implicit;
  std::vector<ModResolution::Diagnostic> diagnostics;
  std::vector<std::string> errors;
  const auto effective = catalog.effective_selections(&implicit, &diagnostics, &errors);
  EXPECT_TRUE(errors.empty() && diagnostics.empty());
  // Two entries, although three features were switched on: z is left out because b's own
  // constraint did it. a/x is credited for b/y although d/v requires it as well, and b/y is
  // credited for c/w, one step further along.
  ASSERT_EQ(implicit.size(), 2u);
  EXPECT_EQ(implicit[0].package + "/" + implicit[0].feature + " by " + implicit[0].required_by_package + "/" +
                implicit[0].required_by_feature,
            "b/y by a/x");
  EXPECT_EQ(implicit[1].package + "/" + implicit[1].feature + " by " + implicit[1].required_by_package + "/" +
                implicit[1].required_by_feature,
            "c/w by b/y");
  const ModSelection &b = effective.at("b");
  EXPECT_TRUE(b.feature.at("y").enabled && b.feature.at("y").enabled_explicit);
  EXPECT_TRUE(b.feature.at("z").enabled && b.feature.at("z").enabled_explicit);
  EXPECT_EQ(b.feature.at("z").values.at("level"), "2");
  EXPECT_TRUE(effective.at("c").feature.at("w").enabled);
  // Everything above lives in the returned copy; reading effective selections must not store a
  // choice for the user.
  EXPECT_TRUE(catalog.selections.empty());  // the catalog is not changed

  EXPECT_TRUE(catalog.feature_implicitly_enabled("b", "y"));
  EXPECT_FALSE(catalog.feature_implicitly_enabled("b", "z"));  // switched on by b's own constraint
  // An unknown feature simply answers false.
  EXPECT_FALSE(catalog.feature_implicitly_enabled("c", "none"));
  // Once y is stored as switched on, it no longer counts as implicit, although a/x still requires
  // it.
  ASSERT_TRUE(catalog.set_feature_enabled("b", "y", true));
  EXPECT_FALSE(catalog.feature_implicitly_enabled("b", "y"));  // on by the stored selection
}

TEST_F(Selection, EachReasonARequirementCannotBeMet) {
  struct Case {
    const char *what;
    std::string b_version;  // empty: b is not installed
    std::string range;
    std::string b_body;
    std::string stored_b_version;
    std::string reason;
  };
  const std::string y_and_z = feature("y") + feature("z");
  // The feature lists are chosen so that one thing is wrong in each row. A missing feature, a
  // package without named features and a feature dropped for its channel share one reason, while a
  // broken constraint inside b passes its own message through.
  const Case cases[] = {
      {"not in the catalog", "", "*", "", "", "package b is not in this build's mod catalog"},
      {"outside the range", "1.4.0", ">=2.0.0", y_and_z, "", "b 1.4.0 does not satisfy >=2.0.0"},
      {"selected version missing", "1.4.0", "*", y_and_z, "3.0.0", "the selected version of b is not installed"},
      {"no such feature", "1.0.0", "*", feature("z"), "", "b 1.0.0 has no feature y"},
      {"legacy only", "1.0.0", "*", kLevel, "", "b 1.0.0 has no feature y"},
      {"removed feature", "1.0.0", "*", feature("y", "channel = \"developer\"\n") + feature("z"), "",
       "b 1.0.0 has no feature y"},
      {"broken requirement inside b", "1.0.0", "*",
       feature("y") + feature("dev", "channel = \"developer\"\n") + requires_constraint("y", "dev"), "",
       "y: has an invalid feature requirement"},
  };
  for (const Case &c : cases) {
    // A new root and manager for each row, so that no b from an earlier row can meet the
    // requirement.
    disc_test::TempDir root;
    install(root.path(), "a", "1.0.0",
            feature("x", "default_enabled = true\n") + requirement("x", "b", "y", "version = \"" + c.range + "\"\n"));
    if (!c.b_version.empty()) install(root.path(), "b", c.b_version, c.b_body);
    ModPackageManager cat(root.path());
    // The scan succeeds even though the requirement cannot be met; that is reported when effective
    // selections are computed.
    ASSERT_TRUE(cat.scan()) << c.what;
    // Set directly, because select_version refuses a version that is not installed.
    if (!c.stored_b_version.empty()) cat.selections["b"].version = c.stored_b_version;
    std::vector<ModResolution::Diagnostic> diagnostics;
    std::vector<std::string> errors;
    const auto effective = cat.effective_selections(nullptr, &diagnostics, &errors);
    const std::string message = "a/x requires b/y, but " + c.reason;
    EXPECT_EQ(errors, std::vector<std::string>{message}) << c.what;
    ASSERT_EQ(diagnostics.size(), 1u) << c.what;
    const ModResolution::Diagnostic &d = diagnostics[0];
    EXPECT_EQ(d.message, message);
    // The code carries the required target, b/y, so it differs between targets; the other fields
    // name the requiring side first and the required side second.
    EXPECT_EQ(d.code + " " + d.package + " " + d.feature + " " + d.other_package + " " + d.other_feature,
              "requirement:b/y a x b y")
        << c.what;
    // An unmet requirement must leave no feature record in b. The count check is needed because b
    // may have no entry at all.
    EXPECT_EQ(effective.count("b") ? effective.at("b").feature.size() : 0u, 0u) << c.what;
  }
}

TEST_F(Selection, RequirementsThatDoNotApply) {
  // x is on, but its requirement applies when mode is "fast" and the default is "slow". off has a
  // requirement too, but is itself off.
  add("a", "1.0.0",
      feature("x", "default_enabled = true\n") +
          "\n[[option]]\nfeature = \"x\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"slow\"\n"
          "choice = [{value = \"slow\", label = \"Slow\"}, {value = \"fast\", label = \"Fast\"}]\n" +
          requirement("x", "b", "y", "when = {mode = \"fast\"}\n") + feature("off") + requirement("off", "b", "z"));
  add("b", "1.0.0", feature("y") + feature("z") + feature("on", "default_enabled = true\n"));
  // This requirement does apply, but on is already enabled by default, so there is nothing to
  // switch on.
  add("c", "1.0.0", feature("q", "default_enabled = true\n") + requirement("q", "b", "on"));
  scan();
  std::vector<ModResolution::ImplicitFeature> implicit;
  std::vector<std::string> errors;
  const auto effective = catalog.effective_selections(&implicit, nullptr, &errors);
  EXPECT_TRUE(implicit.empty() && errors.empty());
  // With nothing to add, the result equals the stored selections, with no extra records for
  // defaults.
  EXPECT_EQ(effective, catalog.selections);
  // Now the condition matches, and the same requirement switches y on.
  ASSERT_TRUE(catalog.set_feature_option("a", "x", "mode", "fast"));
  catalog.effective_selections(&implicit);
  ASSERT_EQ(implicit.size(), 1u);
  EXPECT_EQ(implicit[0].feature, "y");
}

TEST_F(Selection, VersionRemoval) {
  add("lib", "1.0.0", feature("core"));
  add("lib", "2.0.0", feature("core"));
  add("app", "1.0.0", feature("main", "default_enabled = true\n"), "dependency = [{id = \"lib\", version = \"^2.0.0\"}]");
  add("req", "1.0.0", feature("need") + requirement("need", "dep", "f"));
  add("dep", "1.0.0", feature("f"));
  write_package(dir.path(), "bundled", "ship", "1.0.0", package_text("ship", "1.0.0", feature("s")));
  // lib 2.0.0 now exists both as an installed and as a bundled copy. The installed one is in use,
  // or its removal below would be refused as bundled.
  write_package(dir.path(), "bundled", "lib", "2.0.0", package_text("lib", "2.0.0", feature("core")));
  scan();
  catalog.selections["lib"].version = "2.0.0";
  struct Case {
    const char *id;
    const char *version;
    const char *message;
  };
  // app's main feature is on by default, so its dependency on ^2.0.0 already holds lib 2.0.0 in
  // place.
  const Case refused[] = {
      {"ship", "1.0.0", "cannot remove a bundled package; it ships with the game"},
      {"lib", "3.0.0", "package version is not installed"},
      {"lib", "2.0.0", "cannot remove a version required by app"},
  };
  for (const Case &c : refused) {
    std::string error;
    EXPECT_FALSE(catalog.remove_version(c.id, c.version, &error)) << c.id;
    EXPECT_EQ(error, c.message) << c.id;
  }
  std::string error;
  // app still depends on this version, but the message changes: an active package is reported
  // before the packages that require it.
  ASSERT_TRUE(catalog.set_feature_enabled("lib", "core", true));
  EXPECT_FALSE(catalog.remove_version("lib", "2.0.0", &error));
  EXPECT_EQ(error, "cannot remove an active package version");
  // f has no stored switch of its own; need, now on, is what keeps dep from being removed.
  ASSERT_TRUE(catalog.set_feature_enabled("req", "need", true));
  EXPECT_FALSE(catalog.remove_version("dep", "1.0.0", &error));
  EXPECT_EQ(error, "cannot remove a version required by req/need");
  // Not in use (2.0.0 is selected), and outside app's range: removable.
  ASSERT_TRUE(catalog.remove_version("lib", "1.0.0", &error)) << error;
  // The removal takes effect on disk and in the loaded catalog at once, without a new scan.
  EXPECT_FALSE(fs::exists(dir / "installed/lib/1.0.0"));
  EXPECT_FALSE(catalog.packages.at("lib").count("1.0.0"));
  // The active version of a package whose features are all off can go; the
  // copy that ships with the game comes back at the next scan.
  ASSERT_TRUE(catalog.set_feature_enabled("lib", "core", false));
  // Both holds have to go: core made lib active, and main carried app's dependency on it.
  ASSERT_TRUE(catalog.set_feature_enabled("app", "main", false));
  ASSERT_TRUE(catalog.remove_version("lib", "2.0.0", &error)) << error;
  // 1.0.0 was removed earlier, so this was the last loaded version and the whole entry for lib
  // disappears.
  EXPECT_FALSE(catalog.packages.count("lib"));
  EXPECT_EQ(catalog.selections["lib"].version, "2.0.0");  // the selection is left alone
  scan();
  EXPECT_EQ(catalog.packages.at("lib").at("2.0.0").origin, ModPackageOrigin::bundled);
}

}  // namespace

}  // namespace selection_test
