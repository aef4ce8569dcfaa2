// launcher/screens/system_panel.cpp — the system panel: which BIOS the game
// boots with, a picker for another file, the way back to the built-in
// OpenBIOS and, when the host offers it, the FMV playback optimisation
// build. A host that names a required BIOS gets the other form, with the
// BIOS check's verdict under the path. Tooltips here show without delay.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_jobs.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"

using namespace qv::launcher::screens;

namespace {

constexpr float kSelectW = 120, kBrowseW = 96, kButtonH = 34, kFmvGap = 14, kFmvButtonGap = 8;

bool profile_is(const LauncherModel *m, const char *id) { return launcher_model_profile_is(m, id) != 0; }

// reserve is the width of the button that follows on the line. With 400 free, a reserve of 96 and
// a space_s of 8, the text gets 296; it is never given less than 50.
void path_text(const LauncherTheme *t, const char *text, bool chosen, float reserve) {
  char shown[kLauncherPathSize];
  elide_left(text, std::max(50.0f, ImGui::GetContentRegionAvail().x - reserve - t->space_s), shown, sizeof shown);
  shell_text(shell_color(chosen ? t->text : t->text_muted), shown);
}

void clear_button(LauncherModel *m, const char *tooltip) {
  // An empty path is the request for no chosen file; what is used instead depends on the form,
  // hence the caller's tooltip.
  if (shell_button(launcher_i18n_text("Clear"), ImVec2(0, kButtonH))) launcher_model_request_bios_path(m, "");
  row_tooltip(tooltip, true);
}

// The host names the BIOS it needs.
void required_bios_form(LauncherModel *m, const LauncherTheme *t, const char *name) {
  const char *path = m->settings.bios_path;
  row_label(t, "BIOS");
  ImGui::SameLine(0, t->space_m);
  // With no path stored, the BIOS may still have been found by the automatic search, and bios_ok
  // tells the two cases apart. The muted colour marks text that isn't a chosen path.
  path_text(t, path[0] ? path : launcher_i18n_text(m->bios_ok ? "Found automatically" : "Not selected"), path[0] != 0,
            kSelectW);
  // Must be the same width as the reserve given to path_text, or the path and the button would
  // overlap or leave a hole.
  row_push_right(t, kSelectW);
  if (shell_button(launcher_i18n_text("Select BIOS..."), ImVec2(kSelectW, kButtonH))) {
    char title[160];
    std::snprintf(title, sizeof title, "Select %s", name);
    request_bios_picker(m, title, false);
  }
  char status[320];
  // The check's own message wins; without one, the line is built from the name and the plain
  // verdict.
  if (m->bios_status_text[0])
    std::snprintf(status, sizeof status, "%s", m->bios_status_text);
  else
    std::snprintf(status, sizeof status, "%s %s", name, launcher_i18n_text(m->bios_ok ? "OK" : "required"));
  // A BIOS can pass as OK and still get the warning colour, when its checksum differs or a file
  // was rejected.
  const bool warn = !m->bios_ok || m->bios_crc_mismatch || m->bios_rejected;
  shell_text(shell_color(warn ? t->warn : t->ok), status, true);
  // Clear undoes a chosen file, so there is nothing for it to do while the path is empty.
  if (!path[0]) return;
  char tip[320];
  std::snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
                name);
  clear_button(m, tip);
}

void fmv_optimise(LauncherModel *m, const LauncherTheme *t) {
  ImGui::Dummy(ImVec2(0, kFmvGap));
  shell_text(shell_color(t->text_muted),
             "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for rollback "
             "netplay — each peer may optimize independently.",
             true);
  ImGui::Dummy(ImVec2(0, kFmvButtonGap));
  // Needs a selected disc image with a path that wasn't judged unusable. Any other verdict is
  // enough here.
  const bool content = m->content_selected && m->content_path[0] && m->content_verdict != kLauncherVerdictUnusable;
  const bool enabled = content && !m->job_running;
  ImGui::BeginDisabled(!enabled);
  if (shell_button(launcher_i18n_text("Optimize FMV Playback"), ImVec2(0, kButtonH)))
    launcher_model_request_pgo_optimize(m);
  ImGui::EndDisabled();
  // The tooltip must also show on the disabled button, since that is where it explains what is
  // missing. A running job is named first, even if no disc image is selected.
  row_tooltip(enabled     ? "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no setup "
                            "wizard)."
              : m->job_running ? "A build job is already running."
                               : "Select a disc image first.",
              true, true);
}

// The host needs no particular BIOS: the built-in one unless a file is chosen.
void chosen_bios_form(LauncherModel *m, const LauncherTheme *t) {
  const char *path = m->settings.bios_path;
  const bool gba = profile_is(m, "gba"), psx = profile_is(m, "psx");
  row_label(t, "BIOS");
  ImGui::SameLine(0, t->space_m);
  // With no file chosen, "gba" says that one is required, while the other profiles fall back to
  // the built-in BIOS.
  path_text(t, path[0] ? path : gba ? launcher_i18n_text("Retail GBA BIOS required") : "OpenBIOS", path[0] != 0,
            kBrowseW);
  row_push_right(t, kBrowseW);
  if (shell_button(launcher_i18n_text("Browse"), ImVec2(kBrowseW, kButtonH)))
    request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
  // "psx" goes on without a path because it keeps its OpenBIOS button, greyed out, and the FMV
  // section below; the others have no selection to clear.
  if (!psx && !path[0]) return;
  // Indents the button to start under the path: the width of the translated label plus the gap
  // used after it above. Measuring any other text would break the alignment in some languages.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(launcher_i18n_text("BIOS")).x + t->space_m);
  if (!psx) {
    clear_button(m, gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                        : "Stop using this BIOS and go back to the one included with this build.");
    return;
  }
  ImGui::BeginDisabled(!path[0]);
  if (shell_button(launcher_i18n_text("Use OpenBIOS"), ImVec2(0, kButtonH))) launcher_model_request_bios_path(m, "");
  ImGui::EndDisabled();
  row_tooltip(path[0] ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true, true);
  if (m->host.optimize_fmv_playback) fmv_optimise(m, t);
}

}  // namespace

// Expects m and t to be non-null; panel_system_draw checks them before calling. The wider frame
// padding is pushed and popped here, around both forms, so their early returns can't leave it on
// ImGui's style stack.
void draw_system_controls(LauncherModel *m, const LauncherTheme *t) {
  eyebrow_tracked(launcher_i18n_text("SYSTEM"));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
  const char *name = m->host.required_bios_name;
  if (name && name[0])
    required_bios_form(m, t, name);
  else
    chosen_bios_form(m, t);
  ImGui::PopStyleVar();
}

void panel_system_draw(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t) return;
  if (shell_child_begin("system", 0.0f, 0.0f, true)) draw_system_controls(m, t);
  shell_child_end();
}
