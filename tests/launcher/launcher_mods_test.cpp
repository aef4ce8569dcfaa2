// tests/launcher/launcher_mods_test.cpp — the Mods view without a window:
// the search rules, author lines and the links that may be opened, resource
// patterns, and the order and outcome of the provider calls the pages make
// (drawn in a Dear ImGui context of the test's own over a recording
// provider), with the built-in browser standing in for the desktop's
// pickers so the test answers them, and the background commit's worker.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/kit/file_browser.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/screens/mods_page.h"
#include "launcher/shell/shell.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/ui_harness.h"

namespace launcher_mods_test {

using namespace launcher_test;

// Tests the Mods view by feeding it hand-built rows, filled by a bounded copy that cuts text to
// the field, and comparing what comes back. The first tests call helpers for search, author links
// and resource patterns that need no provider. The fixture's tests put a recording provider into a
// model, so the calls an action makes become an ordered list of lines, and a line named in refuse
// makes that operation fail. File picks go through the global g_picker, which the test answers and
// teardown resets. The last test runs the commit job's body directly.
template <size_t N>
void put(char (&field)[N], const std::string &text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// The row starts zeroed, so option_count is 0 and unset text is empty until a test changes it.
VelderLauncherCModPackage package(const char *id, const char *name, const char *author, const char *description) {
  VelderLauncherCModPackage p{};
  put(p.id, id), put(p.name, name), put(p.author, author), put(p.description, description);
  put(p.version, "1.0.0");
  return p;
}

// The name is built from the id ("turbo" gives "turbo name"), so sorting these rows by name
// follows their ids. The package name and diagnostic stay empty.
VelderLauncherCModFeature feature(const char *package_id, const char *id, const char *group, int enabled = 0,
                                  int channel = 0) {
  VelderLauncherCModFeature f{};
  put(f.package_id, package_id), put(f.id, id), put(f.group, group);
  put(f.name, std::string(id) + " name");
  f.enabled = enabled;
  f.channel = channel;
  return f;
}

// The label built here ("first" gives "first file") is what the picker title and status texts
// show. An empty path means the resource is still missing.
VelderLauncherCModResource resource(const char *id, int required, const char *path = "") {
  VelderLauncherCModResource r{};
  put(r.id, id), put(r.label, std::string(id) + " file"), put(r.path, path);
  put(r.file_patterns, "*.bin");
  r.required = required;
  return r;
}

// ---- Search -----------------------------------------------------------------------------------

TEST(ModSearch, PackagesMatchOneLoweredSubstring) {
  // The searched text holds "widescreen fix wide-fix" and "ana makes the picture wide", all in
  // small letters. That is why "fix wide" matches across the name and the id, while "picture the"
  // matches nowhere.
  const VelderLauncherCModPackage p = package("wide-fix", "Widescreen Fix", "Ana", "makes the picture wide");
  struct Case {
    const char *query;
    bool match;
    const char *why;
  };
  const Case kCases[] = {
      {"", true, "an empty query matches"},
      {"PICTURE", true, "capitals find small letters"},
      {"the picture", true, "two words side by side"},
      {"picture the", false, "the same words in the other order"},
      {"fix wide", true, "the end of the name, a blank, the start of the id"},
      {"fixwide", false, "the fields are joined with blanks"},
      {"ana makes", true, "author then description"},
      {"zelda", false, "a word of no field"},
  };
  for (const Case &c : kCases) EXPECT_EQ(mod_text_matches(c.query, &p), c.match) << c.why;
}

TEST(ModSearch, FeaturesMatchTheirFieldsAndChannel) {
  // The feature's name is "turbo name", so the query "turbo speed" can only match where the id is
  // followed directly by the group.
  VelderLauncherCModFeature f = feature("speedy", "turbo", "Speed");
  put(f.package_name, "Speedy Pack");
  put(f.diagnostic, "Needs the second disc");
  struct Case {
    int channel;
    const char *query;
    bool match;
    const char *why;
  };
  const Case kCases[] = {
      {0, "", true, "an empty query matches"},
      {1, "exp", true, "the experimental channel's word, in small letters"},
      {0, "exp", false, "a stable feature has no channel word"},
      {2, "developer", true, "the developer channel's word"},
      {0, "second disc", true, "the diagnostic text"},
      {0, "turbo speed", true, "the id then the group"},
      {0, "speedy pack speedy", true, "the package name then its id"},
  };
  for (const Case &c : kCases) {
    // One feature serves all rows and only its channel changes, so the two "exp" rows differ by
    // nothing but the channel.
    f.channel = c.channel;
    EXPECT_EQ(mod_feature_text_matches(c.query, &f), c.match) << c.why;
  }
}

// ---- Author lines and links ---------------------------------------------------------------------

// The pieces as "[label](address)" for links and the plain text between.
std::string written(const std::vector<ModAuthorPiece> &pieces) {
  // An empty address marks plain text. Writing the pieces into one string checks their order, the
  // text between them and the link targets in a single comparison.
  std::string out;
  for (const ModAuthorPiece &p : pieces) out += p.address.empty() ? p.text : "[" + p.text + "](" + p.address + ")";
  return out;
}

TEST(ModAuthor, LabelsBecomeLinks) {
  struct Case {
    const char *author;
    std::vector<std::pair<const char *, const char *>> links;
    const char *shown;
    const char *why;
  };
  // A refused or empty address leaves its label as plain text, so no part of the author line is
  // lost. In the tie, "Ana" and "Ana B" both start at position 0; the one listed first wins, and "
  // B" remains as text.
  const Case kCases[] = {
      {"Ana and Bo", {{"Bo", "https://bo.example"}, {"Ana", "https://ana.example"}},
       "[Ana](https://ana.example) and [Bo](https://bo.example)", "links found by position, not list order"},
      {"Ana", {}, "Ana", "no links"},
      {"Ana", {{"Ana", ""}}, "Ana", "a link without an address"},
      {"Ana", {{"", "https://x.example"}}, "Ana", "a link without a label"},
      {"Ana", {{"Ana", "javascript:alert(1)"}}, "Ana", "a script address is never opened"},
      {"Ana", {{"Ana", "file:///etc/passwd"}}, "Ana", "a file address is never opened"},
      {"Ana Ana", {{"Ana", "https://a.example"}}, "[Ana](https://a.example) [Ana](https://a.example)",
       "every occurrence"},
      {"Ana B", {{"Ana", "https://one.example"}, {"Ana B", "https://two.example"}}, "[Ana](https://one.example) B",
       "the earlier link wins a tie"},
      {"", {{"Ana", "https://a.example"}}, "", "an empty author"},
  };
  for (const Case &c : kCases) {
    // For a row without links the vector is empty, so the call gets a count of 0 and a data
    // pointer that may be null.
    std::vector<VelderLauncherCModAuthorLink> links(c.links.size());
    for (size_t i = 0; i < c.links.size(); ++i) put(links[i].label, c.links[i].first), put(links[i].url, c.links[i].second);
    EXPECT_EQ(written(mod_author_pieces(c.author, links.data(), static_cast<int>(links.size()))), c.shown) << c.why;
  }
}

TEST(ModAuthor, OnlyWebAddressesOpen) {
  struct Case {
    const char *address;
    bool opens;
  };
  // The scheme is matched in either letter case and must be followed by something. A blank or a
  // line break refuses the address wherever it stands, at the start, inside or at the end.
  const Case kCases[] = {{"https://e.org/mods", true},  {"HTTP://e.org", true},         {"http://", false},
                         {"https://", false},           {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
                         {"ftp://e.org", false},        {"https://e.org/a b", false},   {" https://e.org", false},
                         {"https://e.org/\n", false},   {"", false},                    {nullptr, false}};
  for (const Case &c : kCases) EXPECT_EQ(mod_link_openable(c.address), c.opens) << (c.address ? c.address : "(null)");
}

// ---- Resources ------------------------------------------------------------------------------------

TEST(ModResources, PatternsAndKinds) {
  struct Patterns {
    const char *text;
    std::vector<std::string> split;
  };
  // Empty pieces between commas are dropped, but blanks are kept: "*.bin, *.img" yields " *.img"
  // with its leading blank.
  const Patterns kPatterns[] = {{",*.bin,,*.img,", {"*.bin", "*.img"}},
                                {"*.bin, *.img", {"*.bin", " *.img"}},
                                {"", {}},
                                {",,", {}}};
  for (const Patterns &c : kPatterns) EXPECT_EQ(mod_resource_patterns(c.text), c.split) << c.text;
  struct Kind {
    const char *kind;
    bool folder;
  };
  // The comparison is exact, so "Folder" with a capital does not count as a folder.
  const Kind kKinds[] = {{"directory", true}, {"folder", true}, {"Folder", false}, {"file", false}, {"", false}};
  for (const Kind &c : kKinds) EXPECT_EQ(mod_resource_is_folder(c.kind), c.folder) << c.kind;
}

// ---- Provider calls -----------------------------------------------------------------------------

// A provider that records every call as one line and answers from the
// test's rows; the operations named in refuse answer 0.
struct Recorder {
  // Tests compare these lines whole, so rewording a line in table() means changing the expected
  // lists and the refuse entries too.
  std::vector<std::string> calls;
  std::vector<VelderLauncherCModPackage> packages;
  std::vector<VelderLauncherCModFeature> features;
  std::vector<VelderLauncherCModResource> resources;  // of every feature
  std::vector<std::string> refuse;
  // The error operation returns a pointer into this string, so it must not change while the page
  // may still read that text.
  std::string error;
  int versions = 1;

  static Recorder &of(void *user) { return *static_cast<Recorder *>(user); }
  // The call is recorded before refuse is consulted, so a refused call still appears in the list.
  // An entry must equal the whole line: "feature_enable p/c 0" refuses switching c off but not
  // switching it on.
  bool log(const std::string &call) {
    calls.push_back(call);
    for (const std::string &r : refuse)
      if (call == r) return false;
    return true;
  }
  // The lambdas capture nothing, so they convert to plain function pointers and reach the recorder
  // through the user pointer. The recorder must therefore stay at its address while the table is
  // in use. Operations not set here remain null.
  VelderLauncherCModProvider table() {
    VelderLauncherCModProvider p{};
    p.user = this;
    // The comma operator logs first and then yields the count. Counts and row reads ignore what
    // log returns, so refuse has no effect on them.
    p.package_count = [](void *u) { return of(u).log("package_count"), static_cast<int>(of(u).packages.size()); };
    p.package_get = [](void *u, int i, VelderLauncherCModPackage *out) {
      Recorder &r = of(u);
      r.log("package_get " + std::to_string(i));
      if (i < 0 || i >= static_cast<int>(r.packages.size())) return 0;
      *out = r.packages[i];
      return 1;
    };
    p.version_count = [](void *u, const char *id) { return of(u).log(std::string("version_count ") + id), of(u).versions; };
    p.version_get = [](void *, const char *, int, VelderLauncherCModVersion *) { return 0; };
    // There is no range check: any index gets a boolean option named after it, such as "o0". The
    // row's option_count decides how many are asked for.
    p.option_get = [](void *u, const char *id, int i, VelderLauncherCModOption *out) {
      of(u).log("option_get " + std::string(id) + " " + std::to_string(i));
      put(out->id, "o" + std::to_string(i));
      out->type = kModOptionBoolean;
      return 1;
    };
    // Answers 0 without logging, as version_get and feature_option_get do, so calls to these three
    // never show in an expected list.
    p.select = [](void *, const char *, const char *) { return 0; };
    p.install = [](void *u, const char *path) { return of(u).log(std::string("install ") + path) ? 1 : 0; };
    p.commit = [](void *u, const char *path) { return of(u).log(std::string("commit ") + path) ? 1 : 0; };
    p.error = [](void *u) { return of(u).log("error"), of(u).error.c_str(); };
    p.feature_count = [](void *u) { return of(u).log("feature_count"), static_cast<int>(of(u).features.size()); };
    p.feature_get = [](void *u, int i, VelderLauncherCModFeature *out) {
      Recorder &r = of(u);
      r.log("feature_get " + std::to_string(i));
      if (i < 0 || i >= static_cast<int>(r.features.size())) return 0;
      *out = r.features[i];
      return 1;
    };
    p.feature_option_get = [](void *, const char *, const char *, int, VelderLauncherCModOption *) { return 0; };
    p.feature_enable = [](void *u, const char *package, const char *feature, int on) {
      return of(u).log("feature_enable " + std::string(package) + "/" + feature + " " + std::to_string(on)) ? 1 : 0;
    };
    p.feature_set_option = [](void *u, const char *, const char *feature, const char *option, const char *value) {
      return of(u).log("feature_set_option " + std::string(feature) + "/" + option + " " + value) ? 1 : 0;
    };
    // The package and feature ids are ignored, so every feature has the same resources.
    p.feature_resource_count = [](void *u, const char *, const char *) {
      return of(u).log("feature_resource_count"), static_cast<int>(of(u).resources.size());
    };
    p.feature_resource_get = [](void *u, const char *, const char *, int i, VelderLauncherCModResource *out) {
      Recorder &r = of(u);
      r.log("feature_resource_get " + std::to_string(i));
      if (i < 0 || i >= static_cast<int>(r.resources.size())) return 0;
      *out = r.resources[i];
      return 1;
    };
    // Only the line is recorded; the row's path stays empty. A prompt that started again from the
    // first row after a pick would ask for the same resource twice.
    p.feature_resource_set_path = [](void *u, const char *, const char *, const char *resource, const char *path) {
      return of(u).log("feature_resource_set_path " + std::string(resource) + " " + path) ? 1 : 0;
    };
    return p;
  }
};

// A model whose provider is the recorder, a Dear ImGui context, and no
// desktop dialog (an empty PATH), so every pick opens the built-in browser.
class ModPages : public PsxModelTest {
 protected:
  void SetUp() override {
    PsxModelTest::SetUp();
    table = rec.table();
    // The host holds the address of the fixture's table, so a test can change an operation later
    // and the page sees it on the next call.
    model->host.mod_provider = &table;
  }
  // g_picker outlives the fixture, so a picker left open by one test would otherwise still be open
  // in the next.
  void TearDown() override { g_picker = BuiltinPickerState{}; }
  // The picker's answer, as the built-in browser gives it.
  static void answer(std::optional<std::string> path) {
    // A failed ASSERT leaves only this helper: the picker is not finished, but the calling test
    // goes on.
    ASSERT_TRUE(g_picker.open);
    // Finishing may open the next picker before it returns, as the prompt for missing resources
    // does.
    builtin_picker_finish(std::move(path));
  }
  NoDesktopDialogs no_dialogs{folder};
  Recorder rec;
  VelderLauncherCModProvider table{};
  UiHarness ui;
  const LauncherTheme theme = launcher_theme_for(nullptr);
};

TEST_F(ModPages, PackagesPageFetchesTheListThenTheSelection) {
  rec.packages = {package("a", "Alpha", "", ""), package("b", "Beta", "", "")};
  model->mod_selected_package = 1;
  ui.frame([&] { draw_mod_packages(model.get(), &theme); });
  // The list pass reads rows 0 and 1. Row 1 is then read again for the details of the selected
  // package, followed by its version count.
  const std::vector<std::string> want = {"package_count", "package_get 0", "package_get 1", "package_get 1",
                                         "version_count b"};
  EXPECT_EQ(rec.calls, want) << "in feature mode no package enable or options";
  EXPECT_EQ(model->mod_selected_package, 1);

  rec.calls.clear();
  model->mod_selected_package = 5;
  ui.frame([&] { draw_mod_packages(model.get(), &theme); });
  EXPECT_EQ(model->mod_selected_package, 0) << "a vanished selection moves to the first listed package";

  // Without the feature operations the page shows the package's options.
  table.feature_count = nullptr;
  // Only row 0 is left, which is also the selected one, and its two options lead to the two
  // option_get lines.
  rec.packages.resize(1);
  rec.packages[0].option_count = 2;
  rec.calls.clear();
  ui.frame([&] { draw_mod_packages(model.get(), &theme); });
  const std::vector<std::string> package_mode = {"package_count", "package_get 0",  "package_get 0",
                                                 "version_count a", "option_get a 0", "option_get a 1"};
  EXPECT_EQ(rec.calls, package_mode);
}

TEST_F(ModPages, DisableAllUndoesItsOwnWorkOnARefusal) {
  rec.features = {feature("p", "a", "", 1), feature("p", "b", "", 1), feature("p", "off", "", 0),
                  feature("p", "c", "", 1)};
  rec.refuse = {"feature_enable p/c 0"};
  rec.error = "Feature c is locked by the disc.";
  put(model->status_text, "");
  EXPECT_FALSE(mod_disable_all(model.get()));
  // All rows are read before the first change. The feature that was already off gets no call in
  // either direction, and the error text is fetched before the undo begins, so the undo's own
  // calls cannot replace the reason. The undo runs backwards: b, then a.
  const std::vector<std::string> want = {
      "feature_count",        "feature_get 0",        "feature_get 1",        "feature_get 2", "feature_get 3",
      "feature_enable p/a 0", "feature_enable p/b 0", "feature_enable p/c 0", "error",         "feature_enable p/b 1",
      "feature_enable p/a 1"};
  EXPECT_EQ(rec.calls, want);
  EXPECT_STREQ(model->status_text, "Feature c is locked by the disc.");

  rec.calls.clear();
  rec.refuse.clear();
  // The recorder never updates enabled, so the same three features are on again for this run. The
  // hidden row is passed over with the provider's hide_hidden_features also set.
  rec.features[0].hidden = 1;
  table.hide_hidden_features = 1;
  EXPECT_TRUE(mod_disable_all(model.get()));
  EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "feature_enable p/a 0"), 0) << "a concealed feature stays";
  EXPECT_STREQ(model->status_text, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(ModPages, FeatureListSortsAndKeepsTheSelectionListed) {
  // The expected order holds provider indexes: "g" has no group and leads with 3, the two Audio
  // rows tie on name and go by package id (2 before 1), and Video ends with 0.
  rec.features = {feature("p", "z", "Video"), feature("q", "same", "Audio"), feature("p", "same", "Audio"),
                  feature("p", "g", "")};
  model->mod_selected_feature = 9;
  const ModFeatureList list = mod_feature_list(model.get());
  std::vector<int> order;
  for (const ModFeatureListItem &e : list.entries) order.push_back(e.index);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0})) << "no group first, then group, name, package id";
  EXPECT_EQ(model->mod_selected_feature, 3) << "clamped to the list, then the first entry";

  put(model->mod_search, "nothing like it");
  // A negative selection with no match ends at row 0. The listed count stays 4 because it is taken
  // without regard to the search.
  model->mod_selected_feature = -1;
  const ModFeatureList none = mod_feature_list(model.get());
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.listed, 4);
  EXPECT_EQ(model->mod_selected_feature, 0) << "no entry matched: the first listed row";
}

TEST_F(ModPages, MissingResourcesAreAskedForInTurn) {
  rec.resources = {resource("first", 1), resource("second", 1, "/have/it.bin"), resource("optional", 0),
                   resource("third", 1)};
  prompt_missing_mod_resources(model.get(), "p", "f", 0);
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "first file");
  EXPECT_EQ(g_picker.filters, std::vector<std::string>{"*.bin"});
  EXPECT_EQ(g_picker.filter_description, "") << "no description, no filter text";
  answer(std::string("/picked/first.bin"));
  EXPECT_STREQ(model->status_text, "first file verified. Changes apply on PLAY.");
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "third file") << "the second has a path, the optional one is not asked for";
  // An empty answer is a cancel: it stores nothing, names the skipped resource in the status line
  // and leaves no picker open.
  answer(std::nullopt);
  EXPECT_STREQ(model->status_text, "third file not selected. Select it under Files before PLAY.");
  EXPECT_FALSE(g_picker.open);
  const std::vector<std::string> stored = {"feature_resource_set_path first /picked/first.bin"};
  std::vector<std::string> sets;
  // rfind with position 0 tests for a prefix, which keeps only the storing calls out of all the
  // recorded reads.
  for (const std::string &c : rec.calls)
    if (c.rfind("feature_resource_set_path", 0) == 0) sets.push_back(c);
  EXPECT_EQ(sets, stored);
}

TEST_F(ModPages, ARefusedPathEndsThePrompt) {
  rec.resources = {resource("first", 1), resource("second", 1)};
  rec.refuse = {"feature_resource_set_path first /wrong.bin"};
  rec.error = "That file is not the expected one.";
  prompt_missing_mod_resources(model.get(), "p", "f", 0);
  // The provider's reason must remain readable, and a further picker's outcome would overwrite the
  // status line.
  answer(std::string("/wrong.bin"));
  EXPECT_STREQ(model->status_text, "That file is not the expected one.");
  EXPECT_FALSE(g_picker.open) << "the second is not asked for";
}

TEST_F(ModPages, AFolderResourceOpensTheFolderPicker) {
  VelderLauncherCModResource r = resource("pack", 1);
  // The format field selects the picker's kind here; with it left empty, as in the prompt tests,
  // the pick is for a file with patterns.
  put(r.format, "folder");
  pick_mod_feature_resource(model.get(), "p", "f", &r, nullptr);
  ASSERT_TRUE(g_picker.open);
  EXPECT_EQ(g_picker.kind, PickKind::folder);
  answer(std::nullopt);
  EXPECT_STREQ(model->status_text, "") << "a cancelled pick without a prompt says nothing";
}

TEST_F(ModPages, InstallTakesTheChosenArchive) {
  struct Case {
    std::optional<std::string> path;
    std::vector<std::string> refuse;
    const char *status;
  };
  const Case kCases[] = {
      {std::nullopt, {}, ""},
      {std::string("/m/a.psxmod"), {}, "Package installed. Changes apply when you press PLAY."},
      {std::string("/m/bad.psxmod"), {"install /m/bad.psxmod"}, "The archive is damaged."},
  };
  rec.error = "The archive is damaged.";
  for (const Case &c : kCases) {
    put(model->status_text, "");
    rec.refuse = c.refuse;
    // A null path stands for a cancelled pick and leaves the status line as it was. A refused
    // install shows the provider's error instead of the success text passed in.
    mod_install_picked(model.get(), c.path ? c.path->c_str() : nullptr, "Package installed. Changes apply when you press PLAY.");
    EXPECT_STREQ(model->status_text, c.status);
  }
  EXPECT_STREQ(mod_install_extension(&table), ".psxmod");
  EXPECT_STREQ(mod_install_filter(&table), "Quorvalen mod package (.psxmod)");
  // The extension is null until this point, which gives the default; a provider's own value
  // replaces it.
  table.install_extension = ".zip";
  EXPECT_STREQ(mod_install_extension(&table), ".zip");
}

TEST_F(ModPages, ABooleanOptionIsTrueOnlyInSmallLetters) {
  const VelderLauncherCModFeature f = feature("p", "f", "");
  VelderLauncherCModOption o{};
  // If "TRUE" were read as on, the click would send "false" instead of "true".
  put(o.id, "turbo"), put(o.label, "Turbo"), put(o.value, "TRUE");
  o.type = kModOptionBoolean;
  ImVec2 box;
  auto draw = [&] {
    draw_mod_feature_option(model.get(), &f, &o);
    // GetItemRectMin reports the last item drawn, so it has to be read inside the frame, right
    // after the option. The first frame only serves to find the position.
    box = ImGui::GetItemRectMin();
  };
  ui.frame(draw);
  const float h = ImGui::GetFrameHeight();
  // The checkbox square is one frame height on each side, so half of that from its corner is its
  // centre.
  ui.click(ImVec2(box.x + h / 2, box.y + h / 2), draw);
  EXPECT_EQ(rec.calls, std::vector<std::string>{"feature_set_option f/turbo true"}) << "shown unticked, clicked on";

  rec.calls.clear();
  o.disabled = 1;
  ui.click(ImVec2(box.x + h / 2, box.y + h / 2), draw);
  EXPECT_TRUE(rec.calls.empty()) << "a disabled option is never saved";
}

TEST_F(ModPages, CommitRefusesTheLaunchWithTheReason) {
  struct Case {
    std::vector<std::string> refuse;
    std::string error;
    int bios_verifies;  // -1: no BIOS check
    bool launch;
    const char *status;
  };
  const Case kCases[] = {
      {{}, "", -1, true, ""},
      {{"commit /games/game.cue"}, "", -1, false, "The mod operation failed."},
      {{"commit /games/game.cue"}, "The mod needs disc 2.", -1, false, "The mod needs disc 2."},
      {{}, "", 0, false, "BIOS rejected by the check."},
      {{}, "", 1, true, ""},
  };
  std::snprintf(model->content_path, sizeof model->content_path, "/games/game.cue");
  for (const Case &c : kCases) {
    rec.refuse = c.refuse;
    rec.error = c.error;
    // -1 offers no BIOS and sets no callback. With 0 or 1 the callback returns 1 either way, so
    // the verdict comes from the ok field, and the text is shown when ok stays 0.
    model->host.bios_offered = c.bios_verifies >= 0;
    model->host.bios_verify_ex = nullptr;
    // The unary plus turns each lambda into a function pointer, giving both branches of the
    // conditional one common type.
    model->host.bios_verify = c.bios_verifies < 0 ? nullptr
                              : c.bios_verifies ? +[](const char *, VelderLauncherCBiosVerify *out) {
                                                    out->ok = 1;
                                                    return 1;
                                                  }
                                                : +[](const char *, VelderLauncherCBiosVerify *out) {
                                                    std::snprintf(out->text, sizeof out->text,
                                                                  "BIOS rejected by the check.");
                                                    return 1;
                                                  };
    put(model->status_text, "");
    EXPECT_EQ(mod_commit_launch(model.get()), c.launch) << c.status;
    EXPECT_STREQ(model->status_text, c.status);
  }
  // Without a model there is nothing to commit, so the launch goes ahead.
  EXPECT_TRUE(mod_commit_launch(nullptr));
}

// The worker body of a background commit, as a provider that prepares in
// the background would have it run.
TEST(ModCommitJob, WorkerPublishesTheResult) {
  struct Case {
    int (*commit)(void *, const char *);
    const char *(*error)(void *);
    int ok;
    std::string text;
  };
  // Static storage lets the captureless lambda below use the string and return a pointer that
  // stays valid after the call. Its 1500 letters are cut to 1023 in the result.
  static const std::string kLong(1500, 'x');
  // A standard exception's own message becomes the error text, while any other thrown value gets a
  // fixed one. A missing commit operation or an empty reason falls back to the general failure
  // text.
  const Case kCases[] = {
      {[](void *, const char *path) { return std::string(path) == "/d.cue" ? 1 : 0; }, nullptr, 1, ""},
      {[](void *, const char *) { return 0; }, [](void *) { return ""; }, 0, "The mod operation failed."},
      {[](void *, const char *) { return 0; }, [](void *) { return kLong.c_str(); }, 0, kLong.substr(0, 1023)},
      {[](void *, const char *) -> int { throw std::runtime_error("disc image unreadable"); }, nullptr, 0,
       "disc image unreadable"},
      {[](void *, const char *) -> int { throw 7; }, nullptr, 0, "The mod operation raised an exception."},
      {nullptr, nullptr, 0, "The mod operation failed."},
  };
  for (const Case &c : kCases) {
    LauncherModCommitJob job{};
    job.commit = c.commit;
    job.error = c.error;
    // The first row's commit succeeds only for this path, which proves the job passes it on.
    job.content_path = "/d.cue";
    // The body runs on the test's own thread, so the results can be read right after it without
    // waiting.
    mod_commit_job_run(&job);
    // Done is set in every row, failures and exceptions included, so code that waits for it is not
    // left hanging.
    EXPECT_EQ(job.done, 1);
    EXPECT_EQ(job.ok, c.ok) << c.text;
    EXPECT_EQ(job.error_text, c.text);
  }
}

}  // namespace
