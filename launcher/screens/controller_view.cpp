// launcher/screens/controller_view.cpp — the controller configuration view
// of one player: the input source with its gamepad profile (rename, delete),
// the stick deadzone, the 24 pad inputs bound to a gamepad or to two keys
// each, and the host shortcuts. Captures (waiting for a key or a pad input,
// Esc cancels, Backspace unbinds) are the model's; the view only starts
// them and shows their state. The sections of other profiles and host
// offers sit in controller_view_other.cpp.
//
// Index: shared; source section; gamepad table; keyboard table; shortcuts; entry.
#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_capture.h"
#include "launcher/screens/controller_view_internal.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"
#include "launcher/window/launcher_input.h"

using namespace qv::launcher::screens;

// Column by column: d-pad and left stick; face buttons and right stick;
// shoulders, Start, Select and the stick buttons.
const int kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23,
                                      8, 9, 10, 11, 14, 15, 12, 13};

namespace {

constexpr double kSavedNoteSeconds = 2.5;
constexpr float kSourceComboW = 200, kDeleteW = 130, kRenameInputW = 320, kPopupButtonW = 120, kDeadzoneW = 240;
constexpr float kPadCellW = 140, kKeyCellW = 112, kKeyCellGap = 6, kSaveW = 120, kColumnPad = 16;
constexpr int kInputs = 24;
constexpr char kUnbound[] = "(unbound)";

// The view's launcher-wide state: the rename popup and the saved notes.
struct ControllerViewState {
  double profile_saved_until, kb_profile_saved_until;
  char rename_buf[64];
  bool rename_open;
  int prompt_shown;  // the capture whose prompt was last brought into view, 0 none
};
ControllerViewState s_view;


float label_column(const LauncherModel *m) {
  float widest = 0;
  for (int i = 0; i < kInputs; ++i) widest = std::max(widest, ImGui::CalcTextSize(profile_input_name(m, i)).x);
  return std::max(90.0f, widest + 20);
}

// The input's name, then the cursor where its control starts.
void cell_name(const LauncherModel *m, const LauncherTheme *t, int input, float column) {
  const char *name = profile_input_name(m, input);
  row_label(t, name);
  ImGui::SameLine(0, std::max(column - ImGui::CalcTextSize(name).x, 6.0f));
}

// A listening button keeps the accent under the pointer too: the pointer
// usually still rests on the button that started the capture.
bool capture_button(const LauncherTheme *t, const char *label, float width, bool capturing) {
  if (capturing)
    for (const ImGuiCol col : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
      ImGui::PushStyleColor(col, shell_color(t->accent));
  const bool pressed = shell_button(label, ImVec2(width, 0));
  if (capturing) ImGui::PopStyleColor(3);
  return pressed;
}

bool has_device(const LauncherModel *m, int p) {
  return m->settings.player_source[p] == kLauncherSourceGamepad && m->settings.gamepad_guid[p][0];
}

void saved_note(const LauncherTheme *t, double until) {
  if (ImGui::GetTime() < until) shell_text(shell_color(t->accent), "Input Profile Saved!");
}

// A button's width: at least the given one, wide enough for its label.
float fitting(const char *label, float width) {
  return std::max(width, ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x);
}

// Right-aligned at the region's right edge (or after what precedes it on the line).
bool right_button(const char *label, float width) {
  const float w = fitting(label, width);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
  return shell_button(label, ImVec2(w, 0));
}

// A capture's prompt under a tall table can sit below the page's visible
// part: until a capture's prompt (capture: a code of its own, not 0) has
// been seen whole, the page (the nearest window that scrolls) moves just
// far enough to bring its line on screen. The prompt's section grows to
// the new line only a frame later, and the page's scroll range with it,
// so this may take a frame or two; once seen whole the prompt is left
// where the player scrolls. With section_edge the bottom edge of the
// prompt's section comes into view as well (the page's last section).
void keep_prompt_in_view(int capture, bool section_edge = false) {
  if (capture == s_view.prompt_shown) return;
  ImGuiWindow *here = ImGui::GetCurrentWindow();
  const float line_bottom = ImGui::GetItemRectMax().y;
  float bottom = line_bottom + ImGui::GetStyle().ItemSpacing.y;
  ImGuiWindow *w = here;
  while (w && (w->Flags & ImGuiWindowFlags_ChildWindow) && w->ScrollMax.y <= 0) {
    if (section_edge) bottom += w->WindowPadding.y - ImGui::GetStyle().ItemSpacing.y + w->WindowBorderSize;
    section_edge = false;
    w = w->ParentWindow;
  }
  if (!w) return;
  if (bottom > w->InnerRect.Max.y) {
    ImGui::SetScrollFromPosY(w, bottom - w->Pos.y, 1.0f);
    return;
  }
  if (line_bottom > here->InnerClipRect.Max.y) return;  // its section has not grown to it yet
  s_view.prompt_shown = capture;
}

// The prompt codes: a binding capture's below 100, a shortcut's from here.
constexpr int kShortcutPromptBase = 1000;

int key_prompt_code(const LauncherModel *m) {
  return 1 + m->capture_index * 4 + m->capture_alt_slot * 2 + m->capture_pad;
}

void mark_wait_release(LauncherModel *m, int p) {
  if (m->capture_active && !launcher_input_gamepad_at_rest(m->gamepad_device[p])) m->wait_release = 1;
}

// ---- Source section ---------------------------------------------------------------------------

void rename_popup(LauncherModel *m, int p) {
  const char *title = launcher_i18n_text("Rename Gamepad");
  if (s_view.rename_open) {
    ImGui::OpenPopup(title);
    s_view.rename_open = false;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(launcher_i18n_text("Display name for this gamepad:"));
  ImGui::SetNextItemWidth(kRenameInputW);
  const bool enter =
      ImGui::InputText("##rename_pad", s_view.rename_buf, sizeof s_view.rename_buf, ImGuiInputTextFlags_EnterReturnsTrue);
  if (shell_button(launcher_i18n_text("Cancel"), ImVec2(kPopupButtonW, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  const bool named = s_view.rename_buf[0] != '\0';
  ImGui::BeginDisabled(!named);
  const bool ok = shell_button("OK", ImVec2(kPopupButtonW, 0));
  ImGui::EndDisabled();
  if ((ok || enter) && named) {
    launcher_binds_rename_psx_gamepad(m, p + 1, s_view.rename_buf);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void source_section(LauncherModel *m, const LauncherTheme *t, int p) {
  char heading[64];
  std::snprintf(heading, sizeof heading, "%s %d", launcher_i18n_text("CONTROLLER - PLAYER"), p + 1);
  shell_text(shell_color(t->heading), heading);
  ImGui::Spacing();
  row_label(t, "Input source");
  ImGui::SameLine(0, t->space_m);
  ImGui::SetNextItemWidth(kSourceComboW);
  if (ImGui::BeginCombo("##csrc", launcher_i18n_text(launcher_model_player_src_label(m, p)))) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  const bool device = has_device(m, p);
  ImGui::BeginDisabled(!device);
  if (shell_button(launcher_i18n_text("Rename Gamepad"))) {
    std::snprintf(s_view.rename_buf, sizeof s_view.rename_buf, "%s", m->gamepad_name[p]);
    s_view.rename_open = true;
  }
  if (right_button(launcher_i18n_text("Delete Gamepad"), kDeleteW)) launcher_binds_delete_psx_gamepad(m, p + 1);
  ImGui::EndDisabled();
  rename_popup(m, p);
  other_source_additions(m, t, p);
  row_label(t, "Deadzone");
  ImGui::SameLine(0, t->space_m);
  int dz = m->settings.deadzone_pct[p];
  ImGui::SetNextItemWidth(kDeadzoneW);
  if (ImGui::SliderInt("##dz", &dz, 0, deadzone_slider_max(dz), "%d%%", ImGuiSliderFlags_AlwaysClamp))
    launcher_model_set_deadzone(m, p, dz);
}

}  // namespace

namespace {

constexpr int kMaxTableColumns = 3;

// The table's cell at (row, column) in a table of rows rows: the binding
// order read down the columns; -1 past its end.
int table_input(int row, int column, int rows) {
  const int at = column * rows + row;
  return at < kInputs ? kPsxGamepadBindOrder[at] : -1;
}

// A table's columns: three of the cells' own width where they fit, else as
// many as fit (at least one). Three fixed columns would overflow the
// launcher's default 1100-wide window (three 406-pixel keyboard columns in
// about 990), and the table would squeeze its cells until their key names
// could not be read.
struct TableFit {
  int columns;
  float column_w, cell_w;
};
TableFit fit_table(float available, float fixed, int cells, float gap, float cell_w) {
  const float gaps = gap * float(cells - 1);
  const float padding = 2 * ImGui::GetStyle().CellPadding.x;  // the table's own, around each column
  const float column_w = fixed + gaps + cells * cell_w;
  return {psx_bind_table_columns(available, padding + column_w), column_w, cell_w};
}

// A binding table of columns columns, each column_w wide: the binding order
// read down them, row by row.
template <typename Cell>
void bind_table(const char *id, int columns, float column_w, Cell cell) {
  const int rows = (kInputs + columns - 1) / columns;
  if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit)) return;
  for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_w);
  for (int r = 0; r < rows; ++r) {
    ImGui::TableNextRow();
    for (int c = 0; c < columns; ++c) {
      ImGui::TableNextColumn();
      const int input = table_input(r, c, rows);
      if (input >= 0) cell(input);
    }
  }
  ImGui::EndTable();
}


// ---- Gamepad table ------------------------------------------------------------------------------

void gamepad_cell(LauncherModel *m, const LauncherTheme *t, int p, int input, float column, float cell_w) {
  ImGui::PushID(input);
  cell_name(m, t, input, column);
  const bool capturing = m->capture_active && m->capture_pad && !m->assist_capture && m->capture_index == input;
  const char *text = m->pad_label[p][input][0] ? m->pad_label[p][input] : kUnbound;
  char label[64];
  std::snprintf(label, sizeof label, "%s###pad",
                capturing ? (m->wait_release ? "[ release button... ]" : "[ press a button... ]") : text);
  if (capture_button(t, label, cell_w, capturing)) {
    m->map_all_active = 0;
    launcher_model_begin_pad_capture(m, input);
    mark_wait_release(m, p);
  }
  ImGui::PopID();
}

void gamepad_table(LauncherModel *m, const LauncherTheme *t, int p) {
  char heading[64];
  std::snprintf(heading, sizeof heading, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
  shell_text(shell_color(t->heading), heading);
  const float column = label_column(m);
  const TableFit fit = fit_table(ImGui::GetContentRegionAvail().x, column + kColumnPad, 1, 0, kPadCellW);
  bind_table("psx_pad_binds", fit.columns, fit.column_w,
             [&](int input) { gamepad_cell(m, t, p, input, column, fit.cell_w); });
  ImGui::Spacing();
  if (shell_button(launcher_i18n_text("Map All Bindings"))) {
    launcher_model_begin_map_all(m);
    mark_wait_release(m, p);
  }
  ImGui::SameLine();
  if (shell_button(launcher_i18n_text("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
  if (right_button(launcher_i18n_text("Save Profile"), kSaveW)) {
    launcher_binds_save_psx_gamepad(m, p + 1);
    s_view.profile_saved_until = ImGui::GetTime() + kSavedNoteSeconds;
  }
  if (m->capture_active && m->capture_pad && !m->assist_capture) {
    char line[160];
    const char *tail = m->map_all_active ? " — Map All" : "";
    if (m->wait_release)
      std::snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", tail);
    else
      std::snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                    profile_input_name(m, m->capture_index), tail);
    shell_text(shell_color(t->warn), line);
    keep_prompt_in_view(key_prompt_code(m));
  }
  saved_note(t, s_view.profile_saved_until);
}

// ---- Keyboard table -----------------------------------------------------------------------------

const char *slot_text(const LauncherModel *m, int p, int input, int slot) {
  return slot == 0 ? m->key_label[p][input] : m->key_label_alt[p][input];
}

bool bound(const char *text) { return text[0] && std::strcmp(text, kUnbound) != 0; }

void key_slot(LauncherModel *m, const LauncherTheme *t, int p, int input, int slot, float cell_w) {
  ImGui::PushID(slot);
  const char *text = slot_text(m, p, input, slot);
  const bool capturing = m->capture_active && !m->capture_pad && !m->assist_capture && m->capture_index == input &&
                         m->capture_alt_slot == slot;
  const bool duplicate = binding_duplicated(m, p, input, slot);
  const bool dim = slot == 1 && !bound(text);
  char label[64];
  std::snprintf(label, sizeof label, "%s###key", capturing ? "[ press... ]" : slot == 1 && !bound(text) ? "-" : text[0] ? text : kUnbound);
  const bool coloured = !capturing && (duplicate || dim);
  if (coloured) ImGui::PushStyleColor(ImGuiCol_Text, shell_color(duplicate ? t->warn : t->text_muted));
  if (capture_button(t, label, cell_w, capturing)) {
    m->map_all_active = 0;
    launcher_model_begin_capture_slot(m, input, slot);
  }
  if (coloured) ImGui::PopStyleColor();
  if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right) && !m->capture_active && bound(text))
    launcher_binds_set_button_slot(m, p + 1, input, slot, 0);
  if (!capturing && ImGui::IsItemHovered()) {
    const std::string others = duplicate ? binding_duplicates(m, p, input, slot) : std::string();
    const char *which = slot == 0 ? "Primary" : "Alternate";
    if (others.empty())
      ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which, text);
    else
      ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                        which, text, others.c_str());
  }
  ImGui::PopID();
}

void keyboard_capture_line(const LauncherModel *m, const LauncherTheme *t) {
  if (!m->capture_active || m->capture_pad || m->assist_capture) return;
  char line[192];
  std::snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                m->capture_alt_slot ? "an alternate key / mouse button" : "a key", profile_input_name(m, m->capture_index),
                m->map_all_active ? " — Map All" : "");
  shell_text(shell_color(t->warn), line);
  keep_prompt_in_view(key_prompt_code(m));
}

void keyboard_table(LauncherModel *m, const LauncherTheme *t, int p) {
  char heading[64];
  std::snprintf(heading, sizeof heading, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  shell_text(shell_color(t->heading), heading);
  ImGui::SameLine();
  shell_text(shell_color(t->text_muted), "  (click to rebind, right-click to clear; yellow = bound more than once)");
  const float column = label_column(m);
  const TableFit fit = fit_table(ImGui::GetContentRegionAvail().x, column + kColumnPad, 2, kKeyCellGap, kKeyCellW);
  bind_table("psx_key_binds", fit.columns, fit.column_w, [&](int input) {
    ImGui::PushID(input);
    cell_name(m, t, input, column);
    key_slot(m, t, p, input, 0, fit.cell_w);
    ImGui::SameLine(0, kKeyCellGap);
    key_slot(m, t, p, input, 1, fit.cell_w);
    ImGui::PopID();
  });
  ImGui::Spacing();
  if (shell_button(launcher_i18n_text("Map All Bindings"))) launcher_model_begin_map_all(m);
  ImGui::SameLine();
  if (shell_button(launcher_i18n_text("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
  if (right_button(launcher_i18n_text("Save Profile"), kSaveW)) {
    launcher_binds_save_psx_keyboard(m, p + 1);
    s_view.kb_profile_saved_until = ImGui::GetTime() + kSavedNoteSeconds;
  }
  keyboard_capture_line(m, t);
  saved_note(t, s_view.kb_profile_saved_until);
}

}  // namespace

namespace {

// ---- Shortcuts ---------------------------------------------------------------------------------

int shortcut_count(const LauncherModel *m) {
  return m->host.assist_shortcut_labels ? std::clamp(m->host.assist_shortcut_count, 0, kLauncherAssistShortcuts) : 0;
}

void shortcuts_section(LauncherModel *m, const LauncherTheme *t) {
  const bool assist = m->host.assist_tools_offered != 0;
  shell_text(shell_color(t->heading), assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
  ImGui::SameLine();
  shell_text(shell_color(t->text_muted), assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
  const bool pad_column = assist_pad_column_available(m);
  if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                        ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    if (pad_column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    const auto button = [](const LauncherTheme *theme, const char *label, bool listening) {
      return capture_button(theme, label, -1, listening);
    };
    for (int i = 0; i < shortcut_count(m); ++i)
      assist_shortcut_row(m, t, i, pad_column, "[ key... ]", "[ button... ]", button);
    ImGui::EndTable();
  }
  if (pad_column)
    draw_assist_pad_chord_hint(m, t);
  else
    shell_text(shell_color(t->text_muted),
               m->settings.player_source[0] == kLauncherSourceGamepad
                   ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                   : "Controller shortcuts hidden: set Player 1's input source to a gamepad.",
               true);
  if ((m->capture_active && m->assist_capture) || assist_shortcut_key_listening(m)) {
    shell_text(shell_color(t->warn), "Listening... (Esc cancels, Backspace unbinds)");
    keep_prompt_in_view(
        kShortcutPromptBase + (m->capture_active ? m->capture_index * 2 + m->capture_pad : 100 + m->hotkey_index), true);
  }
}

// One section: a bordered child that grows with its content.
template <typename Draw>
void section(const char *id, Draw draw) {
  if (shell_child_begin(id, 0.0f, 0.0f, true)) draw();
  shell_child_end();
}

}  // namespace

// ---- Entry ------------------------------------------------------------------------------------

int deadzone_slider_max(int value) { return value >= 51 ? 100 : 50; }

int psx_bind_table_columns(float available, float column_w) {
  if (!(column_w > 0)) return kMaxTableColumns;
  return std::clamp(static_cast<int>(available / column_w), 1, kMaxTableColumns);
}

bool binding_duplicated(const LauncherModel *m, int p, int input, int slot) {
  if (!m || p < 0 || p >= kLauncherPlayers || input < 0 || input >= kInputs) return false;
  const char *text = slot_text(m, p, input, slot);
  if (!bound(text)) return false;
  for (int i = 0; i < kInputs; ++i) {
    for (int other = 0; other < 2; ++other)
      if ((i != input || other != slot) && std::strcmp(slot_text(m, p, i, other), text) == 0) return true;
  }
  return false;
}

std::string binding_duplicates(const LauncherModel *m, int p, int input, int slot) {
  std::string out;
  if (!m || p < 0 || p >= kLauncherPlayers || input < 0 || input >= kInputs) return out;
  const char *text = slot_text(m, p, input, slot);
  if (!bound(text)) return out;
  for (int i = 0; i < kInputs; ++i) {
    // The same slot of another input, or the other slot of any input (this
    // one too).
    const bool same = (i != input && std::strcmp(slot_text(m, p, i, slot), text) == 0) ||
                      std::strcmp(slot_text(m, p, i, 1 - slot), text) == 0;
    if (!same) continue;
    if (!out.empty()) out += ", ";
    out += profile_input_name(m, i);
  }
  if (out.size() > 159) out.resize(159);
  return out;
}

void draw_controller_config_view(LauncherModel *m, const LauncherTheme *t) {
  const int p = std::clamp(m->config_player, 0, kLauncherPlayers - 1);
  if (!m->capture_active && !m->hotkey_capture) s_view.prompt_shown = 0;
  if (has_device(m, p) && !m->gamepad_name[p][0]) launcher_binds_hydrate_psx_pad_names(m);
  section("cfg_src", [&] { source_section(m, t, p); });
  other_sections_before_binds(m, t, p);
  if (!host_offers_bindings(m)) return;
  if (launcher_model_profile_is(m, "psx")) {
    section("cfg_binds", [&] {
      if (has_device(m, p))
        gamepad_table(m, t, p);
      else
        keyboard_table(m, t, p);
    });
  } else {
    other_profile_bindings(m, t, p);
  }
  other_light_gun_section(m, t);
  if (shortcut_count(m) > 0) section("cfg_assist_binds", [&] { shortcuts_section(m, t); });
}

void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *t) {
  if (m && t) draw_controller_config_view(m, t);
}
