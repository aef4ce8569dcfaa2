// launcher/kit/shell_layout.cpp — see shell_layout.h.
#include "launcher/kit/shell_layout.h"

#include <imgui_internal.h>

#include <unordered_map>
#include <vector>

namespace {

// shell_child_end takes no arguments, so what it needs from the matching begin is kept here, as a
// stack because children can nest.
struct Open {
  ImGuiID id;
  bool follows, border;
};
// Per child id, the content height of its last frame (UI thread, for the
// process: ids are stable across frames and runs).
std::unordered_map<ImGuiID, float> s_heights;
std::vector<Open> s_open;

}  // namespace

bool shell_child_begin(const char *id, float width, float height, bool border, ImGuiWindowFlags flags) {
  // The id is taken in the parent's id scope before BeginChild changes windows, so equal labels
  // under different parents keep separate heights.
  const ImGuiID key = ImGui::GetID(id);
  const bool follows = height <= 0.0f;
  if (follows) {
    const auto it = s_heights.find(key);
    // An unmeasured child opens one pixel high, because BeginChild reads a height of 0 as all the
    // remaining space.
    height = it != s_heights.end() && it->second > 1.0f ? it->second : 1.0f;
    flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  }
  if (width <= 0.0f) width = 0.0f;
  s_open.push_back({key, follows, border});
  return ImGui::BeginChild(id, ImVec2(width, height), border, flags);
}

void shell_child_end() {
  if (s_open.empty()) return;
  const Open o = s_open.back();
  s_open.pop_back();
  if (o.follows) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const float pad = o.border ? style.WindowPadding.y : 0.0f;
    // The cursor stands one item spacing below the last item. With the cursor at 108, spacing 8
    // and a bordered padding of 16, the stored height is 116. It has to be read before EndChild
    // returns to the parent.
    s_heights[o.id] = ImGui::GetCursorPosY() - style.ItemSpacing.y + pad;
  }
  ImGui::EndChild();
}

void shell_text(const ImVec4 &colour, const char *text, bool wrap) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  if (wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text ? text : "");
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void shell_focus_last_item() {
  ImGuiContext &g = *GImGui;
  ImGui::FocusWindow(g.CurrentWindow);
  // FocusWindow restores the window's previous focus target, so the item is set after it;
  // SetFocusID may hide the highlight, so the flags come last.
  ImGui::SetFocusID(g.LastItemData.ID, g.CurrentWindow);
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
}

bool shell_button(const char *label, ImVec2 size) {
  // A height of 20 with a 16 pixel font leaves 2 above and below the label.
  const float fit = (size.y - ImGui::GetFontSize()) / 2;
  const bool squeeze = size.y > 0 && fit < ImGui::GetStyle().FramePadding.y;
  if (squeeze) ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, fit > 0 ? fit : 0));
  const bool pressed = ImGui::Button(label, size);
  if (squeeze) ImGui::PopStyleVar();
  return pressed;
}

bool prompt_begin(const char *name, bool flag) {
  if (flag && !ImGui::IsPopupOpen(name)) {
    ImGui::OpenPopup(name);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  // Closing works from inside the popup, so it is begun once more and ended here; the caller sees
  // false and must not call EndPopup.
  if (!flag) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}
