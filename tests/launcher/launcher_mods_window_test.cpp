// tests/launcher/launcher_mods_window_test.cpp — the Mods view in a real
// window under Xvfb, driven by the launcher's debug script: a .psxmod the
// test writes is installed through the page's button and the built-in
// browser into the mod runtime's catalog, its feature switched on asks for
// the folder it needs, and a commit the provider refuses at PLAY keeps the
// launcher on the Mods view with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher/kit/file_browser.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/window/launcher_platform.h"
#include "mods/mod_launcher_provider.h"
#include "mods/mod_services.h"
#include "tests/launcher/launcher_shot.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/scripted_window.h"
#include "tests/mods/package/zip_writer.h"

namespace launcher_mods_window_test {

using namespace launcher_test;
namespace fs = std::filesystem;

constexpr int kW = 1100, kH = 868;
// The dashboard header's last button: "Mods", right of "Settings".
constexpr int kModsButtonX = kW - 80, kModsButtonY = 47;
// The Mods view's first row is the page choice; the install button below it.
constexpr int kInstallX = 90, kInstallY = 151;
// The built-in browser: a 720-wide modal, centred, 616 high; its listing's
// first row and its action button.
constexpr int kBrowserHeight = 616, kListTop = 195;
// The first feature's checkbox in the features list under the status line.
constexpr int kFeatureCheckX = 65, kFeatureCheckY = 287;
// The features page's status line under its buttons; the packages page's
// (the only page of a provider without features) beside its search field.
constexpr int kStatusTop = 168, kStatusBottom = 196;
constexpr int kPackagesRowY = 103;

std::string click(int x, int y) { return "click:" + std::to_string(x) + "," + std::to_string(y); }

// A PlayStation game with a disc its check accepts, and no desktop dialog
// (an empty PATH): every pick opens the built-in browser.
class ModsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    info = psx_game();
    config = folder.file("config.ini");
    info.config_ini_path = config.c_str();
    info.disc_verify = accept_any_disc;
    disc = folder.write("games/game.cue", std::string("FILE \"game.bin\" BINARY\n"));
  }
  void TearDown() override { unsetenv("LNG_SCRIPT"); }
  // Runs the window loop on a model of the game until the script ends.
  int run(const std::string &script) {
    ScriptedWindow window(script, "mods", kW, kH);
    const VelderLauncherCSettings settings = plain_settings();
    model = make_model(&settings, &info, disc.c_str());
    const LauncherTheme theme = launcher_theme_for(&info);
    return window.run(model.get(), &theme);
  }
  WorkFolder folder;
  NoDesktopDialogs no_dialogs{folder};
  VelderLauncherCGameInfo info;
  std::unique_ptr<LauncherModel> model;
  std::string config, disc;
};

// The package's one feature needs a folder; switched on from the list, it
// asks for that folder at once.
TEST_F(ModsWindow, InstallsAPackageThroughThePage) {
  std::string error;
  ASSERT_TRUE(QuorvalenV4::mod_runtime_initialize(folder.file("mods"), "kesto", 0, disc, &error)) << error;
  const std::string manifest =
      "format_version = 10\nid = \"wide\"\nversion = \"1.0.0\"\nname = \"Wide Screen\"\n\n[[target]]\n"
      "game_id = \"kesto\"\n\n[[feature]]\nid = \"main\"\nname = \"Wide picture\"\n"
      "\n[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"Texture folder\"\nformat = \"folder\"\n"
      "required = true\n";
  const mod_test::ZipBytes archive = mod_test::build_zip({mod_test::zip_item("manifest.toml", mod_test::text_bytes(manifest), true)});
  folder.write("games/wide.psxmod", std::vector<uint8_t>(archive.begin(), archive.end()));
  const VelderLauncherCModProvider *p = QuorvalenV4::mod_runtime_launcher_provider();
  info.mod_provider = p;
  ASSERT_EQ(p->package_count(p->user), 0);

  // The browser starts in the disc's folder, where the filter leaves the
  // archive as the listing's first row.
  const int left = (kW - 720) / 2, top = (kH - kBrowserHeight) / 2;
  const int row0 = top + kListTop + 24 + 9;
  const std::string before = folder.file("before.png"), browser = folder.file("browser.png"),
                    after = folder.file("after.png");
  run("wait:3;" + click(kModsButtonX, kModsButtonY) + ";wait:3;shot:" + before + ";" + click(kInstallX, kInstallY) + ";wait:3;shot:" + browser + ";" +
      click(left + 200, row0) + ";wait:2;" + click(left + 24 + 90, top + kBrowserHeight - 24 - 17) + ";wait:3;shot:" +
      after + ";" + click(kFeatureCheckX, kFeatureCheckY) + ";wait:3;quit");
  ASSERT_EQ(p->package_count(p->user), 1) << "see " << before << " and " << browser;
  VelderLauncherCModPackage row{};
  ASSERT_EQ(p->package_get(p->user, 0, &row), 1);
  EXPECT_STREQ(row.id, "wide");
  EXPECT_TRUE(fs::is_regular_file(folder.file("mods/installed/wide/1.0.0/manifest.toml")));
  EXPECT_STREQ(model->status_text, "Package installed. Changes apply when you press PLAY.");
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot a(before), b(after);
  ASSERT_NE(b.px, nullptr);
  EXPECT_FALSE(a.any(24, kStatusTop, kW - 24, kStatusBottom, theme.warn)) << "no status line before";
  EXPECT_TRUE(b.any(24, kStatusTop, kW - 24, kStatusBottom, theme.warn)) << "the status line in the warning colour";

  VelderLauncherCModFeature feature{};
  ASSERT_EQ(p->feature_get(p->user, 0, &feature), 1);
  EXPECT_EQ(feature.enabled, 1) << "see " << after;
  EXPECT_TRUE(g_picker.open) << "the missing folder is asked for";
  EXPECT_EQ(g_picker.kind, PickKind::folder);
  EXPECT_STREQ(g_picker.title, "Texture folder");
  g_picker = BuiltinPickerState{};
}

// A provider of packages only, whose commit refuses with a reason.
struct RefusingProvider {
  static int count(void *) { return 0; }
  static int get(void *, int, VelderLauncherCModPackage *) { return 0; }
  static int commit(void *, const char *) { return 0; }
  static const char *error(void *) { return "The widescreen mod needs the second disc."; }
  static VelderLauncherCModProvider table() {
    VelderLauncherCModProvider p{};
    p.package_count = count;
    p.package_get = get;
    p.commit = commit;
    p.error = error;
    return p;
  }
};

TEST_F(ModsWindow, ARefusedCommitAtPlayStaysOnTheModsView) {
  const VelderLauncherCModProvider provider = RefusingProvider::table();
  info.mod_provider = &provider;
  const std::string shot = folder.file("refused.png");
  // PLAY's centre: 24 in from the right, the footer's baseline 84 up.
  EXPECT_EQ(run("wait:3;" + click(kW - 24 - 105, kH - 84 + 23) + ";wait:3;shot:" + shot + ";quit"), kLauncherExitQuit);
  EXPECT_EQ(model->view, kLauncherViewMods);
  EXPECT_STREQ(model->status_text, "The widescreen mod needs the second disc.");
  const LauncherTheme theme = launcher_theme_for(&info);
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  EXPECT_TRUE(s.any(24, kPackagesRowY - 12, kW - 24, kPackagesRowY + 12, theme.warn))
      << "the reason beside the search field";
}

}  // namespace
