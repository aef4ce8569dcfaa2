// launcher/screens/panels.cpp — the hotkeys, input, identity and
// transfer-pak panels of the panel registry, the rules that decide whether
// each optional panel is shown, and the completions of the file pickers.
//
// Index: availability; hotkeys; input; identity; transfer pak; pickers.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"

namespace {

// A profile's own mask replaces this set; it applies only when no profile is loaded.
constexpr unsigned kHotkeysWithoutProfile = 0x7FF;  // hotkeys 0..10
// Added on top of the profile's mask when the host offers the solar feature, so a profile need not
// list these bits itself.
constexpr unsigned kSolarHotkeys = 0x3800;         // 11..13
// The hotkey loops run from 0 up to kLauncherHotkeyEntries, so a mask bit at or beyond that count
// produces no row.
constexpr unsigned kOpenLauncherHotkey = 1u << 16;
constexpr float kHotkeyColumnWidth = 280, kHotkeyButtonWidth = 130, kPakCardWidth = 300;
// Size of the port arrays that pak_card_ports fills; each caller must hand it room for this many
// entries.
constexpr int kPakPorts = 4;

// One choice of the pak combo. A null body means the kind has nothing to configure, and
// pak_card_ports then leaves the port without a card.
struct PakKind {
  int kind;
  const char *label;
  void (*body)(LauncherModel *model, const LauncherTheme *theme, int port);
};

// The order matters: pak_kind indexes this table with 0 or 1, so "None" must stay first and the
// transfer pak second.
const PakKind kPakKinds[] = {{0, "None", nullptr}, {1, "Transfer Pak", pak_body_transfer}};

// The kind is not stored but derived from the model's enabled switch, any nonzero answer counting
// as 1. The reference points into the constant table and therefore stays valid after the model
// changes.
const PakKind &pak_kind(const LauncherModel *m, int port) { return kPakKinds[launcher_model_tpak_enabled(m, port) ? 1 : 0]; }

// A checkbox over a model switch that toggles only on a real change.
void model_checkbox(LauncherModel *m, const char *label, int (*value)(const LauncherModel *),
                    void (*toggle)(LauncherModel *), const char *tooltip) {
  // The checkbox edits a copy rebuilt from the model each frame, so a toggle the model declines
  // shows as unchanged on the next frame.
  bool on = value(m) != 0;
  // The model offers only a flip, not a set. Comparing again before the call keeps a click from
  // inverting a value that already matches the box.
  if (ImGui::Checkbox(label, &on) && on != (value(m) != 0)) toggle(m);
  if (tooltip && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(320);
    ImGui::TextUnformatted(tooltip);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

}  // namespace

// ---- Availability ---------------------------------------------------------------------------

extern "C" {
int avail_identity(const LauncherModel *m) { return m && m->host.identity_offered ? 1 : 0; }
// By the profile's save kind: memory cards (the PlayStation's) always; a
// battery save when the host offers its save RAM; none never.
int avail_save(const LauncherModel *m) {
  // Without a profile the save kind is unknown, so no save panel is offered.
  if (!m || !m->profile) return 0;
  switch (m->profile->save_kind) {
    case kLauncherSaveMemcards: return 1;
    // A null and an empty save path both count as not offered.
    case kLauncherSaveBattery: return m->host.sram_path && m->host.sram_path[0] ? 1 : 0;
    default: return 0;
  }
}
// Counts cards with the same function panel_tpak_draw uses, so availability and the drawn cards
// follow one rule: at least one port with a pak that has a body.
int avail_tpak(const LauncherModel *m) {
  int ports[kPakPorts];
  return pak_card_ports(m, ports) > 0 ? 1 : 0;
}
// One available row is enough; panel_input_draw asks the same three questions again and skips the
// rows that answer no.
int avail_input(const LauncherModel *m) {
  return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
                 launcher_model_virtual_stylus_available(m)
             ? 1
             : 0;
}
int avail_system(const LauncherModel *m) { return launcher_model_bios_applies(m) ? 1 : 0; }
int avail_solar(const LauncherModel *m) { return m && m->host.solar_offered ? 1 : 0; }
}

// ---- Hotkeys ----------------------------------------------------------------------------------

unsigned hotkeys_shown_mask(const LauncherModel *m) {
  // The profile's mask is taken whole, then the host's extras are added. Without a profile but
  // with solar offered the result is 0x7FF | 0x3800 = 0x3FFF, hotkeys 0 to 13; the extra hotkeys
  // add bit 16 and give 0x13FFF.
  unsigned mask = m && m->profile ? m->profile->hotkey_mask : kHotkeysWithoutProfile;
  if (m && m->host.solar_offered) mask |= kSolarHotkeys;
  if (m && m->host.hotkeys_extra) mask |= kOpenLauncherHotkey;
  return mask;
}

// One column per full 280 units: 600 gives 2, and 900 gives 3. A width of 100 divides to 0 and is
// raised to 1, because ImGui tables need at least one column.
int hotkeys_columns(float width) { return std::clamp(static_cast<int>(width / kHotkeyColumnWidth), 1, 3); }

// Draws in two passes over the same mask: the first measures the labels, the second lays out label
// and button pairs in the table cells.
void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *theme) {
  shell_child_begin("hotkeys", 0.0f, 0.0f, true);
  eyebrow_tracked(launcher_i18n_text("HOTKEYS"));
  const unsigned mask = hotkeys_shown_mask(m);
  // The widest translated name among the shown hotkeys sets the button offset for all cells, so
  // the buttons line up in each column whatever the language.
  float label_width = 0;
  for (int i = 0; i < kLauncherHotkeyEntries; ++i)
    if (mask >> i & 1u) label_width = std::max(label_width, ImGui::CalcTextSize(launcher_i18n_text(launcher_hotkey_name(i))).x);
  label_width += 16;
  if (ImGui::BeginTable("hk", hotkeys_columns(ImGui::GetContentRegionAvail().x))) {
    for (int i = 0; i < kLauncherHotkeyEntries; ++i) {
      if (!(mask >> i & 1u)) continue;
      ImGui::TableNextColumn();
      // Every button below shares the ID "###hk"; the pushed index is what tells them apart.
      ImGui::PushID(i);
      // Taken before the label is drawn, as SetCursorPosX counts from the window's edge and not
      // from the cell's.
      const float cell_x = ImGui::GetCursorPosX();
      ImGui::AlignTextToFramePadding();
      shell_text(shell_color(theme->text_muted), launcher_i18n_text(launcher_hotkey_name(i)));
      ImGui::SameLine();
      ImGui::SetCursorPosX(cell_x + label_width);
      const bool listening = m->hotkey_capture && m->hotkey_index == i;
      char label[64];
      const char *bound = m->hotkey_label[i][0] ? m->hotkey_label[i] : launcher_i18n_text("(unbound)");
      // ImGui takes the ID from "###" onward, so the button keeps its identity while its text
      // changes between the binding, "(unbound)" and "[ press... ]".
      std::snprintf(label, sizeof label, "%s###hk", listening ? launcher_i18n_text("[ press... ]") : bound);
      // Listening shows the accent whether or not the pointer is over it.
      if (listening)
        for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
          ImGui::PushStyleColor(c, shell_color(theme->accent));
      // The click may start a capture within this frame, but listening was fixed before the
      // colours were pushed, so the pop below still matches the push. The accent appears on the
      // next frame.
      if (ImGui::Button(label, ImVec2(kHotkeyButtonWidth, 0))) launcher_model_begin_hk_capture(m, i);
      if (listening) ImGui::PopStyleColor(3);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  shell_child_end();
}

// ---- Input ------------------------------------------------------------------------------------

void panel_input_draw(LauncherModel *m, const LauncherTheme *) {
  shell_child_begin("input", 0.0f, 0.0f, true);
  eyebrow_tracked(launcher_i18n_text("INPUT"));
  // One switch of the panel as the model functions behind it; a null tooltip shows none. A further
  // switch needs a table row here and its test in avail_input.
  struct Row {
    const char *label;
    int (*available)(const LauncherModel *);
    int (*value)(const LauncherModel *);
    void (*toggle)(LauncherModel *);
    const char *tooltip;
  };
  static const Row kRows[] = {
      {"Multitap", launcher_model_multitap_available, launcher_model_multitap_enabled, launcher_model_toggle_multitap,
       "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. Netplay "
       "lobbies with 3 or more players always use multitap."},
      {"Multitap analog (hack)", launcher_model_multitap_analog_available, launcher_model_multitap_analog_enabled,
       launcher_model_toggle_multitap_analog,
       "Allow DualShock sticks on multitap tap seats (not faithful \xe2\x80\x94 many titles expect digital taps). Saved "
       "to game.toml / settings. Netplay hosts can enforce this for the lobby."},
      {"Virtual Stylus", launcher_model_virtual_stylus_available, launcher_model_virtual_stylus_enabled,
       launcher_model_toggle_virtual_stylus, nullptr},
  };
  // Tracks the first row actually shown rather than the first in the table, so a hidden Multitap
  // row leaves no gap at the top.
  bool first = true;
  for (const Row &r : kRows) {
    if (!r.available(m)) continue;
    if (!first) ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    first = false;
    model_checkbox(m, launcher_i18n_text(r.label), r.value, r.toggle, r.tooltip);
  }
  shell_child_end();
}

// ---- Identity ---------------------------------------------------------------------------------

void panel_identity_draw(LauncherModel *m, const LauncherTheme *theme) {
  shell_child_begin("identity", 0.0f, 0.0f, true);
  eyebrow_tracked(launcher_i18n_text("ONLINE"));
  ImGui::TextUnformatted(launcher_i18n_text("Player name"));
  ImGui::SetNextItemWidth(-1.0f);
  // Types straight into the model's settings buffer, with its size as the limit; no separate
  // commit step exists here. An empty buffer shows the hint instead.
  ImGui::InputTextWithHint("##identity_name", launcher_i18n_text("console default"), m->settings.identity_name,
                           sizeof m->settings.identity_name);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("The name other players see online (the console nickname). Leave empty for the default.");
  // The spacing belongs to the host's text, so a null or empty text leaves no blank strip.
  if (m->host.identity_text && m->host.identity_text[0]) {
    ImGui::Dummy(ImVec2(0, 4));
    shell_text(shell_color(theme->text_muted), m->host.identity_text, true);
  }
  shell_child_end();
}

// ---- Transfer pak -----------------------------------------------------------------------------

int pak_card_ports(const LauncherModel *m, int ports[kPakPorts]) {
  // Writes the ports with a card in ascending order and returns how many; entries past that count
  // stay unset. With paks on ports 1 and 3 the array starts 1, 3 and the result is 2.
  int n = 0;
  for (int p = 0; p < launcher_model_pak_ports(m) && n < kPakPorts; ++p)
    if (pak_kind(m, p).body) ports[n++] = p;
  return n;
}

int pak_cards_per_row(float width, float gap, int cards) {
  // A row of n cards needs n widths but only n - 1 gaps, hence the gap added to the width. With a
  // gap of 12, a width of 612 gives 624 / 312 = 2 cards, while 611 gives 1. The inner max keeps
  // the upper bound from dropping below 1, which std::clamp requires.
  return std::clamp(static_cast<int>((width + gap) / (kPakCardWidth + gap)), 1, std::max(cards, 1));
}

// Ports count from 0 and players from 1, so port 0 with a transfer pak reads "PLAYER 1 - TRANSFER
// PAK" in English.
void pak_card_heading(const LauncherModel *m, int port, char *out, size_t size) {
  std::snprintf(out, size, "%s %d - %s", launcher_i18n_text("PLAYER"), port + 1,
                launcher_i18n_text(pak_kind(m, port).label));
  // Only the ASCII letters a to z are raised, after translation; other bytes pass unchanged, which
  // keeps multi-byte UTF-8 characters whole.
  for (char *c = out; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

void draw_pak_card(LauncherModel *m, const LauncherTheme *theme, int port, float width) {
  char id[16];
  std::snprintf(id, sizeof id, "pk%d", port);
  // Only the outer child gets the clear background. It fixes the card's width, and the colour is
  // popped before the inner child opens so that one keeps its normal look.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  shell_child_begin(id, width, 0.0f, false);
  ImGui::PopStyleColor();
  // The buffer is reused once the outer child is open; the two names differ, "pk0" and "pak0" for
  // port 0.
  std::snprintf(id, sizeof id, "pak%d", port);
  shell_child_begin(id, 0.0f, 0.0f, true);
  ImGui::PushID(port);
  char heading[96];
  pak_card_heading(m, port, heading, sizeof heading);
  eyebrow_tracked(heading);
  if (const auto body = pak_kind(m, port).body) body(m, theme, port);
  ImGui::PopID();
  shell_child_end();
  shell_child_end();
}

void pak_kind_picker(LauncherModel *m, int port, float width) {
  ImGui::PushID("pak");
  ImGui::SetNextItemWidth(width);
  // Still refers to the old kind after a toggle inside the loop, so the remaining entries are
  // compared with the choice the combo opened with.
  const PakKind &current = pak_kind(m, port);
  if (ImGui::BeginCombo("##pakkind", launcher_i18n_text(current.label))) {
    // Picking the other entry is a toggle, which works because there are exactly two kinds;
    // picking the current one does nothing. A third kind would need a setter.
    for (const PakKind &k : kPakKinds)
      if (ImGui::Selectable(launcher_i18n_text(k.label), k.kind == current.kind) && k.kind != current.kind)
        launcher_model_toggle_tpak(m, port);
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

void panel_tpak_draw(LauncherModel *m, const LauncherTheme *theme) {
  int ports[kPakPorts];
  const int cards = pak_card_ports(m, ports);
  if (!cards) return;
  const float width = ImGui::GetContentRegionAvail().x, gap = theme->space_m;
  const int per_row = pak_cards_per_row(width, gap, cards);
  // Shares what the gaps leave among the cards of a full row: 612 wide with a gap of 12 and two
  // per row gives 300 each.
  float card_width = (width - (per_row - 1) * gap) / per_row;
  if (card_width < 1) card_width = width;
  for (int i = 0; i < cards; ++i) {
    // With three cards at two per row, card 1 joins card 0 on its line and card 2 starts a new row
    // below a gap.
    if (i % per_row)
      ImGui::SameLine(0, gap);
    else if (i)
      ImGui::Dummy(ImVec2(0, gap));
    draw_pak_card(m, theme, ports[i], card_width);
  }
}

// ---- Pickers ----------------------------------------------------------------------------------

void picked_msu1_dir(LauncherModel *m, const char *path) { if (path) launcher_model_set_msu1_dir(m, path); }
// As with the other completions here, a null path leaves the model untouched, while any other
// path, even an empty one, is handed on for the model to judge.
void picked_hdpack_dir(LauncherModel *m, const char *path) { if (path) launcher_model_set_hdpack_dir(m, path); }
void picked_shader(LauncherModel *m, const char *path) { if (path) launcher_model_set_shader_path(m, path); }
void picked_memcard(LauncherModel *m, int slot, const char *path) { if (path) launcher_model_set_memcard_path(m, slot, path); }
// Takes the same arguments as picked_memcard but asks the model for a new card at the path instead
// of selecting the path for the slot.
void picked_new_memcard(LauncherModel *m, int slot, const char *path) { if (path) launcher_model_new_memcard(m, slot, path); }
void picked_sram_import(LauncherModel *m, const char *path) { if (path) launcher_model_import_sram(m, path); }
void picked_tpak_rom(LauncherModel *m, int port, const char *path) { if (path) launcher_model_set_tpak_rom(m, port, path); }
void picked_tpak_save(LauncherModel *m, int port, const char *path) { if (path) launcher_model_set_tpak_save(m, port, path); }
