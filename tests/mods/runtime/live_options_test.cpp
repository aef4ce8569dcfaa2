// Live option changes over a scanned catalog, selection edits that
// re-resolve for the launcher, and the feature lists of netplay mod plans.
#include <gtest/gtest.h>

#include "mods/runtime/live_options.h"
#include "mods/runtime/psx_mod_api.h"
#include "tests/mods/package/catalog_fixture.h"
#include "tests/mods/package/zip_writer.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace live_options_test {

using namespace QuorvalenV4;

namespace {

// Drives the live-option calls, the launcher's selection edits, the netplay list parser and
// archive installs against one package written to disk and scanned into the global
// runtime_state(). An option's value can sit in three places: the catalog's selection, the
// committed plan, and a live override laid over that plan. The tests change one of them and check
// that the others stay as they were. Callbacks log to g_heard and then accept or refuse, so a test
// sees who was asked as well as the result. Callbacks and overrides are global too, so the fixture
// clears them on both sides of a test.
std::vector<std::string> g_heard;  // "plugin option=value", in call order

// Reads current_plugin, so the log also proves that the runtime made the right plugin current
// before calling. Returning 1 takes the change.
int accepts(const char *option, const char *value) {
  g_heard.push_back(runtime_state().current_plugin->id + " " + option + "=" + value);
  return 1;
}
int refuses(const char *option, const char *value) {
  g_heard.push_back(runtime_state().current_plugin->id + " " + option + "=" + value);
  return 0;
}

class LiveOptions : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    mod_clear_option_changed_plugins_for_tests();
    reset_live_option_overrides();
    g_heard.clear();
    // Feature main has an integer option level from 0 to 9 with default 3. Feature other has no
    // options.
    mod_test::write_package(dir.path(), "bundled", "pkg", "1.0.0",
                            mod_test::package_text("pkg", "1.0.0",
                                                   mod_test::feature("main") +
                                                       mod_test::int_option("main", "level", 0, 9, 3) +
                                                       mod_test::feature("other")));
    RuntimeMods &s = runtime_state();
    s.catalog.set_root(dir.path());
    std::string error;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an unscanned
    // catalog.
    ASSERT_TRUE(s.catalog.scan(&error)) << error;
    commit({mod_test::plan_plugin("first"), mod_test::plan_plugin("second")});
  }
  void TearDown() override {
    mod_clear_option_changed_plugins_for_tests();
    reset_live_option_overrides();
    // The catalog is global while dir belongs to this test, so the root is emptied before dir is
    // destroyed.
    runtime_state().catalog.set_root({});
    RuntimeTest::TearDown();
  }
  std::string value() {
    char buffer[16];
    return psx_mod_option_value("pkg", "main", "level", buffer, sizeof buffer) ? buffer : "<none>";
  }
  disc_test::TempDir dir;
};

TEST_F(LiveOptions, AChangeNeedsAPluginThatTakesIt) {
  EXPECT_EQ(value(), "3") << "the committed plan's value";
  EXPECT_EQ(psx_mod_option_live_capable("pkg", "main"), 0);
  EXPECT_EQ(psx_mod_set_option_live("pkg", "main", "level", "7"), 0) << "no option-changed callback";
  EXPECT_EQ(value(), "3");

  // The refusing plugin is asked first, and g_heard shows that its 0 does not end the round:
  // second is still asked, and its 1 decides.
  ASSERT_EQ(psx_mod_register_option_changed_plugin("first", refuses), 1);
  ASSERT_EQ(psx_mod_register_option_changed_plugin("second", accepts), 1);
  EXPECT_EQ(psx_mod_option_live_capable("pkg", "main"), 1);
  EXPECT_EQ(psx_mod_set_option_live("pkg", "main", "level", "7"), 1) << "one of two accepting keeps it";
  EXPECT_EQ(g_heard, (std::vector<std::string>{"first level=7", "second level=7"}));
  EXPECT_EQ(value(), "7");
  EXPECT_EQ(runtime_state().current_plugin, nullptr) << "the plugin context is put back";

  psx_mod_register_option_changed_plugin("second", refuses);  // the last registration wins
  EXPECT_EQ(psx_mod_set_option_live("pkg", "main", "level", "8"), 0);
  EXPECT_EQ(value(), "7") << "a refused change leaves the earlier override";

  // The value 9 is within the option's range, so the netplay flag alone causes the -1, and it does
  // so before a callback is run.
  machine->netplay_active = 1;
  g_heard.clear();
  EXPECT_EQ(psx_mod_set_option_live("pkg", "main", "level", "9"), -1);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(value(), "7");

  reset_live_option_overrides();
  EXPECT_EQ(value(), "3") << "the plan's value applies again";
  // Netplay is checked before the search for a plugin: this call gives -1 here and 0 once the flag
  // is cleared.
  EXPECT_EQ(psx_mod_set_option_live("pkg", "other", "level", "1"), -1);
  machine->netplay_active = 0;
  EXPECT_EQ(psx_mod_set_option_live("pkg", "other", "level", "1"), 0) << "no plugin of that feature";
}

TEST_F(LiveOptions, ValuesMustFitTheBuffer) {
  // The size includes the terminator: "3" needs 2 bytes, and with 1 the call fails but still
  // leaves empty text.
  char buffer[2] = {'x', 'x'};
  EXPECT_EQ(psx_mod_option_value("pkg", "main", "level", buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(psx_mod_option_value("pkg", "main", "level", buffer, 2), 1);
  EXPECT_STREQ(buffer, "3");
  EXPECT_EQ(psx_mod_option_value("pkg", "main", "none", buffer, 2), 0) << "an empty value";
  EXPECT_EQ(psx_mod_current_option_value("level", buffer, 2), 0) << "no plugin is current";
  runtime_state().current_plugin = &runtime_state().committed_plan.plugins[0];
  EXPECT_EQ(psx_mod_current_option_value("level", buffer, 2), 1);
}

TEST_F(LiveOptions, SelectionEditsResolveForTheLauncherOnlyOnceADiscWasMeasured) {
  RuntimeMods &s = runtime_state();
  // Set by hand, so that the false read after the edit proves the edit replaced the resolution.
  s.last_resolution.valid = true;
  EXPECT_EQ(psx_mod_feature_set_option("pkg", "main", "level", "5"), 1);
  EXPECT_FALSE(s.last_resolution.valid) << "no disc measured: an empty plan, no diagnostics";
  EXPECT_EQ(s.catalog.feature_option_value("pkg", "main", "level"), "5");
  EXPECT_EQ(value(), "3") << "the committed plan keeps its own selection";

  // 12 is above the maximum of 9, so the edit is refused and the reason goes to error_text. The
  // next successful edit clears that text.
  EXPECT_EQ(psx_mod_feature_set_option("pkg", "main", "level", "12"), 0);
  EXPECT_FALSE(s.error_text.empty());
  EXPECT_EQ(psx_mod_feature_set_option("pkg", "main", "level", nullptr), 0);

  s.digest_disc_path = dir / "disc.bin";
  s.game_id = "kesto";
  EXPECT_EQ(psx_mod_feature_enable("pkg", "other", 1), 1);
  EXPECT_TRUE(s.error_text.empty());
  EXPECT_TRUE(s.last_resolution.valid) << "a measured disc: the selection resolved again";
}

TEST_F(LiveOptions, NetplayFeatureLists) {
  struct Wants {
    const char *list;
    const char *feature;
    int wants;
  };
  // An empty list wants the feature asked for. Otherwise a whole entry must match, taken up to its
  // "=": "a=lvl~2,b" wants a, but "ab" does not.
  const Wants kWants[] = {{"", "x", 1}, {"a,b", "b", 1}, {"a,b", "c", 0}, {"a=lvl~2,b", "a", 1}, {"ab", "a", 0}};
  for (const Wants &w : kWants) EXPECT_EQ(feat_csv_wants(w.list, w.feature), w.wants) << w.list << " " << w.feature;

  struct Apply {
    const char *list;
    int result;
    const char *error;
    const char *level;
  };
  // The rows share one catalog, so their order matters. Options are applied from left to right:
  // level~6+level~2 ends at 2. In main=level~1+level the 1 is already stored when the malformed
  // second option stops the list, so a failure does not roll back. The last row names only other
  // and leaves that 1 in place.
  const Apply kApply[] = {
      {"other,main=level~4", 1, "", "4"},
      {"main=level~6+level~2", 1, "", "2"},
      {"main=level~1+level", 0, "pkg/main: malformed option in netplay mod plan", "1"},
      {"main=~1", 0, "pkg/main: malformed option in netplay mod plan", "1"},
      {"other=level~5", 1, "", "1"},
  };
  ModPackageManager &catalog = runtime_state().catalog;
  for (const Apply &a : kApply) {
    std::string error;
    EXPECT_EQ(feat_csv_apply_options(catalog, "pkg", "main", a.list, &error), a.result) << a.list;
    EXPECT_EQ(error, a.error) << a.list;
    EXPECT_EQ(catalog.feature_option_value("pkg", "main", "level"), a.level) << a.list;
  }
  std::string error;
  // The form is right but main has no option nope. The test asks for some error text without
  // fixing its wording.
  EXPECT_EQ(feat_csv_apply_options(catalog, "pkg", "main", "main=nope~1", &error), 0);
  EXPECT_FALSE(error.empty());
}

TEST_F(LiveOptions, InstallingAnArchiveSelectsItsVersion) {
  const auto archive = dir / "new.zip";
  const mod_test::ZipBytes zip = mod_test::build_zip({mod_test::zip_item(
      "manifest.toml", mod_test::text_bytes(mod_test::package_text("newpkg", "2.0.0", mod_test::feature("f"))), true)});
  disc_test::write_file(archive, disc_test::Bytes(zip.begin(), zip.end()));
  RuntimeMods &s = runtime_state();
  ASSERT_EQ(provider_install(archive.string().c_str()), 1) << s.error_text;
  // Nothing here selects newpkg, so the version must come from the install itself.
  EXPECT_EQ(s.catalog.selections["newpkg"].version, "2.0.0");

  disc_test::write_text(dir / "not.zip", "plain text");
  EXPECT_EQ(provider_install((dir / "not.zip").string().c_str()), 0);
  EXPECT_FALSE(s.error_text.empty());
  EXPECT_EQ(provider_install(nullptr), 0);
}

}  // namespace

}  // namespace live_options_test
