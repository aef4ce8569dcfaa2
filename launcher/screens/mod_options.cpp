// launcher/screens/mod_options.cpp — see mod_options.h.
#include "launcher/screens/mod_options.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr float kFieldX = 260, kFieldWidth = 230;

struct IntegerEntry {
  int64_t value;
  std::string seeded_from;  // the value text the entry was last seeded from
};

// Editor state for the launcher's lifetime (UI thread). The text being
// edited lives in one buffer owned by the field that is active; every other
// text field draws from a copy of its own option's value, so drawing one
// option never overwrites another's edit in progress.
struct ModOptionEditors {
  char edit[kModOptionTextSize];
  ImGuiID editing;  // 0: none
  std::unordered_map<ImGuiID, IntegerEntry> integers;
};
ModOptionEditors s;

void copy_text(char *out, const char *text) { std::snprintf(out, kModOptionTextSize, "%s", text ? text : ""); }

// The identifier a field will take, without marking it alive: the integer
// field's buttons share a group whose edits Dear ImGui attributes to the
// active field only when nothing kept that field alive before the group
// began (a plain GetID would, and the edit would then trip its check).
ImGuiID field_id(const char *name) { return ImGui::GetCurrentWindow()->GetIDNoKeepAlive(name); }

void label_then_field(const char *label) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine(kFieldX);
  ImGui::SetNextItemWidth(kFieldWidth);
}

}  // namespace

bool draw_mod_text_option(const VelderLauncherCModOption *option, char out[kModOptionTextSize]) {
  if (!option || !out) return false;
  label_then_field(option->label);
  const ImGuiID id = field_id("##text");
  char shown[kModOptionTextSize];
  const bool mine = s.editing == id;
  if (!mine) copy_text(shown, option->value);
  char *buffer = mine ? s.edit : shown;
  ImGui::InputText("##text", buffer, kModOptionTextSize);
  if (ImGui::IsItemActivated()) {
    if (!mine) std::memcpy(s.edit, shown, sizeof s.edit);
    s.editing = id;
  }
  bool committed = false;
  if (ImGui::IsItemDeactivated()) {
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      copy_text(out, buffer);
      committed = true;
    }
    if (s.editing == id) s.editing = 0;
  }
  return committed;
}

int64_t mod_integer_parse(const char *text, int64_t minimum) {
  if (!text || !text[0]) return 0;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == text || *end) return minimum;
  return v;
}

int64_t mod_integer_commit_value(int64_t value, int64_t minimum, int64_t maximum, int64_t step) {
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  if (step <= 0) step = 1;
  // The distance can pass INT64_MAX for a wide range: take it unsigned.
  const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(minimum);
  return static_cast<int64_t>(static_cast<uint64_t>(value) - offset % static_cast<uint64_t>(step));
}

bool draw_mod_integer_option(const VelderLauncherCModOption *option, char out[kModOptionTextSize]) {
  if (!option || !out) return false;
  label_then_field(option->label);
  IntegerEntry &e = s.integers.try_emplace(field_id("##integer"), IntegerEntry{0, std::string()}).first->second;
  if (e.seeded_from != option->value) {
    int64_t v = mod_integer_parse(option->value, option->minimum);
    if (v > option->maximum) v = option->maximum;
    if (v < option->minimum) v = option->minimum;
    e.value = v;
    e.seeded_from = option->value;
  }
  const int64_t step = option->step > 0 ? option->step : 1;
  const bool changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value, &step, &step, "%lld");
  const bool commit = ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
  if (!commit) return false;
  e.value = mod_integer_commit_value(e.value, option->minimum, option->maximum, option->step);
  std::snprintf(out, kModOptionTextSize, "%lld", static_cast<long long>(e.value));
  e.seeded_from = out;
  return true;
}

bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b) {
  const char *const ka[] = {a.row.group, a.row.name, a.row.package_id, a.row.id};
  const char *const kb[] = {b.row.group, b.row.name, b.row.package_id, b.row.id};
  for (int i = 0; i < 4; ++i)
    if (const int c = std::strcmp(ka[i], kb[i])) return c < 0;
  return false;
}

int launcher_mod_feature_concealed(const VelderLauncherCModProvider *p, const VelderLauncherCModFeature *row) {
  return p && row && row->hidden && p->hide_hidden_features ? 1 : 0;
}

int launcher_mod_feature_listed(const VelderLauncherCModProvider *p, const VelderLauncherCModFeature *row) {
  if (!row) return 0;
  if (!row->hidden) return 1;
  return (!p || !p->hide_hidden_features) && row->enabled ? 1 : 0;
}

namespace {

// Calls visit for every feature row the provider gives; false without the operations.
template <typename Visit>
bool each_feature(const VelderLauncherCModProvider *p, Visit visit) {
  if (!p || !p->feature_count || !p->feature_get) return false;
  const int n = p->feature_count(p->user);
  for (int i = 0; i < n; ++i) {
    VelderLauncherCModFeature row;
    std::memset(&row, 0, sizeof row);
    if (p->feature_get(p->user, i, &row)) visit(row);
  }
  return true;
}

}  // namespace

int launcher_mod_package_listed(const VelderLauncherCModProvider *p, const char *package_id) {
  if (!p || !package_id || !p->hide_hidden_features) return 1;
  int features = 0, hidden = 0;
  each_feature(p, [&](const VelderLauncherCModFeature &row) {
    if (std::strcmp(row.package_id, package_id) != 0) return;
    ++features;
    if (row.hidden) ++hidden;
  });
  return features > 0 && hidden == features ? 0 : 1;
}

int launcher_mod_listed_feature_count(const VelderLauncherCModProvider *p) {
  int listed = 0;
  each_feature(p, [&](const VelderLauncherCModFeature &row) { listed += launcher_mod_feature_listed(p, &row); });
  return listed;
}
