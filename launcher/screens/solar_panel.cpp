// launcher/screens/solar_panel.cpp — two pieces of other consoles, hidden
// with this program's host: the solar sensor panel (live sunlight or a fixed
// level, the place of the live reading and the irradiance of full sun) and
// the transfer pak's body in the pak panel (the inserted Game Boy cartridge,
// its save, and the buttons that change them).
#include <imgui.h>

#include <algorithm>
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

using namespace qv::launcher::screens;

namespace {

// kFieldSlack is twice kEditW: the room that Save and Cancel take beside an open field. Change the
// two together.
constexpr float kSourceButtonW = 96, kButtonH = 28, kSliderW = 200, kEditW = 78, kFieldSlack = 156;
constexpr int kFullSunDefault = 900;

// The solar panel's edit states, kept across frames until Save or Cancel.
struct SolarEditState {
  // Each row has its own flag and buffer, so the postal code and the country can be open for
  // editing at the same time.
  bool zip_editing, cc_editing;
  char zip_buf[16], cc_buf[8];
};
SolarEditState s_solar;

// What the host's inspection writes for an inserted cartridge.
struct TransferPakCartInfo {
  int32_t kind;  // 1..4 cartridge kind, 0 unknown
  char title[64];
  char save_title[64];
  char save_id[20];
};
// The inspection's bytes are copied straight into this struct, so its size must equal the model's
// buffer: 4 + 64 + 64 + 20 = 152 bytes, with no padding. A change that alters the size stops the
// build here.
static_assert(sizeof(TransferPakCartInfo) == kLauncherTransferPakInfoBytes);

void source_buttons(LauncherModel *m, const LauncherTheme *t) {
  row_begin(t, "Light source", 2 * kSourceButtonW + t->space_s);
  // Source 0 is live and 1 is fixed. The check mark follows the value read before either button is
  // handled, so a click shows in the labels on the next frame.
  const bool live = m->settings.solar_source == 0;
  if (shell_button(live ? "Live ✓" : "Live", ImVec2(kSourceButtonW, kButtonH))) launcher_model_set_solar_source(m, 0);
  row_tooltip("Read the current sunlight where you are.", true);
  ImGui::SameLine(0, t->space_s);
  if (shell_button(live ? "Fixed" : "Fixed ✓", ImVec2(kSourceButtonW, kButtonH))) launcher_model_set_solar_source(m, 1);
  row_tooltip("Hold a chosen level. Makes no network request.", true);
}

// One edited text row: the stored text (or its placeholder) with Edit, or
// the field with Save and Cancel.
void edit_row(LauncherModel *m, const LauncherTheme *t, const char *label, const char *field, const char *suffix,
              char *buf, size_t size, bool &editing, const char *stored, const char *placeholder, float min_w,
              void (*commit)(LauncherModel *, const char *)) {
  row_label(t, label);
  ImGui::SameLine(0, t->space_m);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  char id[32];
  if (editing) {
    // The field takes what the two buttons and the two gaps before them leave: with 600 free and a
    // spacing of 8, 600 - 156 - 16 = 428. It never gets narrower than min_w, even if the buttons
    // then run past the edge.
    ImGui::SetNextItemWidth(std::max(min_w, ImGui::GetContentRegionAvail().x - kFieldSlack - 2 * spacing));
    const bool enter = ImGui::InputText(field, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // The suffix separates the button IDs of rows drawn in the same panel. "Save##cc" still shows
    // as "Save", because ImGui hides what follows "##".
    std::snprintf(id, sizeof id, "Save%s", suffix);
    // Enter in the field counts as Save. The setting changes only through commit, so text typed
    // and then cancelled never reaches it.
    if (shell_button(id, ImVec2(kEditW, kButtonH)) || enter) {
      commit(m, buf);
      editing = false;
    }
    ImGui::SameLine();
    std::snprintf(id, sizeof id, "Cancel%s", suffix);
    if (shell_button(id, ImVec2(kEditW, kButtonH))) editing = false;
    return;
  }
  if (stored[0])
    shell_text(shell_color(t->text), stored);
  else
    shell_text(shell_color(t->text_muted), placeholder);
  row_push_right(t, kEditW);
  std::snprintf(id, sizeof id, "Edit%s", suffix);
  if (shell_button(id, ImVec2(kEditW, kButtonH))) {
    // Each edit starts from the stored text, which overwrites anything left by a cancelled one.
    // The copy is cut to the buffer: 15 characters for the postal code, 7 for the country.
    std::snprintf(buf, size, "%s", stored);
    editing = true;
  }
}

}  // namespace

void panel_solar_draw(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t) return;
  if (shell_child_begin("solar", 0.0f, 0.0f, true)) {
    eyebrow_tracked(launcher_i18n_text("SOLAR SENSOR"));
    source_buttons(m, t);
    ImGui::Dummy(ImVec2(0, 4));
    // The source is tested after source_buttons has run, so a change it makes to the settings
    // already picks the controls drawn in this frame.
    VelderLauncherCSettings &s = m->settings;
    if (s.solar_source == 1) {
      row_begin(t, "Level", kSliderW);
      // The slider works on a local copy, and the setting changes only through the model's setter,
      // on frames where the slider reports a change.
      int step = s.solar_manual_step;
      ImGui::SetNextItemWidth(kSliderW);
      if (ImGui::SliderInt("##solarlevel", &step, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, step);
    } else {
      edit_row(m, t, "Postal code", "##solarzip", "", s_solar.zip_buf, sizeof s_solar.zip_buf, s_solar.zip_editing,
               s.solar_zip, "(not set — sensor stays dark)", 80, launcher_model_set_solar_zip);
      ImGui::Dummy(ImVec2(0, 4));
      edit_row(m, t, "Country", "##solarcc", "##cc", s_solar.cc_buf, sizeof s_solar.cc_buf, s_solar.cc_editing,
               s.solar_country, "us", 60, launcher_model_set_solar_country);
      ImGui::Dummy(ImVec2(0, 4));
      row_begin(t, "Full sun", kSliderW);
      // A stored value of zero or less means none was set: the slider then shows 900, and nothing
      // is written until the user moves it.
      int full = s.solar_full_sun > 0 ? s.solar_full_sun : kFullSunDefault;
      ImGui::SetNextItemWidth(kSliderW);
      if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m²")) launcher_model_set_solar_full_sun(m, full);
      row_tooltip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.", true);
    }
  }
  // ImGui wants a child closed even when its begin returned false, so this stays outside the if.
  shell_child_end();
}

// ---- Transfer pak body ----------------------------------------------------------------------------

namespace {

constexpr float kPakPictureW = 88, kPakPictureH = 112, kCartIcon = 28, kBodyMaxW = 420, kColumnX = 100;
constexpr float kChangeY = 48, kRemoveY = 80, kSaveY = 122, kRemoveH = 26, kSaveButtonH = 26;

// Scales the texture by one factor to fit the box, keeping its proportions. A 176 x 112 picture in
// an 88 x 112 box gets min(0.5, 1) = 0.5 and is drawn 88 x 56. Small pictures are enlarged the
// same way. Without a usable texture an empty item of the box's size holds the place, which also
// avoids dividing by zero.
void fitted(const LauncherTexture &tex, float w, float h) {
  if (tex.id && tex.width > 0 && tex.height > 0) {
    const float s = std::min(w / tex.width, h / tex.height);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.id)), ImVec2(tex.width * s, tex.height * s));
  } else {
    ImGui::Dummy(ImVec2(w, h));
  }
}

void cartridge_text(const LauncherModel *m, const LauncherTheme *t, int p, const TransferPakCartInfo &info, bool valid,
                    float width) {
  const char *rom = m->settings.transfer_pak_rom[p];
  char line[256];
  if (!rom[0]) {
    shell_text(shell_color(t->text_muted), "Empty");
    shell_text(shell_color(t->text_muted), "No cartridge");
    return;
  }
  // The title from the inspection comes first; without valid info or a title, the ROM's file name
  // stands in.
  elide_left(valid && info.title[0] ? info.title : row_last_component(rom), width, line, sizeof line);
  shell_text(shell_color(t->text), line);
  ImGui::Dummy(ImVec2(0, 4));
  // The precisions match the 64 and 20 byte arrays less their terminators, so the joined text fits
  // in line with room to spare.
  if (!valid || !info.save_title[0])
    std::snprintf(line, sizeof line, "No save data");
  else if (info.save_id[0])
    std::snprintf(line, sizeof line, "%.63s  ·  ID %.19s", info.save_title, info.save_id);
  else
    std::snprintf(line, sizeof line, "%.63s", info.save_title);
  shell_text(shell_color(t->text_muted), line);
}

void battery_save_rows(LauncherModel *m, const LauncherTheme *t, int p, float w) {
  shell_text(shell_color(t->text_muted), launcher_i18n_text("Battery save"));
  const char *save = m->settings.transfer_pak_save[p];
  char shown[160];
  elide_left(save[0] ? row_last_component(save) : "Default (runtime chooses)", w, shown, sizeof shown);
  ImGui::TextUnformatted(shown);
  // Two equal buttons with one gap fill the width: 420 with a spacing of 8 gives 206 each.
  const float spacing = ImGui::GetStyle().ItemSpacing.x, half = (w - spacing) / 2;
  if (shell_button(launcher_i18n_text("Browse save..."), ImVec2(half, kSaveButtonH)))
    ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                 [m, p](std::optional<std::string> picked) {
                   picked_tpak_save(m, p, picked ? picked->c_str() : nullptr);
                 });
  ImGui::SameLine(0, spacing);
  // An empty path is the stored form of the default, the same value that makes the line above read
  // "Default (runtime chooses)".
  if (shell_button(launcher_i18n_text("Use default"), ImVec2(half, kSaveButtonH))) launcher_model_set_tpak_save(m, p, "");
}

}  // namespace

void pak_body_transfer(LauncherModel *m, const LauncherTheme *t, int p) {
  if (!m || !t || p < 0 || p >= 4) return;
  // Every part below is placed relative to this corner, so the order of drawing doesn't set the
  // layout: the picture is on the left, the icon, text and buttons start kColumnX to the right,
  // and the save rows go under both. The offsets must leave room for the heights: the picture ends
  // at 112 and the save rows start at 122.
  const ImVec2 at = ImGui::GetCursorPos();
  const float w = std::min(kBodyMaxW, ImGui::GetContentRegionAvail().x), text_w = std::max(80.0f, w - kColumnX);
  TransferPakCartInfo info{};
  std::memcpy(&info, m->transfer_pak_info[p], sizeof info);
  const bool set = m->settings.transfer_pak_rom[p][0] != '\0';
  // Info counts only while a ROM is set, so details left from an earlier cartridge are not shown
  // for an empty slot.
  const bool valid = set && m->transfer_pak_info_valid[p];
  fitted(g_tpak, kPakPictureW, kPakPictureH);
  ImGui::SetCursorPos(ImVec2(at.x + kColumnX, at.y));
  // Index 0 is the picture for an empty slot, invalid info or a kind outside 1..4; the range check
  // also keeps the index inside the table.
  fitted(g_cart[valid && info.kind >= 1 && info.kind <= 4 ? info.kind : 0], kCartIcon, kCartIcon);
  ImGui::SetCursorPos(ImVec2(at.x + kColumnX + 32, at.y + 2));
  // The group holds the left edge at the current column. Without it the second line of text would
  // start back at the window's edge.
  ImGui::BeginGroup();
  cartridge_text(m, t, p, info, valid, text_w - 32);
  ImGui::EndGroup();
  ImGui::SetCursorPos(ImVec2(at.x + kColumnX, at.y + kChangeY));
  if (shell_button(launcher_i18n_text(set ? "Change cartridge..." : "Insert cartridge..."), ImVec2(text_w, kButtonH)))
    ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                 [m, p](std::optional<std::string> picked) {
                   picked_tpak_rom(m, p, picked ? picked->c_str() : nullptr);
                 });
  if (set) {
    ImGui::SetCursorPos(ImVec2(at.x + kColumnX, at.y + kRemoveY));
    if (shell_button(launcher_i18n_text("Remove"), ImVec2(text_w, kRemoveH))) {
      launcher_model_clear_tpak(m, p);
      // Removing the cartridge leaves the pak itself switched on. The state is tested after the
      // clear because the call is a toggle: made blindly, it would switch an enabled pak off.
      if (!launcher_model_tpak_enabled(m, p)) launcher_model_toggle_tpak(m, p);
    }
  }
  ImGui::SetCursorPos(ImVec2(at.x, at.y + kSaveY));
  if (set)
    battery_save_rows(m, t, p, w);
  else
    ImGui::Dummy(ImVec2(0, 0));
}
