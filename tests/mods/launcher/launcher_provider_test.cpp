// The launcher's provider table over a catalog the test writes: rows zeroed
// and texts cut to their arrays, author links capped at eight, removable
// packages and versions, options with their effective values, diagnostics
// of the last resolution, resources and their status, and the slots.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/mod_launcher_provider.h"
#include "mods/mod_services.h"
#include "mods/netplay/netplay_plans.h"
#include "mods/runtime/plan_commit.h"
#include "tests/mods/package/catalog_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace launcher_provider_test {

using namespace QuorvalenV4;
namespace fs = std::filesystem;

namespace {

// Builds a TOML array of inline tables. The comma goes before each entry except the first, so
// links(2) holds L0 and L1 with one comma between them, and links(0) is an empty array.
std::string links(int count) {
  std::string text = "author_link = [";
  for (int i = 0; i < count; ++i)
    text += (i ? ", " : "") + std::string("{name = \"L") + std::to_string(i) + "\", url = \"https://e.org/" +
            std::to_string(i) + "\"}";
  return text + "]\n";
}

// Longer than the row's description array, which keeps 511 characters and a terminator, so the
// text has to be cut.
const std::string kLongName(600, 'n');

// Fills a temporary mods folder and points the process-wide runtime state at it. The tests read
// through the provider table p and change the catalog behind it directly, which works because both
// use that same state.
class LauncherProvider : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Two features with three options and three resources. Declaration order matters, since the
    // tests address rows by index: turbo is 0 and mode is 1 within speed, and level is 0 within
    // secret. mode is switched off while turbo is true, which is turbo's default.
    const std::string speed = mod_test::feature("speed", "author = \"Feature author\"\ngroup = \"Gameplay\"\n") +
                              mod_test::feature("secret", "hidden = true\nchannel = \"experimental\"\n") +
                              "\n[[option]]\nfeature = \"speed\"\nid = \"turbo\"\nlabel = \"Turbo\"\ntype = \"boolean\"\n"
                              "default = \"true\"\n"
                              "\n[[option]]\nfeature = \"speed\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
                              "default = \"fast\"\ndisabled_by = \"turbo\"\n"
                              "choice = [{value = \"slow\", label = \"Slow\"}, {value = \"fast\", label = \"Fast\"}]\n" +
                              mod_test::int_option("secret", "level", 0, 10, 3) +
                              "\n[[resource]]\nfeature = \"speed\"\nid = \"disc\"\nlabel = \"Disc\"\nformat = \"psx-disc\"\nsize = 1024\nsha256 = \"{A64}\"\n"
                              "\n[[resource]]\nfeature = \"speed\"\nid = \"hidden\"\nlabel = \"H\"\nhidden = true\n"
                              "\n[[resource]]\nfeature = \"speed\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n";
    mod_test::install(dir.path(), "alpha", "1.0.0", speed,
                      "author = \"Pkg author\"\nlicense = \"MIT\"\n" + links(9) + "description = \"" + kLongName + "\"\n");
    // A second version of the same package, without the author, links and description, so a row
    // built from the wrong version would show.
    mod_test::install(dir.path(), "alpha", "1.10.0", speed);
    mod_test::write_package(dir.path(), "bundled", "beta", "2.0.0",
                            mod_test::package_text("beta", "2.0.0", mod_test::feature("main")));
    RuntimeMods &s = runtime_state();
    s.initialized = 1;
    // The order is fixed: the root must be set before the scan, and the scan must have found 1.0.0
    // before it can be selected.
    s.catalog.set_root(dir.path());
    std::string error;
    ASSERT_TRUE(s.catalog.scan(&error)) << error;
    // A manifest the scan passes over would otherwise surface later as a puzzling count. The
    // message indexes entry 0, which is evaluated only when the assertion fails and the list
    // therefore has one.
    ASSERT_TRUE(s.catalog.ignored_manifests.empty()) << s.catalog.ignored_manifests[0];
    ASSERT_TRUE(s.catalog.select_version("alpha", "1.0.0", &error)) << error;
    p = mod_runtime_launcher_provider();
  }
  // Undoes what the tests leave in the process-wide state: the catalog root, the diagnostics
  // pushed into last_resolution and the hide flag set by TableSlots. The fixture's dir is
  // destroyed after this runs, so the catalog is moved off that path first.
  void TearDown() override {
    runtime_state().catalog.set_root({});
    runtime_state().last_resolution = ModResolution();
    mod_runtime_set_hide_hidden_features(false);
    RuntimeTest::TearDown();
  }
  disc_test::TempDir dir;
  // Borrowed from the runtime and never freed here. It stays null if an assertion in SetUp fails
  // before the table is fetched.
  const VelderLauncherCModProvider *p = nullptr;
};

// True when every byte of the text field after its terminator is zero.
template <size_t N>
bool zero_tail(const char (&field)[N]) {
  // Starts at the terminator itself, so for "alpha" the bytes from index 5 to the end of the array
  // are checked. Taking the field as an array reference gives N; the field must be terminated for
  // strlen.
  for (size_t i = std::strlen(field); i < N; ++i)
    if (field[i]) return false;
  return true;
}

TEST_F(LauncherProvider, PackageRowsAreZeroedAndTextsCut) {
  ASSERT_EQ(p->package_count(p->user), 2);
  VelderLauncherCModPackage row;
  // Fills the row with a non-zero pattern, so a byte that package_get leaves unwritten shows up in
  // the zero checks below.
  std::memset(&row, 0xEE, sizeof row);
  ASSERT_EQ(p->package_get(p->user, 0, &row), 1);
  EXPECT_STREQ(row.id, "alpha");
  EXPECT_STREQ(row.version, "1.0.0") << "the selected version, not the highest";
  EXPECT_EQ(std::strlen(row.description), sizeof row.description - 1);
  EXPECT_EQ(std::string(row.description), kLongName.substr(0, 511));
  EXPECT_EQ(row.author_link_count, 8) << "nine links show eight";
  EXPECT_STREQ(row.author_links[7].label, "L7");
  EXPECT_STREQ(row.author_links[7].url, "https://e.org/7");
  EXPECT_TRUE(zero_tail(row.id) && zero_tail(row.name) && zero_tail(row.source_url));
  for (char c : row.reserved_text) EXPECT_EQ(c, 0);
  // The package row counts options over both features: turbo and mode from speed, level from
  // secret.
  EXPECT_EQ(row.option_count, 3);
  EXPECT_EQ(row.enabled, 0);
  EXPECT_EQ(row.removable, 1) << "installed, nothing enabled";
  EXPECT_EQ(row.reserved, 0);

  ASSERT_EQ(p->package_get(p->user, 1, &row), 1);
  EXPECT_STREQ(row.id, "beta");
  EXPECT_EQ(row.removable, 0) << "shipped packages are never removable";
  // The index equal to the count, a negative index and a null row are all refused with 0.
  EXPECT_EQ(p->package_get(p->user, 2, &row), 0);
  EXPECT_EQ(p->package_get(p->user, -1, &row), 0);
  EXPECT_EQ(p->package_get(p->user, 0, nullptr), 0);

  std::string error;
  // Enabling a single feature is enough to mark the package enabled, and it turns removable from 1
  // to 0.
  ASSERT_TRUE(runtime_state().catalog.set_feature_enabled("alpha", "speed", true, &error)) << error;
  ASSERT_EQ(p->package_get(p->user, 0, &row), 1);
  EXPECT_EQ(row.enabled, 1);
  EXPECT_EQ(row.removable, 0);
}

TEST_F(LauncherProvider, FeaturesVersionsAndOptions) {
  // One flat list across packages: speed, secret, then beta's main. Both versions of alpha declare
  // two features, but the selected version alone contributes, so the count is 3 and not 5.
  ASSERT_EQ(p->feature_count(p->user), 3);
  VelderLauncherCModFeature f;
  std::memset(&f, 0xEE, sizeof f);
  ASSERT_EQ(p->feature_get(p->user, 1, &f), 1);
  EXPECT_STREQ(f.id, "secret");
  EXPECT_STREQ(f.package_id, "alpha");
  EXPECT_STREQ(f.author, "Pkg author") << "the package's author when the feature has none";
  EXPECT_STREQ(f.group, "General");
  // A hidden feature is still listed and merely flagged while the hide setting is off; hidden
  // resources, by contrast, are left out of their list.
  EXPECT_EQ(f.hidden, 1);
  EXPECT_EQ(f.channel, 1);
  EXPECT_EQ(f.option_count, 1);
  EXPECT_EQ(f.has_diagnostic, 0);
  EXPECT_TRUE(zero_tail(f.diagnostic));
  ASSERT_EQ(p->feature_get(p->user, 2, &f), 1);
  EXPECT_STREQ(f.package_id, "beta");
  EXPECT_EQ(p->feature_get(p->user, 3, &f), 0);

  ASSERT_EQ(p->version_count(p->user, "alpha"), 2);
  VelderLauncherCModVersion v;
  ASSERT_EQ(p->version_get(p->user, "alpha", 0, &v), 1);
  EXPECT_STREQ(v.version, "1.0.0");
  EXPECT_EQ(v.selected, 1);
  // The two texts first differ at the third character, where '0' sorts before '1', so 1.0.0 comes
  // first.
  ASSERT_EQ(p->version_get(p->user, "alpha", 1, &v), 1);
  EXPECT_STREQ(v.version, "1.10.0") << "byte-wise order";
  EXPECT_EQ(v.selected, 0);
  EXPECT_EQ(v.removable, 1);
  // An unknown package has no versions, and a null package id is refused with 0.
  EXPECT_EQ(p->version_count(p->user, "gamma"), 0);
  EXPECT_EQ(p->version_get(p->user, nullptr, 0, &v), 0);

  VelderLauncherCModOption o;
  ASSERT_EQ(p->option_get(p->user, "alpha", 1, &o), 1);
  EXPECT_STREQ(o.id, "mode");
  EXPECT_STREQ(o.value, "fast");
  EXPECT_EQ(o.type, 1);
  EXPECT_EQ(o.choice_count, 2);
  EXPECT_EQ(o.disabled, 1) << "turbo defaults to true";
  std::string error;
  // Stores the value under speed alone. The feature's view of mode is then no longer disabled,
  // while the package's view, checked below, still sees turbo at its default.
  ASSERT_TRUE(runtime_state().catalog.set_feature_option("alpha", "speed", "turbo", "false", &error)) << error;
  ASSERT_EQ(p->feature_option_get(p->user, "alpha", "speed", 1, &o), 1);
  EXPECT_EQ(o.disabled, 0);
  // The package's own view holds the package's values, not the feature's.
  runtime_state().catalog.selections["alpha"].values["mode"] = "slow";
  // The package view takes turbo from its default "true", because "false" was stored for the
  // feature. mode reads the "slow" just written and stays disabled by that "true".
  const struct {
    int index;
    const char *id, *value;
    int disabled;
  } kPackageView[] = {{0, "turbo", "true", 0}, {1, "mode", "slow", 1}};
  for (const auto &row : kPackageView) {
    ASSERT_EQ(p->option_get(p->user, "alpha", row.index, &o), 1) << row.id;
    EXPECT_STREQ(o.id, row.id);
    EXPECT_STREQ(o.value, row.value) << row.id;
    EXPECT_EQ(o.disabled, row.disabled) << row.id;
  }
  ASSERT_EQ(p->feature_option_get(p->user, "alpha", "speed", 1, &o), 1);
  EXPECT_STREQ(o.value, "fast") << "the feature's own value";
  // Here the index counts within the feature, so level is 0 for secret, and 1 is already past the
  // end.
  ASSERT_EQ(p->feature_option_get(p->user, "alpha", "secret", 0, &o), 1);
  EXPECT_STREQ(o.id, "level");
  EXPECT_EQ(o.maximum, 10);
  EXPECT_EQ(o.step, 1);
  EXPECT_EQ(p->feature_option_get(p->user, "alpha", "secret", 1, &o), 0);
  VelderLauncherCModChoice c;
  ASSERT_EQ(p->choice_get(p->user, "alpha", "mode", 0, &c), 1);
  EXPECT_STREQ(c.label, "Slow");
  ASSERT_EQ(p->feature_choice_get(p->user, "alpha", "speed", "mode", 1, &c), 1);
  EXPECT_STREQ(c.value, "fast");
  // mode belongs to speed, so asking for its choices through secret fails although both features
  // are in the same package.
  EXPECT_EQ(p->feature_choice_get(p->user, "alpha", "secret", "mode", 0, &c), 0);
  EXPECT_EQ(p->option_get(p->user, "gamma", 0, &o), 0);
}

TEST_F(LauncherProvider, DiagnosticsNameBothPairs) {
  // Entries are pushed straight into the last resolution, with no resolving run. Each holds a
  // message, the resource and two package and feature pairs; alpha's speed stands in the first
  // pair of one entry and in the second pair of the next.
  ModResolution &plan = runtime_state().last_resolution;
  plan.diagnostics.push_back({"first clash", "plugin:psx.speed", "alpha", "speed", "beta", "main"});
  plan.diagnostics.push_back({"second clash", "disc_raw:0x10-0x14", "beta", "main", "alpha", "speed"});
  plan.diagnostics.push_back({"unrelated", "x", "beta", "main", "beta", "other"});
  VelderLauncherCModFeature f;
  ASSERT_EQ(p->feature_get(p->user, 0, &f), 1);
  // The feature row carries the first matching message; the full set is read through
  // diagnostic_get.
  EXPECT_STREQ(f.diagnostic, "first clash");
  EXPECT_EQ(f.has_diagnostic, 1);
  // Entries match on either pair, so both clashes count and the one between beta's own features
  // does not.
  ASSERT_EQ(p->diagnostic_count(p->user, "alpha", "speed"), 2);
  VelderLauncherCModDiagnostic d;
  ASSERT_EQ(p->diagnostic_get(p->user, "alpha", "speed", 1, &d), 1);
  EXPECT_EQ(d.severity, 2);
  EXPECT_STREQ(d.message, "second clash");
  EXPECT_STREQ(d.resource, "disc_raw:0x10-0x14") << "the place the two collide on";
  // The related side is the pair that was not asked about. For "second clash" that is beta's main
  // when seen from alpha, and alpha when seen from beta.
  EXPECT_STREQ(d.related_package, "beta");
  EXPECT_STREQ(d.related_feature, "main");
  ASSERT_EQ(p->diagnostic_get(p->user, "beta", "main", 1, &d), 1);
  EXPECT_STREQ(d.related_package, "alpha");
  ASSERT_EQ(p->diagnostic_get(p->user, "alpha", "speed", 0, &d), 1);
  EXPECT_STREQ(d.resource, "plugin:psx.speed");
  EXPECT_EQ(p->diagnostic_get(p->user, "alpha", "speed", 2, &d), 0);
}

TEST_F(LauncherProvider, ResourcesShowTheirStatus) {
  // Indices skip the hidden resource too: pack is declared third but is read at index 1.
  ASSERT_EQ(p->feature_resource_count(p->user, "alpha", "speed"), 2) << "the hidden one is not counted";
  VelderLauncherCModResource r;
  ASSERT_EQ(p->feature_resource_get(p->user, "alpha", "speed", 0, &r), 1);
  EXPECT_STREQ(r.id, "disc");
  EXPECT_STREQ(r.status, "Not selected");
  EXPECT_EQ(r.present, 0);
  ASSERT_EQ(p->feature_resource_get(p->user, "alpha", "speed", 1, &r), 1);
  EXPECT_STREQ(r.id, "pack") << "the hidden resource is skipped";
  EXPECT_EQ(p->feature_resource_get(p->user, "alpha", "speed", 2, &r), 0);

  fs::create_directories(dir / "folder");
  disc_test::write_text(dir / "image.bin", "x");
  struct Case {
    const char *resource;
    fs::path path;
    const char *status;
    int present;
    int index;
  };
  // disc wants a file and pack wants a folder; a path of the other kind reads as missing, just
  // like one that does not exist. image.bin holds a single byte while the manifest gives a size of
  // 1024, and it still shows as "Selected", so this status does not depend on the size.
  const Case kCases[] = {
      {"disc", dir / "folder", "Selected path is missing", 0, 0},
      {"disc", dir / "image.bin", "Selected", 1, 0},
      {"disc", dir / "none.bin", "Selected path is missing", 0, 0},
      {"pack", dir / "folder", "Selected", 1, 1},
      {"pack", dir / "image.bin", "Selected path is missing", 0, 1},
  };
  for (const Case &c : kCases) {
    // Set as a stale selection would hold it: the catalog's own edit refuses
    // a path of the wrong kind.
    runtime_state().catalog.selections["alpha"].feature["speed"].resources[c.resource] = c.path.string();
    ASSERT_EQ(p->feature_resource_get(p->user, "alpha", "speed", c.index, &r), 1);
    EXPECT_STREQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.present, c.present) << c.path;
    EXPECT_EQ(fs::path(r.path), c.path);
  }
  // r still holds the last case's row, which is pack.
  EXPECT_STREQ(r.format, "folder");

  // The launcher's "Clear selection" sends an empty path: the choice goes
  // and the resource is not selected again; an unknown one is refused.
  ASSERT_EQ(p->feature_resource_set_path(p->user, "alpha", "speed", "pack", (dir / "folder").c_str()), 1)
      << p->error(p->user);
  // The call before this one stored a valid folder, so there is a selection for the empty path to
  // remove.
  ASSERT_EQ(p->feature_resource_set_path(p->user, "alpha", "speed", "pack", ""), 1) << p->error(p->user);
  ASSERT_EQ(p->feature_resource_get(p->user, "alpha", "speed", 1, &r), 1);
  EXPECT_STREQ(r.status, "Not selected");
  EXPECT_STREQ(r.path, "");
  EXPECT_EQ(p->feature_resource_set_path(p->user, "alpha", "speed", "none", ""), 0);
  EXPECT_STREQ(p->error(p->user), "unknown feature resource");
}

TEST_F(LauncherProvider, TableSlots) {
  // The optional slots this provider leaves unset are null, and async_prepare is 0 to go with the
  // null prepare_check and prepare_token.
  EXPECT_EQ(p->install_extension, nullptr);
  EXPECT_EQ(p->install_filter, nullptr);
  EXPECT_EQ(p->failed_package_count, nullptr);
  EXPECT_EQ(p->failed_package_get, nullptr);
  EXPECT_EQ(p->async_prepare, 0);
  EXPECT_EQ(p->prepare_check, nullptr);
  EXPECT_EQ(p->prepare_token, nullptr);
  EXPECT_EQ(p->commit, &mod_runtime_provider_commit);
  EXPECT_EQ(p->commit_netplay, &provider_commit_netplay);
  EXPECT_EQ(p->hide_hidden_features, 0);
  // The table is fetched again after the change, so the test does not assume that a pointer taken
  // earlier shows the new flag.
  mod_runtime_set_hide_hidden_features(true);
  EXPECT_EQ(mod_runtime_launcher_provider()->hide_hidden_features, 1);

  // A change made through the table is visible in the runtime state's catalog at once.
  EXPECT_EQ(p->feature_enable(p->user, "alpha", "speed", 1), 1);
  EXPECT_TRUE(runtime_state().catalog.feature_enabled("alpha", "speed"));
  // A version that is not in the catalog is refused, and the reason can then be read through
  // error.
  EXPECT_EQ(p->select(p->user, "alpha", "9.9.9"), 0);
  EXPECT_STRNE(p->error(p->user), "");
  EXPECT_EQ(p->set_option(p->user, nullptr, "x", "y"), 0);
}

}  // namespace

}  // namespace launcher_provider_test
