// launcher/screens/settings_rows.cpp — see settings_rows.h.
#include "launcher/screens/settings_rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"

namespace qv::launcher::screens {
namespace {

// The item the pointer rests on and since when: one tooltip shows at a time.
struct HoverState {
  ImGuiID item;
  double since;
};
HoverState s_hover;

}  // namespace

// AlignTextToFramePadding lowers the text to the height of framed controls, so a button put on the
// same line later sits level with it.
void row_label(const LauncherTheme *theme, const char *label) {
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, shell_color(theme->text_muted));
  ImGui::TextUnformatted(launcher_i18n_text(label));
  ImGui::PopStyleColor();
}

void row_push_right(const LauncherTheme *theme, float width) {
  // The first SameLine steps back to the label's end so that the free width is measured from
  // there; the second adds the gap. With 400 free and a width of 150 the gap is 250; with 100 free
  // it would be -50, so space_m is used.
  ImGui::SameLine(0, 0);
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SameLine(0, std::max(theme->space_m, avail - width));
}

void row_begin(const LauncherTheme *theme, const char *label, float width) {
  row_label(theme, label);
  row_push_right(theme, width);
}

void row_tooltip(const char *text, bool now, bool when_disabled) {
  if (!text || !text[0]) return;
  const ImGuiHoveredFlags flags = when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
  if (!ImGui::IsItemHovered(flags)) return;
  const ImGuiID item = ImGui::GetItemID();
  // The clock starts when the hovered item's ID differs from the stored one, which is why every
  // tooltip can share a single state.
  if (item != s_hover.item) s_hover = {item, ImGui::GetTime()};
  if (!now && ImGui::GetTime() - s_hover.since < kRowHoverDelaySeconds) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text);
  ImGui::EndTooltip();
}

bool row_cycle_button(const char *scope, const char *text, float width) {
  // The scope keeps two rows' buttons apart when both show the same text.
  ImGui::PushID(scope);
  const bool pressed = shell_button(text, ImVec2(width, kRowControlH));
  ImGui::PopID();
  return pressed;
}

bool row_checkbox(const char *id, bool on) {
  // ImGui flips this copy, which is then dropped, so the box keeps showing on until the caller
  // stores a new value.
  bool value = on;
  return ImGui::Checkbox(id, &value);
}

const char *row_choice_label(const RowChoice *choices, int count, int value) {
  for (int i = 0; i < count; ++i)
    if (choices[i].value == value) return choices[i].label;
  return "";
}

int row_choice_combo(const char *id, const RowChoice *choices, int count, int current, float width, bool *chosen) {
  int value = current;
  if (chosen) *chosen = false;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(id, row_choice_label(choices, count, current))) {
    for (int i = 0; i < count; ++i)
      if (ImGui::Selectable(choices[i].label, choices[i].value == current)) {
        value = choices[i].value;
        // Picking the entry that is already current also sets *chosen, a case the returned value
        // alone can't show.
        if (chosen) *chosen = true;
      }
    ImGui::EndCombo();
  }
  return value;
}

// Returns a pointer into path, valid as long as path is. "saves/red.srm" gives "red.srm", a path
// ending in a separator gives "", and null gives "".
const char *row_last_component(const char *path) {
  if (!path) return "";
  const char *last = path;
  for (const char *c = path; *c; ++c)
    if (*c == '/' || *c == '\\') last = c + 1;
  return last;
}

}  // namespace qv::launcher::screens
