// tests/launcher/ingame_menu_test.cpp — the in-game menu's launcher side
// without a window: the named themes, the Dear ImGui drawing of the runtime
// menu (its layout, status timing and value texts, and whole frames built
// in a context of the test's own, without a renderer), and the built-in
// provider "velder-ui" driven by SDL events over a fake host table.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/ingame/psx_menu.h"
#include "launcher/ingame/vui_psx.h"
#include "launcher/launcher_records.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_imgui.h"

namespace {

using namespace qv::launcher::runtime_ui;

// ---- Named themes ---------------------------------------------------------------------------

bool rgb_is(const LauncherColor &c, float r, float g, float b) { return c.r == r && c.g == g && c.b == b && c.a == 1; }

// A name is matched from its first character and without regard to case, so "PS1" and "Ps" pick
// the same theme as "psx", while "snes" gets the default although it contains "nes". A prefix that
// stops short, such as "P" or "n6", also gets the default, as do the empty name and null.
TEST(LauncherThemes, TheFirstCharactersOfTheNamePickTheTheme) {
  // Each theme told by its colour 0 (window background) and its flag word.
  struct Theme {
    float r, g, b;
    int32_t flag;
  };
  const Theme kDefault{0.039f, 0.051f, 0.086f, 1}, kPs{0.039f, 0.047f, 0.078f, 0}, kGba{0.047f, 0.043f, 0.09f, 0},
      kGbc{0.055f, 0.039f, 0.063f, 0}, kGb{0.043f, 0.055f, 0.031f, 0}, kGe{0.035f, 0.047f, 0.075f, 1},
      kNds{0.035f, 0.043f, 0.055f, 0}, kN64{0.075f, 0.078f, 0.086f, 0}, kNes{0.051f, 0.055f, 0.063f, 1};
  struct Case {
    const char *name;
    Theme theme;
  };
  // Length matters within a family: "gba" and "gbc" have themes of their own, other names starting
  // with "gb" such as "GBX" share the plain one, and a lone "G" matches nothing. "N65" shows that
  // both digits of "n64" count.
  const Case kCases[] = {
      {"psx", kPs},   {"PS1", kPs},    {"Ps", kPs},     {"P", kDefault}, {"pc", kDefault}, {"gba", kGba},
      {"gbc", kGbc},  {"gb", kGb},     {"GBX", kGb},    {"G", kDefault}, {"genesis", kGe}, {"nds", kNds},
      {"n64", kN64},  {"n6", kDefault}, {"N65", kDefault}, {"nes", kNes},  {"snes", kDefault}, {"", kDefault},
      {nullptr, kDefault},
  };
  for (const Case &c : kCases) {
    LauncherTheme t;
    // The record starts as 0xCD bytes, not zeros, so a field the lookup leaves unwritten cannot
    // pass by already holding a plausible value.
    std::memset(&t, 0xCD, sizeof t);
    EXPECT_EQ(launcher_theme_by_name(&t, c.name), &t);
    const char *shown = c.name ? c.name : "(none)";
    EXPECT_TRUE(rgb_is(t.bg, c.theme.r, c.theme.g, c.theme.b)) << shown;
    EXPECT_EQ(t.scanlines_on, c.theme.flag) << shown;
    // Written whole, whatever the name: the shared colours and metrics.
    EXPECT_TRUE(rgb_is(t.warn, 0.961f, 0.698f, 0.235f)) << shown;
    EXPECT_EQ(t.scanline.a, 0.18f) << shown;
    EXPECT_EQ(t.row_h, 44.0f) << shown;
    EXPECT_EQ(t.stroke, 2.5f) << shown;
  }
  // The accents the runtime menu draws with (colour 10), and the colours
  // that differ between the Game Boy families and the text on the accent.
  struct Accent {
    const char *name;
    LauncherColor heading, accent, on_accent;
  };
  const Accent kAccents[] = {
      {"psx", {0.18f, 0.49f, 1, 1}, {0.18f, 0.49f, 1, 1}, {1, 1, 1, 1}},
      {"gbc", {0.604f, 0.361f, 1, 1}, {0.859f, 0.239f, 0.616f, 1}, {1, 1, 1, 1}},
      {"gb", {0.604f, 0.361f, 1, 1}, {0.545f, 0.675f, 0.059f, 1}, {0.043f, 0.055f, 0.031f, 1}},
      {"nds", {0.329f, 0.573f, 0.929f, 1}, {0.078f, 0.788f, 0.886f, 1}, {0.02f, 0.043f, 0.055f, 1}},
  };
  for (const Accent &a : kAccents) {
    LauncherTheme t;
    launcher_theme_by_name(&t, a.name);
    EXPECT_TRUE(rgb_is(t.heading, a.heading.r, a.heading.g, a.heading.b)) << a.name;
    EXPECT_TRUE(rgb_is(t.accent, a.accent.r, a.accent.g, a.accent.b)) << a.name;
    EXPECT_TRUE(rgb_is(t.on_accent, a.on_accent.r, a.on_accent.g, a.on_accent.b)) << a.name;
  }
}

// ---- The Dear ImGui drawing: rules ---------------------------------------------------------

TEST(RuntimeUiImgui, LayoutOfTheWindow) {
  struct Case {
    float w, h;
    bool large;
    float window_w, window_h, list_w, margin;
    bool two_panes;
  };
  // The small window keeps 24 pixels free on each side up to a width of 780: 600 x 400 gives 552 x
  // 352. The large one subtracts its margin twice: 1024 - 2 x 20 = 984 and 3840 - 2 x 54 = 3732.
  // The margin has a lower bound too, since 2.5% of 600 would be 15 and 20 is expected.
  const Case kCases[] = {
      {1280, 720, false, 780, 672, 190, 0, true},
      {1024, 600, true, 984, 560, 280, 20, true},
      {600, 400, false, 552, 352, 190, 0, false},
      {3840, 2160, true, 3732, 2052, 520, 54, true},  // R = 124 at most; margin 2.5% of 2160
  };
  for (const Case &c : kCases) {
    const RuntimeUiImguiLayout l = runtime_ui_imgui_layout(c.w, c.h, c.large);
    EXPECT_FLOAT_EQ(l.window_w, c.window_w) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(l.window_h, c.window_h) << c.w << "x" << c.h;
    EXPECT_EQ(l.two_panes, c.two_panes) << c.w << "x" << c.h;
    // With one pane there is no list beside the items, so the list width in that row of the table
    // is not compared.
    if (c.two_panes) {
      EXPECT_FLOAT_EQ(l.list_w, c.list_w) << c.w << "x" << c.h;
    }
    EXPECT_FLOAT_EQ(l.margin, c.margin) << c.w << "x" << c.h;
  }
  // The scale is a ratio to 44, the same number the themes above carry as row_h: about 2.09 for
  // the 600-pixel display and 2.82 where the 124 limit applies.
  EXPECT_FLOAT_EQ(runtime_ui_imgui_layout(1024, 600, true).scale, 92.0f / 44.0f);
  EXPECT_FLOAT_EQ(runtime_ui_imgui_layout(3840, 2160, true).scale, 124.0f / 44.0f);
}

// The status is stored as a count of frames but aged by elapsed time, with the part of a frame
// left over carried in the fraction. Three seconds therefore take about 90 draws at 30 Hz and
// about 432 at 144 Hz; the tolerance is one and a half draws.
TEST(RuntimeUiImgui, AStatusLastsThreeSecondsAtAnyFrameRate) {
  for (const double hz : {30.0, 60.0, 144.0}) {
    int frames = kVelderUiStatusFrames;
    float fraction = 0;
    int draws = 0;
    // The second condition ends the loop if the count never reaches 0, so such a failure shows in
    // the comparison below and does not hang the run.
    while (frames > 0 && draws < 10000) {
      runtime_ui_imgui_age_status(&frames, &fraction, float(1.0 / hz));
      ++draws;
    }
    EXPECT_NEAR(draws / hz, 3.0, 1.5 / hz) << hz << " Hz";
  }
  int frames = 10;
  float fraction = 0;
  runtime_ui_imgui_age_status(&frames, &fraction, 0);
  EXPECT_EQ(frames, 10) << "no time, no ageing";
}

// These two globals answer for each item that reads its value through get_value, whichever item
// asks. A test that changes them has to leave them usable for the menu tests further down, which
// use the same callback.
int g_value = 0;
int g_has_value = 1;
// The value is written even when the callback returns 0, so "Unavailable" has to come from the
// return value and not from the number.
int get_value(void *, const VelderRuntimeUiItem *, int *out) {
  *out = g_value;
  return g_has_value;
}
// The call succeeds for the unnamed item too and hands back an empty string; "(not set)" is thus
// the text for an empty value, not for a failed read.
int get_text(void *, const VelderRuntimeUiItem *item, char *buf, uint64_t size) {
  std::snprintf(buf, size, "%s", std::strcmp(item->id, "text.named") == 0 ? "Ann" : "");
  return 1;
}

TEST(RuntimeUiImgui, ValueTextOfEachKind) {
  static const char *const kLabels[] = {"Nearest", "Bilinear", "xBR"};
  // A choice with a value list finds its label by position in that list: value 3 is entry 2,
  // "xBR". Value 2 lies inside the item's range of 0 to 2 but is not listed, so it reads as
  // "Unavailable".
  static const int32_t kValues[] = {0, 1, 3};
  const VelderRuntimeUiItem items[] = {
      {"a.toggle", "S", "Toggle", "", kVelderUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"a.valued", "S", "Valued", "", kVelderUiChoice, 0, 2, 1, kLabels, 3, kValues},
      {"a.plain", "S", "Plain", "", kVelderUiChoice, 2, 4, 1, kLabels, 3, nullptr},
      {"a.range", "S", "Range", "", kVelderUiRange, 0, 9, 1, nullptr, 0, nullptr},
      {"input.gyro_sensitivity", "S", "Gyro", "", kVelderUiRange, 25, 400, 5, nullptr, 0, nullptr},
      {"a.action", "S", "Action", "", kVelderUiAction, 0, 0, 0, nullptr, 0, nullptr},
      {"text.named", "S", "Name", "", kVelderUiText, 0, 0, 0, nullptr, 0, nullptr},
      {"text.empty", "S", "Empty", "", kVelderUiText, 0, 0, 0, nullptr, 0, nullptr},
  };
  VelderRuntimeUiDesc d{};
  d.items = items;
  d.item_count = sizeof items / sizeof items[0];
  d.get = get_value;
  d.get_text = get_text;
  VelderRuntimeUi *ui = velder_runtime_ui_create(&d);
  ASSERT_NE(ui, nullptr);
  struct Case {
    int item, value, has_value;
    const char *text;
  };
  // Without a value list the label index is the value less the item's minimum: for the item
  // starting at 2, value 3 gives label 1, "Bilinear", while 1 is below the first label and 5 would
  // be index 3 of three. A range prints its number, except the gyro sensitivity, which is held in
  // hundredths: 125 is "1.25x". An action shows "OPEN" even when the host has no value for it.
  const Case kCases[] = {
      {0, 1, 1, "On"},          {0, 0, 1, "Off"},    {0, 0, 0, "Unavailable"}, {1, 3, 1, "xBR"},
      {1, 2, 1, "Unavailable"}, {2, 3, 1, "Bilinear"}, {2, 1, 1, "Unavailable"}, {2, 5, 1, "Unavailable"},
      {3, 7, 1, "7"},           {4, 125, 1, "1.25x"}, {5, 0, 0, "OPEN"},       {6, 0, 1, "Ann"},
      {7, 0, 1, "(not set)"},
  };
  for (const Case &c : kCases) {
    g_value = c.value;
    g_has_value = c.has_value;
    char text[128];
    runtime_ui_imgui_value_text(ui, &items[c.item], text, sizeof text);
    EXPECT_STREQ(text, c.text) << items[c.item].id << " = " << c.value;
  }
  // The fixtures below draw their toggle through the same callback, so the host must report values
  // again whatever the last table row was.
  g_has_value = 1;
  velder_runtime_ui_destroy(ui);
}

// ---- The Dear ImGui drawing: whole frames ------------------------------------------------------

const VelderRuntimeUiItem kFrameItems[] = {
    {"display.fullscreen", "Display", "Fullscreen", "Windowed or fullscreen.", kVelderUiToggle, 0, 1, 1, nullptr, 0,
     nullptr},
    {"system.resume", "System", "Resume", "", kVelderUiAction, 0, 0, 0, nullptr, 0, nullptr},
};

// A frame in a context of the test's own: nothing is rendered, the windows
// and draw lists are read back.
class ImguiFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    // Without a file name Dear ImGui neither loads nor saves window positions, so one run cannot
    // influence the layout seen by the next.
    io.IniFilename = nullptr;
    unsigned char *px = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas. A renderer backend would normally cause this;
    // without one, it has to happen before the first NewFrame. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    VelderRuntimeUiDesc d{};
    d.title = "Game menu";
    d.items = kFrameItems;
    d.item_count = 2;
    d.get = get_value;
    d.profile = "psx";
    d.confirm_label = "Enter / Cross";  // the built-in provider's hints
    d.back_label = "Esc / Circle";
    ui_ = velder_runtime_ui_create(&d);
    ASSERT_NE(ui_, nullptr);
  }
  void TearDown() override {
    velder_runtime_ui_destroy(ui_);
    ImGui::DestroyContext(ctx_);
  }
  // Runs one complete frame with a display size and time step chosen by the test, so the ageing of
  // a status does not depend on the real clock. Render only finishes the draw lists, which stay
  // readable until the next frame begins.
  void frame(float w, float h, float dt = 1.0f / 60.0f) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = dt;
    ImGui::NewFrame();
    velder_runtime_ui_render_imgui(ui_);
    ImGui::Render();
  }
  // Dear ImGui keeps a window's record after it stops being drawn, so finding the name is not
  // enough: Active tells whether the window was submitted in the latest frame.
  static ImGuiWindow *shown(const char *name) {
    ImGuiWindow *w = ImGui::FindWindowByName(name);
    return w && w->Active ? w : nullptr;
  }
  static bool backdrop_drawn() { return ImGui::GetBackgroundDrawList()->VtxBuffer.Size > 0; }

  ImGuiContext *ctx_ = nullptr;
  VelderRuntimeUi *ui_ = nullptr;
};

TEST_F(ImguiFrame, TheOpenMenuIsACentredWindowOverADimmedGame) {
  velder_runtime_ui_open(ui_);
  frame(1280, 720);
  frame(1280, 720);  // sizes settle in the second frame
  ImGuiWindow *w = shown("##velder-runtime-ui");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 780);
  EXPECT_FLOAT_EQ(w->Size.y, 672);
  EXPECT_FLOAT_EQ(w->Pos.x, (1280 - 780) / 2.0f);
  EXPECT_FLOAT_EQ(w->Pos.y, (720 - 672) / 2.0f);
  EXPECT_TRUE(backdrop_drawn());
  EXPECT_EQ(shown("##velder-runtime-ui-toast"), nullptr);
  // The backdrop: black at alpha 150 across the whole display.
  const ImDrawList *bg = ImGui::GetBackgroundDrawList();
  ASSERT_GE(bg->VtxBuffer.Size, 4);
  // The shift binds tighter than the mask, so this reads the alpha byte alone; the next check
  // covers the three colour bytes.
  EXPECT_EQ(bg->VtxBuffer[0].col >> IM_COL32_A_SHIFT & 0xFF, 150u);
  EXPECT_EQ(bg->VtxBuffer[0].col & 0xFFFFFFu, 0u);
}

TEST_F(ImguiFrame, AClosedMenuDrawsOnlyItsToast) {
  frame(1280, 720);
  EXPECT_EQ(shown("##velder-runtime-ui"), nullptr);
  EXPECT_EQ(shown("##velder-runtime-ui-toast"), nullptr);
  velder_runtime_ui_set_toast(ui_, "Saved", "Slot 1");
  // Two frames again, because the toast is centred by its own size, which is known only after it
  // has been laid out once.
  frame(1280, 720);
  frame(1280, 720);
  EXPECT_EQ(shown("##velder-runtime-ui"), nullptr);
  ImGuiWindow *toast = shown("##velder-runtime-ui-toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_FLOAT_EQ(toast->Pos.y, 24) << "at the top, padding m3 below the edge";
  EXPECT_NEAR(toast->Pos.x + toast->Size.x / 2, 640, 1) << "centred";
  EXPECT_FALSE(backdrop_drawn());
}

TEST_F(ImguiFrame, TheStatusLineRunsDownWithTheFrames) {
  velder_runtime_ui_open(ui_);
  velder_runtime_ui_set_status(ui_, "Applies after the match");
  ASSERT_EQ(ui_->status_timer, kVelderUiStatusFrames);
  // Only drawing happens here, so this shows that rendering the menu ages the status itself, by
  // the frame's time step: 90 x 1/30 is the full three seconds.
  for (int i = 0; i < 90; ++i) frame(1280, 720, 1.0f / 30.0f);  // 3 seconds at 30 Hz
  EXPECT_EQ(ui_->status_timer, 0);
}

// The menu window's draw list read back: the quads of the status line (the
// accent, colour 10, below the title's line), of the hint (disabled text,
// colour 12) and of the Resume button (button colour 4).
struct FooterParts {
  ImRect window, status, hint, button;
  int status_glyphs = 0;
  bool any_status = false, any_hint = false, any_button = false;
};
// Parts are recognised purely by vertex colour, so this works only while the theme's heading,
// muted text and control colours differ from each other and nothing else below the title uses
// them. If the window does not exist the result is empty, with all three flags false.
FooterParts footer_parts() {
  FooterParts f;
  ImGuiWindow *w = ImGui::FindWindowByName("##velder-runtime-ui");
  if (!w) return f;
  LauncherTheme t;
  launcher_theme_by_name(&t, "psx");
  // The packing is done by Dear ImGui's own conversion, so the rounding to bytes agrees with that
  // of the drawn vertices and the colours can be compared for exact equality.
  const auto u32 = [](const LauncherColor &c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); };
  // The accent is read from the heading field; in the "psx" theme used here the heading and accent
  // fields hold the same colour.
  const ImU32 accent = u32(t.heading), dim = u32(t.text_muted), button = u32(t.control);
  f.window = w->Rect();
  // The lower edge of the title's line, with 2 pixels to spare. Text above it in the same colours
  // must not be counted as status or hint.
  const float below_title = w->Pos.y + w->WindowPadding.y + ImGui::GetTextLineHeight() + 2;
  const auto grow = [](ImRect &r, bool &any, const ImVec2 &p) {
    // The first point replaces the rectangle. Adding it to the default one, which is a point at
    // (0, 0), would stretch the part to the corner of the display.
    if (!any) r = ImRect(p, p);
    r.Add(p);
    any = true;
  };
  int status_vertices = 0;
  for (const ImDrawVert &v : w->DrawList->VtxBuffer) {
    if (v.col == accent && v.pos.y > below_title) {
      grow(f.status, f.any_status, v.pos);
      ++status_vertices;
    } else if (v.col == dim && v.pos.y > below_title) {
      grow(f.hint, f.any_hint, v.pos);
    } else if (v.col == button) {
      grow(f.button, f.any_button, v.pos);
    }
  }
  // Each drawn glyph is one quad of four vertices, so the count can be compared with the text to
  // see that no character was left out.
  f.status_glyphs = status_vertices / 4;
  return f;
}

// Spaces add no vertices to a draw list, so they are left out here to match the glyph count. It
// counts bytes, which equals characters for the plain ASCII statuses used below.
int visible_glyphs(const char *text) {
  int n = 0;
  for (const char *c = text; *c; ++c) n += *c != ' ';
  return n;
}

// The comparisons are strict, so parts that only share an edge do not overlap. A part that was not
// found is an empty rectangle at (0, 0) and overlaps nothing that lies at positive coordinates,
// which lets the smallest window go through the same checks.
bool overlap(const ImRect &a, const ImRect &b) { return a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y; }

// At every window size the status, the hint and Resume each keep their own
// place: the status never under the button, the hint clear of both, the
// panes above them all; down to a quarter of the smallest default window
// the status is whole (every glyph drawn inside the window). A window
// dragged smaller still clips the footer at its bottom edge, and nothing
// covers anything there either.
TEST_F(ImguiFrame, TheFootersPartsNeverCoverEachOther) {
  static const char *const kStatuses[] = {"Saved", "Press again to quit", "Press again for the launcher",
                                          "Applies with a quick restart when you close th"};
  struct Size {
    float w, h;
  };
  // The two default windows, a wide one, and narrower ones a player can drag to.
  const Size kSizes[] = {{640, 480}, {960, 720}, {1920, 1080}, {480, 360}, {320, 240}, {200, 160}};
  velder_runtime_ui_open(ui_);
  for (const Size &size : kSizes) {
    for (const char *status : kStatuses) {
      velder_runtime_ui_set_status(ui_, status);
      // The step is tiny but not zero, because Dear ImGui asserts a positive time step after its
      // first frame.
      frame(size.w, size.h, 1e-6f);  // no time passes: the status stays
      frame(size.w, size.h, 1e-6f);  // sizes settle in the second frame
      const FooterParts f = footer_parts();
      const std::string where = std::to_string(int(size.w)) + "x" + std::to_string(int(size.h)) + " \"" + status + "\"";
      // Only 200 x 160 falls below this; there the parts may be clipped or absent, and just the
      // checks that nothing covers anything else remain.
      const bool whole = size.w >= 320;
      if (whole) {
        ASSERT_TRUE(f.any_status && f.any_hint && f.any_button) << where;
        EXPECT_EQ(f.status_glyphs, visible_glyphs(status)) << where;
        EXPECT_TRUE(f.window.Contains(f.status)) << where << ": the status leaves the window";
        EXPECT_TRUE(f.window.Contains(f.button)) << where << ": Resume leaves the window";
      }
      EXPECT_FALSE(overlap(f.status, f.button)) << where << ": the status under Resume";
      EXPECT_FALSE(overlap(f.hint, f.button)) << where << ": the hint under Resume";
      EXPECT_FALSE(overlap(f.hint, f.status)) << where << ": the hint over the status";
      for (const char *pane : {"##sections", "##items", "##content"}) {
        ImGuiWindow *child = nullptr;
        // A child window's full name is built from its parent's name, its own and an identifier,
        // so it is found by searching for its part of the name. Active skips panes left over from
        // the layout of an earlier size.
        for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
          if (w->Active && std::strstr(w->Name, pane)) child = w;
        // Which panes exist depends on the layout, so a name without an active window is passed
        // over.
        if (child && f.any_status && f.any_hint) {
          EXPECT_LE(child->Pos.y + child->Size.y, std::min(f.status.Min.y, f.hint.Min.y)) << where << " " << pane;
        }
      }
    }
  }
}

// Where everything fits the footer is one row: the hint, the status after
// it, Resume at the right edge; else the status moves to the rows above.
TEST_F(ImguiFrame, TheFooterIsOneRowWhereEverythingFits) {
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  // Measuring text needs a current font, which is set when a frame begins. The frame is opened by
  // hand because the footer rule is called directly, without drawing the menu.
  ImGui::NewFrame();
  const char *hint = "Enter / Cross  Select    Esc / Circle  Back    D-pad / Arrows  Navigate";
  const float hint_w = ImGui::CalcTextSize(hint).x, status_w = ImGui::CalcTextSize("Saved").x;
  const ImVec2 button(90, 19);
  // This is the exact width needed: hint, gap of 8, status, gap of 8, button. One pixel less, in
  // the second call, forces the status onto a row of its own.
  const RuntimeUiImguiFooter wide = runtime_ui_imgui_footer(hint_w + status_w + button.x + 16, hint, "Saved", button, 8);
  EXPECT_EQ(wide.rows, 1);
  EXPECT_FLOAT_EQ(wide.status.x, hint_w + 8);
  EXPECT_FLOAT_EQ(wide.button.x, hint_w + status_w + 16);
  const RuntimeUiImguiFooter narrow = runtime_ui_imgui_footer(hint_w + status_w + button.x + 15, hint, "Saved", button, 8);
  EXPECT_EQ(narrow.rows, 2);
  EXPECT_FLOAT_EQ(narrow.status.y, 0);
  EXPECT_GT(narrow.hint.y, ImGui::GetTextLineHeight());
  // The status row is one text line high, then comes the gap of 8, then a row as high as the
  // button.
  EXPECT_FLOAT_EQ(narrow.height, ImGui::GetTextLineHeight() + 8 + button.y);
  // Without a status its gap goes too, so hint, one gap and button are enough for a single row.
  const RuntimeUiImguiFooter quiet = runtime_ui_imgui_footer(hint_w + button.x + 8, hint, nullptr, button, 8);
  EXPECT_EQ(quiet.rows, 1) << "no status, no row for it";
  ImGui::EndFrame();
}

// The large layout's font scale is taken from the font's own size, not from
// the size the window's scale of the last frame made it: it stays put.
TEST_F(ImguiFrame, TheLargeLayoutsFontScaleHoldsFromFrameToFrame) {
  VelderRuntimeUiDesc d{};
  d.title = "Game menu";
  d.items = kFrameItems;
  d.item_count = 2;
  d.get = get_value;
  d.profile = "psx";
  d.style = kVelderUiStyleLarge;
  VelderRuntimeUi *large = velder_runtime_ui_create(&d);
  ASSERT_NE(large, nullptr);
  // The large menu takes the place of the fixture's own so that frame() draws it. The swap after
  // the loop puts the first one back, leaving each to be destroyed once: the large one here, the
  // other in TearDown.
  std::swap(large, ui_);
  velder_runtime_ui_open(ui_);
  // This is the size the font was loaded at, which no window scale alters. With Dear ImGui's
  // 13-pixel default font the expected scale is 34 / 13, about 2.62.
  const float font = ImGui::GetIO().Fonts->Fonts[0]->FontSize;
  // 1280 x 720: clamp(0.036 x 720, 34, 48) = 34 pixels.
  const float want = std::clamp(34.0f / font, 1.0f, 4.0f);
  // One frame would not be enough: if the scale were taken from the already scaled size, the
  // second frame would compute 34 / 34 = 1 and the text would shrink.
  for (int i = 0; i < 4; ++i) {
    frame(1280, 720);
    ImGuiWindow *w = shown("##velder-runtime-ui");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->FontWindowScale, want) << "frame " << i;
  }
  std::swap(large, ui_);
  velder_runtime_ui_destroy(large);
}

// ---- The built-in provider ----------------------------------------------------------------

struct FakeHost {
  int discs = 2, mounted = 1, netplay = 0;
  int insert_answer = 0;
  std::vector<int> paused_calls, exits, inserts;
  std::vector<PsxHostVideoSettings> applied;
  int restart_answer = 0;
};
// The host table holds plain function pointers, so its lambdas cannot capture anything and have to
// reach their state through this global.
FakeHost g_host;

PsxMenuHost make_host(int default_selection) {
  PsxMenuHost h{};
  h.version = 1;
  h.set_paused = [](int p) {
    g_host.paused_calls.push_back(p);
    // Only a request to pause is refused during netplay; a request to resume is accepted in either
    // case.
    return p && g_host.netplay ? 0 : 1;
  };
  h.netplay_active = [] { return g_host.netplay; };
  h.video_get = [](PsxHostVideoSettings *out) { *out = PsxHostVideoSettings{}; };
  h.video_apply = [](const PsxHostVideoSettings *v) {
    g_host.applied.push_back(*v);
    // A restart is asked for only while the render thread setting is on, so switching it on and
    // off again ends with an answer of 0.
    return v->render_thread ? kVideoRestartThreads : 0;
  };
  h.request_exit = [](int kind) { g_host.exits.push_back(kind); };
  // A single disc is reported as 0, so setting discs to 1 stands for a game without a set to
  // change between.
  h.disc_count = [] { return g_host.discs >= 2 ? g_host.discs : 0; };
  h.disc_mounted = [] { return g_host.mounted; };
  h.disc_insert = [](int disc) {
    g_host.inserts.push_back(disc);
    return g_host.insert_answer;
  };
  h.default_selection = default_selection;
  return h;
}

SDL_Event key(SDL_Keycode sym, int repeat = 0, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = uint8_t(repeat);
  return e;
}
SDL_Event pad(int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = uint8_t(button);
  return e;
}

class BuiltInProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global outlives each test, so the recorded calls and the answers have to be cleared
    // before the next one.
    g_host = FakeHost{};
    host_ = make_host(1);
    p_ = velder_ui_psx_menu_provider();
    ASSERT_EQ(p_->version, 1u);
    ASSERT_STREQ(p_->name, "velder-ui");
  }
  void TearDown() override { p_->detach(p_->user); }
  // Returns the provider's answer: 1 when the menu took the event, 0 when it is left to the game.
  // The event goes straight to the provider, without SDL's queue.
  int send(SDL_Event e) { return p_->event(p_->user, &e); }
  int open() { return p_->is_open(p_->user); }
  // Walks from the section list to an item: down to the section, in, down
  // to the row.
  void go_to(int section, int row) {
    // The steps are relative, so the menu must have just been opened, with the first section
    // selected; called from elsewhere it would land on another row.
    for (int i = 0; i < section; ++i) send(key(SDLK_DOWN));
    send(key(SDLK_RETURN));
    for (int i = 0; i < row; ++i) send(key(SDLK_DOWN));
  }
  const VelderRuntimeUiItem *selected() {
    VelderRuntimeUi *ui = vui_psx::model();
    char name[96];
    return velder_runtime_ui_page_entry(ui, ui->row, name, sizeof name);
  }
  PsxMenuHost host_{};
  const PsxMenuProvider *p_ = nullptr;
};

TEST_F(BuiltInProvider, TakenByDefaultItServesOnlyASetOfTwoOrMoreDiscs) {
  g_host.discs = 1;
  EXPECT_EQ(p_->attach(p_->user, nullptr, nullptr, &host_), 0);
  EXPECT_EQ(vui_psx::model(), nullptr);
  g_host.discs = 2;
  PsxMenuHost wrong = host_;
  wrong.version = 2;
  EXPECT_EQ(p_->attach(p_->user, nullptr, nullptr, &wrong), 0);
  ASSERT_EQ(p_->attach(p_->user, nullptr, nullptr, &host_), 1);
  // Registered on purpose (not by default), one disc is enough; the disc
  // section then stays out.
  g_host.discs = 1;
  PsxMenuHost chosen = make_host(0);
  // This attaches again without a detach in between, and the model read below has to be the one
  // made for the new host table.
  ASSERT_EQ(p_->attach(p_->user, nullptr, nullptr, &chosen), 1);
  VelderRuntimeUi *ui = vui_psx::model();
  for (uint64_t s = 0; s < ui->section_count; ++s) EXPECT_STRNE(ui->sections[s], "Disc");
}

TEST_F(BuiltInProvider, KeysAndThePadChordOpenAndCloseTheMenu) {
  ASSERT_EQ(p_->attach(p_->user, nullptr, nullptr, &host_), 1);
  EXPECT_EQ(send(key(SDLK_RETURN)), 0) << "a closed menu lets the game have its keys";
  EXPECT_EQ(send(key(SDLK_F10)), 1);
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(g_host.paused_calls, std::vector<int>{1}) << "pause in menu holds the game";
  EXPECT_EQ(send(key(SDLK_F10, 1)), 1) << "a held F10 is taken without effect";
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(send(key(SDLK_a)), 1) << "an open menu takes every key";
  // Ctrl+L is a second shortcut for the toggle: here it closes what F10 opened, and the game is
  // released with a call of 0.
  EXPECT_EQ(send(key(SDLK_l, 0, KMOD_LCTRL)), 1);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(g_host.paused_calls, (std::vector<int>{1, 0}));

  // Back held, then the left stick clicked twice: one toggle until one of
  // them is let go.
  constexpr int kBack = 4, kLeftStick = 7;
  // Back alone is left to the game; only the press that completes the chord is taken.
  EXPECT_EQ(send(pad(kBack, true)), 0);
  EXPECT_EQ(send(pad(kLeftStick, true)), 1);
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(send(pad(kLeftStick, true)), 1);
  EXPECT_EQ(open(), 1) << "the chord is toggled by its first completion only";
  // Both buttons are released so that the next pair counts as a new chord, which closes the menu.
  send(pad(kLeftStick, false));
  send(pad(kBack, false));
  send(pad(kBack, true));
  send(pad(kLeftStick, true));
  EXPECT_EQ(open(), 0);
}

TEST_F(BuiltInProvider, TheDiscChangeGoesThroughTheHost) {
  g_host.discs = 3;
  g_host.mounted = 2;
  ASSERT_EQ(p_->attach(p_->user, nullptr, nullptr, &host_), 1);
  send(key(SDLK_F10));
  VelderRuntimeUi *ui = vui_psx::model();
  EXPECT_STREQ(ui->desc.subtitle, "Mounted: Disc 2");
  // The section is looked up by name, so the test does not depend on where it stands in the list.
  uint64_t disc_section = 0;
  while (disc_section < ui->section_count && std::strcmp(ui->sections[disc_section], "Disc") != 0) ++disc_section;
  ASSERT_LT(disc_section, ui->section_count);
  go_to(int(disc_section), 0);
  ASSERT_STREQ(selected()->id, "media.disc");
  int value = 0;
  ASSERT_TRUE(velder_runtime_ui_current_value(ui, selected(), &value));
  EXPECT_EQ(value, 2) << "the mounted disc is chosen first";
  send(key(SDLK_RIGHT));
  send(key(SDLK_RIGHT));  // past the last disc: refused, stays at 3
  velder_runtime_ui_current_value(ui, selected(), &value);
  EXPECT_EQ(value, 3);
  send(key(SDLK_DOWN));
  ASSERT_STREQ(selected()->id, "media.insert");
  // A refusal leaves the menu open with the reason in the status line, so the same button can be
  // pressed again once the host accepts.
  g_host.insert_answer = 3;
  send(key(SDLK_RETURN));
  EXPECT_EQ(open(), 1);
  EXPECT_STREQ(ui->status, "Disc changes are unavailable in this game mode.");
  g_host.insert_answer = 0;
  send(key(SDLK_RETURN));
  // Both attempts reached the host with disc 3, so the refusal did not alter the chosen disc.
  EXPECT_EQ(g_host.inserts, (std::vector<int>{3, 3}));
  EXPECT_EQ(open(), 0) << "an accepted change closes the menu";
}

TEST_F(BuiltInProvider, ARestartOnlyChangeRelaunchesWhenTheMenuCloses) {
  ASSERT_EQ(p_->attach(p_->user, nullptr, nullptr, &host_), 1);
  VelderRuntimeUi *ui = vui_psx::model();
  // Expects a closed menu: F10 opens it and the walk starts from the first section. The limit of 8
  // steps keeps a changed item list from looping for ever, and the last check then reports it.
  const auto to_render_thread = [&] {
    send(key(SDLK_F10));
    uint64_t graphics = 0;
    while (std::strcmp(ui->sections[graphics], "Graphics") != 0) ++graphics;
    go_to(int(graphics), 0);
    for (int i = 0; i < 8 && std::strcmp(selected()->id, "graphics.render_thread") != 0; ++i) send(key(SDLK_DOWN));
    ASSERT_STREQ(selected()->id, "graphics.render_thread");
  };
  to_render_thread();
  send(key(SDLK_RETURN));
  EXPECT_STREQ(ui->status, "Applies with a quick restart when you close the menu");
  send(key(SDLK_RETURN));  // and back before closing
  // Closing is the moment at which a restart is decided, which is why the exits are looked at only
  // after this key.
  send(key(SDLK_F10));
  EXPECT_TRUE(g_host.exits.empty()) << "a change undone needs no restart";
  to_render_thread();
  send(key(SDLK_RETURN));
  send(key(SDLK_F10));
  // One request in total, although the setting was changed three times.
  EXPECT_EQ(g_host.exits, std::vector<int>{kPsxMenuExitRelaunch});
}

TEST_F(BuiltInProvider, DuringAMatchTheGameKeepsRunning) {
  g_host.netplay = 1;
  ASSERT_EQ(p_->attach(p_->user, nullptr, nullptr, &host_), 1);
  send(key(SDLK_F10));
  EXPECT_EQ(open(), 1);
  EXPECT_STREQ(vui_psx::model()->status, "Online: the game keeps running");
  send(key(SDLK_F10));
  // The host refused the pause, so closing sends no matching 0; compare the {1, 0} of an ordinary
  // session.
  EXPECT_EQ(g_host.paused_calls, std::vector<int>{1}) << "nothing to let go of";
}

}  // namespace
