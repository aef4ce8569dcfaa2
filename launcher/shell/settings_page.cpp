// launcher/shell/settings_page.cpp — the settings view: it owns no setting
// of its own, it places the settings panels the profile lists in one or two
// columns and decides how tall the two top cards are.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"
#include "launcher/shell/panel_registry.h"
#include "launcher/shell/shell.h"

using namespace qv::launcher::screens;

namespace {

constexpr float kTopCardH = 240.0f;
// The room a settings row's control takes beside the longest label when the
// page decides between one column and two.
constexpr float kColumnControlW = 150.0f;

// The colour is read when the child begins, so the panel inside keeps its own.
void card_child_begin(const char *id, float w, float h) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  shell_child_begin(id, w, h, false);
  ImGui::PopStyleColor();
}

void card_child_end() { shell_child_end(); }

}  // namespace

void draw_settings(LauncherModel *m, const LauncherTheme *theme) {
  const char *const *list = m->profile ? m->profile->panels_settings : nullptr;
  if (!list) return;
  if (m->settings_note) {
    ImGui::TextDisabled("%s", "Changes are saved when you press Play or close the launcher.");
    ImGui::Spacing();
  }
  const float gap = theme->space_m;
  const float avail = ImGui::GetContentRegionAvail().x;
  const float half = (avail - gap) / 2;
  // The longest label of a settings row, its control and the gaps around them.
  const float needed = ImGui::CalcTextSize("Affine background smoothing").x + kColumnControlW + 3 * gap;
  g_settings_two_col = half >= needed;
  const float col_w = g_settings_two_col ? half : avail;
  const LauncherPanelRow *video = find_composed(list, "video", m);
  const LauncherPanelRow *audio = find_composed(list, "audio", m);
  const bool psx = m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
  const float video_h = !g_settings_two_col || launcher_panel_has_offered_rows(m, "video") ? 0.0f : kTopCardH;
  const float audio_h = !g_settings_two_col || launcher_panel_has_offered_rows(m, "audio") ? 0.0f : kTopCardH;

  const ImVec2 page = ImGui::GetCursorPos();
  float video_bottom = page.y, right_bottom = page.y, right_x = page.x;
  if (video) {
    card_child_begin("set_l", col_w, video_h);
    video->draw(m, theme);
    card_child_end();
    video_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  if (audio) {
    if (video && g_settings_two_col) {
      ImGui::SameLine(0, gap);
    } else if (video) {
      ImGui::SetCursorPos(ImVec2(page.x, video_bottom + gap));
    }
    right_x = ImGui::GetCursorPosX();
    card_child_begin("set_r", col_w, video ? audio_h : (g_settings_two_col ? audio_h : 0.0f));
    audio->draw(m, theme);
    card_child_end();
    right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }

  bool stacked_any = false;
  for (const char *const *entry = list; *entry; ++entry) {
    const char *id = *entry;
    if (!id[0] || std::strcmp(id, "video") == 0 || std::strcmp(id, "audio") == 0) continue;
    const LauncherPanelRow *row = find_composed(list, id, m);
    if (!row) continue;
    const bool hotkeys = std::strcmp(id, "hotkeys") == 0;
    if (!(row->column == 1 || (psx && hotkeys))) continue;
    stacked_any = true;
    if (audio) {
      char child[64];
      std::snprintf(child, sizeof child, "set_r_%.47s", id);
      ImGui::SetCursorPos(ImVec2(right_x, right_bottom + gap));
      card_child_begin(child, col_w, 0.0f);
      row->draw(m, theme);
      card_child_end();
      right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    } else {
      row->draw(m, theme);
    }
  }
  if (stacked_any && audio) ImGui::SetCursorPos(ImVec2(page.x, std::max(video_bottom, right_bottom) + gap));

  const LauncherPanelRow *hotkeys = find_composed(list, "hotkeys", m);
  if (hotkeys && !psx) hotkeys->draw(m, theme);
}
