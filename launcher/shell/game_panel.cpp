// launcher/shell/game_panel.cpp — the dashboard's game panel: the cover (or
// a drawn placeholder case), the disc verdict with its checklist, the disc
// of a multi-disc set, the file and the browse buttons, and the BIOS and job
// notices. It draws only; every change goes through the model.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/files/launcher_files.h"
#include "launcher/kit/file_browser.h"
#include "launcher/kit/page_state.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_patch.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/shell/shell.h"
#include "launcher/window/launcher_widgets.h"

namespace {

// Draws the game panel from top to bottom, although the cover at the top gets its height from what
// the blocks below it need. draw_game_panel therefore has reserved_height add up those blocks
// first, subtracts the sum from g_game_visible_h, which the dashboard sets, and then draws them. A
// block added to the panel or changed in height must be changed in reserved_height as well.
// Profiles with media_kind 1 get the disc verdict and its checklist, others the ROM verdict. The
// images are shared textures that the window loop loads and frees.
const ImVec4 kFailedRed(0.945f, 0.322f, 0.322f, 1.0f);
// Heights for the cover: a larger result is cut to the maximum, and below the minimum the cover is
// left out.
constexpr float kCoverMax = 368.0f, kCoverMin = 96.0f;

// Owns nothing: the headline is a literal and the icon points to one of the shared verdict
// textures.
struct Verdict {
  const char *headline;
  const LauncherTexture *icon;
  ImVec4 colour;
};

// The selection is tested first, so an identity left from earlier content is not shown. Status 0
// falls to the default; in play_blocked_reason 0 and 3 hold PLAY back, while 1 and 2 do not.
Verdict verdict_of(const LauncherModel *m, const LauncherTheme &t) {
  if (!m->content_selected) return {"No disc selected", &g_verdict_none, shell_color(t.text_muted)};
  switch (m->disc_identity.status) {
    case 1: return {"Disc verified", &g_verdict_ok, shell_color(t.ok)};
    case 2: return {"Disc verified (warnings)", &g_verdict_warn, shell_color(t.warn)};
    case 3: return {"Disc verification failed", &g_verdict_bad, kFailedRed};
    default: return {"Disc not recognized", &g_verdict_none, shell_color(t.warn)};
  }
}

// Callers divide by the height, so a texture of zero size must count as not loaded.
bool loaded(const LauncherTexture &t) { return t.id != 0 && t.width > 0 && t.height > 0; }

const char *noun(const LauncherModel *m) { return m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM"; }

// The host's file patterns when it gives some, else the profile's.
void content_patterns(const LauncherModel *m, const char *const **patterns, int *count, const char **description) {
  *patterns = nullptr;
  *count = 0;
  *description = nullptr;
  // The patterns come from the profile and stay its property. With no list or a count of 0 the
  // caller gets null, 0 and null.
  if (m->profile && m->profile->content_patterns && m->profile->content_pattern_count > 0) {
    *patterns = m->profile->content_patterns;
    *count = m->profile->content_pattern_count;
    *description = m->profile->picker_filter_text;
  }
}

void cover_placeholder(const LauncherTheme &t, float W, float H) {
  // The case is 0.72 as wide as it is high, and no wider than the panel. For W 380 and H 368 it is
  // about 265 wide, with 57.5 free on either side.
  const float w = std::min(W, 0.72f * H);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 a(at.x + (W - w) / 2, at.y), b(a.x + w, a.y + H);
  ImDrawList *d = ImGui::GetWindowDrawList();
  d->AddRectFilled(a, b, ImGui::GetColorU32(shell_color(t.panel_raised)), 6.0f);
  d->AddRect(a, b, ImGui::GetColorU32(shell_color(t.border)), 6.0f, 0, 1.0f);
  const float lw = 0.52f * w, lh = 1.04f * lw;
  const ImVec2 la(a.x + (w - lw) / 2, a.y + (H - lh) / 2), lb(la.x + lw, la.y + lh);
  d->AddRectFilled(la, lb, ImGui::GetColorU32(shell_color(t.accent_dim)), 0.1f * lw);
  // Three tabs start at 0.2, 0.44 and 0.68 of the card's width and are 0.12 wide. The last ends at
  // 0.8, which leaves equal margins. They reach above the card's top edge and are drawn after it
  // to lie over it.
  for (int i = 0; i < 3; ++i) {
    const float x = la.x + (0.2f + 0.24f * i) * lw;
    d->AddRectFilled(ImVec2(x, la.y - 0.05f * lh), ImVec2(x + 0.12f * lw, la.y + 0.1f * lh),
                     ImGui::GetColorU32(shell_color(t.accent)), 0.03f * lw);
  }
  d->AddRectFilled(ImVec2(la.x + 0.16f * lw, la.y + 0.3f * lh), ImVec2(lb.x - 0.16f * lw, lb.y - 0.16f * lh),
                   ImGui::GetColorU32(shell_color(t.panel)), 0.04f * lw);
  // Shapes on the draw list do not move the cursor, so this item reserves the space they cover.
  ImGui::Dummy(ImVec2(W, H));
}

void cover(const LauncherTheme &t, float W, float H) {
  if (!loaded(g_boxart)) return cover_placeholder(t, W, H);
  // Fits the image to the height first, then to the width if it is too wide, keeping its
  // proportions. With W 376 and H 368, a 600 by 800 image becomes 276 by 368; an 800 by 400 image
  // would be 736 wide, so it becomes 376 by 188.
  float w = H / g_boxart.height * g_boxart.width;
  if (w > W) {
    w = W;
    H = W / g_boxart.width * g_boxart.height;
  }
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2);
  const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + H);
  ImDrawList *d = ImGui::GetWindowDrawList();
  d->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(g_boxart.id)), a, b, ImVec2(0, 0),
                     ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
  d->AddRect(a, b, ImGui::GetColorU32(shell_color(t.border)), 4.0f, 0, 1.0f);
  // H may have been reduced above, so a flat image takes less room and the blocks below move up.
  ImGui::Dummy(ImVec2(w, H));
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Adds a row to the table that is open, which must have two columns. The value is printed as it
// stands, so a percent sign in a file name is harmless.
void meta_row(const LauncherTheme &t, const char *key, const char *value) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextColored(shell_color(t.text_muted), "%s", key);
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(value);
}

// A cartridge's verdict: a centred mark and headline, then the detail with
// a button that copies the file's checksums.
void rom_verdict(const LauncherModel *m, const LauncherTheme &t, float W) {
  char headline[64];
  launcher_model_rom_headline(m, headline, sizeof headline);
  const bool ok = launcher_model_rom_verified(m);
  const float line = ImGui::GetTextLineHeight();
  // The mark is counted as one text line wide, plus the gap of 6. With W 376, a line of 16 and a
  // headline of 180 the indent is 87. A headline wider than the panel starts at the left edge
  // instead of before it.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (W - (line + 6 + ImGui::CalcTextSize(headline).x)) / 2));
  state_mark(ok, &t);
  ImGui::SameLine(0, 6);
  ImGui::TextColored(shell_color(ok ? t.ok : t.warn), "%s", headline);
  if (m->content_verdict_text[0]) {
    gap(4);
    // The wrap position is a window coordinate, not a width, hence the cursor's x is added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + W);
    ImGui::TextColored(shell_color(t.text_muted), "%s", m->content_verdict_text);
    ImGui::PopTextWrapPos();
    if (ImGui::SmallButton("Copy details")) {
      char report[2048];
      launcher_model_rom_report(m, report, sizeof report);
      ImGui::SetClipboardText(report);
    }
    // Refers to the button, which is still the last item because the copying above draws none.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copy this file's checksums and the required ROM");
  }
  gap(10);
}

}  // namespace

// Takes the two arguments draw_row passes; the choice to fill the height therefore arrives through
// g_game_fill_h.
void panel_game_draw(LauncherModel *m, const LauncherTheme *theme) { draw_game_panel(m, theme, g_game_fill_h); }

namespace {

// The verdict's icon (or mark) and headline, centred in the width.
void verdict_headline(const LauncherModel *m, const LauncherTheme *theme, float width) {
  const Verdict v = verdict_of(m, *theme);
  // The icon is 1.35 text lines high and keeps its proportions: at a height of 20, a 64 by 32 icon
  // is 40 wide. Without a texture a square of the same height is assumed.
  const float d = ImGui::GetTextLineHeight() * 1.35f;
  const float iw = loaded(*v.icon) ? static_cast<float>(v.icon->width) / v.icon->height * d : d;
  const float hw = ImGui::CalcTextSize(v.headline).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - (iw + 6 + hw)) / 2));
  // One of the three branches places an item, so SameLine has something to continue and the
  // headline keeps its place when an icon is missing. The fallback mark is positive for status 1
  // alone, not for a disc verified with warnings.
  if (loaded(*v.icon))
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(v.icon->id)), ImVec2(iw, d));
  else if (m->content_selected)
    state_mark(m->disc_identity.status == 1, theme);
  else
    ImGui::Dummy(ImVec2(iw, d));
  ImGui::SameLine(0, 6);
  // Centres the text on the taller icon: with a line of 16 the icon is 21.6 high and the text
  // moves down 2.8.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (d - ImGui::GetTextLineHeight()) / 2);
  ImGui::TextColored(v.colour, "%s", v.headline);
  gap(8);
}

// A multi-disc set's disc combo; nothing for a single disc.
void disc_selection(LauncherModel *m, const LauncherTheme &t) {
  if (m->disc_count <= 1) return;
  ImGui::TextColored(shell_color(t.text_muted), "Disc Selection");
  gap(4);
  ImGui::SetNextItemWidth(-1.0f);
  const int selected = m->selected_disc;
  // A negative selection means no disc is chosen, and the combo then shows an empty preview.
  const char *preview = selected >= 0 ? launcher_model_disc_label(m, selected) : "";
  if (ImGui::BeginCombo("##disc_selection", preview ? preview : "")) {
    for (int i = 0; i < m->disc_count; ++i) {
      // Two discs may carry the same label; the index keeps their widget ids apart.
      ImGui::PushID(i);
      // Compares with the selection read before the loop, so a click in the list does not move the
      // highlight within the same frame.
      const bool current = i == selected;
      if (ImGui::Selectable(launcher_model_disc_label(m, i), current)) launcher_model_select_disc(m, i);
      if (current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  gap(10);
}

// The checklist: serial, region and ISO header, each with its mark, and
// with netplay the track layout the peers compare.
void verdict_checklist(const LauncherModel *m, const LauncherTheme *theme, float width) {
  const LauncherTheme &t = *theme;
  const float key_w = std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18);
  // When BeginTable returns false, EndTable must not be called, so the function leaves here.
  if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0))) return;
  ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed, key_w);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("mark", ImGuiTableColumnFlags_WidthFixed, 28);
  const LauncherDiscIdentity &id = m->disc_identity;
  const bool sel = m->content_selected;
  struct Row {
    const char *key, *value;
    bool ok;
  };
  // The escaped bytes are a dash in UTF-8, shown for an empty value or without a selection. Each
  // mark comes from the identity alone, which is why the loop draws marks only when content is
  // selected.
  const Row rows[] = {
      {"Serial", sel && id.serial[0] ? id.serial : "\xE2\x80\x94", id.serial[0] != 0},
      {"Region", sel && id.region[0] ? id.region : "\xE2\x80\x94", id.region[0] != 0},
      {"ISO header", sel ? (id.serial_ok ? "OK" : "Mismatch") : "\xE2\x80\x94", id.serial_ok != 0},
  };
  for (const Row &r : rows) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextColored(shell_color(t.text_muted), "%s", r.key);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(r.value);
    ImGui::TableNextColumn();
    if (sel) state_mark(r.ok, theme);
  }
  // The mark in this row is the model's answer on the netplay layout, not a judgement on the
  // number beside it; a count of 0 shows the dash.
  if (m->netplay_enabled && sel) {
    char tracks[16];
    std::snprintf(tracks, sizeof tracks, "%d", id.track_count);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextColored(shell_color(t.text_muted), "Tracks");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(id.track_count > 0 ? tracks : "\xE2\x80\x94");
    ImGui::TableNextColumn();
    state_mark(launcher_model_netplay_disc_ok(m) != 0, theme);
  }
  ImGui::EndTable();
}

// Why netplay refuses the disc, when the peers' layouts differ.
void netplay_disc_note(const LauncherModel *m, const LauncherTheme &t) {
  if (!m->netplay_enabled || !m->content_selected || launcher_model_netplay_disc_ok(m) || !m->disc_identity.note[0])
    return;
  gap(4);
  shell_text(shell_color(t.warn), m->disc_identity.note, true);
}

}  // namespace

// The disc combo comes before the checklist, so the identity is read for the rows after a choice
// has been passed to the model. The headline above was drawn from the earlier state and follows in
// the next frame.
void draw_verdict_block(LauncherModel *m, const LauncherTheme *theme, float width) {
  verdict_headline(m, theme, width);
  disc_selection(m, *theme);
  verdict_checklist(m, theme, width);
  netplay_disc_note(m, *theme);
}

namespace {

// What the panel says about the desktop's file dialog: nothing while it
// works; after a failure a note and the built-in browser's own button. With
// no dialog program at all, "Browse For" opens the built-in browser itself,
// so the panel shows only the note there, and the cover keeps the room of
// that one line: a second "(built-in)" button doing the same as the first
// confused players, who took the two for different things.
enum class PickerNote { kNone, kFailed, kMissing };

// A failed run is tested before availability: the dialog program exists in that case, yet the
// player still needs the built-in button.
PickerNote picker_note() {
  if (g_native_picker_failed) return PickerNote::kFailed;
  return launcher_native_file_picker_available() ? PickerNote::kNone : PickerNote::kMissing;
}

// The height the panel's other blocks take, so the cover gets the rest.
float reserved_height(const LauncherModel *m, float W, bool disc, bool bios_note, PickerNote note) {
  const ImGuiStyle &style = ImGui::GetStyle();
  // Fixed heights stand for blocks of known size. A disc set with two discs and a missing BIOS
  // reserves 318 + 62 + 110 = 490, before messages or a save row.
  float reserved = disc ? 318.0f : 198.0f;
  if (m->disc_count > 1) reserved += 62;
  if (m->host.sram_path) reserved += 96;
  if (m->host.password_label) reserved += 96;
  if (bios_note) reserved += 110;
  if (m->msu1_patch_pending) reserved += 198;
  if (note == PickerNote::kFailed) reserved += 84;
  if (note == PickerNote::kMissing) reserved += ImGui::GetTextLineHeight() + style.ItemSpacing.y;
  // Messages wrap at the panel's width, so their height is measured with the same W instead of
  // assumed.
  if (m->job_message[0])
    reserved += ImGui::CalcTextSize(m->job_message, nullptr, false, W).y + style.ItemSpacing.y;
  if (!disc && m->content_verdict_text[0])
    reserved += ImGui::CalcTextSize(m->content_verdict_text, nullptr, false, W).y + 40;
  return reserved;
}

// The Browse button, and the built-in picker's note and button when the
// desktop one is missing or failed.
void draw_browse(LauncherModel *m, const LauncherTheme &t, float W, PickerNote note) {
  char label[48];
  // Without a selected disc the number is 0, and label and title leave it out. With the noun
  // "Disc" and number 2 of a set the button reads "Browse For Disc 2", otherwise "Browse For
  // Disc".
  const int number = m->selected_disc >= 0 ? launcher_model_disc_number(m, m->selected_disc) : 0;
  if (m->disc_count >= 2 && number > 0)
    std::snprintf(label, sizeof label, "Browse For %s %d", noun(m), number);
  else
    std::snprintf(label, sizeof label, "Browse For %s", noun(m));
  char title[64];
  if (m->disc_count >= 2 && number > 0)
    std::snprintf(title, sizeof title, "Select %s %d", noun(m), number);
  else
    std::snprintf(title, sizeof title, "Select %s", noun(m));
  const char *const *patterns;
  int count;
  const char *description;
  content_patterns(m, &patterns, &count, &description);
  if (shell_button(label, ImVec2(W, 34))) request_rom_picker(m, title, patterns, count, description, false);
  if (note == PickerNote::kNone) return;
  ImGui::TextColored(shell_color(t.text_muted), "%s",
                     note == PickerNote::kFailed ? "The desktop file picker could not run."
                                                 : "No desktop file picker (zenity/kdialog) found.");
  if (note == PickerNote::kMissing) return;
  char builtin[64];
  std::snprintf(builtin, sizeof builtin, "Browse For %s (built-in)", noun(m));
  if (shell_button(builtin, ImVec2(W, 28))) {
    char plain[64];
    std::snprintf(plain, sizeof plain, "Select %s", noun(m));
    PickRequest r = rom_pick_request(m, plain, patterns, count, description, false);
    // The callback runs after this frame, so it captures the model's pointer and none of the local
    // buffers. The window loop closes a browser left open by an earlier run, because this pointer
    // belongs to that run. Without a path the current content stays.
    r.on_pick = [m](std::optional<std::string> path) {
      if (path) launcher_model_set_rom(m, path->c_str());
    };
    open_builtin_picker(m, std::move(r));
  }
}

// The notes under the button: a missing BIOS, the job's message and the
// MSU-1 patch offer.
void draw_notes(LauncherModel *m, const LauncherTheme &t, float W, bool bios_note) {
  // bios_note is true only when the host names a required BIOS, so the name printed here is not
  // null.
  if (bios_note) {
    gap(10);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + W);
    ImGui::TextColored(shell_color(t.warn), "%s %s", m->host.required_bios_name, "required");
    if (m->bios_status_text[0]) ImGui::TextColored(shell_color(t.text_muted), "%s", m->bios_status_text);
    ImGui::TextColored(shell_color(t.text_muted), "Select it in Settings > System.");
    ImGui::PopTextWrapPos();
  }
  if (m->job_message[0]) shell_text(shell_color(t.warn), m->job_message, true);
  // Leaves before the two colours are pushed. Below, both stay pushed around the child and are
  // popped together after it ends.
  if (!m->msu1_patch_pending) return;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, shell_color(t.panel_raised));
  ImGui::PushStyleColor(ImGuiCol_Border, shell_color(t.warn));
  shell_child_begin("msu1_patch_block", 0, 0, true);
  ImGui::TextUnformatted("MSU-1 patch available");
  shell_text(shell_color(t.text),
             m->host.msu1_text ? m->host.msu1_text
                               : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is "
                                 "never modified)?",
             true);
  if (shell_button("Patch ROM", ImVec2(-1, 32))) launcher_model_apply_msu1_patch(m);
  if (shell_button("Skip (Play Unpatched)", ImVec2(-1, 32))) launcher_model_skip_msu1_patch(m);
  shell_child_end();
  ImGui::PopStyleColor(2);
}

}  // namespace

// fill selects how the child window begins and must select the matching end at the bottom: a plain
// child that takes the remaining space, or the shell's own child.
void draw_game_panel(LauncherModel *m, const LauncherTheme *theme, bool fill) {
  const LauncherTheme &t = *theme;
  if (fill)
    ImGui::BeginChild("game", ImVec2(0, 0), true);
  else
    shell_child_begin("game", 0, 0, true);
  // Measured after the child has begun, so the border padding is already taken off.
  const float W = ImGui::GetContentRegionAvail().x;
  const bool disc = m->profile && m->profile->media_kind == 1;
  const ImGuiStyle &style = ImGui::GetStyle();
  // Worked out once and handed to both the height estimate and the drawing, so the two agree
  // within a frame; the picker note is treated the same way.
  const bool bios_note = m->host.required_bios_name && launcher_model_bios_missing(m);
  const PickerNote note = picker_note();

  // With a visible height of 900, a padding of 8 and 490 reserved, 394 is left and is cut to 368.
  // At a visible height of 600 just 94 is left, below the minimum, so no cover is drawn and the
  // text and buttons get the room.
  float H = g_game_visible_h - 2 * style.WindowPadding.y - reserved_height(m, W, disc, bios_note, note);
  H = std::min(H, kCoverMax);
  if (H >= kCoverMin) {
    cover(t, W, H);
    gap(10);
  }

  if (disc) {
    draw_verdict_block(m, theme, W);
    gap(10);
  } else {
    rom_verdict(m, t, W);
  }
  if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // A disc shows its region in the checklist, so this row is for cartridges.
    if (!disc && m->host.region_label && m->host.region_label[0]) meta_row(t, "Region", m->host.region_label);
    meta_row(t, "File", m->content_name);
    ImGui::EndTable();
  }

  gap(12);
  draw_browse(m, t, W, note);
  draw_notes(m, t, W, bios_note);
  // The same two host fields add to the sum in reserved_height, so a changed condition here must
  // be changed there too.
  if (m->host.sram_path || m->host.password_label) {
    gap(8);
    ImGui::PushStyleColor(ImGuiCol_Separator, shell_color(t.border));
    ImGui::Separator();
    ImGui::PopStyleColor();
    gap(6);
    draw_save_row(m, theme);
  }
  if (fill)
    ImGui::EndChild();
  else
    shell_child_end();
}
