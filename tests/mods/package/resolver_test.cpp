/*
 * Writes small package manifests to disk, resolves them against a selection and compares the
 * resulting ModResolution exactly: error strings, package order, canonical text and fingerprint. A
 * test adds packages, scans, edits catalog.selections and resolves; later edits to the selections
 * need another resolve but no new scan. Plugins and built-in resolvers come from registries
 * outside the catalog, so they have to be registered before the resolve that needs them, and the
 * fixture empties them around each test. Changing a message, an ordering rule or the canonical
 * layout therefore breaks expectations here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mods/mod_plugins.h"
#include "mods/mod_registries.h"
#include "mods/package/file_digest.h"
#include "mods/package/plan_internal.h"
#include "tests/mods/package/catalog_fixture.h"

namespace resolver_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using namespace QuorvalenV4::modpkg;
using namespace mod_test;

namespace {

// Does nothing because these tests look at whether a plugin id is registered and how it lands in
// the plan, not at the effect of running it.
void plugin_callback() {}

// Registries emptied before and after.
class Resolver : public CatalogTest {
 protected:
  // The registries are reached through free functions and not through the fixture object, so a
  // fresh Resolver does not reset them. Without this, psx.pgxp or p.one from one test would still
  // be registered in the next, and cases that expect an unavailable plugin or resolver would
  // depend on test order.
  void SetUp() override { clear_registries(); }
  void TearDown() override { clear_registries(); }
  static void clear_registries() {
    mod_clear_builtin_resolvers_for_tests();
    mod_clear_media_preparers_for_tests();
    mod_clear_plugins_for_tests();
  }
  // Fixes the game to kesto and the source disc digest to kA64, so a test varies just the catalog
  // and its selections. Tests of another game or digest call catalog.resolve directly.
  ModResolution resolve(bool skip_prepared_media = false) { return catalog.resolve("kesto", "", kA64, skip_prepared_media); }
};

// Feature main is on by default and extra is not, so the patch at 0x80030000 must leave no write
// in the plan. The ROM resource and the overlay share one digest mark, which has to match the four
// bytes ABCD that the golden test writes to both files.
const char kAlpha[] = R"(
[[feature]]
id = "main"
name = "Main"
default_enabled = true

[[feature]]
id = "extra"
name = "Extra"

[[option]]
feature = "main"
id = "level"
label = "Level"
type = "integer"
min = 0
max = 100
default = 5

[[option]]
feature = "main"
id = "addr"
label = "Address"
type = "integer"
min = 0
max = 4294967295
default = 131071

[[option]]
feature = "extra"
id = "on"
label = "On"
type = "boolean"

[[resource]]
feature = "main"
id = "tex"
label = "Textures"
format = "folder"

[[resource]]
feature = "main"
id = "rom"
label = "ROM"
size = 4
sha256 = "{PAYLOAD}"

[[patch]]
feature = "main"
target = "main_exe"
address = 0x80010000
expected = "00112233"
replace = "44556677"

[[patch]]
feature = "main"
target = "disc_user"
offset = 6148
expected = "0000000000000000"
fields = [{offset = 0, replace = "FF"}, {offset = 4, option = "level", encoding = "u16le"}]

[[patch]]
feature = "main"
target = "main_exe"
address = 0x80020000
expected = "0180043C34128434"
replace_from = {option = "addr", encoding = "mips_lui_ori_u32"}

[[patch]]
feature = "extra"
target = "main_exe"
address = 0x80030000
expected = "00"
replace = "01"

[[overlay]]
feature = "main"
target = "disc_raw"
offset = 4704
file = "payload.bin"
sha256 = "{PAYLOAD}"

[[plugin]]
feature = "main"
id = "psx.pgxp"
)";

// No entry names a feature, so the option and the patch fall under the feature called legacy in
// the plan. Such a package stays out of use until its selection has enabled set, and its option
// values sit directly on the package selection instead of under a feature.
const char kBeta[] = R"(
[[option]]
id = "speed"
label = "Speed"
type = "integer"
min = 0
max = 9
default = 1

[[patch]]
target = "disc"
offset = 2352
expected = "AA"
replace = "BB"
)";

// alpha (feature-style, depends on beta) and beta (legacy, enabled), with
// alpha's folder resource at a fixed path and its verified ROM chosen.
TEST_F(Resolver, GoldenCanonicalTextAndFingerprint) {
  // disc_sha256 is put ahead of kAlpha because a TOML key written after a table header belongs to
  // that table; appended at the end it would become part of the plugin entry. The dependency range
  // ^2.0.0 is met by beta 2.0.0 below.
  const fs::path alpha =
      add("alpha", "1.0.0", std::string("disc_sha256 = \"{A64}\"\n") + kAlpha, "dependency = [{id = \"beta\", version = \"^2.0.0\"}]");
  disc_test::write_text(alpha / "payload.bin", "ABCD");
  add("beta", "2.0.0", kBeta, "");
  scan();
  disc_test::write_text(dir / "rom.bin", "ABCD");
  // Has to happen before resolve, since a plugin entry of an enabled feature with no registered id
  // is an error and would make the plan invalid.
  ASSERT_TRUE(mod_register_activation_plugin("psx.pgxp", plugin_callback));
  catalog.selections["alpha"].feature["main"].resources = {{"tex", "/golden/assets"}, {"rom", (dir / "rom.bin").string()}};
  catalog.selections["beta"].enabled = true;
  catalog.selections["beta"].values["speed"] = "3";

  const ModResolution plan = resolve();
  ASSERT_TRUE(plan.valid) << (plan.errors.empty() ? "" : plan.errors[0]);
  const std::string payload = fingerprint_text("ABCD");
  // beta comes first because alpha depends on it. Offsets are printed in hex: 2352 is 930, 6148 is
  // 1804 and 4704 is 1260. The level default 5 becomes the bytes 0500 as u16le at field offset 4.
  // The addr default 131071 is 0x1FFFF, so the lui immediate becomes 0001 and the ori immediate
  // FFFF, stored little-endian as 0100 and ffff while the opcode bytes 043c and 8434 stay. The
  // disabled feature extra still lists its state and option, but contributes no write.
  const std::string expected = std::string("source_disc=") + kA64 + "\n" +
                               "beta@2.0.0\n"
                               "feature:legacy=enabled\n"
                               "feature:legacy:speed=3\n"
                               "alpha@1.0.0\n"
                               "feature:main=enabled\n"
                               "feature:main:level=5\n"
                               "feature:main:addr=131071\n"
                               "feature:extra=disabled\n"
                               "feature:extra:on=false\n"
                               "disc_raw@930:aa>bb:beta:legacy\n"
                               "main_exe@80010000:00112233>44556677:alpha:main\n"
                               "sparse_disc_user@1804:guard=0000000000000000:owned=0=ff,4=0500,:alpha:main\n"
                               "main_exe@80020000:0180043c34128434>0100043cffff8434:alpha:main\n"
                               "disc_raw_overlay@1260:" + payload + "::alpha:main\n"
                               "plugin:psx.pgxp:alpha:main\n"
                               "resource:alpha:main:tex=/golden/assets\n"
                               "resource:alpha:main:rom=file:4:" + payload + "\n";
  // Comparing the text before the hash makes a mismatch readable: a failure here shows which line
  // moved, where the fingerprint alone would just differ.
  EXPECT_EQ(canonical_resolution(plan.packages, plan.selections, plan.writes, plan.overlays, plan.derived_discs,
                                 plan.plugins, plan.resources, kA64),
            expected);
  // A literal value, so that it catches a change in the hashing as well as in the text. Any edit
  // to the canonical form changes it, and the two expectations must be updated together.
  EXPECT_EQ(plan.fingerprint, "7f7a592cd8a0dccee6c018c8dbb3108f59f373699f4ff66c07cb29e2f9b6a29a");
  // Stops the test before resources[1] is indexed. Resources keep their manifest order, with the
  // folder tex at 0 and rom at 1, and the verified ROM carries its bytes in the plan.
  ASSERT_EQ(plan.resources.size(), 2u);
  ASSERT_TRUE(plan.resources[1].media);
  EXPECT_EQ(*plan.resources[1].media, (std::vector<uint8_t>{'A', 'B', 'C', 'D'}));
  EXPECT_EQ(plan.overlays[0].payload, (std::vector<uint8_t>{'A', 'B', 'C', 'D'}));
  EXPECT_EQ(plan.selections.at("beta").values.at("speed"), "3");

  // A moved ROM keeps the fingerprint (it is named by its digest); a moved
  // folder does not.
  disc_test::write_text(dir / "rom2.bin", "ABCD");
  catalog.selections["alpha"].feature["main"].resources["rom"] = (dir / "rom2.bin").string();
  EXPECT_EQ(resolve().fingerprint, plan.fingerprint);
  // The ROM stays at rom2.bin from the step before, which left the fingerprint unchanged, so the
  // difference seen here comes from the folder path alone.
  catalog.selections["alpha"].feature["main"].resources["tex"] = "/golden/other";
  EXPECT_NE(resolve().fingerprint, plan.fingerprint);
}

// The feature is not on by default and nothing selects it, so the package is left out without
// being an error. The canonical text then shrinks to the source_disc line with its newline, and
// the digest argument goes into it as given, even when it is X or empty.
TEST_F(Resolver, EmptyPlanIsValidWithTheSourceDiscFingerprint) {
  add("idle", "1.0.0", feature("f"));
  scan();
  const ModResolution plan = catalog.resolve("kesto", "", "X", false);
  EXPECT_TRUE(plan.valid);
  EXPECT_TRUE(plan.errors.empty() && plan.packages.empty() && plan.writes.empty());
  EXPECT_EQ(plan.fingerprint, fingerprint_text("source_disc=X\n"));
  EXPECT_EQ(plan.fingerprint, "d68ca21c6b8654269fdf45eaa8250a4697007b4752ce475a14bb6625389041ef");
  EXPECT_EQ(catalog.resolve("kesto", "", "", false).fingerprint, fingerprint_text("source_disc=\n"));
}

// Makes a feature that is active without any selection entry. Tests that want it off must
// therefore store an explicit selection for it.
std::string on(const std::string &id) { return feature(id, "default_enabled = true\n"); }

// One catalog per row: the packages, a change of the selection, and the
// exact errors of the plan.
TEST_F(Resolver, EachProblemOfASelection) {
  struct Pkg {
    std::string id, version, body, top;
  };
  struct Case {
    const char *what;
    std::vector<Pkg> packages;
    // A std::function and not a plain function pointer, because the row with the wrong ROM content
    // captures the fixture to reach dir.
    std::function<void(ModPackageManager &)> select;
    // Also decides validity: an empty list means the plan must be valid, so a row cannot state the
    // two inconsistently.
    std::vector<std::string> errors;
  };
  const auto none = [](ModPackageManager &) {};
  // Has no feature key and so belongs to the legacy feature, which is why its row has to set
  // enabled on both packages before they compete.
  const std::string legacy_disc = "\n[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"{A64}\"\noutput_size = 1\noutput_sha256 = \"{A64}\"\n";
  // The value rows sit just past a limit. With lo 5 and hi 4 each value is within 0 to 9 but the
  // nondecreasing order is broken, and the message uses the labels Low and High. With lo 10 the
  // maximum of 9 is exceeded, and that message uses the option id.
  const Case cases[] = {
      {"selected version missing", {{"a", "1.0.0", feature("f"), ""}},
       [](ModPackageManager &c) { c.selections["a"].version = "2.0.0"; },
       {"selected package/version is not installed: a"}},
      {"no selection, nothing on", {{"a", "1.0.0", feature("f"), ""}}, none, {}},
      {"not this disc",
       {{"a", "1.0.0", std::string("disc_sha256 = \"") + std::string(64, 'b') + "\"\n" + on("f"), ""}}, none,
       {"package does not target this game/image: a"}},
      {"dependency not enabled", {{"a", "1.0.0", on("f"), "dependency = [{id = \"b\"}]"}, {"b", "1.0.0", feature("g"), ""}},
       none, {"a requires enabled package b"}},
      {"dependency out of range",
       {{"a", "1.0.0", on("f"), "dependency = [{id = \"b\", version = \"^2.0.0\"}]"}, {"b", "1.0.0", on("g"), ""}}, none,
       {"a requires b ^2.0.0"}},
      {"conflicts both ways",
       {{"a", "1.0.0", on("f"), "conflicts = [\"b\"]"}, {"b", "1.0.0", on("g"), "conflicts = [\"a\"]"}}, none,
       {"a conflicts with b", "b conflicts with a"}},
      {"constraint", {{"a", "1.0.0", on("f") + int_option("f", "lo", 0, 9, 0, "Low") + int_option("f", "hi", 0, 9, 9, "High") +
                                          "\n[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"lo\", \"hi\"]\n",
                       ""}},
       [](ModPackageManager &c) { c.selections["a"].feature["f"].values = {{"lo", "5"}, {"hi", "4"}}; },
       {"a/f: Low must be less than or equal to High"}},
      {"invalid stored value", {{"a", "1.0.0", on("f") + int_option("f", "lo", 0, 9, 0), ""}},
       [](ModPackageManager &c) { c.selections["a"].feature["f"].values = {{"lo", "10"}}; },
       {"a/f: invalid value for lo"}},
      {"built-in resolver missing", {{"a", "1.0.0", on("f"), "resolver = \"builtin:kesto.tables\""}}, none,
       {"a: built-in resolver is unavailable: kesto.tables"}},
      {"dependency cycle",
       {{"a", "1.0.0", on("f"), "dependency = [{id = \"b\"}]"}, {"b", "1.0.0", on("g"), "dependency = [{id = \"a\"}]"}},
       none, {"dependency cycle includes a"}},
      {"depends on itself", {{"a", "1.0.0", on("f"), "dependency = [{id = \"a\"}]"}}, none,
       {"dependency cycle includes a"}},
      {"plugin not registered", {{"a", "1.0.0", on("f") + "\n[[plugin]]\nfeature = \"f\"\nid = \"no.such\"\n", ""}}, none,
       {"a/f: trusted plugin is unavailable: no.such"}},
      {"required resource", {{"a", "1.0.0", on("f") + "\n[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nrequired = true\n"
                                                       "\n[[resource]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\n", ""}},
       none, {"a/f: required resource not selected: r"}},
      {"verified resource of the wrong content",
       {{"a", "1.0.0", on("f") + "\n[[resource]]\nfeature = \"f\"\nid = \"rom\"\nlabel = \"R\"\nsize = 4\nsha256 = \"{A64}\"\n", ""}},
       [&](ModPackageManager &c) { c.selections["a"].feature["f"].resources["rom"] = (dir / "rom.bin").string(); },
       {"a/f: rom: donor SHA-256 does not match"}},
      {"two derived discs", {{"a", "1.0.0", legacy_disc, ""}, {"b", "1.0.0", legacy_disc, ""}},
       [](ModPackageManager &c) {
         c.selections["a"].enabled = true;
         c.selections["b"].enabled = true;
       },
       {"more than one derived-disc provider is active: a, b"}},
      {"unmet requirement first", {{"a", "1.0.0", on("f") + requirement("f", "b", "g"), ""}}, none,
       {"a/f requires b/g, but package b is not in this build's mod catalog"}},
  };
  // Four bytes match the size = 4 of the verified resource, so its row gets past the length and
  // fails on the digest.
  disc_test::write_text(dir / "rom.bin", "ABCD");
  for (const Case &c : cases) {
    // A new folder per row keeps the package a of one row from being found by the next. It is
    // declared before cat, and so outlives the manager that scans it.
    disc_test::TempDir root;
    for (const Pkg &p : c.packages) {
      const fs::path folder = install(root.path(), p.id, p.version, p.body, p.top);
      // Written for every package, though just the derived-disc manifests name it, which saves a
      // special case in the table.
      disc_test::write_text(folder / "d.vcdiff", "");
    }
    ModPackageManager cat(root.path());
    ASSERT_TRUE(cat.scan()) << c.what;
    // An ignored manifest would quietly drop its package, and a row expecting no errors could then
    // pass without testing anything. The index into the list in the message is evaluated only on
    // failure, when the list has an entry.
    ASSERT_TRUE(cat.ignored_manifests.empty()) << c.what << ": " << cat.ignored_manifests[0];
    c.select(cat);
    const ModResolution plan = cat.resolve("kesto", "", kA64, false);
    EXPECT_EQ(plan.errors, c.errors) << c.what;
    EXPECT_EQ(plan.valid, c.errors.empty()) << c.what;
    if (!plan.valid) {
      // A failed resolve hands back none of its partial work, so a caller cannot apply half a
      // plan. Diagnostics are not in this list, because a collision does report them alongside its
      // error.
      EXPECT_TRUE(plan.fingerprint.empty() && plan.packages.empty() && plan.writes.empty() && plan.resources.empty() &&
                  plan.plugins.empty() && plan.derived_discs.empty() && plan.selections.empty())
          << c.what;
    }
  }
}

TEST_F(Resolver, DependencyOrderAndTargets) {
  add("a", "1.0.0", on("f"), "dependency = [{id = \"b\"}]");
  add("b", "1.0.0", on("g"));
  add("c", "1.0.0", on("h"));
  add("legacy", "1.0.0", kBeta);
  add("star", "1.0.0", on("s") + "\n[[target]]\ngame_id = \"*\"\n");
  scan();
  ModResolution plan = catalog.resolve("other", "", kA64, false);
  // Every active package that misses the target is reported, not just the first, and a precedes b
  // here although b leads in a valid plan. star accepts any game through its * target, and legacy
  // is not mentioned because it is switched off.
  EXPECT_EQ(plan.errors, (std::vector<std::string>{"package does not target this game/image: a",
                                                   "package does not target this game/image: b",
                                                   "package does not target this game/image: c"}));
  plan = resolve();
  ASSERT_TRUE(plan.valid);
  std::string order;
  for (const ModPackage *p : plan.packages) order += p->id + " ";
  // b moves ahead of a because a depends on it. The others follow in an order that is both
  // alphabetical and the order they were added, so this test does not tell those two apart.
  EXPECT_EQ(order, "b a c star ");
  // A package of only the legacy feature is in use only when switched on.
  catalog.selections["legacy"].enabled = true;
  plan = resolve();
  order.clear();
  for (const ModPackage *p : plan.packages) order += p->id + " ";
  EXPECT_EQ(order, "b a c legacy star ");
}

// Puts the number of active packages into the replacement byte, which lets the test read from the
// finished plan what the resolver was given in its context.
bool recording_resolver(const ModPackage &p, const ModSelection &, const ModBuiltinResolverContext &context,
                        std::vector<ModResolution::Write> &writes, std::vector<std::string> &) {
  ModResolution::Write w;
  w.offset = 0x100;
  w.expected = {1};
  w.replace = {uint8_t(context.active.size())};
  w.package = p.id;
  w.feature = "f";
  writes.push_back(w);
  return true;
}

TEST_F(Resolver, BuiltInResolvers) {
  add("a", "1.0.0", on("f"), "resolver = \"builtin:make.writes\"");
  add("b", "1.0.0", on("g"), "resolver = \"builtin:quiet.fail\"");
  add("c", "1.0.0", on("h"), "resolver = \"builtin:loud.fail\"");
  scan();
  // Registered after the scan on purpose of order: a manifest may name a resolver that does not
  // exist yet, since the name is looked up when the plan is resolved.
  ASSERT_TRUE(mod_register_builtin_resolver("make.writes", recording_resolver));
  ASSERT_TRUE(mod_register_builtin_resolver("quiet.fail", [](auto &, auto &, auto &, auto &, auto &) { return false; }));
  ASSERT_TRUE(mod_register_builtin_resolver("loud.fail", [](auto &, auto &, auto &, auto &, std::vector<std::string> &e) {
    e.push_back("c: the tables are broken");
    return false;
  }));
  // Turns c off, as its feature would otherwise be on by default. That leaves b as the one failing
  // resolver, and because it returns false without adding a message, the plan supplies a generic
  // one.
  catalog.selections["c"].feature["h"] = {false, true, {}, {}};
  ModResolution plan = resolve();
  EXPECT_EQ(plan.errors, std::vector<std::string>{"b: built-in resolver failed"});
  catalog.selections["b"].feature["g"] = {false, true, {}, {}};
  // With b off and c on, the resolver's own message is the entire error list; the generic text is
  // not added on top of it.
  catalog.selections["c"].feature["h"] = {true, true, {}, {}};
  plan = resolve();
  EXPECT_EQ(plan.errors, std::vector<std::string>{"c: the tables are broken"});
  catalog.selections["c"].feature["h"] = {false, true, {}, {}};
  plan = resolve();
  ASSERT_TRUE(plan.valid);
  ASSERT_EQ(plan.writes.size(), 1u);
  EXPECT_EQ(plan.writes[0].replace, std::vector<uint8_t>{1});  // a alone is active
}

TEST_F(Resolver, PluginsClaimedTwice) {
  // The entries disagree on purpose: order 5 is written first and asks for netplay input, order 1
  // is written second and does not. Which one survives thus shows whether order or file position
  // decides.
  const std::string twice = "\n[[plugin]]\nfeature = \"f\"\nid = \"p.one\"\norder = 5\nnetplay = \"input\"\n"
                            "\n[[plugin]]\nfeature = \"f\"\nid = \"p.one\"\norder = 1\n";
  add("a", "1.0.0", on("f") + twice);
  add("b", "1.0.0", on("f") + "\n[[plugin]]\nfeature = \"f\"\nid = \"p.one\"\n");
  scan();
  ASSERT_TRUE(mod_register_activation_plugin("p.one", plugin_callback));
  // Keeps b out of the first plan, so that the repeated id occurs within a single feature. There
  // it is merged into one entry; across two packages, as tried next, it is a collision.
  catalog.selections["b"].feature["f"] = {false, true, {}, {}};
  ModResolution plan = resolve();
  ASSERT_TRUE(plan.valid);
  ASSERT_EQ(plan.plugins.size(), 1u);
  EXPECT_FALSE(plan.plugins[0].netplay_input);  // the entry of order 1 came first
  catalog.selections["b"].feature["f"] = {true, true, {}, {}};
  plan = resolve();
  EXPECT_EQ(plan.errors, std::vector<std::string>{"b/f collides at plugin:p.one with a/f"});
  ASSERT_EQ(plan.diagnostics.size(), 1u);
  // The diagnostic carries the same facts as the error text in separate fields. The package that
  // comes later, b, is the subject, and a, which already held the id, is the other side.
  const ModResolution::Diagnostic &d = plan.diagnostics[0];
  EXPECT_EQ(d.code + " " + d.package + "/" + d.feature + " " + d.other_package + "/" + d.other_feature,
            "plugin:p.one b/f a/f");
}

TEST_F(Resolver, PreparedMediaSkippedForTheLauncher) {
  add("a", "1.0.0",
      on("f") + "\n[[resource]]\nfeature = \"f\"\nid = \"out\"\nlabel = \"Out\"\nrequired = true\nsize = 4\nsha256 = \"{PAYLOAD}\"\n"
                "\n[[resource]]\nfeature = \"f\"\nid = \"in\"\nlabel = \"In\"\ninput_only = true\n",
      "prepare = \"prep\"");
  scan();
  // With the flag set, the missing required output is tolerated. The next call has the same
  // selections and no flag, and there the same gap is an error.
  EXPECT_TRUE(resolve(true).valid);
  EXPECT_EQ(resolve(false).errors, std::vector<std::string>{"a/f: required resource not selected: out"});
  disc_test::write_text(dir / "out.bin", "ABCD");
  // The file must hold exactly the four bytes behind the manifest's size and digest, or the plan
  // would fail on verification instead of becoming valid.
  catalog.selections["a"].feature["f"].resources["out"] = (dir / "out.bin").string();
  const ModResolution plan = resolve(false);
  ASSERT_TRUE(plan.valid);
  ASSERT_EQ(plan.resources.size(), 1u);  // the input never reaches a plan
  EXPECT_EQ(plan.resources[0].id, "out");
}

}  // namespace

}  // namespace resolver_test
