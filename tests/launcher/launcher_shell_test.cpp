// tests/launcher/launcher_shell_test.cpp — the drawing shell's parts that
// need no window: asset paths, the fonts and style of a scale, the path and
// image widgets on Dear ImGui's own font, folder URLs, the panel registry,
// pick requests and the built-in browser's matching, listing, start points
// and checks, on folders the tests make.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/kit/file_browser.h"
#include "launcher/kit/folder_url.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_content.h"
#include "launcher/screens/screens.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/shell/panel_registry.h"
#include "launcher/shell/shell.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_shell_test {

using namespace launcher_test;
using host_input_test::read_file;
namespace fs = std::filesystem;

// asset_in turns backslashes into slashes and puts one slash between base and name where the base
// lacks it: "C:\Games\X" plus "assets/img/pad.tga" gives "C:/Games/X/assets/img/pad.tga". A name
// that is already absolute, by drive or by leading slash of either kind, drops the base. An empty
// name returns the base unchanged, without adding a slash, and an empty base leaves the name
// relative.
TEST(LauncherAsset, PathsBesideTheProgram) {
  struct Case {
    const char *base, *name, *path;
  };
  const Case kCases[] = {
      {"C:\\Games\\X", "assets/img/pad.tga", "C:/Games/X/assets/img/pad.tga"},
      {"/games/x/", "assets\\img\\pad.tga", "/games/x/assets/img/pad.tga"},
      {"/games/x/", "D:\\art\\logo.tga", "D:/art/logo.tga"},
      {"/games/x/", "/opt/x.tga", "/opt/x.tga"},
      {"/games/x/", "\\share\\x.tga", "/share/x.tga"},
      {"/games/x/", "", "/games/x/"},
      {"/games/x", "", "/games/x"},
      {"/games/x/", "C:", "/games/x/C:"},  // too short to name a drive path
      {"", "assets/a.tga", "assets/a.tga"},
  };
  for (const Case &c : kCases) EXPECT_EQ(asset_in(c.base, c.name), c.path) << c.base << " + " << c.name;
  // An empty name yields the bare prefix asset() puts before names, so the next check holds
  // wherever the test program was built or started.
  const std::string here = asset("");
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(asset("assets/img/pad.tga"), here + "assets/img/pad.tga") << "SDL's base path ends in a slash";
}

// A Dear ImGui context with its own font (ProggyClean: 7 pixels a glyph),
// inside one frame.
class ImGuiFrame : public ::testing::Test {
 protected:
  // The order matters: GetIO needs a current context, and the font atlas has to be built before
  // NewFrame. The window opened last gives the widgets under test somewhere to lay out their
  // items, and text measurement a current font.
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    // Without a file name Dear ImGui neither loads nor saves window settings, so no layout carries
    // over from one run to the next.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    unsigned char *pixels;
    int w, h;
    // Called for its side effect: asking for the pixels builds the atlas, and since no font was
    // added Dear ImGui adds its built-in one. The pixels themselves are not used, as nothing is
    // uploaded to a graphics device.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImGui::Begin("t");
  }
  // Undoes SetUp in reverse. Begin must be paired with End before the frame closes, and EndFrame
  // without Render is enough because no draw data is wanted.
  void TearDown() override {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext();
  }
};

// Characters are dropped from the left until the ellipsis and the rest fit. "/games/disc.cue" is
// 15 glyphs, 105 pixels; in 63 pixels nine glyphs fit, the ellipsis and the eight of "disc.cue".
// Six pixels more change nothing, as a tenth glyph needs 70. Below one glyph's width the ellipsis
// is still written. The two-byte é is kept or dropped whole: it survives at eight glyphs and goes
// at seven.
TEST_F(ImGuiFrame, ElideLeftKeepsTheLongestTail) {
  struct Case {
    const char *text;
    float width;
    const char *out;
  };
  // "…" is not in the built-in font: it draws as one 7-pixel fallback glyph.
  const Case kCases[] = {
      {"/games/disc.cue", 15 * 7, "/games/disc.cue"},
      {"/games/disc.cue", 9 * 7, "\xE2\x80\xA6" "disc.cue"},
      {"/games/disc.cue", 9 * 7 + 6, "\xE2\x80\xA6" "disc.cue"},
      {"/games/disc.cue", 3, "\xE2\x80\xA6"},
      {"/g\xC3\xA9/d.cue", 8 * 7, "\xE2\x80\xA6\xC3\xA9/d.cue"},
      {"/g\xC3\xA9/d.cue", 7 * 7, "\xE2\x80\xA6/d.cue"},
      {"", 0, ""},
  };
  for (const Case &c : kCases) {
    char out[64];
    elide_left(c.text, c.width, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.text << " in " << c.width;
  }
}

// The scale is the smaller of the two ratios, so the aspect ratio holds. For 200x100 in a box of
// 240x20 the ratios are 1.2 and 0.2, giving 40x20; for 50x50 in 100x200 they are 2 and 4, giving
// 100x100. A texture whose first value is 0, or whose width is 0, has no usable ratio and takes
// the full box, so the page layout keeps its space.
TEST_F(ImGuiFrame, ImageFitScalesIntoTheBox) {
  struct Case {
    LauncherTexture texture;
    float max_w, max_h, w, h;
  };
  const Case kCases[] = {
      {{7, 200, 100}, 240, 20, 40, 20},
      {{7, 50, 50}, 100, 200, 100, 100},  // images grow as well as shrink
      {{0, 200, 100}, 240, 20, 240, 20},  // not loaded: an empty box of the maximum size
      {{7, 0, 100}, 30, 40, 30, 40},
  };
  for (const Case &c : kCases) {
    image_fit(c.texture, c.max_w, c.max_h);
    // Reads the size of the last submitted item, so image_fit has to submit an item of the final
    // size for a missing image too, not just skip it.
    const ImVec2 size = ImGui::GetItemRectSize();
    EXPECT_FLOAT_EQ(size.x, c.w) << c.texture.width << "x" << c.texture.height;
    EXPECT_FLOAT_EQ(size.y, c.h) << c.texture.width << "x" << c.texture.height;
  }
}

// Names are recognised in more than one spelling and with words around them, as "Sony psx" shows.
// A name outside the known consoles and a null name both give 0, so callers can pass a null name
// without a check of their own.
TEST(SetupWizard, ConsoleKindFromTheSystemName) {
  struct Case {
    const char *name;
    int kind;
  };
  const Case kCases[] = {{"PlayStation", 1}, {"Sony psx", 1}, {"PS1", 1},         {"Game Boy Advance", 2},
                         {"GBA", 2},         {"Super Nintendo", 3}, {"SNES", 3}, {"Genesis", 0},
                         {nullptr, 0}};
  // The null name is replaced in the message because streaming a null C string is undefined
  // behaviour.
  for (const Case &c : kCases) EXPECT_EQ(setup_console_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

// The progress modal's status: kept whole while it fits two lines, else the
// longest prefix (never inside a UTF-8 sequence) whose form with "…" fits.
TEST_F(ImGuiFrame, SetupStatusIsCutToTwoLines) {
  const float width = 40 * 7;  // forty 7-pixel glyphs a line
  char out[260];
  setup_status_fit("Copying tracks", width, out, sizeof out);
  EXPECT_STREQ(out, "Copying tracks");
  // At 40 glyphs a line, 300 glyphs need at least eight lines, so the text must be cut. It is also
  // 360 bytes long, more than the 260 of the output buffer.
  std::string long_status;
  for (int i = 0; i < 60; ++i) long_status += "tr\xC3\xA9s ";  // "trés " (5 glyphs, 6 bytes), 300 glyphs in all
  setup_status_fit(long_status.c_str(), width, out, sizeof out);
  const std::string cut = out;
  // Has to be an assertion that stops the test: with fewer than three bytes, size() - 3 would wrap
  // around and substr would throw.
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
  const std::string prefix = cut.substr(0, cut.size() - 3);
  EXPECT_EQ(long_status.compare(0, prefix.size(), prefix), 0) << "a prefix of the status";
  // Looks at the first byte that was dropped. UTF-8 continuation bytes have the form 10xxxxxx, so
  // masking with 0xC0 gives 0x80 for them. A cut inside "é" (C3 A9) would leave A9 here, and A9 &
  // C0 is 80. The index is in range because the prefix fits a 260-byte buffer and the status has
  // 360 bytes.
  EXPECT_NE(static_cast<unsigned char>(long_status[prefix.size()]) & 0xC0, 0x80) << "cut between characters";
  const float line = ImGui::GetTextLineHeight();
  // Measured with the same wrap width the fit was given, so line breaks at spaces count as they
  // would on screen; the extra pixel allows for rounding.
  EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, width).y, 2 * line + 1);
  EXPECT_GT(prefix.size(), 40u) << "the two lines are used";
}

// The font is built at 18 times the scale and the global scale brings it back, so layout sizes
// stay the same: at scale 2 the font is 36 and 36 * 0.5 is 18 again. Zero and negative scales
// count as 1. The empty, nonexistent and null font paths show that a usable atlas is still built
// when none of the font files can be loaded.
TEST(LauncherScale, FontsAndStyleOfAScale) {
  ImGui::CreateContext();
  const LauncherTheme theme = launcher_theme_for(nullptr);
  struct Case {
    float scale, font_size, global;
  };
  // Glyphs are rasterised at the physical size and drawn at 1/scale.
  const Case kCases[] = {{0, 18, 1}, {-2, 18, 1}, {1, 18, 1}, {2, 36, 0.5f}};
  // Capture spans all four calls and ends at GetCapturedStderr below. The check there searches for
  // one line within the output, so other messages on stderr do not disturb it.
  testing::internal::CaptureStderr();
  for (const Case &c : kCases) {
    apply_scale(&theme, c.scale, "", "/nonexistent/jp.ttf", "/nonexistent/sym.ttf", nullptr);
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    // The loop calls apply_scale four times on one context, so a count of one also shows that a
    // new scale replaces the previous font instead of adding to it. The check stops the test on
    // failure because Fonts[0] is read next.
    ASSERT_EQ(atlas->Fonts.Size, 1) << "one font; the others merge into it";
    EXPECT_FLOAT_EQ(atlas->Fonts[0]->FontSize, c.font_size) << c.scale;
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, c.global) << c.scale;
    EXPECT_TRUE(atlas->IsBuilt());
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[vui] color emoji backend: none; flags: provider\n"),
            std::string::npos);
  // The style is read after the last case, scale 2, yet matches the theme's plain values: spacing
  // and rounding are kept in unscaled units and must not be multiplied by the scale.
  const ImGuiStyle &s = ImGui::GetStyle();
  EXPECT_EQ(s.WindowPadding.x, theme.space_l);
  EXPECT_EQ(s.FramePadding.y, theme.space_s);
  EXPECT_EQ(s.ChildRounding, theme.radius_l);
  EXPECT_EQ(s.Colors[ImGuiCol_ChildBg].x, theme.panel.r);
  EXPECT_EQ(s.Colors[ImGuiCol_NavHighlight].y, theme.info.g);
  ImGui::DestroyContext();
}

// The fonts shipped beside the program (from Debian's font packages) reach
// the atlas with the glyphs the launcher's texts use: Latin, Japanese (a
// language list may name itself in Japanese), the symbols, and the emoji
// where the glyphs are 32-bit.
TEST(LauncherScale, TheShippedFontsCoverTheirRanges) {
  ImGui::CreateContext();
  const LauncherTheme theme = launcher_theme_for(nullptr);
  // The pointers come from temporary strings that live until the end of this statement, which
  // covers the whole call.
  apply_scale(&theme, 1.0f, asset(kFontBase).c_str(), asset(kFontJapanese).c_str(), asset(kFontSymbols).c_str(),
              asset(kFontEmoji).c_str());
  const ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
  struct Case {
    const char *what;
    unsigned code;
  };
  const Case kCases[] = {
      {"Latin", 'g'},        {"Latin-1", 0xE9},      {"hiragana", 0x3072},        {"katakana", 0x30AB},
      {"kanji", 0x65E5},     {"arrow", 0x2192},      {"black star", 0x2605},      {"check mark", 0x2714},
#ifdef IMGUI_USE_WCHAR32
      {"emoji", 0x1F600},
#endif
  };
  // FindGlyphNoFallback returns null for a missing glyph, where FindGlyph would return the
  // fallback glyph and hide the gap. The emoji is tested just with 32-bit ImWchar, since a 16-bit
  // one would cut 0x1F600 down to 0xF600, a different code.
  for (const Case &c : kCases)
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c.code)), nullptr) << c.what << " U+" << std::hex << c.code;
  // The glyph checks alone could not tell a missing base font, because the built-in font has the
  // Latin glyphs as well. ConfigData[0] is the first source added to the atlas, the one the others
  // merge into.
  EXPECT_EQ(std::string(font->ContainerAtlas->ConfigData[0].Name).find("ProggyClean"), std::string::npos)
      << "the base font is the shipped one, not Dear ImGui's own";
  ImGui::DestroyContext();
}

// With an event scale of 2 the pages see half the window's pixels: a
// click, a motion and the wheel's pointer position alike; a scale of 1
// leaves the event alone.
TEST(LauncherEvents, MouseCoordinatesAreDividedByTheEventScale) {
  // Zeroing the event gives the fields not set here a known value. Each event kind keeps its
  // pointer position in different members of the union, so the scaling has to look at the type
  // first.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  wheel.wheel.mouseX = 400, wheel.wheel.mouseY = 300;
  launcher_scale_mouse_event(&wheel, 2.0f);
  EXPECT_EQ(wheel.wheel.mouseX, 200);
  EXPECT_EQ(wheel.wheel.mouseY, 150);
  EXPECT_EQ(wheel.wheel.y, 1) << "the scroll itself is no coordinate";
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.x = 400, button.button.y = 300;
  launcher_scale_mouse_event(&button, 2.0f);
  EXPECT_EQ(button.button.x, 200);
  EXPECT_EQ(button.button.y, 150);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  // Relative movement is scaled like the position, -8 / 2 = -4; otherwise a drag would run ahead
  // of the pointer.
  motion.motion.x = 400, motion.motion.xrel = -8;
  launcher_scale_mouse_event(&motion, 2.0f);
  EXPECT_EQ(motion.motion.x, 200);
  EXPECT_EQ(motion.motion.xrel, -4);
  // Reuses the event that was already halved: with a scale of 1 it has to stay at 200.
  launcher_scale_mouse_event(&motion, 1.0f);
  EXPECT_EQ(motion.motion.x, 200);
}

// Gamepad navigation waits for a gamepad press and stays off while a commit
// runs, a capture waits or Map All walks (also between its armed buttons).
TEST_F(PsxModelTest, GamepadNavigationGate) {
  LauncherModel *m = model.get();
  struct Case {
    const char *what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // gets the model as its argument.
    void (*set)(LauncherModel *);
    bool commit, armed, on;
  };
  const Case kCases[] = {
      {"armed", [](LauncherModel *) {}, false, true, true},
      {"not armed", [](LauncherModel *) {}, false, false, false},
      {"a commit runs", [](LauncherModel *) {}, true, true, false},
      {"a key capture", [](LauncherModel *m) { launcher_model_begin_capture(m, 3); }, false, true, false},
      {"a hotkey capture", [](LauncherModel *m) { launcher_model_begin_hk_capture(m, 3); }, false, true, false},
      {"a camera capture", [](LauncherModel *m) { launcher_model_begin_camera_capture(m, 1); }, false, true, false},
      {"Map All between buttons",
       [](LauncherModel *m) {
         launcher_model_begin_map_all(m);
         // Clearing the flag by hand makes the moment between two buttons: the walk is still on
         // but no capture waits. The gate must therefore look at the walk itself, not just at
         // capture_active.
         m->capture_active = 0;
       },
       false, true, false},
  };
  for (const Case &c : kCases) {
    c.set(m);
    EXPECT_EQ(launcher_gamepad_nav_on(m, c.commit, c.armed), c.on) << c.what;
    // The cases share one model, so all three kinds of capture are cancelled after each, whether
    // or not one was begun. A capture left over would turn the gate off in the next case and hide
    // what that case tests.
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
  }
}

// Backslashes become slashes and bytes outside the plain set are percent-encoded one by one, so é
// (C3 A9) becomes %C3%A9. A drive path gains a third slash and keeps its colon, while
// "\\server\share" puts the server in the host place. "C:" with nothing after it is no drive path,
// so its colon is encoded as %3A. A literal percent sign becomes %25, which keeps the URL from
// decoding to another name.
TEST(LauncherFolderUrl, PathsAndFolders) {
  struct Case {
    const char *path, *url;
  };
  const Case kCases[] = {
      {"C:\\Mods\\My Pack", "file:///C:/Mods/My%20Pack"},
      {"\\\\server\\share", "file://server/share"},
      {"/home/a b", "file:///home/a%20b"},
      {"/m/caf\xC3\xA9", "file:///m/caf%C3%A9"},
      {"C:", "file:///C%3A"},
      {"", "file:///"},
      {"/a/b-c_d.e~f", "file:///a/b-c_d.e~f"},
      {"/x/100%", "file:///x/100%25"},
  };
  for (const Case &c : kCases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;

  // From here the function under test also looks at the disk, so it needs a real folder, with a
  // space in its name, and a real file.
  WorkFolder folder;
  fs::create_directories(folder.file("My Pack"));
  const std::string file = folder.write("plain.txt", std::string("x"));
  struct Folder {
    const char *what;
    std::string folder;
    bool ok;
    // For a path that is not there the expected text is the system's own message for the error
    // code, taken from the library here because its wording differs between platforms.
    std::string error;
  };
  const Folder kFolders[] = {
      {"a folder", folder.file("My Pack"), true, ""},
      {"a file", file, false, "The selected folder does not exist."},
      {"nothing", folder.file("gone"), false, std::make_error_code(std::errc::no_such_file_or_directory).message()},
      {"empty", "", false, "No folder selected."},
  };
  for (const Folder &f : kFolders) {
    // Both outputs start with old text to show that both are written on either outcome: success
    // empties the error, and failure empties the URL.
    std::string url = "stale", error = "stale";
    EXPECT_EQ(launcher_directory_url(f.folder.c_str(), &url, &error), f.ok) << f.what;
    EXPECT_EQ(error, f.error) << f.what;
    // The URL is built from the absolute form of the folder, as a file URL cannot hold a relative
    // path.
    EXPECT_EQ(url, f.ok ? launcher_directory_path_url(fs::absolute(f.folder)) : "") << f.what;
  }
  std::string url, error;
  EXPECT_FALSE(launcher_directory_url(nullptr, &url, &error));
  EXPECT_EQ(error, "No folder selected.");
}

TEST_F(PsxModelTest, PanelRegistryRows) {
  // Position counts as well as content: the rows are compared in table order. The last field says
  // whether the row has an availability function of its own.
  struct Row {
    const char *id;
    int page, column;
    bool tested;
  };
  const Row kRows[] = {
      {"game", 0, 0, false},      {"controller", 0, 1, false}, {"identity", 0, 1, true},
      {"save", 0, 2, true},       {"tpak", 0, 1, true},        {"video", 1, 0, false},
      {"audio", 1, 1, false},     {"input", 1, 1, true},       {"system", 1, 1, true},
      {"solar", 1, 1, true},      {"hotkeys", 1, 2, false},    {"controller_config", 2, 2, false},
  };
  const LauncherPanelRow *row = launcher_panels_all();
  for (const Row &r : kRows) {
    // Stops the test when the table is shorter than expected; otherwise the loop would step past
    // the row with the null id that ends it.
    ASSERT_NE(row->id, nullptr) << "missing " << r.id;
    EXPECT_STREQ(row->id, r.id);
    EXPECT_EQ(row->page, r.page) << r.id;
    EXPECT_EQ(row->column, r.column) << r.id;
    EXPECT_EQ(row->available != nullptr, r.tested) << r.id;
    EXPECT_NE(row->draw, nullptr) << r.id;
    // Compares pointers: a lookup returns the table's own row, not a copy.
    EXPECT_EQ(launcher_panel_find(r.id), row);
    ++row;
  }
  EXPECT_EQ(row->id, nullptr) << "the table ends after the twelve panels";
  EXPECT_EQ(launcher_panel_find("Game"), nullptr) << "ids keep their case";
  EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
  EXPECT_FALSE(launcher_panel_available(nullptr, model.get()));
  // A row without an availability function counts as available, and the model is not needed to
  // decide that, so null is accepted. A null row, by contrast, is unavailable.
  EXPECT_TRUE(launcher_panel_available(launcher_panel_find("game"), nullptr));
  // Compared with avail_save's own answer, so the check does not depend on what the fixture's
  // profile supports.
  EXPECT_EQ(launcher_panel_available(launcher_panel_find("save"), model.get()), avail_save(model.get()) != 0);
  EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");

  // What the PlayStation profile's lists compose.
  const char *const *dash = model->profile->panels_dashboard;
  const char *const *set = model->profile->panels_settings;
  struct Composed {
    const char *const *list;
    const char *id;
    bool found;
  };
  const Composed kComposed[] = {
      {dash, "game", true},     {dash, "save", true},    {dash, "video", false},  // not in the list
      {dash, "tpak", false},    {set, "video", true},    {set, "hotkeys", true},
      {set, "input", false},    // no multitap option offered
      {nullptr, "game", false}, {set, "nothing", false},
  };
  // A panel is found when it is in the list, has a row in the table and is available for this
  // model. A null list finds nothing, as does an id missing from the list.
  for (const Composed &c : kComposed)
    EXPECT_EQ(find_composed(c.list, c.id, model.get()) != nullptr, c.found) << c.id;
  // Lists end with a null entry. An id that is listed but has no row must give null instead of a
  // row that cannot be drawn.
  const char *const kUnknown[] = {"sidebar", nullptr};
  EXPECT_EQ(find_composed(kUnknown, "sidebar", model.get()), nullptr) << "listed but not in the table";
}

// PLAY's commit on the launcher's thread: a provider's yes plays, its no
// lands in the status line (with a fallback for an empty reason) and opens
// the Mods view; no provider plays at once.
TEST_F(PsxModelTest, PlayCommitsTheModsOrSaysWhy) {
  // The provider's user pointer refers to one of these, and the two callbacks cast it back to read
  // their answers.
  struct Fake {
    int answer;
    const char *error;
  };
  struct Case {
    Fake fake;
    bool provider;
    int result, view;
    const char *status;
  };
  // A null reason and an empty one both give the fallback sentence. The last case holds an answer
  // of 0 yet still plays, which shows that without a provider the answer is not asked for.
  const Case kCases[] = {
      {{1, nullptr}, true, kLauncherExitPlay, kLauncherViewDashboard, ""},
      {{0, ""}, true, kLauncherExitRunning, kLauncherViewMods, "The mod operation failed."},
      {{0, nullptr}, true, kLauncherExitRunning, kLauncherViewMods, "The mod operation failed."},
      {{0, "The pack is damaged."}, true, kLauncherExitRunning, kLauncherViewMods, "The pack is damaged."},
      {{0, nullptr}, false, kLauncherExitPlay, kLauncherViewDashboard, ""},
  };
  for (const Case &c : kCases) {
    Fake fake = c.fake;
    VelderLauncherCModProvider provider{};
    provider.user = &fake;
    provider.commit = [](void *user, const char *) { return static_cast<Fake *>(user)->answer; };
    provider.error = [](void *user) { return static_cast<Fake *>(user)->error; };
    model->host.mod_provider = c.provider ? &provider : nullptr;
    // Result, view and status are reset for each case. The old status text shows that a successful
    // commit clears the line as well as a failed one fills it.
    model->result = kLauncherExitRunning;
    model->view = kLauncherViewDashboard;
    std::snprintf(model->status_text, sizeof model->status_text, "stale");
    LauncherModCommitJob job{};
    // footer_play finds its job through this global, so it is set before the call and cleared
    // straight after, before the local job goes out of scope.
    s_launch_commit = &job;
    footer_play(model.get());
    s_launch_commit = nullptr;
    EXPECT_EQ(model->result, c.result) << c.status;
    EXPECT_EQ(model->view, c.view) << c.status;
    EXPECT_STREQ(model->status_text, c.status);
    EXPECT_EQ(job.running, 0) << "the built-in provider commits at once";
  }
  // The provider is local to the loop body; the model outlives it and must not keep its address.
  model->host.mod_provider = nullptr;
}

// Picks through the desktop dialog (a stand-in zenity on PATH): the
// callback runs once, with the path cut to 511 bytes, or with nothing on a
// cancel; a request without a callback is shown all the same.
TEST_F(PsxModelTest, NativePicksReachTheCallbackOnce) {
  // Copied into a string at once, since the pointer from getenv may no longer be valid after
  // setenv.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string bin = folder.file("bin");
  fs::create_directories(bin);
  // PATH holds nothing but this folder, so a real zenity or kdialog on the machine cannot be
  // found. The script still runs, as it names /bin/sh in full and uses just shell built-ins.
  setenv("PATH", bin.c_str(), 1);
  const std::string shown = folder.file("shown.log");
  auto zenity = [&](const std::string &answer, int status) {
    const std::string script = folder.write("bin/zenity", "#!/bin/sh\necho shown >> '" + shown + "'\necho '" + answer +
                                                              "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  };
  // 1 + 595 + 6 = 602 bytes, so the cut to 511 leaves the slash and 510 letters and loses the file
  // name.
  const std::string long_path = "/" + std::string(595, 'd') + "/a.cue";
  struct Case {
    std::string answer;
    int status;
    std::optional<std::string> got;
  };
  const Case kCases[] = {
      {"/games/a.cue", 0, "/games/a.cue"},
      {long_path, 0, long_path.substr(0, 511)},
      {"", 1, std::nullopt},  // cancelled
  };
  // The flag is global. Starting from false lets the last checks show that none of these picks,
  // the cancelled one included, was taken for a failed dialog.
  g_native_picker_failed = false;
  for (const Case &c : kCases) {
    zenity(c.answer, c.status);
    std::vector<std::optional<std::string>> calls;
    ui_pick_file(model.get(), "Pick", {"*.cue"}, "Discs", [&](std::optional<std::string> p) { calls.push_back(p); });
    // Checked right after the call: the callback has run by the time ui_pick_file returns.
    ASSERT_EQ(calls.size(), 1u) << c.answer;
    EXPECT_EQ(calls[0], c.got) << c.answer;
  }
  // The script from the last case is still in place, so this request is answered with a cancel. It
  // adds the fourth line to the log after the three from the loop.
  ui_pick_file(model.get(), "Pick", {}, nullptr, nullptr);
  EXPECT_EQ(read_file(shown), "shown\nshown\nshown\nshown\n") << "every request reached the dialog";
  EXPECT_FALSE(g_picker.open);
  EXPECT_FALSE(g_native_picker_failed);
  setenv("PATH", old_path.c_str(), 1);
}

// A disabled PLAY's hover sentence: the first rule that applies, the BIOS
// before the content.
TEST_F(PsxModelTest, DisabledPlaySaysWhy) {
  struct Case {
    const char *what;
    const char *bios_noun;
    int bios_offered, bios_ok, selected;
    const char *size;
    int verdict, job;
    const char *detail, *reason;
  };
  // Cases are built so that the order of the rules shows. The first lacks both BIOS and disc and
  // reports the BIOS. A size of "--" counts as no valid disc even with verdict 1. Verdicts 0 and 3
  // ask for a verified disc, 1 and 2 get past that rule, and a running job is named after the
  // content has passed.
  const Case kCases[] = {
      {"BIOS missing, no disc", "BIOS", 1, 0, 0, "", 0, 0, "", "Select the BIOS first"},
      {"BIOS not valid", nullptr, 1, 0, 1, "1 MB", 1, 0, "", "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
      {"no disc", nullptr, 0, 0, 0, "", 0, 0, "", "Select a valid Disc first"},
      {"unreadable size", nullptr, 0, 0, 1, "--", 1, 0, "", "Select a valid Disc first"},
      {"not recognised", nullptr, 0, 0, 1, "1 MB", 0, 0, "", "Select a verified Disc first"},
      {"failed", nullptr, 0, 0, 1, "1 MB", 3, 0, "", "Select a verified Disc first"},
      {"a job runs", nullptr, 0, 0, 1, "1 MB", 1, 1, "", "Wait for the current setup job to finish"},
      {"detail", nullptr, 0, 0, 1, "1 MB", 2, 0, "Track 2 is short.", nullptr},
  };
  // The whole host record is copied and put back at the end, because the loop changes several of
  // its fields.
  const VelderLauncherCGameInfo host = model->host;
  for (const Case &c : kCases) {
    model->host.required_bios_name = c.bios_noun;
    model->host.bios_offered = c.bios_offered;
    model->host.content_noun = "Disc";
    model->bios_ok = static_cast<uint8_t>(c.bios_ok);
    model->bios_fixed = 0;
    model->content_selected = static_cast<uint8_t>(c.selected);
    std::snprintf(model->content_size_text, sizeof model->content_size_text, "%s", c.size);
    model->disc_identity.status = c.verdict;
    model->job_running = static_cast<uint8_t>(c.job);
    std::snprintf(model->content_verdict_text, sizeof model->content_verdict_text, "%s", c.detail);
    char text[256] = "";
    EXPECT_EQ(play_blocked_reason(model.get(), text, sizeof text), c.reason != nullptr) << c.what;
    // The text is compared just where a reason is expected. In the last case the return value
    // alone is checked.
    if (c.reason) { EXPECT_STREQ(text, c.reason) << c.what; }
  }
  model->host = host;
}

// A PATH without zenity or kdialog: every pick goes to the built-in browser.
class BuiltinBrowser : public PsxModelTest {
 protected:
  // The base fixture comes first because its work folder is used here. PATH and HOME are saved for
  // TearDown, and the two VELDER variables are removed so that the environment of whoever runs the
  // tests cannot change where a pick starts.
  void SetUp() override {
    PsxModelTest::SetUp();
    const char *path = std::getenv("PATH");
    old_path_ = path ? path : "";
    fs::create_directories(folder.file("empty-bin"));
    setenv("PATH", folder.file("empty-bin").c_str(), 1);
    unsetenv("VELDER_DISC_HINT");
    unsetenv("VELDER_APPIMAGE_PATH");
    const char *home = std::getenv("HOME");
    old_home_ = home ? home : "";
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    setenv("HOME", old_home_.c_str(), 1);
    unsetenv("VELDER_DISC_HINT");
    // The browser's state is global. Finishing with nothing closes a pick that a test left open,
    // so its callback does not reach into the next test.
    builtin_picker_finish(std::nullopt);
  }
  std::string old_path_, old_home_;
};

TEST_F(BuiltinBrowser, MatchingIgnoresLetterCase) {
  struct Case {
    std::vector<std::string> filters;
    const char *name;
    bool match;
  };
  // A filter is compared with the file name, not the whole path. "*" may stand for nothing, so
  // "*.cue" accepts ".cue", but the ending must match: "a.cue.bak" is refused. "?" is no wildcard
  // and matches itself. "*.*" also takes names without a dot, and an empty filter or an empty list
  // accepts everything.
  const Case kCases[] = {
      {{"*.bin"}, "/d/DISC.Bin", true},   {{"*.BIN"}, "/d/disc.bin", true},   {{"*.cue"}, "/d/.cue", true},
      {{"*.cue"}, "/d/a.cue.bak", false}, {{"*.cue", "*.chd"}, "/d/a.CHD", true},
      {{"SCPH1001.BIN"}, "/x/scph1001.bin", true},                            {{"scph1001.bin"}, "/x/b.bin", false},
      {{"?.bin"}, "/x/a.bin", false},     {{"?.bin"}, "/x/?.bin", true},      {{}, "/x/anything", true},
      {{"*"}, "/x/a", true},              {{"*.*"}, "/x/noext", true},        {{""}, "/x/y", true},
  };
  for (const Case &c : kCases) {
    // Matching reads the filters from the global picker, so they can be set directly without
    // opening a pick.
    g_picker.filters = c.filters;
    EXPECT_EQ(builtin_picker_matches(c.name), c.match) << c.name;
  }
}

TEST_F(BuiltinBrowser, ListsFoldersFirstThenMatchingFilesByName) {
  const std::string dir = folder.file("discs");
  for (const char *sub : {"Zeta", "alpha"}) fs::create_directories(dir + "/" + sub);
  for (const char *name : {"b.cue", "Apple.cue", "apple2.cue", "readme.txt", "C.CUE"})
    folder.write(std::string("discs/") + name, std::string("x"));
  // A link to a folder has to be listed with the folders; otherwise the user could not enter it.
  fs::create_symlink(dir + "/alpha", dir + "/link-to-alpha");
  PickRequest r;
  r.filters = {"*.cue"};
  r.start_path = dir;
  open_builtin_picker(nullptr, std::move(r));
  std::vector<PickerEntry> entries;
  ASSERT_TRUE(builtin_picker_list(&entries));
  std::vector<std::string> names;
  // The slash in front of folders lets one comparison check both the order and the kind of each
  // entry.
  for (const PickerEntry &e : entries) names.push_back((e.is_dir ? "/" : "") + fs::path(e.path).filename().string());
  // Sorting ignores letter case: by byte value "Zeta" would come before "alpha" and "C.CUE" before
  // "b.cue". "Apple.cue" precedes "apple2.cue" because the dot sorts before the digit. The text
  // file is left out by the filter.
  const std::vector<std::string> kFiles = {"/alpha", "/link-to-alpha", "/Zeta", "Apple.cue", "apple2.cue", "b.cue",
                                           "C.CUE"};
  EXPECT_EQ(names, kFiles);

  PickRequest folders;
  folders.kind = PickKind::folder;
  folders.filters = {"*.cue"};
  folders.start_path = dir;
  open_builtin_picker(nullptr, std::move(folders));
  ASSERT_TRUE(builtin_picker_list(&entries));
  EXPECT_EQ(entries.size(), 3u) << "a folder pick lists folders only";

  // Points the open browser at a folder that is not there. The listing fails and must also empty
  // the vector, which still holds the three folders from before.
  std::snprintf(g_picker.directory, sizeof g_picker.directory, "%s", folder.file("nowhere").c_str());
  EXPECT_FALSE(builtin_picker_list(&entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(BuiltinBrowser, StartPoints) {
  const std::string disc = folder.write("games/disc.cue", std::string("x"));
  const std::string games = folder.file("games");
  const std::string home = folder.file("home");
  fs::create_directories(home);
  const std::string cwd = fs::current_path().string();
  launcher_model_set_rom(model.get(), disc.c_str());
  struct Case {
    const char *what;
    PickKind kind;
    std::string start;
    const LauncherModel *model;
    const char *home;  // null: unset
    std::string directory, selected;
    std::vector<std::string> filters;
  };
  // Start points are tried in order: the request's path if it exists, then the model's chosen
  // content, then HOME if it is a folder, then the working folder. A file starts in its parent
  // folder and is preselected, except in a folder pick, where the selection stays empty. The
  // missing "missing.cue" shows the fall through to HOME.
  const Case kCases[] = {
      {"a start file", PickKind::open_file, disc, nullptr, nullptr, games, disc, {}},
      {"a start file, folder pick", PickKind::folder, disc, nullptr, nullptr, games, "", {}},
      {"a start folder", PickKind::save_file, games, nullptr, nullptr, games, "", {}},
      {"the chosen content", PickKind::open_file, "", model.get(), nullptr, games, disc, {}},
      {"the chosen content, a BIOS pick", PickKind::open_file, "", model.get(), nullptr, games, disc, {"*.bin", "*.rom"}},
      {"HOME", PickKind::open_file, folder.file("missing.cue"), nullptr, home.c_str(), home, "", {}},
      {"HOME that is no folder", PickKind::open_file, "", nullptr, "/nonexistent-home", cwd, "", {}},
      {"the working folder", PickKind::open_file, "", nullptr, nullptr, cwd, "", {}},
  };
  for (const Case &c : kCases) {
    // HOME is set or removed for every case, so none sees the value of the one before; TearDown
    // restores it.
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    PickRequest r;
    r.kind = c.kind;
    r.start_path = c.start;
    r.filters = c.filters;
    open_builtin_picker(c.model, std::move(r));
    EXPECT_TRUE(g_picker.open) << c.what;
    EXPECT_TRUE(g_picker.focus_name) << c.what;
    // Compared as paths, so a doubled separator makes no difference.
    EXPECT_EQ(fs::path(g_picker.directory), fs::path(c.directory)) << c.what;
    EXPECT_STREQ(g_picker.selected, c.selected.c_str()) << c.what;
  }
  // A request without a title gets one by its kind. The numbers are cast to PickKind, so the check
  // also fixes the enumerators' values: 0 opens a file, 1 saves, 2 picks a folder.
  const char *kTitles[][2] = {{"0", "Select file"}, {"1", "Save file"}, {"2", "Select folder"}};
  for (const auto &t : kTitles) {
    PickRequest r;
    r.kind = static_cast<PickKind>(std::atoi(t[0]));
    open_builtin_picker(nullptr, std::move(r));
    EXPECT_STREQ(g_picker.title, t[1]);
  }
}

TEST_F(BuiltinBrowser, AcceptChecksTheChoice) {
  const std::string dir = folder.file("cards");
  fs::create_directories(dir);
  const std::string existing = folder.write("cards/old.mcd", std::string("x"));
  // Lies outside the "cards" folder the browser opens in. The relative-name case accepts it and
  // hands it back as typed, so an open pick does not join the name to the browser's folder, while
  // a save does: "card.mcd" becomes the path inside "cards".
  folder.write("disc.cue", std::string("x"));
  std::vector<std::optional<std::string>> got;
  // Every case gets the same folder and the "*.cue" filter. Saving "card.mcd" still succeeds, as
  // the filter applies to opening files and not to saving them.
  auto open = [&](PickKind kind, const char *description) {
    PickRequest r;
    r.kind = kind;
    r.start_path = dir;
    r.filters = {"*.cue"};
    r.filter_description = description;
    r.on_pick = [&got](std::optional<std::string> p) { got.push_back(p); };
    open_builtin_picker(nullptr, std::move(r));
  };
  struct Case {
    const char *what;
    PickKind kind;
    const char *description, *typed, *directory;
    // Replacing a file takes two presses: the first shows the warning and keeps the browser open,
    // the second returns the path.
    int presses;
    std::optional<std::string> result;  // nullopt: still open
    const char *status;
  };
  const Case kCases[] = {
      {"a bare name saves into the folder", PickKind::save_file, "", "card.mcd", nullptr, 1, dir + "/card.mcd", ""},
      {"an existing file asks first", PickKind::save_file, "", "old.mcd", nullptr, 1, std::nullopt,
       "That file already exists. Press Overwrite to replace it."},
      {"then overwrites", PickKind::save_file, "", "old.mcd", nullptr, 2, existing, ""},
      {"no name", PickKind::save_file, "", "", nullptr, 1, std::nullopt, "Type a file name to save as."},
      {"a missing folder", PickKind::save_file, "", "nope/x.mcd", nullptr, 1, std::nullopt,
       "That folder does not exist."},
      {"a folder that exists", PickKind::folder, "", "", nullptr, 1, dir, ""},
      {"a typed folder that does not", PickKind::folder, "", "", "/nonexistent/q", 1, std::nullopt,
       "Open an existing folder first."},
      {"a relative name from the working folder", PickKind::open_file, "Discs", "disc.cue", nullptr, 1, "disc.cue", ""},
      {"a file the filter refuses", PickKind::open_file, "Discs", "old.mcd", nullptr, 1, std::nullopt,
       "Select an existing file matching: Discs"},
      {"without a description", PickKind::open_file, "", "missing.cue", nullptr, 1, std::nullopt,
       "Select an existing file of the right type."},
  };
  for (const Case &c : kCases) {
    got.clear();
    open(c.kind, c.description);
    // The fields are filled after opening, because opening sets the folder and selection from the
    // request and would overwrite them.
    std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", c.typed);
    if (c.directory) std::snprintf(g_picker.directory, sizeof g_picker.directory, "%s", c.directory);
    for (int i = 0; i < c.presses; ++i) builtin_picker_accept(false);
    // An accepted choice calls back once and closes the browser. A refused one leaves it open,
    // without a callback, and explains itself in the status.
    if (c.result) {
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(got[0], c.result) << c.what;
      EXPECT_FALSE(g_picker.open) << c.what;
    } else {
      EXPECT_TRUE(got.empty()) << c.what;
      EXPECT_TRUE(g_picker.open) << c.what;
      EXPECT_STREQ(g_picker.status, c.status) << c.what;
    }
  }
  // A new request replaces a pending one, whose callback is never called.
  got.clear();
  open(PickKind::open_file, "");
  open(PickKind::open_file, "");
  // Also leaves no pick open at the end: the callback refers to the local vector, which is gone by
  // the time TearDown finishes an open pick.
  builtin_picker_finish(std::nullopt);
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(BuiltinBrowser, RequestsReachTheBrowserWithTheirFilters) {
  const std::string hint = folder.write("hint/h.cue", std::string("x"));
  fs::create_directories(folder.file("hintdir"));
  struct Case {
    const char *what;
    const char *hint;  // null: unset
    std::string start;
  };
  const Case kCases[] = {
      {"no hint", nullptr, ""},
      {"a hint file", hint.c_str(), hint},
      {"a hint folder is ignored", folder.file("hintdir").c_str(), ""},
  };
  // The null in the middle shows that the count, not a null entry, marks the end of the patterns.
  const char *const kPatterns[] = {"*.cue", nullptr, "*.chd"};
  for (const Case &c : kCases) {
    c.hint ? setenv("VELDER_DISC_HINT", c.hint, 1) : unsetenv("VELDER_DISC_HINT");
    // The null title is replaced by the default one, and the last argument is carried into the
    // request's embedded flag.
    const PickRequest r = rom_pick_request(model.get(), nullptr, kPatterns, 3, "Discs", true);
    EXPECT_EQ(r.start_path, c.start) << c.what;
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.filters, (std::vector<std::string>{"*.cue", "*.chd"})) << "absent entries are skipped";
    EXPECT_TRUE(r.embedded);
  }
  // With a null pattern array the count of 4 must be ignored, or the call would read through a
  // null pointer. A null model is accepted too.
  EXPECT_TRUE(rom_pick_request(nullptr, "T", nullptr, 4, nullptr, false).filters.empty());

  // An empty title gets the default just as a null one does for the game file, and the filters
  // come from the function itself.
  request_bios_picker(nullptr, "", false);
  EXPECT_TRUE(g_picker.open) << "no desktop picker: the built-in browser serves";
  EXPECT_STREQ(g_picker.title, "Select BIOS file");
  EXPECT_EQ(g_picker.filters, (std::vector<std::string>{"*.bin", "*.rom"}));
  EXPECT_EQ(g_picker.filter_description, "BIOS image (.bin .rom)");
  EXPECT_FALSE(g_native_picker_failed) << "an unavailable picker is not a failed one";

  // The content request's answer goes to the model.
  const std::string disc = folder.write("d/game.cue", std::string("FILE"));
  // No callback is passed here: the request brings its own, which stores the accepted path in the
  // model. The typed path is absolute and ends in ".cue", so it passes the existence check and the
  // filter wherever the browser happens to start.
  request_rom_picker(model.get(), "Select Disc", kPatterns, 3, "Discs", false);
  std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", disc.c_str());
  builtin_picker_accept(false);
  EXPECT_STREQ(model->content_path, disc.c_str());
}

}  // namespace
