// launcher/screens/audio_panel.cpp — the audio panel: sample rate, volume,
// output device, the high-quality sound processor, MSU-1 music and the
// language, each row shown only when the host offers it.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/page_state.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"

using namespace qv::launcher::screens;

namespace {

// Draws the audio panel and tells callers whether the video or audio panel has rows the host
// offers. panel_audio_draw picks the panel's height and scrolling from audio_any_offered, then
// draw_audio_controls lays out the rows from top to bottom. The rows hold no state of their own:
// they read LauncherModel each frame and pass changes back through model calls, except the folder
// picker, which delivers its result through a callback.
constexpr float kStepW = 32, kValueW = 74, kStepGap = 6, kBrowseW = 78, kMsuGap = 14, kNoteWrap = 360;
constexpr int kVolumeStep = 5;

void volume_row(LauncherModel *m, const LauncherTheme *t) {
  // The full width of the control is reserved up front: 32 + 6 + 74 + 6 + 32 = 150.
  row_begin(t, "Volume", kStepW + kStepGap + kValueW + kStepGap + kStepW);
  ImGui::PushID("vol");
  const bool down = shell_button("-", ImVec2(kStepW, kRowControlH));
  ImGui::SameLine(0, kStepGap);
  const float field = ImGui::GetCursorPosX();
  char value[16];
  std::snprintf(value, sizeof value, "%d%s", m->settings.volume, "%");
  const float text_w = ImGui::CalcTextSize(value).x;
  // Centres the text in its 74-wide field: a text 30 wide starts 22 in.
  ImGui::SetCursorPosX(field + (kValueW - text_w) / 2);
  ImGui::TextUnformatted(value);
  // Positioned from the field's start and not from the text's end, so "+" stays put under the
  // pointer as the number of digits changes.
  ImGui::SameLine(field + kValueW + kStepGap);
  const bool up = shell_button("+", ImVec2(kStepW, kRowControlH));
  ImGui::PopID();
  if (up)
    launcher_model_volume_delta(m, kVolumeStep);
  else if (down)
    launcher_model_volume_delta(m, -kVolumeStep);
}

void device_row(LauncherModel *m, const LauncherTheme *t) {
  row_label(t, "Output device");
  ImGui::SameLine(0, t->space_m);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  if (!ImGui::BeginCombo("##audiodev", launcher_i18n_text(launcher_model_audio_device_label(m)))) return;
  // An empty stored name stands for the system default, which is selected below by passing null.
  const char *stored = m->settings.audio_device;
  if (ImGui::Selectable(launcher_i18n_text("(system default)"), !stored[0])) launcher_model_set_audio_device(m, nullptr);
  for (int i = 0; i < m->host.audio_device_count; ++i) {
    const char *name = m->host.audio_devices ? m->host.audio_devices[i] : nullptr;
    if (!name || !name[0]) continue;
    // The index serves as the id, so two devices with the same name remain separate entries. It is
    // pushed after the skip above to keep the id stack balanced.
    ImGui::PushID(i);
    if (ImGui::Selectable(name, std::strcmp(name, stored) == 0)) launcher_model_set_audio_device(m, name);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void msu1_row(LauncherModel *m, const LauncherTheme *t) {
  // The checkbox flips only this copy; the model does its own toggle, and the next frame reads the
  // result.
  bool on = m->settings.msu1_enabled != 0;
  if (ImGui::Checkbox(launcher_i18n_text("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
  const char *note = m->host.msu1_text;
  if (note && note[0]) {
    ImGui::SameLine(0, kStepGap);
    ImGui::TextColored(shell_color(t->accent), "(?)");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(kNoteWrap);
      ImGui::TextUnformatted(note);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0, kMsuGap);
  const char *dir = m->settings.msu1_dir;
  char shown[192];
  // The path gets what is left beside the Browse button, but at least 50: with 300 available and
  // space_s at 8 that is 214, while with 100 the remainder of 14 is raised to 50.
  elide_left(dir[0] ? dir : launcher_i18n_text("(not set)"),
             std::max(50.0f, ImGui::GetContentRegionAvail().x - kBrowseW - t->space_s), shown, sizeof shown);
  shell_text(shell_color(t->text_muted), shown);
  row_push_right(t, kBrowseW);
  if (shell_button(launcher_i18n_text("Browse"), ImVec2(kBrowseW, kRowControlH)))
    ui_pick_folder(m, "Select MSU-1 music folder", [m](std::optional<std::string> picked) {
      // Runs when the picker delivers its result, with null standing for no folder picked. The
      // callback holds the bare model pointer, so the model must outlive the request.
      picked_msu1_dir(m, picked ? picked->c_str() : nullptr);
    });
}

}  // namespace

// Volume and sample rate are left out because they do not depend on a host offer. A null model
// offers nothing.
bool audio_any_offered(const LauncherModel *m) {
  return m && (m->host.spu_hq_offered || m->host.language_count > 0 || m->host.audio_device_count > 0);
}

void draw_audio_controls(LauncherModel *m, const LauncherTheme *t) {
  eyebrow_tracked(launcher_i18n_text("AUDIO"));
  // Hidden only when a profile says so; without a profile the row is shown.
  if (!m->profile || !m->profile->no_sample_rate) {
    row_begin(t, "Sample rate", kRowControlW);
    if (row_cycle_button("freq", launcher_i18n_text(launcher_model_freq_label(m)))) launcher_model_cycle_freq(m);
  }
  volume_row(m, t);
  if (m->host.audio_device_count > 0) device_row(m, t);
  if (m->host.spu_hq_offered) {
    row_begin(t, "High-quality SPU", ImGui::GetFrameHeight());
    if (row_checkbox("##spuhq", m->settings.spu_hq != 0)) launcher_model_toggle_spu_hq(m);
  }
  if (m->host.msu1_offered) msu1_row(m, t);
  if (m->host.language_count > 0) {
    ImGui::Dummy(ImVec2(0, 6));
    eyebrow_tracked(launcher_i18n_text("LOCALIZATION"));
    row_begin(t, "Language", kRowControlW);
    if (row_cycle_button("language", launcher_i18n_text(launcher_model_language_label(m))))
      launcher_model_cycle_language(m);
  }
}

void panel_audio_draw(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t) return;
  // A growing panel passes height 0 to fit its content. In the two-column layout with nothing
  // offered it instead takes the height left in its column, and scrolling is turned off so the few
  // rows stay still.
  const bool grow = audio_any_offered(m) || !g_settings_two_col;
  const ImGuiWindowFlags still = grow ? 0 : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (shell_child_begin("audio", 0.0f, grow ? 0.0f : ImGui::GetContentRegionAvail().y, true, still))
    draw_audio_controls(m, t);
  // Called whatever shell_child_begin returned, as ImGui child windows require; only the drawing
  // of the rows depends on that result.
  shell_child_end();
}

// Looks a panel up by name; a null or unknown name counts as having no offered rows.
bool launcher_panel_has_offered_rows(const LauncherModel *m, const char *panel) {
  if (!panel) return false;
  if (std::strcmp(panel, "video") == 0) return video_any_offered(m);
  if (std::strcmp(panel, "audio") == 0) return audio_any_offered(m);
  return false;
}
