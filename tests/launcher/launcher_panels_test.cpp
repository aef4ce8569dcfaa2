// tests/launcher/launcher_panels_test.cpp — the settings panels' rules
// without a window: the shader preset scan of a folder the test makes, the
// memory-card slot view from 128 KiB card images the test writes, the card
// columns, the player card's picture and the panel a host hides, the
// deadzone slider's range, the binding tables' columns in a narrow window,
// the keyboard table's duplicate list (the d-pad and the stick on one key
// too), and the other profiles' gyro output, grid columns and auto-map
// sequence; the video panel's lowest dynamic resolution and its aspect row.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/memcard/memcard.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/menu_services.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/controller_view_internal.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/ui_harness.h"

namespace launcher_panels_test {

using namespace launcher_test;
using namespace qv::launcher::screens;
namespace fs = std::filesystem;

// ---- Shader presets ------------------------------------------------------------------------------

TEST(ShaderPresets, ScanKeepsShaderFilesAndNamesThem) {
  WorkFolder folder;
  for (const char *name : {"shaders/a.GLSLP", "shaders/b.GlSl", "shaders/c.glsl.txt", "shaders/d.slangp",
                           "shaders/_old/x.glsl", "shaders/.git/y.glsl", "shaders/_base.glsl",
                           "shaders/crt/crt-easymode.glslp", "shaders/my_shader-x2.glsl"})
    folder.write(name, std::string("void main() {}\n"));
  fs::create_directories(folder.file("shaders/empty.glsl.d"));
  refresh_shader_presets_in(folder.file("shaders").c_str());
  std::vector<std::string> labels, paths;
  for (const ShaderPresetEntry &e : shader_presets()) labels.push_back(e.label), paths.push_back(e.path);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "Crt Crt Easymode", "My Shader X2"}));
  EXPECT_EQ(paths[2], fs::path(folder.file("shaders/crt/crt-easymode.glslp")).generic_string());

  refresh_shader_presets_in(folder.file("no-such-folder").c_str());
  EXPECT_TRUE(shader_presets().empty()) << "a missing folder lists nothing";
}

TEST(ShaderPresets, LabelsAndMatching) {
  struct Case {
    const char *relative, *label;
  };
  for (const Case &c : {Case{"my_shader-x2.glsl", "My Shader X2"}, Case{"crt/crt-easymode.glslp", "Crt Crt Easymode"},
                        Case{"v1.2/scan.glsl", "V1.2 Scan"}, Case{"noext", "Noext"}})
    EXPECT_EQ(shader_preset_label(c.relative), c.label) << c.relative;
  WorkFolder folder;
  const std::string file = folder.write("assets/shaders/crt.glsl", std::string("x"));
  EXPECT_TRUE(shader_path_matches(file.c_str(), "assets/shaders/crt.glsl")) << "relative from the current folder";
  EXPECT_TRUE(shader_path_matches(file.c_str(), "./assets/../assets/shaders/crt.glsl"));
  EXPECT_FALSE(shader_path_matches(file.c_str(), ""));
  EXPECT_FALSE(shader_path_matches(file.c_str(), "assets/shaders/other.glsl"));
}

// The shader row's Folder button creates and opens the folder the preset
// list scans (beside the program), not one under the current folder.
std::vector<std::string> g_opened_urls;

TEST_F(PsxModelTest, TheShaderFolderButtonOpensTheFolderTheListScans) {
  model->host.shader_offered = 1;
  const std::string root = folder.program_file("assets/shaders");
  g_opened_urls.clear();
  shader_presets_set_root(root.c_str(), [](const char *url) { g_opened_urls.push_back(url); });
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  ui.frame([&] { draw_shader_row(model.get(), &theme); });
  ImGui::ActivateItem(ImGui::FindWindowByName("mods")->GetID(launcher_i18n_text("Folder")));
  for (int i = 0; i < 2; ++i) ui.frame([&] { draw_shader_row(model.get(), &theme); });
  shader_presets_set_root(nullptr, nullptr);
  EXPECT_TRUE(fs::is_directory(root)) << "created beside the program";
  EXPECT_FALSE(fs::exists(folder.file("assets/shaders"))) << "nothing under the current folder";
  ASSERT_EQ(g_opened_urls.size(), 1u);
  EXPECT_NE(g_opened_urls[0].find(fs::path(root).filename().string()), std::string::npos) << g_opened_urls[0];
  EXPECT_NE(g_opened_urls[0].find("program"), std::string::npos) << g_opened_urls[0];
}

// The saves panel by the profile's save kind: memory cards (the PlayStation
// profile) always; a battery save (the cartridge profiles) while the host
// offers its save RAM; a profile that keeps no saves, or none, never, save
// RAM offered or not.
TEST_F(PsxModelTest, TheSavesPanelFollowsTheProfilesSaveRule) {
  LauncherSystemProfile no_saves = *launcher_profile_psx();
  no_saves.save_kind = kLauncherSaveNone;
  struct Case {
    const char *what;
    const LauncherSystemProfile *profile;
    const char *sram;
    int shown;
  };
  const Case kCases[] = {
      {"memory cards", launcher_profile_psx(), nullptr, 1},
      {"memory cards, save RAM named", launcher_profile_psx(), "/games/a.srm", 1},
      {"battery, no save RAM offered", launcher_profile_snes(), nullptr, 0},
      {"battery, an empty save path", launcher_profile_snes(), "", 0},
      {"battery, the host's save RAM", launcher_profile_snes(), "/games/zelda.srm", 1},
      {"no saves", &no_saves, nullptr, 0},
      {"no saves, save RAM named", &no_saves, "/games/a.srm", 0},
      {"no profile", nullptr, "/games/a.srm", 0},
  };
  for (const Case &c : kCases) {
    model->profile = c.profile;
    model->host.sram_path = c.sram;
    EXPECT_EQ(avail_save(model.get()), c.shown) << c.what;
  }
  EXPECT_EQ(avail_save(nullptr), 0);
  model->profile = launcher_profile_psx();
  model->host.sram_path = nullptr;
}

// The audio panel's sample-rate row (a button 30 high) is there unless
// the profile removes that choice.
TEST_F(PsxModelTest, TheAudioPanelOffersTheSampleRateUnlessTheProfileRemovesIt) {
  LauncherSystemProfile fixed_rate = *launcher_profile_psx();
  fixed_rate.no_sample_rate = 1;
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto height = [&](const LauncherSystemProfile *profile) {
    model->profile = profile;
    float top = 0, bottom = 0;
    ui.frame([&] {
      top = ImGui::GetCursorPosY();
      draw_audio_controls(model.get(), &theme);
      bottom = ImGui::GetCursorPosY();
    });
    return bottom - top;
  };
  model->host.spu_hq_offered = 0;
  model->host.language_count = 0;
  const float with_rate = height(launcher_profile_psx()), without = height(&fixed_rate);
  EXPECT_NEAR(with_rate - without, 30 + ImGui::GetStyle().ItemSpacing.y, 1.0f) << "one row less";
  model->profile = launcher_profile_psx();
}

// ---- Video panel -----------------------------------------------------------------------------------

// "Lowest resolution" names the stored height's entry (any height it does
// not list reads "720p") and stores only an entry the player chooses: a
// height set in settings.toml survives a launcher that only draws it.
TEST_F(PsxModelTest, TheLowestResolutionRowStoresOnlyAChosenHeight) {
  struct Case {
    int stored;
    const char *choose;  // null: nothing chosen
    const char *shown;
    int after;
  };
  const Case kCases[] = {
      {2160, nullptr, "720p", 2160}, {900, nullptr, "720p", 900},   {1, nullptr, "Native", 1},
      {1440, nullptr, "1440p", 1440}, {900, "720p", "720p", 720},   {2160, "1080p", "720p", 1080},
  };
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto draw = [&] { draw_display_controls(model.get(), &theme); };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.stored);
    model->settings.renderer = 1;
    model->settings.internal_resolution = 720;
    model->settings.dynamic_resolution = 1;
    model->settings.dynamic_resolution_min = c.stored;
    const std::string text = ui.frame_text(draw);
    EXPECT_NE(text.find(std::string("Lowest resolution { ") + c.shown + " }"), std::string::npos) << text;
    EXPECT_EQ(model->settings.dynamic_resolution_min, c.stored) << "drawn, nothing chosen";
    if (c.choose) {
      ImGui::ActivateItem(ImGui::FindWindowByName("mods")->GetID("##dynamic_resolution_min"));
      for (int i = 0; i < 2; ++i) ui.frame(draw);  // the list opens
      ImGui::ActivateItem(ImGui::FindWindowByName("##Combo_00")->GetID(c.choose));
      for (int i = 0; i < 2; ++i) ui.frame(draw);
    }
    ui.frame(draw);
    EXPECT_EQ(model->settings.dynamic_resolution_min, c.after) << (c.choose ? c.choose : "nothing chosen");
  }
}

// The aspect row: the host's label (else "Aspect ratio"), its hover text,
// and its EXPERIMENTAL mark in the warning colour 8 pixels after the
// button, which then ends the mark's width and 8 pixels before the edge.
TEST_F(PsxModelTest, TheAspectRowTakesTheHostsLabelHoverTextAndMark) {
  struct Case {
    const char *label, *tip;
    int experimental;
    const char *shown;
  };
  const Case kCases[] = {
      {nullptr, nullptr, 0, "Aspect ratio"},
      {"", "", 0, "Aspect ratio"},
      {"Wide view", "Stretches the picture to the window.", 0, "Wide view"},
      {"Wide view", "Stretches the picture to the window.", 1, "Wide view"},
  };
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  model->host.aspect_row_offered = 1;
  ImVec2 last_min, last_max;
  float right = 0;
  const auto draw = [&] {
    draw_aspect_row(model.get(), &theme);
    last_min = ImGui::GetItemRectMin(), last_max = ImGui::GetItemRectMax();
    right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.shown + std::string(c.experimental ? ", experimental" : ""));
    model->host.aspect_row_label = c.label;
    model->host.aspect_tooltip = c.tip;
    model->host.aspect_experimental = c.experimental;
    ImGui::GetIO().MousePos = ImVec2(-1, -1);
    const std::string text = ui.frame_text(draw);
    EXPECT_EQ(text.rfind(c.shown, 0), 0u) << text;
    EXPECT_EQ(text.find("EXPERIMENTAL") != std::string::npos, c.experimental != 0) << text;
    EXPECT_NEAR(last_max.x, right, 1.0f) << "the row ends at the right edge";
    float button_right = right;
    if (c.experimental) {
      const float mark_w = ImGui::CalcTextSize("EXPERIMENTAL").x;
      EXPECT_NEAR(last_max.x - last_min.x, mark_w, 1.0f);
      button_right = last_min.x - 8;
      const ImDrawList *list = ImGui::FindWindowByName("mods")->DrawList;
      EXPECT_EQ(list->VtxBuffer.back().col, ImGui::ColorConvertFloat4ToU32(shell_color(theme.warn)))
          << "the mark in the warning colour";
    }
    // The pointer rests on the button past the hover delay.
    ImGui::GetIO().MousePos = ImVec2(button_right - 20, last_min.y + 10);
    for (int i = 0; i < 40; ++i) ui.frame(draw);
    const std::string hovered = ui.frame_text(draw);
    EXPECT_EQ(hovered.find("Stretches the picture") != std::string::npos, c.tip && c.tip[0]) << hovered;
  }
  ImGui::GetIO().MousePos = ImVec2(-1, -1);
}

// ---- Memory cards ----------------------------------------------------------------------------------

constexpr size_t kCardBytes = 131072;

// A formatted card image whose directory marks the given blocks (1..15) as the first block of a save.
std::vector<uint8_t> card_with(const std::vector<int> &used) {
  std::vector<uint8_t> image(kCardBytes);
  memcard_format(image.data());
  for (int block : used) image[block * 128] = 0x51;
  return image;
}

TEST(MemcardSlots, BlockCountsAndNamesFromCardImages) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = psx_game();
  info.memcard_inspect = ae_memcard_inspect;
  VelderLauncherCSettings s = plain_settings();
  auto m = make_model(&s, &info);
  std::vector<int> all;
  for (int b = 1; b <= 15; ++b) all.push_back(b);
  struct Case {
    const char *what, *file;
    std::vector<int> used;
    const char *name, *count;
    uint16_t mask;
  };
  const Case kCases[] = {
      {"a full card", "cards/full.mcd", all, "full.mcd", "15 / 15", 0x7FFF},
      {"an empty card", "cards/empty.mcd", {}, "empty.mcd", "0 / 15", 0},
      {"three saves", "cards/some.mcr", {1, 3, 15}, "some.mcr", "3 / 15", 0x4005},
      {"a long name", "cards/a-very-long-memory-card-file-name-for-tests.mcd", {2}, "a-very-long-memory-card-file-name-for-t",
       "1 / 15", 0x2},
  };
  for (const Case &c : kCases) {
    launcher_model_set_memcard_path(m.get(), 1, folder.write(c.file, card_with(c.used)).c_str());
    const MemcardSlotView v = memcard_slot_view(m.get(), 1);
    EXPECT_STREQ(v.name, c.name) << c.what;
    EXPECT_STREQ(v.count, c.count) << c.what;
    EXPECT_EQ(v.used_mask, c.mask) << c.what;
    EXPECT_EQ(v.used, static_cast<int>(c.used.size())) << c.what;
  }
  // A path that ends in a separator names the slot instead.
  launcher_model_set_memcard_path(m.get(), 0, (folder.file("cards") + "/").c_str());
  EXPECT_STREQ(memcard_slot_view(m.get(), 0).name, "Memory Card 1");
  EXPECT_STREQ(memcard_slot_view(m.get(), 1).count, "1 / 15");
  launcher_model_set_memcard_path(m.get(), 1, "");
  EXPECT_STREQ(memcard_slot_view(m.get(), 1).name, "Memory Card 2");
  EXPECT_EQ(memcard_slot_view(m.get(), 2).used, 0) << "no third slot";
}

TEST(MemcardSlots, CardsStackWhenTwoDoNotFit) {
  struct Case {
    float available;
    int columns;
  };
  for (const Case &c : {Case{608, 2}, Case{607, 1}, Case{300, 1}, Case{120, 1}, Case{2000, 2}})
    EXPECT_EQ(memcard_columns(c.available, 8, 2), c.columns) << c.available;
  EXPECT_EQ(memcard_columns(2000, 8, 1), 1) << "never more columns than slots";
}

// ---- Players and the configuration view ------------------------------------------------------------

TEST_F(PsxModelTest, PlayerPictureFollowsSourceAndMode) {
  struct Case {
    const char *what;
    int source, mode, picture;
  };
  const Case kCases[] = {
      {"a gamepad in analog mode", kLauncherSourceGamepad, kLauncherPadModeAnalog, 1},
      {"a gamepad in d-pad mode", kLauncherSourceGamepad, kLauncherPadModeDpad, 2},
      {"the keyboard shows the digital pad even in analog mode", kLauncherSourceKeyboard, kLauncherPadModeAnalog, 2},
      {"no source", kLauncherSourceNone, kLauncherPadModeAnalog, 1},
  };
  for (const Case &c : kCases) {
    model->settings.player_source[0] = c.source;
    model->settings.pad_mode[0] = c.mode;
    EXPECT_EQ(player_picture_kind(model.get(), 0), c.picture) << c.what;
  }
  model->profile = launcher_profile_snes();
  EXPECT_EQ(player_picture_kind(model.get(), 0), 0) << "a profile without an analog picture";
}

// The player card is drawn unless the host hides the whole panel.
TEST_F(PsxModelTest, TheHostCanHideTheControllerPanel) {
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  for (const int hidden : {0, 1}) {
    model->host.controller_panel_hidden = hidden;
    const std::string text = ui.frame_text([&] { panel_controller_draw(model.get(), &theme); });
    EXPECT_EQ(text.find("Configure") != std::string::npos, !hidden) << "hidden " << hidden << ": " << text;
    EXPECT_EQ(text.empty(), hidden != 0) << "hidden " << hidden << ": " << text;
  }
  model->host.controller_panel_hidden = 0;
}

TEST(ControllerView, DeadzoneSliderRange) {
  for (const auto &[value, max] : std::vector<std::pair<int, int>>{{0, 50}, {40, 50}, {50, 50}, {51, 100}, {60, 100}})
    EXPECT_EQ(deadzone_slider_max(value), max) << value;
}

TEST(ControllerView, BindTablesTakeAsManyColumnsAsFit) {
  struct Case {
    float available, column;
    int columns;
  };
  // The keyboard table's column in the launcher's font: 160 of names, two
  // 112 buttons 6 apart and 16 of padding (406); the launcher's 1100-wide
  // window leaves about 990.
  const Case kCases[] = {{1300, 406, 3}, {1218, 406, 3}, {1217, 406, 2}, {990, 406, 2},
                         {400, 406, 1},  {0, 406, 1},    {5000, 316, 3}, {990, 316, 3}};
  for (const Case &c : kCases)
    EXPECT_EQ(psx_bind_table_columns(c.available, c.column), c.columns) << c.available << " / " << c.column;
}

// A d-pad direction and the left-stick direction on one key (as the default
// map has them, from the arrows) are two inputs on one key like any other:
// both cells are marked and each names the other.
TEST_F(PsxModelTest, ADpadDirectionAndItsStickDirectionOnOneKeyAreDuplicates) {
  LauncherModel &m = *model;
  const char *const kDirections[] = {"Up", "Down", "Left", "Right"};
  for (int i = 0; i < kLauncherPadButtons; ++i) {
    std::snprintf(m.key_label[0][i], kLauncherLabelSize, "K%d", i);
    std::snprintf(m.key_label_alt[0][i], kLauncherLabelSize, "(unbound)");
  }
  for (int d = 0; d < 4; ++d) {
    std::snprintf(m.key_label[0][d], kLauncherLabelSize, "%s", kDirections[d]);
    std::snprintf(m.key_label[0][16 + d], kLauncherLabelSize, "%s", kDirections[d]);
  }
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(binding_duplicated(&m, 0, d, 0)) << kDirections[d];
    EXPECT_TRUE(binding_duplicated(&m, 0, 16 + d, 0)) << "L-Stick " << kDirections[d];
    EXPECT_EQ(binding_duplicates(&m, 0, d, 0), std::string("L-Stick ") + kDirections[d]);
    EXPECT_EQ(binding_duplicates(&m, 0, 16 + d, 0), kDirections[d]);
  }
  std::snprintf(m.key_label_alt[0][6], kLauncherLabelSize, "Up");  // Cross's alternate
  EXPECT_EQ(binding_duplicates(&m, 0, 0, 0), "Cross, L-Stick Up");
  EXPECT_EQ(binding_duplicates(&m, 0, 6, 1), "Up, L-Stick Up");
  std::snprintf(m.key_label_alt[0][0], kLauncherLabelSize, "Up");  // Up's own alternate
  EXPECT_TRUE(binding_duplicated(&m, 0, 0, 1)) << "one input's two slots on one key";
  std::snprintf(m.key_label[0][18], kLauncherLabelSize, "K18");  // L-Stick Left elsewhere
  EXPECT_FALSE(binding_duplicated(&m, 0, 2, 0)) << "Left alone on its key";
}

// The keyboard table in a window narrower than its three columns: every
// column of its binding table has its whole width inside the section, none
// squeezed at the edge.
TEST_F(PsxModelTest, TheControllerViewFitsANarrowWindow) {
  UiHarness ui;  // an 800-wide window
  LauncherTheme theme = launcher_theme_for(&info);
  for (int i = 0; i < 2; ++i) ui.frame([&] { draw_controller_config_view(model.get(), &theme); });
  ImGuiContext &g = *ImGui::GetCurrentContext();
  // A column holds the names (the widest plus 20, at least 90), 16 of
  // padding and two 112-wide key cells 6 apart, however much room is left.
  float names = 0;
  for (int i = 0; i < kLauncherPadButtons; ++i)
    names = std::max(names, ImGui::CalcTextSize(profile_input_name(model.get(), i)).x);
  const float key_column = std::max(90.0f, names + 20) + 16 + 6 + 2 * 112;
  int tables = 0;
  for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
    const ImGuiTable *t = g.Tables.TryGetMapData(n);
    if (!t || !t->OuterWindow || !std::strstr(t->OuterWindow->Name, "cfg_binds")) continue;
    ++tables;
    EXPECT_NEAR(t->Columns[0].WidthGiven, key_column, 1) << "the cells stay 112 wide";
    // A column that does not fit is squeezed to what is left of the width.
    const float first = t->Columns[0].MaxX - t->Columns[0].MinX;
    for (int c = 1; c < t->ColumnsCount; ++c)
      EXPECT_NEAR(t->Columns[c].MaxX - t->Columns[c].MinX, first, 1) << t->OuterWindow->Name << " column " << c;
    EXPECT_LE(t->Columns[t->ColumnsCount - 1].MaxX, t->OuterWindow->ClipRect.Max.x) << t->OuterWindow->Name;
  }
  EXPECT_EQ(tables, 1) << "the keyboard table";
}

// The child region of a section drawn in the last frame, by the id it was
// begun with; null when it was not drawn.
ImGuiWindow *section_drawn(const char *id) {
  for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active || !(w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
    const char *slash = std::strrchr(w->Name, '/');
    const std::string name = slash ? slash + 1 : w->Name;
    if (name.rfind(std::string(id) + "_", 0) == 0) return w;
  }
  return nullptr;
}

// A mod provider of two features, the second marked as adding camera
// controls.
struct CameraFeatures {
  int camera_enabled = 1;
};
CameraFeatures g_camera_features;

VelderLauncherCModProvider camera_provider() {
  VelderLauncherCModProvider p{};
  p.feature_count = [](void *) { return 2; };
  p.feature_get = [](void *, int index, VelderLauncherCModFeature *out) {
    std::snprintf(out->id, sizeof out->id, "%s", index == 0 ? "colours" : "voxel");
    out->enabled = index == 0 ? 1 : g_camera_features.camera_enabled;
    out->camera = index == 1;
    return index >= 0 && index < 2 ? 1 : 0;
  };
  return p;
}

// Player 1's camera section follows the first feature that carries the
// camera flag: drawn while it is enabled, for player 1 only.
TEST_F(PsxModelTest, TheCameraSectionShowsWhileACameraFeatureIsEnabled) {
  const VelderLauncherCModProvider provider = camera_provider();
  model->host.mod_provider = &provider;
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto drawn = [&](int player) {
    model->config_player = player;
    ui.frame([&] { draw_controller_config_view(model.get(), &theme); });
    return section_drawn("cfg_camera") != nullptr;
  };
  g_camera_features = CameraFeatures{};
  EXPECT_TRUE(drawn(0));
  EXPECT_FALSE(drawn(1)) << "player 1 only";
  g_camera_features.camera_enabled = 0;
  EXPECT_FALSE(drawn(0)) << "the camera feature switched off";
  model->host.mod_provider = nullptr;
  EXPECT_FALSE(drawn(0)) << "no provider";
  model->config_player = 0;
}

// The host's no-input-bindings flag ends the view after the source section:
// no binding table and no shortcuts.
TEST_F(PsxModelTest, TheHostsNoBindingsFlagEndsTheView) {
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  for (const int hidden : {0, 1}) {
    model->host.bind_table_hidden = hidden;
    ui.frame([&] { draw_controller_config_view(model.get(), &theme); });
    EXPECT_NE(section_drawn("cfg_src"), nullptr) << hidden;
    EXPECT_EQ(section_drawn("cfg_binds") != nullptr, !hidden) << hidden;
    EXPECT_EQ(section_drawn("cfg_assist_binds") != nullptr, !hidden) << hidden;
  }
  model->host.bind_table_hidden = 0;
}

// The other profiles' rename popup opens centred on the main viewport each
// time, as the PlayStation's does: opened, cancelled, and opened again once
// the launcher's window has grown, it is centred in the larger window.
TEST_F(PsxModelTest, TheOtherProfilesRenamePopupOpensCentred) {
  model->profile = launcher_profile_snes();
  model->settings.player_source[0] = kLauncherSourceGamepad;
  std::snprintf(model->settings.gamepad_guid[0], sizeof model->settings.gamepad_guid[0], "guid-a");
  std::snprintf(model->gamepad_name[0], sizeof model->gamepad_name[0], "Pad");
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) ui.frame([&] { draw_controller_config_view(model.get(), &theme); });
  };
  const char *title = launcher_i18n_text("Rename Controller");
  for (const ImVec2 display : {ImVec2(800, 600), ImVec2(1200, 900)}) {
    ImGui::GetIO().DisplaySize = display;
    frames(1);
    ImGuiWindow *source = section_drawn("cfg_src");
    ASSERT_NE(source, nullptr);
    ImGui::ActivateItem(source->GetID(launcher_i18n_text("Rename")));
    frames(3);
    ImGuiWindow *popup = ImGui::FindWindowByName(title);
    ASSERT_TRUE(popup && popup->Active) << "the Rename button opens the popup";
    EXPECT_NEAR(popup->Pos.x + popup->Size.x / 2, display.x / 2, 1) << display.x;
    EXPECT_NEAR(popup->Pos.y + popup->Size.y / 2, display.y / 2, 1) << display.y;
    ImGui::ActivateItem(popup->GetID(launcher_i18n_text("Cancel")));
    frames(3);
    EXPECT_FALSE(ImGui::FindWindowByName(title)->Active) << "Cancel closes it";
  }
  model->profile = launcher_profile_psx();
}

TEST_F(PsxModelTest, DuplicateKeysNameTheOtherInputs) {
  LauncherModel &m = *model;
  for (int i = 0; i < kLauncherPadButtons; ++i) {
    std::snprintf(m.key_label[0][i], sizeof m.key_label[0][i], "K%d", i);
    std::snprintf(m.key_label_alt[0][i], sizeof m.key_label_alt[0][i], "(unbound)");
  }
  std::snprintf(m.key_label[0][1], kLauncherLabelSize, "Up");       // Down's primary
  std::snprintf(m.key_label[0][0], kLauncherLabelSize, "Up");       // Up's primary
  std::snprintf(m.key_label_alt[0][6], kLauncherLabelSize, "Up");   // Cross's alternate
  std::snprintf(m.key_label[0][7], kLauncherLabelSize, "Space");    // Square's primary and alternate
  std::snprintf(m.key_label_alt[0][7], kLauncherLabelSize, "Space");
  struct Case {
    int input, slot;
    const char *others;
  };
  const Case kCases[] = {
      {0, 0, "Down, Cross"}, {1, 0, "Up, Cross"}, {6, 1, "Up, Down"},
      {7, 0, "Square"},      {7, 1, "Square"},    {2, 0, ""},        {2, 1, ""},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(binding_duplicates(&m, 0, c.input, c.slot), c.others) << c.input << " slot " << c.slot;
}

// ---- Other profiles' sections ----------------------------------------------------------------------

// The mouse and motion sections are headed by the eyebrow heading: an
// accent bar (a rounded 3-pixel rectangle, many corners) at the section's
// left edge on the heading's line, the letters 10 pixels after it.
TEST_F(PsxModelTest, TheOfferedInputSectionsWearTheEyebrowHeading) {
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  model->host.mouse_offered = model->host.gyro_offered = 1;
  model->settings.player_source[0] = kLauncherSourceKeyboard;
  ui.frame([&] { other_sections_before_binds(model.get(), &theme, 0); });
  ImGuiContext &g = *ImGui::GetCurrentContext();
  for (const char *section : {"cfg_mouse", "cfg_motion"}) {
    const ImGuiWindow *w = nullptr;
    for (const ImGuiWindow *each : g.Windows)
      if (std::strstr(each->Name, section)) w = each;
    ASSERT_NE(w, nullptr) << section;
    const ImVec2 start = w->DC.CursorStartPos;
    const float line = ImGui::GetTextLineHeight();
    int bar_corners = 0;
    for (const ImDrawVert &v : w->DrawList->VtxBuffer)
      if (v.pos.x >= start.x - 1 && v.pos.x <= start.x + 4 && v.pos.y >= start.y && v.pos.y <= start.y + line) ++bar_corners;
    EXPECT_GE(bar_corners, 8) << section << ": no accent bar before the heading";
  }
  model->host.mouse_offered = model->host.gyro_offered = 0;
  model->settings.player_source[0] = kLauncherSourceNone;
}

TEST(OtherProfiles, GyroOutputIsClamped) {
  struct Case {
    float rate, sensitivity, output;
  };
  for (const Case &c : {Case{1, 1, -128}, Case{-2, 0.5f, 128}, Case{20, 1, -1536}, Case{-20, 4, 1536}, Case{0, 4, 0}})
    EXPECT_FLOAT_EQ(gyro_output(c.rate, c.sensitivity), c.output) << c.rate;
}

TEST_F(PsxModelTest, GenericGridColumnsAndAutoMap) {
  static const int32_t kGrid[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  LauncherSystemProfile profile = *launcher_profile_snes();
  profile.gamepad_bind_order = kGrid;
  profile.gamepad_bind_order_count = 12;
  profile.gamepad_bind_order_flags = 3;  // 4 rows by 3 columns
  model->profile = &profile;
  EXPECT_EQ(generic_grid_columns(model.get(), 12, 2000, 100), 3) << "the layout grid";
  EXPECT_EQ(generic_grid_columns(model.get(), 13, 2000, 100), 4) << "13 inputs: computed, at most 4";
  EXPECT_EQ(generic_grid_columns(model.get(), 13, 250, 100), 2);
  EXPECT_EQ(generic_grid_columns(model.get(), 13, 50, 100), 1);

  static std::vector<int> captured;
  captured.clear();
  const auto capture = [](LauncherModel *, int input) {
    captured.push_back(input);
    return 1;
  };
  auto_map_state() = {0, 0};
  auto_map_frame(model.get(), 0, 3, false, true, false, capture);
  auto_map_frame(model.get(), 1, 3, false, true, false, capture);  // another player's frame
  auto_map_frame(model.get(), 0, 3, false, false, true, capture);  // the gamepad is not at rest
  auto_map_frame(model.get(), 0, 3, false, true, true, capture);
  EXPECT_EQ(captured, (std::vector<int>{0, 1}));
  EXPECT_EQ(auto_map_state().i, 2);
  auto_map_frame(model.get(), 0, 3, true, true, false, capture);
  EXPECT_EQ(auto_map_state().i, -1) << "Escape ends the sequence";
  EXPECT_EQ(captured.size(), 2u) << "without starting the next capture";
  auto_map_state() = {0, 3};
  auto_map_frame(model.get(), 0, 3, false, true, false, capture);
  EXPECT_EQ(auto_map_state().player, -1) << "past the last input it stops";

  // Drawn, with Escape down as the SDL backend reports it (by scan code,
  // through the key map), the grid's own frame ends the sequence.
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  ImGuiIO &io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeysDown[SDL_SCANCODE_ESCAPE] = true;
  auto_map_state() = {0, 1};
  ui.frame([&] { other_profile_bindings(model.get(), &theme, 0); });
  EXPECT_EQ(auto_map_state().i, -1) << "Escape in the window ends the sequence";
  EXPECT_EQ(model->capture_active, 0) << "without starting the next capture";
  model->profile = launcher_profile_psx();
}

}  // namespace
