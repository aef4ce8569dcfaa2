// Netplay content plans over a catalog and disc the tests write: the
// own-view feature list, the own-view commit, the direct commit and its
// portable fingerprint, the host's negotiated plan from a fake lobby
// record, the title profile's plan with its settings fingerprint, ending
// netplay, and the provider's netplay slot.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/mod_netplay.h"
#include "mods/mod_registries.h"
#include "mods/mod_services.h"
#include "mods/netplay/netplay_internal.h"
#include "mods/netplay/netplay_plans.h"
#include "mods/runtime/savestate_scope.h"
#include "state/netplay/psx_lobby_client.h"
#include "tests/mods/package/catalog_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace netplay_plans_test {

using namespace QuorvalenV4;
namespace fs = std::filesystem;

namespace {

// The lobby record that the match source set in SetUp hands out by address. A test changes the
// host's offer by writing here, with no need to install the source again.
PsxLobbyMatchCaps g_caps;

// Runs f with standard output captured and returns what it printed.
// Assertions stay outside: a test's failure text goes to standard output.
template <typename F>
std::string quietly(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}
// Returns f's own result and stays false if f never assigns one. The printed text goes to out
// after the capture has ended, so the caller's EXPECT can show it on failure.
template <typename F>
bool quiet_ok(F f, std::string *out = nullptr) {
  bool ok = false;
  const std::string text = quietly([&] { ok = f(); });
  if (out) *out = text;
  return ok;
}

// Each entry is package id, version and feature list. The list separates features with commas, and
// a feature may carry options: "netplay=a~4+b~5" sets a to 4 and b to 5 in feature netplay. The
// record is zeroed first, so nothing of an earlier offer remains, and the strings are copied, so
// temporaries may be passed. Callers keep the list within the record's entry array.
void offer(const char *fingerprint, std::vector<std::array<const char *, 3>> entries) {
  g_caps = PsxLobbyMatchCaps{};
  g_caps.present = 1;
  std::snprintf(g_caps.plan_fp, sizeof g_caps.plan_fp, "%s", fingerprint);
  g_caps.entry_count = static_cast<int32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::snprintf(g_caps.entries[i].package_id, 96, "%s", entries[i][0]);
    std::snprintf(g_caps.entries[i].version, 96, "%s", entries[i][1]);
    std::snprintf(g_caps.entries[i].features, 392, "%s", entries[i][2]);
  }
}

// An empty netplay argument leaves the key out of the manifest, which gives a plugin without a
// netplay class.
std::string plugin(const std::string &feature, const std::string &id, const std::string &netplay) {
  return "\n[[plugin]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\n" +
         (netplay.empty() ? "" : "netplay = \"" + netplay + "\"\n");
}

// A write to game memory. Added to a feature whose plugin is local_view, it makes that feature
// unfit for an own-view plan.
const std::string kPatch =
    "\n[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x80010000\nexpected = \"01\"\nreplace = \"02\"\n";

// Puts a small catalog on disk with three enabled packages that differ in what netplay may keep:
// view 1.0.0 has just a local-view plugin, writer has such a plugin plus a patch, and legacy has
// just a patch. View 2.0.0 is installed but not selected, so a host's offer can ask for a version
// change.
class NetplayPlans : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The registered profile outlives a single test, so one left by another test would change
    // which commit path runs here.
    psx_mod_netplay_profile_reset_for_tests();
    mod_runtime_set_lobby_match_source([] { return static_cast<const PsxLobbyMatchCaps *>(&g_caps); });
    g_caps = PsxLobbyMatchCaps{};
    for (const char *id : {"test.view", "test.game", "kesto.sim", "kesto.wide"})
      mod_register_activation_plugin(id, [] {});
    disc_test::write_file(dir / "game.iso", disc_test::Bytes(2048 * 20, 0x33));
    mod_test::install(dir.path(), "view", "1.0.0", mod_test::feature("main") + plugin("main", "test.view", "local_view"));
    mod_test::install(dir.path(), "writer", "1.0.0",
                      mod_test::feature("main") + plugin("main", "test.game", "local_view") + kPatch);
    mod_test::install(dir.path(), "view", "2.0.0", mod_test::feature("main") + mod_test::feature("extra"));
    // A package without features: its one legacy feature has a write.
    mod_test::install(dir.path(), "legacy", "1.0.0",
                      "\n[[patch]]\ntarget = \"main_exe\"\naddress = 0x80020000\nexpected = \"03\"\nreplace = \"04\"\n");
    RuntimeMods &s = runtime_state();
    s.initialized = 1;
    s.game_id = "kesto";
    s.catalog.set_root(dir.path());
    std::string error;
    ASSERT_TRUE(s.catalog.scan(&error)) << error;
    // A manifest the scan could not use lands in this list, so a mistake in the text above fails
    // here and not later as a missing package. The message is built only on failure, when element
    // 0 exists.
    ASSERT_TRUE(s.catalog.ignored_manifests.empty()) << s.catalog.ignored_manifests[0];
    ASSERT_TRUE(s.catalog.select_version("view", "1.0.0", &error)) << error;
    ASSERT_TRUE(s.catalog.set_feature_enabled("view", "main", true, &error)) << error;
    ASSERT_TRUE(s.catalog.set_feature_enabled("writer", "main", true, &error)) << error;
    ASSERT_TRUE(s.catalog.set_enabled("legacy", true, &error)) << error;
  }
  // Ends netplay first, because that puts the saved offline catalog back into the runtime state;
  // done after the root is cleared, it would bring the old catalog back. The rest resets state
  // that outlives the test, and the base class goes last.
  void TearDown() override {
    quietly([&] { mod_runtime_end_netplay(); });
    mod_runtime_set_lobby_match_source(nullptr);
    psx_mod_netplay_profile_reset_for_tests();
    mod_clear_builtin_resolvers_for_tests();
    g_runtime_module.session_plan_fp.clear();
    g_runtime_module.netplay_content_negotiation = false;
    runtime_state().catalog.set_root({});
    runtime_state().game_id.clear();
    RuntimeTest::TearDown();
  }
  disc_test::TempDir dir;
  fs::path disc() const { return dir / "game.iso"; }
};

// Package a shows the two accepted classes. In b one unclassed plugin spoils a feature that also
// has a classed one, and e has the same pair in the opposite order, so a later classed plugin must
// not bring the feature back. The expected list is sorted: a/input comes before a/view although
// the plan lists view first.
TEST(NetplayViewFeatures, EveryPluginClassedAndNothingWritten) {
  auto plugin_of = [](const char *package, const char *feature, bool view, bool input = false) {
    ModResolution::Plugin p;
    p.id = std::string(package) + "." + feature;
    p.package = package;
    p.feature = feature;
    p.netplay_local_view = view;
    p.netplay_input = input;
    return p;
  };
  ModResolution plan;
  plan.plugins = {plugin_of("a", "view", true), plugin_of("a", "input", false, true), plugin_of("b", "mixed", true),
                  plugin_of("b", "mixed", false), plugin_of("c", "writes", true), plugin_of("d", "view", true),
                  plugin_of("e", "late", false), plugin_of("e", "late", true)};
  ModResolution::Write w;
  // The write names package and feature, so it counts against c/writes even though that feature's
  // plugin is local view.
  w.package = "c";
  w.feature = "writes";
  plan.writes.push_back(w);
  ModResolution::DerivedDisc derived;
  // Just the package is set here, so the derived disc has to rule out d/view by package name
  // alone.
  derived.package = "d";
  plan.derived_discs.push_back(derived);
  EXPECT_EQ(mod_runtime_netplay_view_features(plan), (std::vector<std::string>{"a/input", "a/view"}))
      << "a plugin without a class, a write or a derived disc of the package drops a feature";
}

TEST_F(NetplayPlans, OwnViewKeepsLocalViewPluginsAndDropsWrites) {
  // Starts with old text to prove that a successful commit clears the message.
  std::string error = "stale";
  std::string out;
  EXPECT_TRUE(quiet_ok([&] { return mod_runtime_commit_netplay_view(disc(), &error); }, &out));
  EXPECT_EQ(error, "");
  const RuntimeMods &s = runtime_state();
  EXPECT_EQ(s.netplay_own_view, 1);
  // Three packages are enabled, but one plugin survives. writer/main has a local-view plugin too
  // and is still dropped whole because of its patch.
  ASSERT_EQ(s.committed_plan.plugins.size(), 1u);
  EXPECT_EQ(s.committed_plan.plugins[0].id, "test.view");
  EXPECT_TRUE(s.committed_plan.writes.empty()) << "neither the writer feature nor the legacy package";
  EXPECT_NE(out.find("quorvalen: netplay keeps view/main for this player's own view only\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("writer/main for this"), std::string::npos) << out;
  EXPECT_TRUE(s.catalog.feature_enabled("writer", "main")) << "the player's selection is put back";
  EXPECT_TRUE(mod_runtime_netplay_view_active());
}

TEST_F(NetplayPlans, DirectCommitNeedsAPortableFingerprint) {
  std::string error;
  EXPECT_TRUE(quiet_ok([&] { return mod_runtime_commit_for_direct_netplay(disc(), &error); })) << error;
  // The agreed fingerprint is the one of the plan just committed, so two machines can compare it
  // directly.
  const std::string agreed = mod_runtime_session_plan_fp();
  EXPECT_EQ(agreed.size(), 64u);
  EXPECT_EQ(agreed, runtime_state().committed_plan.fingerprint);

  // The session rewrote nothing, but ending it restores the saved catalog
  // even after the live one changed; a second end changes nothing.
  ASSERT_TRUE(runtime_state().catalog.set_feature_enabled("view", "main", false, &error));
  quietly([&] { mod_runtime_end_netplay(); });
  EXPECT_TRUE(runtime_state().catalog.feature_enabled("view", "main"));
  EXPECT_EQ(mod_runtime_session_plan_fp(), "");
  // Passes when either the done flag or the plan's validity is down; the two need not both be
  // reset.
  EXPECT_FALSE(runtime_state().commit_done && runtime_state().committed_plan.valid) << "nothing is committed";
  // A copy taken after the first end, so the comparison below would notice a second restore that
  // altered the selection.
  const auto selections = runtime_state().catalog.selections;
  mod_runtime_end_netplay();
  EXPECT_EQ(runtime_state().catalog.selections, selections);

  // A resolution that differs between the commit and the portable check
  // (a built-in resolver that succeeds only once) gives no fingerprint.
  static int calls = 0;
  // Static so that the resolver lambda can count without a capture. It is set to zero here because
  // a static keeps its value when the test is repeated in one process.
  calls = 0;
  ASSERT_TRUE(mod_register_builtin_resolver(
      "flaky", [](const ModPackage &, const ModSelection &, const ModBuiltinResolverContext &,
                  std::vector<ModResolution::Write> &, std::vector<std::string> &) { return ++calls == 1; }));
  mod_test::install(dir.path(), "flaky", "1.0.0", mod_test::feature("main"), "resolver = \"builtin:flaky\"\n");
  RuntimeMods &s = runtime_state();
  ASSERT_TRUE(s.catalog.scan(&error)) << error;
  ASSERT_TRUE(s.catalog.set_feature_enabled("flaky", "main", true, &error)) << error;
  // A recognisable old value: the refused commit must leave it alone and not clear it. The checks
  // below add that the selection is unchanged and that no saved offline catalog is left waiting
  // for a restore.
  g_runtime_module.session_plan_fp = "earlier";
  const auto before = s.catalog.selections;
  EXPECT_FALSE(quiet_ok([&] { return mod_runtime_commit_for_direct_netplay(disc(), &error); }));
  EXPECT_EQ(error, "LAN mods did not produce a verified content fingerprint.");
  EXPECT_EQ(mod_runtime_session_plan_fp(), "earlier");
  EXPECT_EQ(s.catalog.selections, before);
  EXPECT_EQ(g_runtime_module.offline_manager_before_netplay, nullptr);
}

TEST_F(NetplayPlans, LobbyOfferRewritesTheCatalog) {
  std::string error;
  // An offer that is present but has no entries means a session without mods. It is accepted with
  // an empty fingerprint, whereas the first table case below, which names a package, is refused
  // for the same empty fingerprint.
  offer("", {});
  g_caps.entry_count = 0;
  std::string out;
  EXPECT_TRUE(quiet_ok([&] { return mod_runtime_commit_for_netplay(disc(), &error); }, &out));
  EXPECT_NE(out.find("mods cleared for netplay (vanilla session)"), std::string::npos);
  EXPECT_EQ(mod_runtime_session_plan_fp(), "");
  EXPECT_TRUE(runtime_state().committed_plan.plugins.empty());

  struct Case {
    const char *what;
    std::vector<std::array<const char *, 3>> entries;
    const char *fingerprint;
    // Left empty where the wording is not pinned; the loop then just requires some message.
    std::string error;
  };
  // Long enough to pass as a fingerprint but not that of the plan resolved here. The last case
  // therefore gets through selection and fails on the comparison.
  const std::string sixty_four(64, 'a');
  const Case kCases[] = {
      {"no fingerprint", {{"view", "1.0.0", ""}}, "", "Netplay mod plan is missing its fingerprint."},
      {"a version not installed", {{"view", "3.0.0", ""}}, sixty_four.c_str(), ""},
      {"an unknown feature", {{"view", "2.0.0", "main,ghost=x~1"}}, sixty_four.c_str(),
       "view: unknown netplay feature ghost"},
      {"another plan here", {{"view", "2.0.0", "extra"}}, sixty_four.c_str(), ""},
  };
  RuntimeMods &s = runtime_state();
  for (const Case &c : kCases) {
    // Taken anew for each case, because the vanilla commit above and the earlier refusals come
    // first; each refusal is measured against the state right before it.
    const auto before = s.catalog.selections;
    offer(c.fingerprint, c.entries);
    error.clear();
    EXPECT_FALSE(quiet_ok([&] { return mod_runtime_commit_for_netplay(disc(), &error); })) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(s.catalog.selections, before) << c.what << ": the selection is unchanged";
    EXPECT_EQ(mod_runtime_session_plan_fp(), "") << c.what;
  }

  // The host runs view 2.0.0 with only "extra" and nothing of writer: the
  // plan this machine resolves for that selection is the host's.
  ModPackageManager host = s.catalog;
  ASSERT_TRUE(host.select_version("view", "2.0.0", &error));
  ASSERT_TRUE(host.set_feature_enabled("view", "extra", true, &error));
  ASSERT_TRUE(host.set_feature_enabled("view", "main", false, &error));
  ASSERT_TRUE(host.set_feature_enabled("writer", "main", false, &error));
  ASSERT_TRUE(host.set_enabled("legacy", false, &error));
  std::string disc_digest;
  ASSERT_TRUE(sha256_file(disc(), disc_digest, &error)) << error;
  // Uses this runtime's game id and image digest and the digest of the same disc file, so that the
  // plan can have the fingerprint the commit below arrives at.
  const ModResolution plan = host.resolve(s.game_id, s.image_sha256, disc_digest, false);
  ASSERT_TRUE(plan.valid);
  offer(plan.fingerprint.c_str(), {{"view", "2.0.0", "extra"}});
  EXPECT_TRUE(quiet_ok([&] { return mod_runtime_commit_for_netplay(disc(), &error); })) << error;
  EXPECT_EQ(mod_runtime_session_plan_fp(), plan.fingerprint);
  EXPECT_TRUE(s.catalog.feature_enabled("view", "extra"));
  EXPECT_FALSE(s.catalog.feature_enabled("writer", "main"));
  // The vanilla session was never ended, so two netplay commits have passed by now. A single end
  // must still bring back the selection from SetUp, with writer on and view at 1.0.0.
  quietly([&] { mod_runtime_end_netplay(); });
  EXPECT_TRUE(s.catalog.feature_enabled("writer", "main")) << "the offline selection is back";
  EXPECT_EQ(s.catalog.selected_package("view")->version, "1.0.0");
}

// Adds a title profile and its settings package. Options a and b run from 0 to 9 with defaults 1
// and 2. The feature "other" exists so that an offer can name a real feature outside the declared
// one.
class TitleProfilePlans : public NetplayPlans {
 protected:
  void SetUp() override {
    NetplayPlans::SetUp();
    mod_test::install(dir.path(), "kesto-settings", "1.0.0",
                      mod_test::feature("netplay") + mod_test::int_option("netplay", "a", 0, 9, 1) +
                          mod_test::int_option("netplay", "b", 0, 9, 2) + mod_test::feature("other"));
    std::string error;
    ASSERT_TRUE(runtime_state().catalog.scan(&error)) << error;
    profile.name = "kesto.sim";
    profile.version = "kesto-np-3";
    // Binary 11 allows aspects 0 and 1, which are 4:3 and 16:9. The renderer plugin is needed just
    // for the second.
    profile.aspect_mask = 3;
    profile.renderer_plugin_id = "kesto.wide";
    profile.settings_package_id = "kesto-settings";
    profile.settings_feature_id = "netplay";
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
  }
  // Overwrites g_caps with an offer that has no fingerprint, so a test must call offer again
  // before it commits. It uses EXPECT because the ASSERT macros cannot be used in a function that
  // returns a value.
  std::string settings_fp(const char *features) {
    offer("", {{"kesto-settings", "1.0.0", features}});
    std::string fingerprint, error;
    EXPECT_TRUE(mod_runtime_netplay_settings_fingerprint(g_caps, fingerprint, &error)) << error;
    return fingerprint;
  }
  // Registration keeps the address of this member, not a copy. TearDown resets the registration
  // while the fixture still exists.
  PSXModNetplayProfile profile{};
};

TEST_F(TitleProfilePlans, ProfilePlanCarriesTheTitleAndItsSettings) {
  std::string error;
  std::string out;
  // No lobby record is present yet, so this commit takes the settings from the package's defaults,
  // which is why b reads "2" below.
  EXPECT_TRUE(quiet_ok([&] { return mod_runtime_commit_netplay(disc(), &error); }, &out)) << error;
  EXPECT_NE(out.find("quorvalen: title netplay profile kesto-np-3 (kesto.sim)\n"), std::string::npos) << out;
  const RuntimeMods &s = runtime_state();
  ASSERT_EQ(s.committed_plan.plugins.size(), 1u) << "4:3 needs no renderer plugin";
  EXPECT_EQ(s.committed_plan.plugins[0].package, "kesto-settings");
  EXPECT_EQ(psx_mod_netplay_is_active(), 1);
  char identity[65];
  // With a title profile the committed fingerprint is the content identity computed for empty
  // content, not the plain plan fingerprint.
  ASSERT_EQ(psx_mod_netplay_content_identity("", identity), 1);
  EXPECT_EQ(s.committed_plan.fingerprint, identity);
  EXPECT_EQ(s.catalog.feature_option_value(s.committed_plan, "kesto-settings", "netplay", "b"), "2");

  // Moving to 16:9 adds kesto.wide after the settings plugin on the next commit. This commit goes
  // through the provider slot, which reports its error in the runtime state.
  ASSERT_EQ(psx_mod_netplay_set_aspect(1), 1);
  EXPECT_TRUE(quiet_ok([&] { return provider_commit_netplay(nullptr, disc().c_str()) == 1; })) << runtime_state().error_text;
  ASSERT_EQ(s.committed_plan.plugins.size(), 2u);
  EXPECT_EQ(s.committed_plan.plugins[1].id, "kesto.wide");

  EXPECT_EQ(settings_fp("netplay=a~4+b~5"), settings_fp("netplay=b~5+a~4")) << "the order options were set in";
  EXPECT_NE(settings_fp("netplay=a~4"), settings_fp("netplay=a~5"));
  EXPECT_EQ(settings_fp("netplay"), settings_fp("netplay=a~1+b~2")) << "an offer starts from the defaults";

  // The fingerprint has to be computed first and then offered with the same settings. The default
  // of a is 1, so reading 7 afterwards shows that the host's value was applied.
  const std::string matching = settings_fp("netplay=a~7");
  offer(matching.c_str(), {{"kesto-settings", "1.0.0", "netplay=a~7"}});
  EXPECT_TRUE(quiet_ok([&] { return mod_runtime_commit_netplay(disc(), &error); })) << error;
  EXPECT_EQ(s.catalog.feature_option_value(s.committed_plan, "kesto-settings", "netplay", "a"), "7");
}

// The first three cases carry a wrong fingerprint as well, yet report the package or feature, so
// those checks come before the comparison. Just the last case, whose entry is acceptable, reaches
// the fingerprint.
TEST_F(TitleProfilePlans, OffersBeyondTheSettingsFeatureAreRefused) {
  struct Case {
    const char *what;
    std::vector<std::array<const char *, 3>> entries;
    const char *error;
  };
  const Case kCases[] = {
      {"two entries", {{"kesto-settings", "1.0.0", "netplay"}, {"view", "1.0.0", ""}},
       "Title netplay profile accepts only its declared settings package"},
      {"another package", {{"view", "1.0.0", "netplay"}}, "Title netplay profile accepts only its declared settings package"},
      {"a second feature", {{"kesto-settings", "1.0.0", "netplay,other"}},
       "Title netplay profile accepts only its declared settings feature"},
      {"another fingerprint", {{"kesto-settings", "1.0.0", "netplay"}},
       "Title netplay settings fingerprint does not match the host offer"},
  };
  for (const Case &c : kCases) {
    offer(std::string(64, 'e').c_str(), c.entries);
    std::string error;
    EXPECT_FALSE(quiet_ok([&] { return mod_runtime_commit_netplay(disc(), &error); })) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(psx_mod_netplay_is_active(), 0) << c.what << ": the vanilla session";
  }
  std::string fingerprint, error;
  // The same two entries passed straight to the fingerprint function give its own message, not the
  // one from the commit.
  offer("", {{"kesto-settings", "1.0.0", "netplay"}, {"view", "1.0.0", ""}});
  EXPECT_FALSE(mod_runtime_netplay_settings_fingerprint(g_caps, fingerprint, &error));
  EXPECT_EQ(error, "Title netplay settings offer is missing");
}

// With negotiation off and no title profile, the slot succeeds even with a null disc path, commits
// an empty plan and clears the old error. With negotiation on it reads the lobby offer, and the
// missing fingerprint makes it return 0 with the reason in the runtime state.
TEST_F(NetplayPlans, ProviderSlotClearsWithoutNegotiation) {
  runtime_state().error_text = "old";
  EXPECT_TRUE(quiet_ok([&] { return provider_commit_netplay(nullptr, nullptr) == 1; }));
  EXPECT_EQ(runtime_state().error_text, "");
  EXPECT_TRUE(runtime_state().committed_plan.plugins.empty());
  g_runtime_module.netplay_content_negotiation = true;
  offer("", {{"view", "1.0.0", ""}});
  EXPECT_EQ(provider_commit_netplay(nullptr, disc().c_str()), 0);
  EXPECT_EQ(runtime_state().error_text, "Netplay mod plan is missing its fingerprint.");
}

}  // namespace

}  // namespace netplay_plans_test
