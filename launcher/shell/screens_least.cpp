// launcher/shell/screens_least.cpp — the launcher screens in their least
// form (see screens_least.h). The settings panels are one table of control
// rows over the model's setting operations: a panel draws its rows, a press
// takes the row's step, so a setting shown here is one row and no field is
// copied by hand.
//
// Index: control rows; panels; other pages; mods, moderation and emoji.
#include "launcher/shell/screens_least.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_media.h"
#include "launcher/shell/pick_requests.h"
#include "launcher/shell/shell.h"
#include "launcher/shell/shell_layout.h"
#include "launcher/shell/shell_theme.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_widgets.h"

namespace {

// ---- Control rows -----------------------------------------------------------------------------

const char *on_off(int on) { return on ? "On" : "Off"; }
int always(const LauncherModel *) { return 1; }

const char *volume_label(const LauncherModel *m) {
  static char text[16];
  std::snprintf(text, sizeof text, "%d%%", m ? m->settings.volume : 0);
  return text;
}

const LauncherSettingControl kControls[] = {
    {"video", "Renderer", launcher_model_renderer_offered, launcher_model_renderer_label, launcher_model_toggle_renderer},
    {"video", "Window size", [](const LauncherModel *m) { return m->host.window_size_offered; },
     launcher_model_window_size_label, launcher_model_cycle_window_size},
    {"video", "Fullscreen", always, launcher_model_fullscreen_label,
     [](LauncherModel *m) { launcher_model_cycle_fullscreen(m); }},
    {"video", "Internal resolution", launcher_model_internal_resolution_offered,
     launcher_model_internal_resolution_label,
     [](LauncherModel *m) {
       const int n = launcher_model_internal_resolution_count(m);
       if (n > 0) launcher_model_set_internal_resolution(m, (launcher_model_internal_resolution_index(m) + 1) % n);
     }},
    {"video", "Antialiasing", [](const LauncherModel *m) { return m->host.antialiasing_offered; },
     launcher_model_aa_label, launcher_model_cycle_aa},
    {"video", "Texture filtering", [](const LauncherModel *m) { return m->host.texture_filter_offered; },
     launcher_model_texture_filter_label, launcher_model_toggle_texture_filter},
    {"video", "Screen", [](const LauncherModel *m) { return m->host.screen_kind_offered; },
     launcher_model_screen_kind_label, [](LauncherModel *m) { launcher_model_cycle_screen_kind(m); }},
    {"video", "Scanlines", [](const LauncherModel *m) { return m->host.scanlines_offered; },
     [](const LauncherModel *m) { return on_off(m->settings.scanlines); }, launcher_model_toggle_scanlines},
    {"video", "FMV filter", [](const LauncherModel *m) { return m->host.fmv_filter_offered; },
     launcher_model_fmv_filter_label, launcher_model_cycle_fmv_filter},
    {"video", "Frame interpolation", [](const LauncherModel *m) { return m->host.frame_interpolation_offered; },
     [](const LauncherModel *m) { return on_off(m->settings.frame_interpolation); },
     [](LauncherModel *m) { launcher_model_toggle_frame_interp(m); }},
    {"video", "Skip FMVs", [](const LauncherModel *m) { return m->host.skip_fmv_offered; },
     [](const LauncherModel *m) { return on_off(m->settings.skip_fmv); },
     [](LauncherModel *m) { launcher_model_toggle_skip_fmv(m); }},
    {"video", "Aspect ratio", [](const LauncherModel *m) { return m->host.aspect_row_offered; },
     launcher_model_aspect_label, launcher_model_cycle_aspect},
    {"video", "VSync", [](const LauncherModel *m) { return m->host.vsync_offered; }, launcher_model_vsync_label,
     launcher_model_cycle_vsync},
    {"video", "Rewind", [](const LauncherModel *m) { return m->host.rewind_offered; },
     [](const LauncherModel *m) { return on_off(m->settings.rewind_enabled); }, launcher_model_toggle_rewind_enabled},
    {"audio", "Volume", always, volume_label,
     [](LauncherModel *m) { launcher_model_volume_delta(m, m->settings.volume >= 100 ? -100 : 10); }},
    {"audio", "Output rate", always, launcher_model_freq_label, launcher_model_cycle_freq},
    {"audio", "High-quality SPU", [](const LauncherModel *m) { return m->host.spu_hq_offered; },
     [](const LauncherModel *m) { return on_off(m->settings.spu_hq); }, launcher_model_toggle_spu_hq},
    {"audio", "Language", [](const LauncherModel *m) { return m->host.language_count > 0 ? 1 : 0; },
     launcher_model_language_label, launcher_model_cycle_language},
    {"input", "Multitap", launcher_model_multitap_available,
     [](const LauncherModel *m) { return on_off(launcher_model_multitap_enabled(m)); }, launcher_model_toggle_multitap},
    {"input", "Analog on the multitap", launcher_model_multitap_analog_available,
     [](const LauncherModel *m) { return on_off(launcher_model_multitap_analog_enabled(m)); },
     launcher_model_toggle_multitap_analog},
    {"system", "BIOS", always,
     [](const LauncherModel *m) { return m->settings.bios_path[0] ? m->settings.bios_path : "OpenBIOS"; },
     [](LauncherModel *m) { request_bios_picker(m, nullptr, false); }},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The optional rows the settings page counts as making its card grow.
const char *const kAlwaysShown[] = {"Fullscreen", "Volume", "Output rate", "BIOS"};

bool always_shown(const char *label) {
  for (const char *l : kAlwaysShown)
    if (std::strcmp(l, label) == 0) return true;
  return false;
}

// ---- Panels -------------------------------------------------------------------------------------

// A card: a bordered child whose height follows its rows, under a heading.
void card_begin(const char *id, const char *heading) {
  shell_child_begin(id, 0.0f, 0.0f, true);
  eyebrow_tracked(heading);
}

void card_end() { shell_child_end(); }

// One row: the label, then a button of the row's value filling the rest.
bool value_row(const char *label, const char *value, const char *id) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(launcher_i18n_text(label));
  const float column = ImGui::GetContentRegionAvail().x * (g_settings_two_col ? 0.5f : 0.4f);
  ImGui::SameLine(column);
  ImGui::PushID(id);
  const bool pressed = shell_button(value, ImVec2(-1.0f, 0.0f));
  ImGui::PopID();
  return pressed;
}

void draw_control_rows(LauncherModel *m, const char *panel) {
  for (const LauncherSettingControl *c = kControls; c->panel; ++c) {
    if (std::strcmp(c->panel, panel) != 0 || !c->offered(m)) continue;
    if (value_row(c->label, c->value(m), c->label)) c->press(m);
  }
}

void control_panel(LauncherModel *m, const char *panel, const char *heading) {
  char id[64];
  std::snprintf(id, sizeof id, "##card_%s", panel);
  card_begin(id, heading);
  draw_control_rows(m, panel);
  card_end();
}

}  // namespace

const LauncherSettingControl *launcher_setting_controls(void) { return kControls; }

bool launcher_panel_has_offered_rows(const LauncherModel *m, const char *panel) {
  for (const LauncherSettingControl *c = kControls; c->panel; ++c)
    if (std::strcmp(c->panel, panel) == 0 && !always_shown(c->label) && c->offered(m)) return true;
  return false;
}

void panel_video_draw(LauncherModel *m, const LauncherTheme *) { control_panel(m, "video", "VIDEO"); }
void panel_audio_draw(LauncherModel *m, const LauncherTheme *) { control_panel(m, "audio", "AUDIO"); }

void panel_system_draw(LauncherModel *m, const LauncherTheme *theme) {
  card_begin("##card_system", "SYSTEM");
  draw_control_rows(m, "system");
  if (m->bios_status_text[0]) shell_text(shell_color(m->bios_ok ? theme->text_dim : theme->warn), m->bios_status_text, true);
  if (m->settings.bios_path[0] && shell_button("Use OpenBIOS##system")) launcher_model_request_bios_path(m, "");
  card_end();
}

void panel_controller_draw(LauncherModel *m, const LauncherTheme *) {
  card_begin("##card_controller", "CONTROLLERS");
  const int players = launcher_model_visible_player_count(m);
  for (int p = 0; p < players; ++p) {
    char label[24], id[24];
    std::snprintf(label, sizeof label, "Player %d", p + 1);
    std::snprintf(id, sizeof id, "src%d", p);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(launcher_i18n_text(label));
    ImGui::SameLine(ImGui::GetContentRegionAvail().x * 0.4f);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::PushID(id);
    if (ImGui::BeginCombo("##source", launcher_model_player_src_label(m, p))) {
      draw_source_selectables(m, p);
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
  if (shell_button("Configure buttons", ImVec2(-1.0f, 0.0f))) launcher_model_open_config(m, 0);
  card_end();
}

void panel_save_draw(LauncherModel *m, const LauncherTheme *theme) {
  card_begin("##card_save", "MEMORY CARDS");
  for (int slot = 0; slot < 2; ++slot) {
    char label[24], id[16];
    std::snprintf(label, sizeof label, "Card %d", slot + 1);
    std::snprintf(id, sizeof id, "card%d", slot);
    if (value_row(label, on_off(m->settings.memcard_enabled[slot] > 0), id)) launcher_model_toggle_memcard(m, slot);
    char shown[160];
    elide_left(m->settings.memcard_path[slot], ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    shell_text(shell_color(theme->text_dim), shown);
  }
  card_end();
}

void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *theme) {
  card_begin("##card_binds", "BUTTONS");
  const int p = m->config_player;
  const int count = launcher_model_active_button_count(m, p);
  for (int i = 0; i < count && i < kLauncherPadButtons; ++i) {
    const bool armed = m->capture_active && m->capture_index == i;
    char id[16];
    std::snprintf(id, sizeof id, "bind%d", i);
    const bool pad = m->settings.player_source[p] == kLauncherSourceGamepad;
    if (value_row(launcher_button_name(i), armed ? "Press an input..." : pad ? m->pad_label[p][i] : m->key_label[p][i], id))
      pad ? launcher_model_begin_pad_capture(m, i) : launcher_model_begin_capture(m, i);
  }
  shell_text(shell_color(theme->text_dim), "Backspace clears a binding, Escape cancels.", true);
  card_end();
}

// The solar sensor belongs to other consoles: never listed by this program's profile.
void panel_solar_draw(LauncherModel *, const LauncherTheme *) {}

// ---- Other pages -----------------------------------------------------------------------------------

void draw_save_row(LauncherModel *, const LauncherTheme *) {}

void draw_mod_features(LauncherModel *, const LauncherTheme *theme) {
  shell_text(shell_color(theme->text_dim), "No mod features are offered.");
}

void draw_mod_packages(LauncherModel *, const LauncherTheme *theme) {
  shell_text(shell_color(theme->text_dim), "No mod packages are installed.");
}

// ---- Mods, moderation and emoji ----------------------------------------------------------------------

bool mod_commit_launch(LauncherModel *m) {
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  if (!p || !p->commit) return true;
  if (p->commit(p->user, launcher_model_effective_rom_path(m))) return true;
  const char *error = p->error ? p->error(p->user) : nullptr;
  std::snprintf(m->status_text, sizeof m->status_text, "%s", error && error[0] ? error : "The mod operation failed.");
  return false;
}
