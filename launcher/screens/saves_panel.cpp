// launcher/screens/saves_panel.cpp — the saves panel: for a profile that
// keeps saves on memory cards, one card per slot (picture, enable switch,
// file name, used blocks as a count and a strip of 15, Browse and New);
// for a battery-save profile the save row with its game password.
//
// Index: card view; one card; the panel; the battery-save row.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/kit/page_state.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"
#include "platform/fs.h"

using namespace qv::launcher::screens;

namespace {

constexpr float kCardW = 300, kFillMinH = 180, kTextGap = 14, kNameGap = 10, kCountGap = 6;
// Width and height follow the 37:41 aspect below: 108 * 0.902439 = 97.4634, and the small pair 92
// * 0.902439 = 83.02439. Changing a height means changing its width too.
constexpr float kPictureW = 97.4634f, kPictureH = 108;
constexpr float kSmallPictureW = 83.02439f, kSmallPictureH = 92, kPictureMaxH = 200;
constexpr float kPictureAspect = 0.902439f;  // 37:41
// kStripSlack is the room of the 14 gaps between 15 blocks, 14 * 4 = 56, so it has to change along
// with kBlockGap or kMemcardBlocks.
constexpr float kBlockSide = 18, kBlockGap = 4, kStripSlack = 56, kButtonH = 32;
constexpr int kNameChars = 39;
constexpr float kRowButtonW = 84, kRowButtonH = 30, kSaveColumnX = 76;
const char *const kCardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};

// The password row's edit state, kept across frames until Save or Cancel.
struct PasswordEdit {
  bool editing;
  // Holds up to 127 bytes and the terminator; Edit refills it from the model, so text left after
  // Cancel does not come back.
  char text[128];
};
PasswordEdit s_pw;

constexpr int kDefaultCardSlots = 2;

// Without a profile this is false, so the panel then shows the battery-save row.
bool memory_cards(const LauncherModel *m) { return m->profile && m->profile->save_kind == kLauncherSaveMemcards; }

// The profile's card count when it is 1 or 2, else the console's two.
int card_slots(const LauncherModel *m) {
  const int n = m->profile ? m->profile->card_count : 0;
  return n == 1 || n == 2 ? n : kDefaultCardSlots;
}

// Outside fill mode the box is fixed, which card_height relies on. In fill mode the height is the
// one whose width takes half the card (1.1081081 is 41 / 37), limited by what remains after 110
// for the rows below. With 268 by 400 available: min(148.5, 290) = 148.5 high, 134 wide. The
// result stays between 92 and 200 high.
ImVec2 picture_box(bool fill) {
  if (!fill) return ImVec2(kPictureW, kPictureH);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  float h = std::min(avail.x * 0.5f * 1.1081081f, avail.y - 110);
  if (h < kSmallPictureH) return ImVec2(kSmallPictureW, kSmallPictureH);
  h = std::min(h, kPictureMaxH);
  return ImVec2(kPictureAspect * h, h);
}

// The picture at the box's height with its own aspect; the box's width.
float draw_picture(ImVec2 box) {
  // Without a loaded picture an empty item of the box's size keeps the layout in place, and the
  // division below never sees a zero height.
  if (g_memcard.width <= 0 || g_memcard.height <= 0) {
    ImGui::Dummy(box);
    return box.x;
  }
  const float w = box.y / g_memcard.height * g_memcard.width;
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_memcard.id)), ImVec2(w, box.y));
  return w;
}

void draw_strip(const LauncherTheme *t, const MemcardSlotView &v) {
  // Blocks shrink below 18 when the card is narrow: 284 available gives (284 - 56) / 15 = 15.2
  // each.
  const float side = std::min(kBlockSide, (ImGui::GetContentRegionAvail().x - kStripSlack) / kMemcardBlocks);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList *draw = ImGui::GetWindowDrawList();
  for (int i = 0; i < kMemcardBlocks; ++i) {
    const ImVec2 a(at.x + i * (side + kBlockGap), at.y), b(a.x + side, a.y + side);
    // Bit 0 is the leftmost block. GetColorU32 applies the style's alpha, so the dimming pushed by
    // draw_memcard_slot reaches these rectangles too.
    const bool used = (v.used_mask >> i) & 1;
    draw->AddRectFilled(a, b, ImGui::GetColorU32(shell_color(used ? t->accent : t->control)), 3);
    draw->AddRect(a, b, ImGui::GetColorU32(shell_color(t->border)), 3, 0, 1);
  }
  // Draw-list calls do not move the cursor; this item reserves the strip's space so that the next
  // item lands below it.
  ImGui::Dummy(ImVec2(kMemcardBlocks * side + kStripSlack, std::max(side, 1.0f)));
}

// Both buttons only open a picker; the card changes in the completion. The callbacks hold m as a
// plain pointer, so the model has to outlive an open picker, while slot is copied. A cancelled
// picker passes null on.
void card_buttons(LauncherModel *m, int slot) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float w = (ImGui::GetContentRegionAvail().x - spacing) / 2;
  if (shell_button(launcher_i18n_text("Browse"), ImVec2(w, kButtonH)))
    ui_pick_file(m, "Select memory card image", {kCardPatterns, kCardPatterns + 3}, "PS1 memory card (.mcd .mcr .mc)",
                 [m, slot](std::optional<std::string> picked) {
                   picked_memcard(m, slot, picked ? picked->c_str() : nullptr);
                 });
  ImGui::SameLine(0, spacing);
  if (shell_button(launcher_i18n_text("New"), ImVec2(w, kButtonH))) {
    PickRequest request;
    request.kind = PickKind::save_file;
    request.title = "Create new memory card";
    request.filters = {kCardPatterns, kCardPatterns + 3};
    request.filter_description = "PS1 memory card (.mcd)";
    request.on_pick = [m, slot](std::optional<std::string> picked) {
      picked_new_memcard(m, slot, picked ? picked->c_str() : nullptr);
    };
    ui_pick(m, request);
  }
}

// Whether the card being drawn fills its column (set by panel_save_draw).
bool s_fill;

// A card's height outside fill mode: its picture, the strip, the gap and the
// buttons inside the bordered padding. Nested children cannot follow their
// content here (a child first opened one pixel high is skipped), so the
// height is worked out from the layout.
float card_height(float width) {
  // Has to mirror the items of draw_memcard_slot: a row added there needs its height here, or it
  // is cut off, since the child does not scroll. With width 300, padding 8 and item spacing 4 the
  // side is 15.2 and the sum 108 + 14 + 15.2 + 4 + 16 + 4 + 32 + 16 = 209.2.
  const ImGuiStyle &style = ImGui::GetStyle();
  const float inner = width - 2 * style.WindowPadding.x;
  const float side = std::max(1.0f, std::min(kBlockSide, (inner - kStripSlack) / kMemcardBlocks));
  return kPictureH + kTextGap + side + style.ItemSpacing.y + 16 + style.ItemSpacing.y + kButtonH +
         2 * style.WindowPadding.y;
}

}  // namespace

// ---- Card view ----------------------------------------------------------------------------------

MemcardSlotView memcard_slot_view(const LauncherModel *m, int slot) {
  MemcardSlotView v{};
  // A null model or a slot other than 0 and 1 yields the zeroed view: empty texts, no blocks,
  // disabled.
  if (!m || slot < 0 || slot > 1) return v;
  v.enabled = m->settings.memcard_enabled[slot] != 0;
  // Keeps the low 15 bits (0x7FFF), so the count below and the strip agree on which blocks exist.
  v.used_mask = launcher_model_memcard_blocks_used(m, slot) & ((1u << kMemcardBlocks) - 1);
  // Counts the set bits: a mask of binary 1011 gives 3 and the text "3 / 15".
  for (int i = 0; i < kMemcardBlocks; ++i) v.used += (v.used_mask >> i) & 1;
  std::snprintf(v.count, sizeof v.count, "%d / 15", v.used);
  // An empty file name falls back to the translated "Memory Card" with a number counted from 1, so
  // slot 0 reads "Memory Card 1".
  const char *name = row_last_component(m->settings.memcard_path[slot]);
  if (name[0])
    std::snprintf(v.name, sizeof v.name, "%.*s", kNameChars, name);
  else
    std::snprintf(v.name, sizeof v.name, "%s %d", launcher_i18n_text("Memory Card"), slot + 1);
  return v;
}

int memcard_columns(float available, float spacing, int slots) {
  // n cards need n widths and n - 1 gaps; adding one gap to the available width makes that a plain
  // division. With spacing 12, 620 gives 632 / 312 = 2 columns, while 600 gives 612 / 312, rounded
  // down to 1.
  int columns = std::max(1, static_cast<int>(std::floor((available + spacing) / (spacing + kCardW))));
  if (columns == 1) {
    const float w = std::min(available, kCardW);
    columns = w > 0 ? std::max(1, static_cast<int>(std::floor((available + spacing) / (spacing + w)))) : 1;
  }
  // Never more columns than cards, and never 0 even when slots is 0.
  return std::min(columns, std::max(slots, 1));
}

// ---- One card ---------------------------------------------------------------------------------

void draw_memcard_slot(LauncherModel *m, const LauncherTheme *t, int slot) {
  // Puts the slot into the widget IDs, so the equal labels of two cards stay distinct even within
  // one window.
  ImGui::PushID(slot);
  const MemcardSlotView v = memcard_slot_view(m, slot);
  const ImVec2 top = ImGui::GetCursorPos();
  const ImVec2 box = picture_box(s_fill);
  const float picture_w = draw_picture(box);
  // Uses the drawn width, not the box's: the picture keeps its own aspect and may be narrower or
  // wider.
  const float x = top.x + picture_w + kTextGap;
  ImGui::SetCursorPos(ImVec2(x, top.y));
  bool enabled = v.enabled;
  // The checkbox flips only the local copy; the model does the real toggle. v was read before, so
  // the rest of this frame still shows the old state.
  if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &enabled)) launcher_model_toggle_memcard(m, slot);
  const float name_y = top.y + ImGui::GetFrameHeight() + kNameGap;
  ImGui::SetCursorPos(ImVec2(x, name_y));
  shell_text(shell_color(v.enabled ? t->accent : t->text_muted), v.name);
  ImGui::SetCursorPos(ImVec2(x, name_y + ImGui::GetTextLineHeight() + kCountGap));
  shell_text(shell_color(t->text_muted), v.count);
  // Goes back to the left edge below the box, however tall the texts beside it were.
  ImGui::SetCursorPos(ImVec2(top.x, top.y + box.y + kTextGap));
  // A disabled card is only dimmed: Browse and New still react, so a file can be chosen before
  // enabling it.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (v.enabled ? 1.0f : 0.4f));
  draw_strip(t, v);
  // In fill mode the gap grows to push the buttons down, leaving 32 for their height (200 left
  // gives a gap of 168). The 16 used otherwise is the one counted in card_height.
  ImGui::Dummy(ImVec2(0, s_fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16.0f));
  card_buttons(m, slot);
  ImGui::PopStyleVar();
  ImGui::PopID();
}

// ---- The panel ----------------------------------------------------------------------------------

void panel_save_draw(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t) return;
  if (!memory_cards(m)) {
    if (shell_child_begin("save", 0.0f, 0.0f, true)) {
      eyebrow_tracked(launcher_i18n_text("SAVES"));
      draw_save_row(m, t);
    }
    shell_child_end();
    return;
  }
  const int slots = card_slots(m);
  const float spacing = t->space_s, avail = ImGui::GetContentRegionAvail().x;
  const int columns = memcard_columns(avail, spacing, slots);
  const float w = columns == 1 ? std::min(avail, kCardW) : kCardW;
  // A fill request holds only when more than 180 of height is left; otherwise the cards use their
  // computed height.
  if (g_save_fill_h) g_save_fill_h = ImGui::GetContentRegionAvail().y > kFillMinH;
  s_fill = g_save_fill_h;
  for (int s = 0; s < slots; ++s) {
    // Separates the second card from the first, beside it or below it; card_slots never returns
    // more than 2, so no later card needs a gap.
    if (s == 1) {
      if (columns >= 2)
        ImGui::SameLine(0, spacing);
      else
        ImGui::Dummy(ImVec2(0, spacing));
    }
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", s);
    std::snprintf(inner, sizeof inner, "mcp%d", s);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const ImGuiWindowFlags still = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    const float h = s_fill ? ImGui::GetContentRegionAvail().y : card_height(w);
    // The outer child only fixes the card's area; the inner one has the border, and in fill mode
    // its height 0 means the rest of the outer child.
    ImGui::BeginChild(outer, ImVec2(w, h), false, still);
    if (ImGui::BeginChild(inner, ImVec2(w, s_fill ? 0.0f : h), true, still)) draw_memcard_slot(m, t, s);
    // Dear ImGui requires EndChild for each BeginChild, even when that returned false and the
    // content was skipped.
    ImGui::EndChild();
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }
  // The request lasts for one drawing of the cards; it has to be set again before the next one
  // that should fill.
  g_save_fill_h = false;
  s_fill = false;
}

// ---- The battery-save row ---------------------------------------------------------------------

namespace {

// Shows either the stored password with Edit, or the input field with Save and Cancel, as
// s_pw.editing says. The label is the host's password label, else its title, else "Password";
// empty strings count as absent.
void password_row(LauncherModel *m, const LauncherTheme *t) {
  const VelderLauncherCGameInfo &h = m->host;
  const char *label = h.password_label && h.password_label[0]   ? h.password_label
                      : h.password_title && h.password_title[0] ? h.password_title
                                                                : "Password";
  row_label(t, label);
  ImGui::SameLine(0, t->space_l);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  if (s_pw.editing) {
    // Leaves room for the two buttons and their gaps: 500 available with spacing 8 gives 500 - 168
    // - 16 = 316, but never less than 80.
    ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 2 * kRowButtonW - 2 * spacing));
    ImGui::InputText("##pwedit", s_pw.text, sizeof s_pw.text);
    ImGui::SameLine();
    if (shell_button(launcher_i18n_text("Save"), ImVec2(kRowButtonW, kRowButtonH))) {
      launcher_model_password_commit(m, s_pw.text);
      s_pw.editing = false;
    }
    ImGui::SameLine();
    if (shell_button(launcher_i18n_text("Cancel"), ImVec2(kRowButtonW, kRowButtonH))) s_pw.editing = false;
    return;
  }
  if (m->password_text[0])
    ImGui::TextUnformatted(m->password_text);
  else
    shell_text(shell_color(t->text_muted), launcher_i18n_text("(Not set)"));
  row_push_right(t, kRowButtonW);
  if (shell_button(launcher_i18n_text("Edit"), ImVec2(kRowButtonW, kRowButtonH))) {
    // Editing works on a copy, so the model keeps its password until Save commits the text.
    std::snprintf(s_pw.text, sizeof s_pw.text, "%s", m->password_text);
    s_pw.editing = true;
  }
}

// The save file's name shortened from its end to fit: "name…", or "…" alone.
void fit_from_end(const char *name, float width, char *out, size_t size) {
  // Drops one more byte of the name on each pass and measures again with the ellipsis: "abcdef"
  // becomes "abcde…", then "abcd…". It ends at n = 0 even if the ellipsis alone is too wide; an
  // empty name also shows as "…".
  int n = static_cast<int>(std::strlen(name));
  std::snprintf(out, size, "%s", name);
  while (n > 0 && ImGui::CalcTextSize(out).x > width) std::snprintf(out, size, "%.*s…", --n, name);
  if (n == 0) std::snprintf(out, size, "…");
}

}  // namespace

void draw_save_row(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t) return;
  const VelderLauncherCGameInfo &h = m->host;
  const char *sram = h.sram_path && h.sram_path[0] ? h.sram_path : nullptr;
  // Either password path brings up the password row. A game without a save path ends there; one
  // with both gets the save row below it.
  if ((h.password_text_path && h.password_text_path[0]) || (h.password_record_path && h.password_record_path[0])) {
    password_row(m, t);
    if (!sram) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float line_x = ImGui::GetCursorPosX();
  row_label(t, "Save");
  ImGui::SameLine(line_x + kSaveColumnX);
  // Opened every frame the row shows: a FIFO or device in the save's place
  // is refused at once rather than holding the launcher.
  FILE *file = sram ? qv::platform::open_regular_file(sram) : nullptr;
  // Nothing is read: whether the open succeeded decides between the file name and "no save yet",
  // and whether Clear is enabled.
  if (file) std::fclose(file);
  if (!file) {
    shell_text(shell_color(t->text_muted), launcher_i18n_text("no save yet"));
  } else {
    char shown[kLauncherPathSize];
    // Keeps the width of both buttons, the gap between them and a margin free, so a long name does
    // not run under Import.
    fit_from_end(row_last_component(sram), ImGui::GetContentRegionAvail().x - (spacing + 2 * kRowButtonW) - t->space_m,
                 shown, sizeof shown);
    ImGui::TextUnformatted(shown);
  }
  // After an item the cursor is at the start of the next line, so the available width is that of
  // the whole row. With 400 and spacing 8, Import starts 400 - 168 - 8 = 224 from line_x.
  ImGui::SameLine(line_x + ImGui::GetContentRegionAvail().x - 2 * kRowButtonW - spacing);
  if (shell_button("Import", ImVec2(kRowButtonW, kRowButtonH)))
    ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                 [m](std::optional<std::string> picked) {
                   picked_sram_import(m, picked ? picked->c_str() : nullptr);
                 });
  ImGui::SameLine();
  // Import stays usable without a save, while Clear needs an existing file.
  ImGui::BeginDisabled(!file);
  if (shell_button(launcher_i18n_text("Clear"), ImVec2(kRowButtonW, kRowButtonH))) launcher_model_clear_sram(m);
  ImGui::EndDisabled();
}
