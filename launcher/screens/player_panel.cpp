// launcher/screens/player_panel.cpp — the dashboard's controller panel: a
// tab strip over the visible players and the selected player's card (the
// controller picture, the pad-mode buttons, the input source, "Configure"
// and whether an input is assigned).
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"

using namespace qv::launcher::screens;

namespace {

// Tabs share the strip's width up to kTabMaxW, and the picture is fitted into the kPictureW by
// kPictureH box.
constexpr float kTabMaxW = 120, kTabH = 30, kTabGap = 4, kPictureW = 120, kPictureH = 78, kPictureGap = 6;
constexpr float kModeH = 28, kModeGap = 4, kSourceGap = 4, kConfigureH = 32, kDotRadius = 5, kDotText = 18;
// Upper limit on the mode buttons taken from a profile's table; further rows are not drawn.
constexpr int kMaxModes = 8;

// The selected tab, one for the whole launcher.
int s_player_tab;

// The four colours of one button, pushed as a set by push_colours.
struct ButtonColours {
  LauncherColor button, hovered, active, text;
};

// Pushes four style colours and leaves them on ImGui's stack; the caller must pop exactly four
// after its button.
void push_colours(const ButtonColours &c) {
  ImGui::PushStyleColor(ImGuiCol_Button, shell_color(c.button));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shell_color(c.hovered));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, shell_color(c.active));
  ImGui::PushStyleColor(ImGuiCol_Text, shell_color(c.text));
}

// The same accent in all three states, so a selected button does not react to the pointer.
ButtonColours selected_colours(const LauncherTheme *t) { return {t->accent, t->accent, t->accent, t->on_accent}; }

ButtonColours plain_colours(const LauncherTheme *t, const LauncherColor &text) {
  return {t->control, t->control_hover, t->accent, text};
}

// Needs n of at least 1, as the width is divided by it; the caller draws the strip only for two or
// more. Four tabs in 400 units get (400 - 12) / 4 = 97 each, while two would get 198 and are held
// to 120.
void tab_strip(LauncherModel *m, const LauncherTheme *t, int n) {
  const float w = std::min((ImGui::GetContentRegionAvail().x - (n - 1) * kTabGap) / n, kTabMaxW);
  for (int i = 0; i < n; ++i) {
    if (i > 0) ImGui::SameLine(0, kTabGap);
    // An unselected tab without an input source gets muted text, so free seats can be seen without
    // opening them.
    const bool assigned = m->settings.player_source[i] != kLauncherSourceNone;
    push_colours(i == s_player_tab ? selected_colours(t) : plain_colours(t, assigned ? t->text : t->text_muted));
    char label[64];
    // The ID after "###" depends on the index alone, so translating the label does not change the
    // tab's identity.
    std::snprintf(label, sizeof label, "%s %d###ptab%d", launcher_i18n_text("PLAYER"), i + 1, i);
    // The card is drawn after the strip, so it already shows the new player in this frame; the
    // highlight on the clicked tab follows in the next.
    if (shell_button(label, ImVec2(w, kTabH))) s_player_tab = i;
    ImGui::PopStyleColor(4);
  }
  ImGui::Dummy(ImVec2(0, t->space_s));
}

void picture(const LauncherModel *m, int player) {
  const int kind = player_picture_kind(m, player);
  const LauncherTexture &tex = kind == 0 ? g_pad : kind == 1 ? g_pad_analog : g_pad_digital;
  const float avail = ImGui::GetContentRegionAvail().x;
  // Kept when the texture is not loaded: a blank of the full box then holds the picture's place.
  ImVec2 size(kPictureW, kPictureH);
  if (tex.id && tex.width > 0 && tex.height > 0) {
    // The smaller ratio keeps the proportions inside the box. A 240 by 120 texture scales by
    // min(0.5, 0.65) to 120 by 60; a smaller texture is enlarged the same way.
    const float s = std::min(kPictureW / tex.width, kPictureH / tex.height);
    size = ImVec2(tex.width * s, tex.height * s);
  }
  // Centres the picture; in a column narrower than the picture the offset stays 0 instead of
  // moving it left.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - size.x) / 2));
  if (tex.id && tex.width > 0 && tex.height > 0)
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.id)), size);
  else
    ImGui::Dummy(size);
  ImGui::Dummy(ImVec2(0, kPictureGap));
}

void pad_modes(LauncherModel *m, const LauncherTheme *t, int player) {
  const VelderLauncherCGameInfo &h = m->host;
  // Both host flags are required; otherwise neither the buttons nor their spacing appear.
  if (!h.input_sources_offered || !h.pad_modes_offered) return;
  static const LauncherPadModeRow kBuiltIn[] = {{kLauncherPadModeAnalog, "Analog", 0}, {kLauncherPadModeDpad, "D-Pad", 0}};
  // A profile's table replaces the built-in pair entirely, and a null or empty table counts as
  // none. The same test decides in player_picture_kind.
  const bool table = m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
  const LauncherPadModeRow *modes = table ? m->profile->pad_modes : kBuiltIn;
  const int count = table ? std::min(m->profile->pad_mode_count, kMaxModes) : 2;
  const bool keyboard = m->settings.player_source[player] == kLauncherSourceKeyboard;
  const float w = (ImGui::GetContentRegionAvail().x - (count - 1) * kModeGap) / count;
  for (int i = 0; i < count; ++i) {
    if (i > 0) ImGui::SameLine(0, kModeGap);
    const bool current = m->settings.pad_mode[player] == modes[i].mode;
    // Only the built-in pair locks its analog button for a keyboard player; a profile's own table
    // is never locked. player_picture_kind shows the digital pad in the same case.
    const bool locked = !table && keyboard && modes[i].mode == kLauncherPadModeAnalog;
    // Locked is tested before current, so a stored analog mode is not highlighted while the
    // keyboard is the source.
    const ButtonColours colours = locked    ? ButtonColours{t->control, t->control, t->control, t->text_muted}
                                  : current ? selected_colours(t)
                                            : plain_colours(t, t->text);
    push_colours(colours);
    ImGui::BeginDisabled(locked);
    // Two modes may carry the same translated label; the index keeps their IDs apart.
    ImGui::PushID(i);
    if (shell_button(launcher_i18n_text(modes[i].label), ImVec2(w, kModeH))) launcher_model_set_pad_mode(m, player, modes[i].mode);
    ImGui::PopID();
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
  }
  ImGui::Dummy(ImVec2(0, kPictureGap));
}

void player_state(const LauncherModel *m, const LauncherTheme *t, int player) {
  const bool assigned = m->settings.player_source[player] != kLauncherSourceNone;
  const LauncherColor &colour = assigned ? t->ok : t->text_muted;
  const char *text = launcher_i18n_text(assigned ? "connected" : "not assigned");
  const float avail = ImGui::GetContentRegionAvail().x;
  const float width = 2 * kDotRadius + kDotText + ImGui::CalcTextSize(text).x;
  // The dot and text are painted through the draw list at screen positions, which does not advance
  // the layout; the Dummy at the end claims the space, as high as the Configure button beside it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float x = at.x + std::max(0.0f, (avail - width) / 2), mid = at.y + kConfigureH / 2;
  ImDrawList *draw = ImGui::GetWindowDrawList();
  const ImU32 c = ImGui::GetColorU32(shell_color(colour));
  // Filled for assigned and an outline for unassigned, so the state does not depend on colour
  // alone.
  if (assigned)
    draw->AddCircleFilled(ImVec2(x + kDotRadius, mid), kDotRadius, c);
  else
    draw->AddCircle(ImVec2(x + kDotRadius, mid), kDotRadius, c, 0, 1.5f);
  draw->AddText(ImVec2(x + kDotRadius + kDotText, mid - ImGui::GetTextLineHeight() / 2), c, text);
  ImGui::Dummy(ImVec2(avail, kConfigureH));
}

}  // namespace

int player_picture_kind(const LauncherModel *m, int player) {
  // 0 picks the plain pad picture and is the answer whenever the profile has no analog image,
  // whatever the mode.
  if (!m || !m->profile || !m->profile->pad_image_analog) return 0;
  const bool table = m->profile->pad_modes && m->profile->pad_mode_count > 0;
  // Keeps the index inside the settings arrays for any player number.
  const int p = std::clamp(player, 0, kLauncherPlayers - 1);
  const bool keyboard = m->settings.player_source[p] == kLauncherSourceKeyboard;
  // 2 is the digital picture and 1 the analog one. A keyboard without a profile mode table gives 2
  // even when the stored mode is analog; with a table, the stored mode alone decides.
  return (keyboard && !table) || m->settings.pad_mode[p] == kLauncherPadModeDpad ? 2 : 1;
}

void draw_player_panel(LauncherModel *m, const LauncherTheme *t, int player, float width) {
  char id[16];
  std::snprintf(id, sizeof id, "player%d", player);
  // The contents depend on the result, but shell_child_end runs either way; the pushed ID opens
  // and closes inside the branch.
  if (shell_child_begin(id, width, 0.0f, true)) {
    ImGui::PushID(player);
    char heading[64];
    // In a netplay room player 1 is the local player, who plays in the seat
    // the room gave them.
    if (player == 0 && m->lobby.local_seat > 0)
      std::snprintf(heading, sizeof heading, "%s %d / %s", launcher_i18n_text("PLAYER"),
                    static_cast<int>(m->lobby.local_seat), launcher_i18n_text("NETPLAY"));
    else
      std::snprintf(heading, sizeof heading, "%s %d", launcher_i18n_text("PLAYER"), player + 1);
    eyebrow_tracked(heading);
    picture(m, player);
    pad_modes(m, t, player);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // "##src" is the same for every player, and the ID pushed above separates them.
    if (ImGui::BeginCombo("##src", launcher_i18n_text(launcher_model_player_src_label(m, player)))) {
      draw_source_selectables(m, player);
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, kSourceGap));
    // Configure takes half of the row after the gap and player_state fills the rest: 260 wide with
    // a gap of 8 gives a button of 126.
    if (shell_button(launcher_i18n_text("Configure"),
                     ImVec2((ImGui::GetContentRegionAvail().x - t->space_s) / 2, kConfigureH)))
      launcher_model_open_config(m, player);
    ImGui::SameLine(0, t->space_s);
    player_state(m, t, player);
    ImGui::PopID();
  }
  shell_child_end();
}

void panel_controller_draw(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t || m->host.controller_panel_hidden) return;
  // At least one player is shown even if the model reports none, which also keeps the tab index
  // valid.
  const int n = std::clamp(launcher_model_visible_player_count(m), 1, kLauncherPlayers);
  // The tab outlives a frame while the player count can shrink, so a tab beyond the end falls back
  // to player 1 before anything uses it as an index.
  if (s_player_tab >= n) s_player_tab = 0;
  if (n > 1) tab_strip(m, t, n);
  // Stays pushed until the outer child has ended, so it is also in force while draw_player_panel
  // opens its own child.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (shell_child_begin("pc", 0.0f, 0.0f, false)) draw_player_panel(m, t, s_player_tab, ImGui::GetContentRegionAvail().x);
  shell_child_end();
  ImGui::PopStyleColor();
}
