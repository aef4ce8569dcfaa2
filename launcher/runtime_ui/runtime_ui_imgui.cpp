// launcher/runtime_ui/runtime_ui_imgui.cpp — see runtime_ui_imgui.h.
//
// Colours are the theme's numbered colours (launcher_records.h): 0 window,
// 2 panel, 3 header hovered, 4 button, 5 header, 6 border, 8 active, 10
// accent, 11 text, 12 secondary text. The metrics m1..m6 are spacing 8, gap
// 16, padding 24, child rounding 6, window rounding 14 and row height 44,
// scaled in the large layout.
#include "launcher/runtime_ui/runtime_ui_imgui.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_records.h"

namespace qv::launcher::runtime_ui {
namespace {

// The inset is the total of both sides, so a narrow display leaves 24 units on each side of the
// centred window.
constexpr float kNormalWindowW = 780, kNormalWindowH = 680, kNormalInset = 48;
// Compared with the menu window's width, not the display's. The normal window reaches 640 once the
// display is 688 wide.
constexpr float kNormalTwoPanes = 640, kLargeTwoPanes = 900;
constexpr float kNormalListW = 190;
constexpr float kBaseRow = 44;
// Status timers count frames of this rate, so 180 frames last three seconds whatever the real draw
// rate.
constexpr float kStatusHz = 60;

struct Metrics {
  float m1, m2, m3, m4, m5, m6;
};

ImVec4 col(const LauncherColor &c, float alpha_scale = 1) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }
// GetColorU32 also multiplies by the style's alpha, so text drawn straight into the draw list
// inside BeginDisabled fades with the rest of the row.
ImU32 col32(const LauncherColor &c, float alpha_scale = 1) { return ImGui::GetColorU32(col(c, alpha_scale)); }

bool large_layout(const VelderRuntimeUi *ui) { return (ui->desc.style & kVelderUiStyleLarge) != 0; }

// Draws the toast as its own window, centred at the top. It takes no mouse input, focus or
// navigation, so the menu or the game beneath keeps them. It pushes its own style and must pop
// exactly three variables and three colours.
void draw_toast(VelderRuntimeUi *ui, const LauncherTheme &t, const Metrics &m) {
  const ImGuiIO &io = ImGui::GetIO();
  if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) return;
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, m.m3), ImGuiCond_Always, ImVec2(0.5f, 0));
  // This replaces the alpha of the panel colour pushed below, so the toast follows the menu
  // opacity setting.
  ImGui::SetNextWindowBgAlpha(0.92f * ui->backdrop_opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.m5);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.m3, m.m2));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(t.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, col(t.heading, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_Text, col(t.text));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##velder-runtime-ui-toast", nullptr, flags)) {
    const bool title = ui->toast_title[0] != '\0', body = ui->toast_body[0] != '\0';
    if (title) ImGui::TextColored(col(t.heading), "%s", ui->toast_title);
    if (title && body) ImGui::Separator();
    // Toast text goes in unformatted (the title through "%s"), so a percent sign in it is shown as
    // it is.
    if (body) ImGui::TextUnformatted(ui->toast_body);
  }
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

// Hovering or clicking a section other than the current one shows its page;
// the focus (list or page) stays unless a one-pane click opens the page.
void draw_sections(VelderRuntimeUi *ui, const Metrics &m, bool one_pane) {
  for (uint64_t j = 0; j < ui->section_count; ++j) {
    ImGui::PushID(int(j));
    const bool current = j == ui->section_index;
    const bool clicked = ImGui::Selectable(ui->sections[j], current, 0, ImVec2(0, m.m6));
    const bool hovered = ImGui::IsItemHovered();
    // The focus is saved before enter_section and put back after a hover or a two-pane click, so
    // previewing a section doesn't move the selection out of the list.
    const int focus = ui->in_section;
    // With one pane, a click must enter even the current section, because its page isn't on
    // screen. Otherwise the current section is left alone, so resting the pointer on it doesn't
    // enter it again on each draw.
    if (clicked && one_pane) {
      velder_runtime_ui_enter_section(ui, j);
    } else if ((clicked || hovered) && !current) {
      velder_runtime_ui_enter_section(ui, j);
      ui->in_section = focus;
    }
    ImGui::PopID();
  }
}

// Makes row i the target of velder_runtime_ui_adjust_current, which acts on the selected row.
// Click handlers therefore call this before adjusting anything.
void select_row(VelderRuntimeUi *ui, uint64_t i) {
  ui->row = i;
  ui->in_section = 1;
}

// A folder row; true when the click entered it (the page changed).
bool draw_folder_row(VelderRuntimeUi *ui, uint64_t i, const char *name, bool focus_here, const Metrics &m) {
  ImGui::PushID(int(i));
  // The name comes from a 96-byte buffer, so at most 95 characters, the three of "  >" and the
  // terminator fit.
  char label[112];
  std::snprintf(label, sizeof label, "%s  >", name);
  const bool clicked = ImGui::Selectable(label, focus_here, 0, ImVec2(0, m.m6));
  if (ImGui::IsItemHovered()) select_row(ui, i);
  ImGui::PopID();
  if (!clicked) return false;
  select_row(ui, i);
  // When this is true the caller's row indices belong to the page just left, so it has to stop
  // drawing rows.
  return velder_runtime_ui_enter_folder(ui, i) != 0;
}

// Where a setting row lies and how its controls are sized.
struct RowBox {
  // top is the cursor before the row's Selectable and end the cursor after it. Controls laid over
  // the row move the cursor and must set it back to end, or the next row would start in the wrong
  // place. h is the row's height and k that of its controls.
  ImVec2 top, end;
  float row_w, right, h, k;
  float gap, button_w;
};

// A text setting being edited: its input field, committed on Enter.
void draw_text_edit(VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, const RowBox &r, const Metrics &m,
                    bool large) {
  // In the large layout a row 1000 wide gives a field of 420; the clamp keeps it between 240 and
  // 520.
  const float w = large ? std::clamp(0.42f * r.row_w, 240.0f, 520.0f) : 200;
  ImGui::SetCursorScreenPos(ImVec2(r.right - m.m2 - w, r.top.y + (r.h - r.k) / 2));
  // Focus is requested only while no widget is active. That activates the field on the first draw
  // of an edit and then leaves the cursor and the selection alone.
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(w);
  // The field edits the model's own text buffer, which holds the draft until Enter commits it: at
  // most 127 bytes and a terminator.
  if (ImGui::InputText("##edit", ui->text, sizeof ui->text,
                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
    velder_runtime_ui_commit_text(ui, item, ui->text);
    ui->text_input = 0;
  } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    // Escape ends the edit without a commit. If text_input stayed set, the focus request above
    // would activate the field again on the next draw.
    ui->text_input = 0;
  } else if (!ImGui::IsItemActive() && ImGui::IsAnyItemActive()) {
    // Another widget became active, for example through a click elsewhere: the edit ends and the
    // draft isn't committed.
    ui->text_input = 0;
  }
  ImGui::SetCursorScreenPos(r.end);
}

// The - and + buttons of a range setting.
void draw_range_buttons(VelderRuntimeUi *ui, uint64_t i, const RowBox &r, const Metrics &m) {
  // Starts exactly where the space reserved in draw_setting_row begins. In the normal layout that
  // is 8 + 2 * 38 + 6 = 90 units from the right edge, while the value text ends at 106.
  ImGui::SetCursorScreenPos(ImVec2(r.right - m.m1 - 2 * r.button_w - r.gap, r.top.y + (r.h - r.k) / 2));
  if (ImGui::Button("-", ImVec2(r.button_w, r.k))) {
    select_row(ui, i);
    velder_runtime_ui_adjust_current(ui, -1, 1, 0);
  }
  ImGui::SameLine(0, r.gap);
  if (ImGui::Button("+", ImVec2(r.button_w, r.k))) {
    select_row(ui, i);
    velder_runtime_ui_adjust_current(ui, +1, 1, 0);
  }
  ImGui::SetCursorScreenPos(r.end);
}

// Draws one setting as a Selectable across the row, with label, value and help painted over it and
// then any controls. Value, selection and editing state are read before the click is handled, so a
// click shows its full effect on the next draw.
void draw_setting_row(VelderRuntimeUi *ui, uint64_t i, const VelderRuntimeUiItem *item, bool selected,
                      const LauncherTheme &t, const Metrics &m, bool large) {
  RowBox r;
  r.gap = large ? 12 : 6;
  r.button_w = large ? std::max(76.0f, 0.9f * m.m6) : 38;
  const bool enabled = velder_runtime_ui_item_enabled(ui, item) != 0;
  char value[128];
  runtime_ui_imgui_value_text(ui, item, value, sizeof value);
  const bool has_help = item->help && item->help[0];
  r.h = m.m6 + (has_help ? m.m1 : 0);
  const bool range = item->kind == kVelderUiRange;
  // Kept for a disabled range too, although its buttons aren't drawn, so its value stays in line
  // with those of other ranges.
  const float reserve = range ? 2 * r.button_w + r.gap + m.m1 : 0;
  const bool editing = selected && enabled && item->kind == kVelderUiText && ui->text_input;

  // All rows use the same "##setting" label; the index keeps their ImGui ids apart.
  ImGui::PushID(int(i));
  // Inside a disabled block ImGui reports neither clicks nor hovering for the row, so the pointer
  // can't select or change a disabled setting.
  ImGui::BeginDisabled(!enabled);
  r.top = ImGui::GetCursorScreenPos();
  r.row_w = ImGui::GetContentRegionAvail().x;
  // Without the overlap flag the row's Selectable would keep the mouse from the buttons or the
  // input field placed on top of it later.
  const ImGuiSelectableFlags overlap = range || item->kind == kVelderUiText ? ImGuiSelectableFlags_AllowItemOverlap : 0;
  if (ImGui::Selectable("##setting", selected, overlap, ImVec2(0, r.h))) {
    select_row(ui, i);
    // A click on the row acts like the accept control, except on a range, which changes only
    // through its - and + buttons.
    if (!range) velder_runtime_ui_adjust_current(ui, +1, 1, 0);
  }
  if (ImGui::IsItemHovered()) select_row(ui, i);
  r.end = ImGui::GetCursorScreenPos();
  r.right = r.top.x + r.row_w;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const char *label = item->label ? item->label : "";
  dl->AddText(ImVec2(r.top.x + m.m2, r.top.y + m.m1), enabled ? col32(t.text) : col32(t.text_muted, 0.65f), label);
  // While the text is being edited the input field takes the place of the value.
  if (!editing) {
    const float vw = ImGui::CalcTextSize(value).x;
    dl->AddText(ImVec2(r.right - m.m2 - vw - reserve, r.top.y + m.m1),
                selected && enabled ? col32(t.heading) : col32(t.text_muted), value);
  }
  if (has_help)
    dl->AddText(ImVec2(r.top.x + m.m2, r.top.y + m.m1 + ImGui::GetTextLineHeight() + 2), col32(t.text_muted),
                item->help);
  r.k = large ? std::max(0.72f * r.h, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
  if (editing) draw_text_edit(ui, item, r, m, large);
  if (range && enabled) draw_range_buttons(ui, i, r, m);
  ImGui::EndDisabled();
  ImGui::PopID();
}

void draw_items(VelderRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, bool large) {
  const uint64_t n = velder_runtime_ui_page_entry_count(ui);
  for (uint64_t i = 0; i < n; ++i) {
    char name[96] = {};
    const VelderRuntimeUiItem *item = velder_runtime_ui_page_entry(ui, i, name, sizeof name);
    // No item and no name means the model has nothing to show at this index.
    if (!item && !name[0]) continue;
    const bool focus_here = ui->in_section && ui->row == i;
    if (!item) {
      // Entering a folder replaces the page, so n and the remaining indices no longer apply.
      if (draw_folder_row(ui, i, name, focus_here, m)) return;
      continue;
    }
    draw_setting_row(ui, i, item, focus_here, t, m, large);
  }
}

// The menu window's style: roundings, paddings and the theme's colours
// (seven variables and eleven colours, popped by pop_window_style).
void push_window_style(const VelderRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, bool large) {
  const ImGuiStyle &style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.m5);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, m.m4);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, m.m4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.m3, m.m3));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(m.m1, m.m1));
  // The large layout widens the scroll bar and its grab for touch: at a row height of 92, m3 is
  // about 50 and the bar about 75.
  const float bar = large ? std::max(30.0f, 1.5f * m.m3) : style.ScrollbarSize;
  const float grab = large ? std::max(30.0f, 1.5f * m.m3) : style.GrabMinSize;
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
  // The opacity setting affects only the window and pane backgrounds; text, borders and buttons
  // keep their full strength and stay readable.
  const float opacity = ui->backdrop_opacity;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(t.bg, 0.98f * opacity));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, col(t.panel, 0.96f * opacity));
  ImGui::PushStyleColor(ImGuiCol_Border, col(t.border));
  ImGui::PushStyleColor(ImGuiCol_Text, col(t.text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(t.text_muted));
  ImGui::PushStyleColor(ImGuiCol_Header, col(t.control_hover));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, col(t.panel_raised));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, col(t.accent_dim));
  ImGui::PushStyleColor(ImGuiCol_Button, col(t.control));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(t.control_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(t.accent_dim));
}

void pop_window_style() {
  // These counts must match the pushes in push_window_style, so change both together.
  ImGui::PopStyleColor(11);
  ImGui::PopStyleVar(7);
}

// The sections and the current page's items: side by side in a wide
// window, one at a time in a narrow one.
void draw_panes(VelderRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, bool large, float content_h) {
  char page[256];
  velder_runtime_ui_page_title(ui, page, sizeof page);
  if (ImGui::GetWindowWidth() >= (large ? kLargeTwoPanes : kNormalTwoPanes)) {
    const float list_w = large ? std::clamp(0.2f * ImGui::GetWindowWidth(), 280.0f, 520.0f) : kNormalListW;
    ImGui::BeginChild("##sections", ImVec2(list_w, content_h), true);
    draw_sections(ui, m, false);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##items", ImVec2(0, content_h), true);
    if (ui->depth > 0) {
      if (ImGui::SmallButton("< Back")) velder_runtime_ui_leave_folder(ui);
      ImGui::SameLine();
    }
    ImGui::TextColored(col(t.heading), "%s", page);
    ImGui::Separator();
    draw_items(ui, t, m, large);
    ImGui::EndChild();
    return;
  }
  ImGui::BeginChild("##content", ImVec2(0, content_h), true);
  if (ui->in_section) {
    // Back climbs one folder at a time. Only when leave_folder answers 0, with no folder left to
    // leave, does it return to the section list.
    if (ImGui::SmallButton("< Back") && !velder_runtime_ui_leave_folder(ui)) velder_runtime_ui_leave_section(ui);
    ImGui::SameLine();
    ImGui::TextUnformatted(page);
    ImGui::Separator();
    draw_items(ui, t, m, large);
  } else {
    draw_sections(ui, m, true);
  }
  ImGui::EndChild();
}

const char *resume_label() { return "Resume"; }

// The Resume button's size: its text and the padding on both sides (at
// least 320 wide in the large layout), the default height (H in the large
// layout).
ImVec2 resume_size(const Metrics &m, bool large, float button_h) {
  // The footer layout and the button itself both take their size from here, so they agree on the
  // space Resume needs.
  float bw = ImGui::CalcTextSize(resume_label()).x + 2 * m.m3;
  if (large) bw = std::max(bw, 320.0f);
  return ImVec2(bw, large ? button_h : ImGui::GetFrameHeight());
}

void footer_hint(const VelderRuntimeUi *ui, bool large, char *out, size_t size) {
  if (large) {
    std::snprintf(out, size, "Tap a section or setting");
    return;
  }
  // With the labels "Enter / Cross" and "Esc / Circle" the line reads "Enter / Cross  Select
  // Esc / Circle  Back    D-pad / Arrows  Navigate".
  const char *select = ui->desc.confirm_label ? ui->desc.confirm_label : "Select";
  const char *back = ui->desc.back_label ? ui->desc.back_label : "Back";
  std::snprintf(out, size, "%s  Select    %s  Back    D-pad / Arrows  Navigate", select, back);
}

// Used twice per draw: first to find how much height the panes must give up, then to place the
// parts. Both calls need the same font scale, button height and width, or the footer would not fit
// the space left for it.
RuntimeUiImguiFooter footer_of(const VelderRuntimeUi *ui, const Metrics &m, bool large, float button_h, float width) {
  char hint[256];
  footer_hint(ui, large, hint, sizeof hint);
  // An expired or empty status becomes null, so the layout sets no space aside for it.
  const char *status = ui->status_timer > 0 && ui->status[0] ? ui->status : nullptr;
  return runtime_ui_imgui_footer(width, hint, status, resume_size(m, large, button_h), m.m1);
}

// The footer: the hint line, the status and the Resume button, laid out so
// that none of them covers another (runtime_ui_imgui_footer).
void draw_footer(VelderRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, bool large, float button_h) {
  ImGui::Separator();
  char hint[256];
  footer_hint(ui, large, hint, sizeof hint);
  const ImVec2 origin = ImGui::GetCursorPos();
  const RuntimeUiImguiFooter f = footer_of(ui, m, large, button_h, ImGui::GetContentRegionAvail().x);
  const auto text_at = [&](const ImVec2 &at, float wrap, const ImVec4 &colour, const char *text) {
    ImGui::SetCursorPos(ImVec2(origin.x + at.x, origin.y + at.y));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // ImGui takes the wrap position as an x coordinate in the window, not as a width, hence the
    // added origin and offset.
    ImGui::PushTextWrapPos(origin.x + at.x + wrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  };
  text_at(f.hint, f.hint_wrap, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), hint);
  // The timer runs down after the text is drawn, so even a very long frame shows a status once. It
  // runs only here, so a status doesn't age through this renderer while the menu is closed.
  if (ui->status_timer > 0) {
    if (ui->status[0]) text_at(f.status, f.status_wrap, col(t.heading), ui->status);
    // status_age carries the fraction of a 60 Hz frame between draws.
    runtime_ui_imgui_age_status(&ui->status_timer, &ui->status_age, ImGui::GetIO().DeltaTime);
  }
  ImGui::SetCursorPos(ImVec2(origin.x + f.button.x, origin.y + f.button.y));
  const ImVec2 size = resume_size(m, large, button_h);
  // Height 0 makes ImGui use the text height plus the frame padding, which equals the
  // GetFrameHeight that resume_size reports.
  if (ImGui::Button(resume_label(), ImVec2(size.x, large ? size.y : 0))) velder_runtime_ui_close(ui);
}

}  // namespace

// Works out positions relative to the footer's top left corner and draws nothing. It measures with
// the current font, so the window's font scale must be set first. A null or empty status takes no
// space.
RuntimeUiImguiFooter runtime_ui_imgui_footer(float width, const char *hint, const char *status, ImVec2 button,
                                             float spacing) {
  RuntimeUiImguiFooter f{};
  width = std::max(width, 1.0f);
  const float line = ImGui::GetTextLineHeight();
  const auto text_w = [](const char *text) { return text && text[0] ? ImGui::CalcTextSize(text).x : 0.0f; };
  // The wrap width is kept at 1 or more because ImGui doesn't wrap at all for zero or less.
  const auto text_h = [](const char *text, float wrap) {
    return text && text[0] ? ImGui::CalcTextSize(text, nullptr, false, std::max(wrap, 1.0f)).y : 0.0f;
  };
  const float hint_w = text_w(hint), status_w = text_w(status);
  const bool has_status = status_w > 0;
  const float row = std::max(line, button.y);
  const float centred = (row - line) / 2;
  f.button = ImVec2(std::max(0.0f, width - button.x), 0);
  // One row when everything fits: the hint, the status after it, Resume at the right.
  if (hint_w + (has_status ? spacing + status_w : 0) + spacing + button.x <= width) {
    // With width 732, hint 400, status 100, spacing 8 and button 98 the sum is 614, so one row is
    // enough. The extra unit in the wrap widths keeps a line that just fits from breaking.
    f.hint = ImVec2(0, centred);
    f.hint_wrap = hint_w + 1;
    f.status = ImVec2(hint_w + spacing, centred);
    f.status_wrap = status_w + 1;
    f.height = row;
    f.rows = 1;
    return f;
  }
  // Otherwise the status takes the rows above, wrapped to the width.
  float y = 0;
  if (has_status) {
    // With a status of 300 the same sum is 814 and exceeds 732. A 13-high status line then puts
    // the next row at y = 21, where hint and button need only 506 and share it.
    f.status = ImVec2(0, 0);
    f.status_wrap = width;
    y = text_h(status, width) + spacing;
    ++f.rows;
  }
  if (hint_w + spacing + button.x <= width) {
    f.hint = ImVec2(0, y + centred);
    f.hint_wrap = hint_w + 1;
    f.button.y = y;
    f.height = y + row;
    ++f.rows;
    return f;
  }
  // A window too narrow for the hint beside Resume: the hint wrapped
  // across the width, Resume on the row below it.
  f.hint = ImVec2(0, y);
  f.hint_wrap = width;
  y += text_h(hint, width) + spacing;
  f.button.y = y;
  f.height = y + button.y;
  // rows counts blocks, not lines of text: the hint counts once however often it wraps, and the
  // button once.
  f.rows += 2;
  return f;
}

RuntimeUiImguiLayout runtime_ui_imgui_layout(float display_w, float display_h, bool large) {
  RuntimeUiImguiLayout l{};
  const float j = std::min(display_w, display_h);
  if (large) {
    // The row height follows the shorter side of the display, within 92 to 124. A side of 1080
    // gives 91.8, raised to 92 and a scale of about 2.09; a side of 2160 is capped at 124.
    const float row = std::min(124.0f, std::max(92.0f, 0.085f * j));
    l.scale = row / kBaseRow;
    l.margin = std::max(20.0f, 0.025f * j);
    l.window_w = std::min(display_w, std::max(0.0f, display_w - 2 * l.margin));
    l.window_h = std::min(display_h, std::max(0.0f, display_h - 2 * l.margin));
    l.two_panes = l.window_w >= kLargeTwoPanes;
    l.list_w = std::clamp(0.2f * l.window_w, 280.0f, 520.0f);
  } else {
    l.scale = 1;
    // A 1280 by 720 display gives a window of 780 by 672: the width meets its cap and the height
    // is the display less the inset.
    l.window_w = std::min(display_w - kNormalInset, kNormalWindowW);
    l.window_h = std::min(display_h - kNormalInset, kNormalWindowH);
    l.two_panes = l.window_w >= kNormalTwoPanes;
    l.list_w = kNormalListW;
  }
  return l;
}

// Counts a status down in 60 Hz frames from the real time between draws. At 144 draws a second
// each adds about 0.42; the third reaches 1.25, takes one frame off and carries 0.25 over.
void runtime_ui_imgui_age_status(int *frames_left, float *fraction, float dt) {
  if (!frames_left || !fraction || *frames_left <= 0) return;
  const float d = kStatusHz * dt;
  // Written as a negation so that a NaN is turned away along with zero and negative times.
  if (!(d > 0)) return;
  const float acc = d + *fraction;
  // A long pause ends the countdown at exactly 0, never below, and a huge value never reaches the
  // int conversion further down.
  if (acc >= float(*frames_left)) {
    *frames_left = 0;
    *fraction = 0;
    return;
  }
  const float whole = std::trunc(acc);
  *frames_left -= int(whole);
  *fraction = acc - whole;
}

// Writes the text of a row's value column. The order of the checks matters: actions and texts have
// no integer value, so they are handled before current_value is asked. A choice without labels
// falls through to the plain number.
void runtime_ui_imgui_value_text(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf,
                                 size_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!item) return;
  if (item->kind == kVelderUiAction) {
    std::snprintf(buf, size, "OPEN");
    return;
  }
  if (item->kind == kVelderUiText) {
    velder_runtime_ui_current_text(ui, item, buf, size);
    if (!buf[0]) std::snprintf(buf, size, "(not set)");
    return;
  }
  int v = 0;
  if (!velder_runtime_ui_current_value(ui, item, &v)) {
    std::snprintf(buf, size, "Unavailable");
    return;
  }
  if (item->kind == kVelderUiToggle) {
    std::snprintf(buf, size, "%s", v ? "On" : "Off");
    return;
  }
  if (item->kind == kVelderUiChoice && item->choice_labels && item->choice_count > 0) {
    const char *label = nullptr;
    if (item->choice_values) {
      // The loop runs to the end, so if a value is listed twice the later label is shown.
      for (uint64_t c = 0; c < item->choice_count; ++c)
        if (item->choice_values[c] == v) label = item->choice_labels[c];
    } else if (v >= item->min && uint64_t(int64_t(v) - item->min) < item->choice_count) {
      // The labels count up from min: with min 1, value 3 takes label 2. The subtraction is done
      // in 64 bits so that a very low min can't overflow it.
      label = item->choice_labels[int64_t(v) - item->min];
    }
    std::snprintf(buf, size, "%s", label ? label : "Unavailable");
    return;
  }
  if (item->id && std::strcmp(item->id, "input.gyro_sensitivity") == 0)
    std::snprintf(buf, size, "%.2fx", double(v) / 100.0);
  else
    std::snprintf(buf, size, "%d", v);
}

}  // namespace qv::launcher::runtime_ui

using namespace qv::launcher::runtime_ui;

// Draws the menu for one ImGui frame, so it belongs between NewFrame and Render. A closed menu
// draws at most its toast. The model may change during the call, since clicks and hovering are
// applied as the rows are drawn.
extern "C" void velder_runtime_ui_render_imgui(VelderRuntimeUi *ui) {
  if (!ui || !ImGui::GetCurrentContext()) return;
  const bool large = large_layout(ui);
  LauncherTheme t;
  launcher_theme_by_name(&t, ui->desc.profile);
  const ImGuiIO &io = ImGui::GetIO();
  const float dw = io.DisplaySize.x, dh = io.DisplaySize.y;
  const RuntimeUiImguiLayout l = runtime_ui_imgui_layout(dw, dh, large);
  // Filled by position: m1 to m3 are the spacings, m4 and m5 the roundings and m6 the row height.
  const Metrics m = {t.space_s * l.scale,  t.space_m * l.scale,  t.space_l * l.scale,
                     t.radius_s * l.scale, t.radius_l * l.scale, t.row_h * l.scale};
  if (!ui->open) {
    if (velder_runtime_ui_toast_visible(ui)) draw_toast(ui, t, m);
    return;
  }
  if (dw <= 0 || dh <= 0) return;

  // Adding 0.5 rounds to the nearest step, so the initial 150/255 comes out as 150.
  const int dim = int(255.0f * ui->backdrop_dim + 0.5f);
  // The background list lies behind all ImGui windows, so the menu and the toast aren't dimmed.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(dw, dh), IM_COL32(0, 0, 0, dim));

  ImGui::SetNextWindowPos(ImVec2(dw * 0.5f, dh * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(l.window_w, l.window_h), ImGuiCond_Always);
  // Pushed before Begin, because the window takes its padding, rounding and background from the
  // style at that point.
  push_window_style(ui, t, m, large);

  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  // The model navigates by itself; only its text editor takes ImGui's keys.
  if (!ui->text_input) flags |= ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##velder-runtime-ui", nullptr, flags)) {
    if (large) {
      // The font's own size and scale and the global scale, without this
      // window's scale: ImGui::GetFontSize() already holds the scale set
      // last frame, and dividing by it would flip between two values.
      const ImFont *font = ImGui::GetFont();
      const float want = std::clamp(0.036f * std::min(dw, dh), 34.0f, 48.0f);
      const float have = font ? font->FontSize * font->Scale * io.FontGlobalScale : 0.0f;
      // On a display 1080 high the target is about 38.9; a font of size 13 is then scaled by about
      // 2.99. The scale never drops below 1.
      ImGui::SetWindowFontScale(std::clamp(want / (have > 0 ? have : 1), 1.0f, 4.0f));
    }
    ImGui::TextColored(col(t.heading), "%s", ui->desc.title ? ui->desc.title : "Settings");
    const char *subtitle = ui->desc.subtitle;
    if (subtitle && subtitle[0]) {
      // Right-aligns the subtitle against the window's inner padding.
      ImGui::SameLine(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - ImGui::CalcTextSize(subtitle).x);
      ImGui::TextDisabled("%s", subtitle);
    }
    ImGui::Separator();
    const float button_h = std::max(0.82f * m.m6, ImGui::GetFrameHeight());
    // The footer's rows beyond its first (a status or a hint that does not
    // fit beside the others) come out of the panes' height.
    const RuntimeUiImguiFooter f = footer_of(ui, m, large, button_h, ImGui::GetContentRegionAvail().x);
    const float first_row = std::max(ImGui::GetTextLineHeight(), large ? button_h : ImGui::GetFrameHeight());
    // The base footer height below already covers one row, so only the height beyond it is added.
    const float extra = std::max(0.0f, f.height - first_row);
    const float footer = (large ? 2 * m.m1 + button_h : ImGui::GetTextLineHeightWithSpacing() + m.m3 + 2) + extra;
    // Kept at 1 or more because BeginChild reads zero as all the remaining height and a negative
    // value as a distance from the bottom.
    draw_panes(ui, t, m, large, std::max(1.0f, ImGui::GetContentRegionAvail().y - footer));
    draw_footer(ui, t, m, large, button_h);
  }
  // End has to follow Begin even when Begin returns false, so it stays outside the block.
  ImGui::End();
  pop_window_style();
  // Checked after the menu is drawn, so a toast set by a click in this draw appears at once.
  if (velder_runtime_ui_toast_visible(ui)) draw_toast(ui, t, m);
}
