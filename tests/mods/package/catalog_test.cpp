/*
 * Builds throwaway mods roots on disk and checks what ModPackageManager makes of them. The Catalog
 * tests write manifests, call scan() and look at packages and ignored_manifests, including the
 * move from the old "packages" folder and roots that cannot be read. The StateFile tests start
 * from a scanned catalog of two packages and drive save_state() and load_state(), comparing
 * state.toml as exact text and errors as exact sentences or prefixes. Each test owns its temporary
 * folder, but the save failure test also changes process-wide limits and a signal handler, which
 * it has to put back before later tests run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "mods/package/mod_packages.h"
#include "tests/mods/package/catalog_fixture.h"

namespace catalog_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using namespace mod_test;

namespace {

// Reads in binary mode so that byte-for-byte comparisons see the file unchanged. A file that
// cannot be opened gives an empty string, which then fails the comparison with the expected text.
std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Catalog, InstalledCopiesReplaceBundledOnesAndMismatchesAreListed) {
  disc_test::TempDir dir;
  const fs::path root = dir.path();
  // Version 1.0.0 exists in both places and the installed copy must win, while 2.0.0 is only
  // bundled and must remain. The result is one package with two versions of different origin.
  write_package(root, "bundled", "pkg", "1.0.0", package_text("pkg", "1.0.0", feature("main")));
  write_package(root, "bundled", "pkg", "2.0.0", package_text("pkg", "2.0.0", feature("main")));
  install(root, "pkg", "1.0.0", feature("main"));
  // The manifest says 1.0.0 but the folder is named 1.0, and the two are compared as text, so this
  // copy is listed as a mismatch although the numbers look equivalent.
  write_package(root, "installed", "pkg", "1.0", package_text("pkg", "1.0.0", feature("main")));
  write_package(root, "installed", "other", "1.0.0", package_text("pkg", "1.0.0", feature("main")));
  // The path matches here and the contents are at fault: the feature list is present but empty,
  // which has to be reported with the parser's own message after the path.
  write_package(root, "installed", "bad", "1.0.0", package_text("bad", "1.0.0", "", "feature = []"));
  fs::create_directories(root / "installed" / "empty" / "1.0.0");  // no manifest: skipped
  // Plain files at the id level and at the version level must be passed over without a line in
  // ignored_manifests, which is why only three lines are expected below.
  disc_test::write_text(root / "installed" / "stray.txt", "");
  disc_test::write_text(root / "installed" / "pkg" / "stray.txt", "");

  ModPackageManager catalog(root);
  std::string error;
  ASSERT_TRUE(catalog.scan(&error)) << error;
  ASSERT_EQ(catalog.packages.size(), 1u);
  const auto &versions = catalog.packages.at("pkg");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions.at("1.0.0").origin, ModPackageOrigin::installed);
  EXPECT_EQ(versions.at("1.0.0").path, root / "installed" / "pkg" / "1.0.0");
  EXPECT_EQ(versions.at("2.0.0").origin, ModPackageOrigin::bundled);

  // Directory iteration has no fixed order, so a copy is sorted before lines are matched by index:
  // bad, then other, then pkg.
  std::vector<std::string> lines = catalog.ignored_manifests;
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 can match only at the start, so this checks that the line begins with
  // the path.
  EXPECT_EQ(lines[0].rfind((root / "installed/bad/1.0.0/manifest.toml").string() + ": ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("package has no [[feature]] entries"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], (root / "installed/other/1.0.0/manifest.toml").string() +
                          ": package path does not match manifest id/version");
  EXPECT_EQ(lines[2], (root / "installed/pkg/1.0/manifest.toml").string() +
                          ": package path does not match manifest id/version");
}

TEST(Catalog, DeveloperFeaturesAreRemoved) {
  disc_test::TempDir dir;
  // The channel key stands at the top level here, so the whole package disappears. It is filtered
  // and not faulty, so it must not show up in ignored_manifests either.
  install(dir.path(), "devonly", "1.0.0", feature("main"), "channel = \"developer\"");
  // Option b and the plugin belong to the debug feature and must go with it, while option a stays
  // with main.
  install(dir.path(), "mixed", "1.0.0",
          feature("main") + feature("debug", "channel = \"developer\"\n") + int_option("main", "a", 0, 5, 0) +
              int_option("debug", "b", 0, 5, 0) + requires_constraint("main", "debug") +
              "\n[[plugin]]\nfeature = \"debug\"\nid = \"psx.debug\"\n");
  ModPackageManager catalog(dir.path());
  ASSERT_TRUE(catalog.scan());
  EXPECT_TRUE(catalog.ignored_manifests.empty());
  EXPECT_FALSE(catalog.packages.count("devonly"));
  const ModPackage &mixed = catalog.packages.at("mixed").at("1.0.0");
  ASSERT_EQ(mixed.feature.size(), 1u);
  EXPECT_EQ(mixed.feature[0].id, "main");
  ASSERT_EQ(mixed.option.size(), 1u);
  EXPECT_EQ(mixed.option[0].id, "a");
  EXPECT_TRUE(mixed.plugin.empty());
  // A constraint of a kept feature that names a removed one stays.
  ASSERT_EQ(mixed.constraint.size(), 1u);

  // The flag takes effect at the next scan, which reads the manifests again and so brings back
  // what the first scan had filtered out.
  catalog.allow_developer_features = true;
  ASSERT_TRUE(catalog.scan());
  EXPECT_TRUE(catalog.packages.count("devonly"));
  EXPECT_EQ(catalog.packages.at("mixed").at("1.0.0").feature.size(), 2u);
}

// Three outcomes of the move: "a" exists nowhere else and is moved, "b" is already bundled in the
// same version, and "c" is already installed. In the last two cases the existing copy wins and the
// old one is dropped.
TEST(Catalog, OldPackagesFolderMovesIntoInstalled) {
  disc_test::TempDir dir;
  const fs::path root = dir.path();
  write_package(root, "packages", "a", "1.0.0", package_text("a", "1.0.0", feature("main")));
  write_package(root, "packages", "b", "1.0.0", package_text("b", "1.0.0", feature("old")));
  write_package(root, "bundled", "b", "1.0.0", package_text("b", "1.0.0", feature("shipped")));
  write_package(root, "packages", "c", "1.0.0", package_text("c", "1.0.0", feature("old")));
  install(root, "c", "1.0.0", feature("kept"));
  ModPackageManager catalog(root);
  ASSERT_TRUE(catalog.scan());
  // The old folder goes away even though only one of its three packages was moved, and the dropped
  // copies leave no line in ignored_manifests.
  EXPECT_FALSE(fs::exists(root / "packages"));
  EXPECT_TRUE(fs::exists(root / "installed/a/1.0.0/manifest.toml"));
  EXPECT_FALSE(fs::exists(root / "installed/b"));
  EXPECT_EQ(catalog.packages.at("a").at("1.0.0").origin, ModPackageOrigin::installed);
  // Each copy has a feature id that tells where it came from, so the id shows which manifest was
  // read.
  EXPECT_EQ(catalog.packages.at("b").at("1.0.0").feature[0].id, "shipped");
  EXPECT_EQ(catalog.packages.at("c").at("1.0.0").feature[0].id, "kept");
  EXPECT_TRUE(catalog.ignored_manifests.empty());
}

// An entry whose type cannot be found, or a version folder where the test
// for "manifest.toml" fails, is an error that leaves the scan; a link to
// nothing is only not a folder.
TEST(Catalog, AnEntryThatCannotBeQueriedLeavesTheScan) {
  struct Case {
    const char *what;
    const char *link;    // below the root, made a link to itself
    bool throws;
  };
  const Case kCases[] = {
      {"an id folder", "installed/loop", true},
      {"a version folder", "installed/a/loop", true},
      {"a manifest", "installed/a/2.0.0/manifest.toml", true},
      {"a shipped id folder", "bundled/loop", true},
      {"an old-layout version folder", "packages/a/loop", true},
  };
  for (const Case &c : kCases) {
    // A new root for each case, so that one looping link cannot cause the exception expected from
    // another.
    disc_test::TempDir dir;
    const fs::path root = dir.path();
    install(root, "a", "1.0.0", feature("main"));
    const fs::path link = root / c.link;
    // Some parents, such as "bundled" or "packages/a", do not exist yet; for those that do, this
    // call changes nothing.
    fs::create_directories(link.parent_path());
    // The target is the link's own name, resolved relative to its folder, so following it never
    // ends. The type query then fails with an error, unlike a missing target, which is simply
    // reported as not found.
    fs::create_symlink(link.filename(), link);
    ModPackageManager catalog(root);
    EXPECT_THROW(catalog.scan(), fs::filesystem_error) << c.what;
  }
  disc_test::TempDir dir;
  install(dir.path(), "a", "1.0.0", feature("main"));
  fs::create_symlink("nowhere", dir.path() / "installed" / "dangling");
  ModPackageManager catalog(dir.path());
  std::string error;
  ASSERT_TRUE(catalog.scan(&error)) << error;
  EXPECT_TRUE(catalog.packages.count("a"));
  EXPECT_TRUE(catalog.ignored_manifests.empty());
}

TEST(Catalog, BrokenRootsAndTheOldFolderAsAFile) {
  disc_test::TempDir dir;
  const fs::path root = dir.path();
  // A root that does not exist is no error: the scan succeeds and finds nothing.
  ModPackageManager catalog(root / "missing");
  std::string error;
  EXPECT_TRUE(catalog.scan(&error));
  EXPECT_TRUE(catalog.packages.empty() && catalog.ignored_manifests.empty());

  // With a file where the old folder would be, the move reports 0 versions and leaves the file
  // alone. The scan itself still succeeds and goes on to the installed packages.
  disc_test::write_text(root / "packages", "");
  install(root, "a", "1.0.0", feature("main"));
  catalog.set_root(root);
  ASSERT_TRUE(catalog.scan(&error)) << error;
  ASSERT_EQ(catalog.ignored_manifests.size(), 1u);
  EXPECT_EQ(catalog.ignored_manifests[0], (root / "packages").string() + ": could not migrate 0 package version(s) to " +
                                              (root / "installed").string() + "; the old catalog was left in place");
  EXPECT_TRUE(fs::exists(root / "packages"));

  // Unlike the old folder, a "bundled" that is a file makes scan() return false with a message and
  // without throwing.
  disc_test::write_text(root / "bundled", "");
  EXPECT_FALSE(catalog.scan(&error));
  EXPECT_EQ(error, "cannot scan packages: Not a directory");
  EXPECT_FALSE(catalog.packages.count("a"));  // "installed" is not scanned after the failure

  // Entries to be dropped: switching the root must empty the selections, while the messages of the
  // last scan remain.
  catalog.selections["gone"] = {};
  catalog.selections["a"] = {};
  catalog.set_root(root / "elsewhere");
  EXPECT_EQ(catalog.ignored_manifests.size(), 1u);  // kept until the next scan
  EXPECT_TRUE(catalog.selections.empty());
  // Entered by hand, so that "a" is known to the catalog without a scan. Of the two selections
  // only "gone" has no package behind it, so only that one is dormant.
  catalog.packages["a"]["1.0.0"] = {};
  catalog.selections["gone"] = {};
  catalog.selections["a"] = {};
  EXPECT_EQ(catalog.dormant_selections(), std::vector<std::string>{"gone"});
}

// ---- state.toml -------------------------------------------------------------

const std::string kLegacy = int_option("", "level", 0, 10, 0, "Level") +
                            "\n[[option]]\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\n";

// Gives each test a catalog that knows two kinds of package: "leg", whose options belong to no
// feature, and "fs", which has two features. The kind decides whether a selection is saved in
// [[package]] or in [[feature]] tables. If an ASSERT in SetUp fails, gtest skips the test body.
class StateFile : public testing::Test {
 protected:
  void SetUp() override {
    install(dir.path(), "leg", "1.0.0", kLegacy);
    install(dir.path(), "fs", "1.0.0", feature("main") + feature("extra"));
    ASSERT_TRUE(catalog.scan());
  }
  std::string state_text() const { return read_text(dir.path() / "state.toml"); }
  void write_state(const std::string &text) const { disc_test::write_text(dir.path() / "state.toml", text); }

  disc_test::TempDir dir;
  ModPackageManager catalog{dir.path()};
};

TEST_F(StateFile, WrittenByteForByteAndReadBack) {
  ModSelection leg;
  leg.enabled = true;
  leg.version = "1.0.0";
  leg.values = {{"level", "3"}, {"on", "true"}};
  // enabled and values are not set at package level here, since the state of this package lies in
  // its features. Its [[package]] table therefore holds nothing but the id.
  ModSelection fsel;
  fsel.feature["main"] = {true, true, {{"level", "5"}, {"odd.key", "x"}}, {{"pack", "/a/b\\c"}}};
  fsel.feature["extra"] = {true, false, {}, {}};  // the default applies: written as false
  // No scan found this package. Its version and feature must survive a save, but the enabled flag
  // and the values set here do not reach the file, as the dormant selection compared below shows.
  ModSelection gone;
  gone.version = "2.0.0";
  gone.enabled = true;
  gone.values = {{"x", "1"}};
  gone.feature["f"] = {true, true, {}, {}};
  catalog.selections = {{"leg", leg}, {"fs", fsel}, {"gone", gone}};
  catalog.sources = {{"shared.src", "/p/\"q\"\n\x01\t\x7f"}};
  std::string error;
  ASSERT_TRUE(catalog.save_state(&error)) << error;
  // Tables come out sorted by id, not in the order they were assigned. "odd.key" is quoted because
  // a bare dot would make TOML read a nested table, and empty value or resource tables are left
  // out.
  EXPECT_EQ(state_text(), R"(format_version = 2

[sources]
"shared.src" = "/p/\"q\"\n\u0001	\u007F"

[[package]]
id = "fs"

[[package]]
id = "gone"
version = "2.0.0"

[[package]]
id = "leg"
version = "1.0.0"
enabled = true
[package.values]
level = "3"
on = "true"

[[feature]]
package_id = "fs"
id = "extra"
enabled = false

[[feature]]
package_id = "fs"
id = "main"
enabled = true
[feature.values]
level = "5"
"odd.key" = "x"
[feature.resources]
pack = "/a/b\\c"

[[feature]]
package_id = "gone"
id = "f"
enabled = true
)");
  for (const auto &e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary was left behind: " << e.path();

  // A separate manager over the same root, so whatever it holds after loading can have come only
  // from the disk.
  ModPackageManager again(dir.path());
  ASSERT_TRUE(again.scan());
  ASSERT_TRUE(again.load_state(&error)) << error;
  EXPECT_EQ(again.sources, catalog.sources);
  EXPECT_EQ(again.selections.at("leg"), leg);
  // The feature that was saved while its default applied comes back as an explicit false, so the
  // round trip is not exact for it.
  fsel.feature["extra"] = {false, true, {}, {}};
  EXPECT_EQ(again.selections.at("fs"), fsel);
  ModSelection dormant;
  dormant.version = "2.0.0";
  dormant.feature["f"] = {true, true, {}, {}};
  EXPECT_EQ(again.selections.at("gone"), dormant);
  // Although loading changed two selections, saving them again must give the same bytes, so the
  // file does not drift over repeated starts.
  const std::string first = state_text();
  ASSERT_TRUE(again.save_state(&error)) << error;
  EXPECT_EQ(state_text(), first);
}

// Two instances of the program started at once each write the selection:
// both publish, and the file is always one of the two whole texts.
TEST_F(StateFile, TwoWritersAtOnceBothPublishAWholeFile) {
  // Each writer gets its own manager, so the threads share only the folder on disk and no object
  // in memory.
  ModPackageManager first(dir.path()), second(dir.path());
  ASSERT_TRUE(first.scan() && second.scan());
  // The two selections differ so that the texts differ. Were they equal, the check at the end
  // could not tell whose text is in the file.
  first.selections["leg"].enabled = true;
  second.selections["fs"].version = "1.0.0";
  ASSERT_TRUE(first.save_state());
  const std::string one = state_text();
  ASSERT_TRUE(second.save_state());
  const std::string two = state_text();
  ASSERT_NE(one, two);
  constexpr int kSaves = 150;
  // One list per thread, so no lock is needed while the savers run.
  std::vector<std::string> errors[2];
  auto saver = [&](const ModPackageManager &m, std::vector<std::string> &out) {
    for (int i = 0; i < kSaves; ++i) {
      std::string error;
      if (!m.save_state(&error)) out.push_back(error);
    }
  };
  // std::thread copies its arguments, so std::cref and std::ref are needed to reach the real
  // managers and lists.
  std::thread a(saver, std::cref(first), std::ref(errors[0])), b(saver, std::cref(second), std::ref(errors[1]));
  // Both threads must have ended before the lists and the file are read.
  a.join();
  b.join();
  EXPECT_TRUE(errors[0].empty()) << errors[0].front();
  EXPECT_TRUE(errors[1].empty()) << errors[1].front();
  const std::string last = state_text();
  // A file mixed from both writers, or cut short, would equal neither text.
  EXPECT_TRUE(last == one || last == two) << last;
  for (const auto &e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "a temporary was left behind: " << e.path();
}

TEST_F(StateFile, EmptySelectionIsOneLine) {
  ASSERT_TRUE(catalog.save_state());
  EXPECT_EQ(state_text(), "format_version = 2\n");
  ASSERT_TRUE(catalog.load_state());
  EXPECT_TRUE(catalog.selections.empty() && catalog.sources.empty());
  // A missing state file counts as an empty one: loading succeeds, and it also drops the selection
  // that was in memory.
  fs::remove(dir.path() / "state.toml");
  catalog.selections["x"] = {};
  EXPECT_TRUE(catalog.load_state());
  EXPECT_TRUE(catalog.selections.empty());
}

TEST_F(StateFile, EachLoadRuleAndMessage) {
  struct Case {
    const char *what;
    std::string text;
    std::string message;  // empty: loads
  };
  // Each text breaks one rule and is otherwise acceptable, so the message shows which check
  // stopped it. Most failures concern a malformed id or a value that is not the expected scalar or
  // string.
  const Case cases[] = {
      {"version 3", "format_version = 3\n", "unsupported state format_version"},
      {"version 0", "format_version = 0\n", "unsupported state format_version"},
      {"source id", "format_version = 2\n[sources]\nBad = \"/x\"\n", "invalid shared source binding"},
      {"source value", "format_version = 2\n[sources]\ns = 5\n", "invalid shared source binding"},
      {"package id", "format_version = 2\n[[package]]\nid = \"A\"\n", "invalid state package id"},
      {"float value", "format_version = 2\n[[package]]\nid = \"a\"\nvalues = {x = 1.5}\n",
       "state option values must be scalar"},
      {"feature identity", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"F\"\nenabled = true\n",
       "invalid state feature identity"},
      {"feature value", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"f\"\nenabled = true\nvalues = {x = [1]}\n",
       "state feature option values must be scalar"},
      {"resource id", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"f\"\nenabled = true\nresources = {R = \"/x\"}\n",
       "invalid state feature resource id"},
      {"resource path", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"f\"\nenabled = true\nresources = {r = 1}\n",
       "state feature resource paths must be strings"},
  };
  // Every load error names the file first, and the cases compare the whole string, so a change of
  // wording has to be made here too.
  const std::string prefix = (dir.path() / "state.toml").string() + ": ";
  for (const Case &c : cases) {
    write_state(c.text);
    std::string error;
    EXPECT_FALSE(catalog.load_state(&error)) << c.what;
    EXPECT_EQ(error, prefix + c.message) << c.what;
  }
  // A missing required key is the library's text after the path.
  write_state("format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"f\"\n");
  std::string error;
  EXPECT_FALSE(catalog.load_state(&error));
  EXPECT_EQ(error.rfind(prefix, 0), 0u);
  // Only the name of the missing key is looked for, because the rest of the sentence belongs to
  // the TOML library.
  EXPECT_NE(error.find("enabled"), std::string::npos) << error;
  // Entries stored before the failure stay.
  write_state("format_version = 2\n[[package]]\nid = \"a\"\n[[package]]\nid = \"B\"\n");
  EXPECT_FALSE(catalog.load_state());
  // "a" is valid and comes before "B", whose capital letter stops the load. A false return
  // therefore does not mean that the selections are untouched.
  EXPECT_TRUE(catalog.selections.count("a"));
}

TEST_F(StateFile, WhatLoadingKeepsAndIgnores) {
  write_state(R"(format_version = 1
[[package]]
id = "a"
enabled = "yes"
values = {n = 5, b = true, s = "t"}
[[package]]
id = "a"
version = "9.9.9"
[[feature]]
package_id = "a"
id = "f"
enabled = true
)");
  ASSERT_TRUE(catalog.load_state());
  ASSERT_EQ(catalog.selections.size(), 1u);
  EXPECT_EQ(catalog.selections.at("a").version, "9.9.9");  // the later table wins
  EXPECT_TRUE(catalog.selections.at("a").feature.empty());  // version 1 ignores [[feature]]

  write_state(R"(format_version = 2
[[package]]
id = "leg"
enabled = "yes"
values = {level = 5, on = true}
[[feature]]
package_id = "fs"
id = "main"
enabled = true
)");
  ASSERT_TRUE(catalog.load_state());
  // enabled = "yes" is a string and not a boolean. For a package that reads as false and does not
  // fail the load, whereas a feature without the key is an error.
  EXPECT_FALSE(catalog.selections.at("leg").enabled);
  // Selections hold option values as text, so the integer 5 and the boolean true become "5" and
  // "true". The save below then writes them as quoted strings.
  EXPECT_EQ(catalog.selections.at("leg").values, (std::map<std::string, std::string>{{"level", "5"}, {"on", "true"}}));
  EXPECT_TRUE(catalog.selections.at("fs").feature.at("main").enabled_explicit);
  catalog.selections.at("leg").enabled = true;
  ASSERT_TRUE(catalog.save_state());
  EXPECT_NE(state_text().find("[package.values]\nlevel = \"5\"\non = \"true\"\n"), std::string::npos);
}

// Each way a save can fail has its sentence, and state.toml stays as it was.
TEST_F(StateFile, EachSaveFailureAndMessage) {
  // Puts a known one-line file in place; each case below must find exactly this text afterwards.
  ASSERT_TRUE(catalog.save_state());
  // Makes the next save differ from the file, so a save that went through by mistake would be
  // noticed.
  catalog.selections["leg"].enabled = true;
  // The text is first written to a sibling whose name carries the process id. What follows the
  // dash is not fixed, so the messages are compared by prefix only.
  const std::string sibling = (dir.path() / "state.toml").string() + "." + std::to_string(::getpid()) + "-";
  struct Case {
    const char *what;
    std::string prefix;  // the message begins so
    std::function<std::function<void()>()> arrange;  // returns what undoes it
  };
  // Lowers only the soft limit, since raising it again up to an unchanged hard limit needs no
  // privilege. The undo function captures by value because it runs after this call has returned.
  const auto limit = [](int resource, rlim_t value) {
    rlimit saved{};
    ::getrlimit(resource, &saved);
    rlimit low = saved;
    low.rlim_cur = value;
    ::setrlimit(resource, &low);
    return std::function<void()>([resource, saved] { ::setrlimit(resource, &saved); });
  };
  const Case cases[] = {
      {"the mods root is a file", "cannot create mods directory: ",
       [&] {
         // state.toml is a regular file, so no directory can be created below it. The field is
         // assigned directly because set_root() would empty the selections.
         catalog.root = dir.path() / "state.toml" / "mods";
         return std::function<void()>([&] { catalog.root = dir.path(); });
       }},
      {"no descriptor for the sibling", "cannot write " + sibling,
       [&] {
         // open() takes the lowest free number, so every number below it is in use. With a limit
         // equal to that number none is left: if it is 3, only 0 to 2 are allowed and the next
         // open fails.
         const int lowest = ::open("/dev/null", O_RDONLY);  // the next descriptor an open would take
         ::close(lowest);
         return limit(RLIMIT_NOFILE, rlim_t(lowest));
       }},
      {"the sibling is cut short", "cannot finish " + sibling,
       [&] {
         // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
         // signal ignored the write fails with an error that save_state() can report. Four bytes
         // are fewer than even the shortest state text.
         std::signal(SIGXFSZ, SIG_IGN);
         return limit(RLIMIT_FSIZE, 4);
       }},
      {"a folder in the way", "cannot publish state: ",
       [&] {
         // A file cannot be renamed over a folder, so writing the sibling works and only the last
         // step fails. The real file is set aside to be put back by the undo.
         fs::rename(dir.path() / "state.toml", dir.path() / "kept.toml");
         fs::create_directories(dir.path() / "state.toml" / "inside");
         return std::function<void()>([&] {
           // The folder has to go first, or the rename back would fail for the same reason as the
           // save.
           fs::remove_all(dir.path() / "state.toml");
           fs::rename(dir.path() / "kept.toml", dir.path() / "state.toml");
         });
       }},
  };
  for (const Case &c : cases) {
    std::string error;
    const std::function<void()> undo = c.arrange();
    const bool saved = catalog.save_state(&error);
    // Must run before the checks: they open state.toml and list the folder, which would fail under
    // the lowered descriptor limit or while a folder stands in for the file.
    undo();
    EXPECT_FALSE(saved) << c.what;
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(state_text(), "format_version = 2\n") << c.what;
    for (const auto &e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".tmp") << c.what << ": a temporary was left behind: " << e.path();
  }
  // Gives the signal its default action back for the tests that follow in this process.
  std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(StateFile, TextThatIsNotUtf8IsNeverWritten) {
  ASSERT_TRUE(catalog.save_state());
  // 0xE9 opens a three-byte sequence in UTF-8, but the string ends there, so the path is not valid
  // text. Linux allows such names, so a path like this can come from a real disk.
  catalog.sources["s"] = fs::path("/media/caf\xe9");
  std::string error;
  EXPECT_FALSE(catalog.save_state(&error));
  EXPECT_EQ(error, "cannot write state: a path or value is not valid UTF-8");
  // The earlier file must still be there whole: the refusal comes before anything is published.
  EXPECT_EQ(state_text(), "format_version = 2\n");
}

}  // namespace

}  // namespace catalog_test
