// launcher/netplay/np_lobby_modals.cpp — the lobby page's two modals:
// "Lobby Settings" (the room, the connection type and the match settings,
// read-only for guests) and "Lobby Mods" (the host picks the features
// everyone runs; guests see the host's plan and fetch what they lack).
//
// Index: settings sync; settings modal; host's mod list; guest's plan; mods modal.
#include "launcher/netplay/netplay_pages.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/shell_layout.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_mod_rows.h"
#include "launcher/model/model_media.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/screens/lobby_helpers.h"
#include "launcher/screens/mod_options.h"
#include "launcher/screens/mods_page.h"

namespace qv::launcher::netplay {

// ---- Settings sync ------------------------------------------------------------------------------------

void np_set_input_delay(LauncherModel *m, int frames) {
  if (!m) return;
  m->lobby.input_delay = std::clamp(frames, 2, 20);
  np_call<qv::launcher::netplay::SetInputDelay>(np_table(m), static_cast<int>(m->lobby.input_delay));
}

// Works like the delay setter with a range of 2 to 16, which matches the upper end of
// np_auto_prediction.
void np_set_input_prediction(LauncherModel *m, int frames) {
  if (!m) return;
  m->lobby.input_prediction = std::clamp(frames, 2, 16);
  np_call<qv::launcher::netplay::SetInputPrediction>(np_table(m), static_cast<int>(m->lobby.input_prediction));
}

// Copies the session's settings into the lobby state for the modal to show. A guest reads them on
// every call, so the host's changes appear while the modal is open. The host reads them once per
// opening and keeps their own edits after that.
void np_lobby_settings_sync(LauncherModel *m, const NpTable *t, bool host) {
  if (!m || !t) return;
  NetplayPagesState &s = np_state();
  if (host && s.lobby_settings_synced) return;
  LauncherLobbyState &l = m->lobby;
  // The current value is the fallback, and the clamp applies to either source, so the field is
  // within range afterwards even if the table reports something else.
  l.input_delay = std::clamp(np_call_or<qv::launcher::netplay::InputDelay>(t, static_cast<int>(l.input_delay)), 2, 20);
  l.input_prediction = std::clamp(np_call_or<qv::launcher::netplay::InputPrediction>(t, static_cast<int>(l.input_prediction)), 2, 16);
  if (np_offered<qv::launcher::netplay::RollbackEnabled>(t)) l.rollback = np_call_or<qv::launcher::netplay::RollbackEnabled>(t, 0) != 0;
  // Both match flags are forced off inside a lobby. Outside one they come from the table.
  if (l.in_lobby) {
    l.match_flags[0] = l.match_flags[1] = 0;
  } else {
    l.match_flags[0] = np_call_or<qv::launcher::netplay::MatchFlagA>(t, 0) != 0;
    l.match_flags[1] = np_call_or<qv::launcher::netplay::MatchFlagB>(t, 0) != 0;
  }
  // Set after the values have been read, so the host's later calls return early until the footer
  // button clears it.
  if (host) s.lobby_settings_synced = true;
}

// ---- Settings modal -----------------------------------------------------------------------------------

namespace {

// The literals are split after some escapes on purpose. A hex escape in C++ takes in every hex
// digit that follows, so \xa7 directly before 59 would be read as one larger number. Keep the
// breaks when editing the text.
constexpr const char kDelayTip[] =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\xc2\xa7" "59/\xc2\xa7" "60 WAN-aware):\n  0\xe2\x80\x93" "50 ms \xe2\x86\x92 4, 50\xe2\x80\x93" "80 \xe2\x86\x92 5, "
    "80\xe2\x80\x93" "120 \xe2\x86\x92 7,\n  120\xe2\x80\x93" "160 \xe2\x86\x92 8, 160\xe2\x80\x93" "200 \xe2\x86\x92 9, "
    "200+ \xe2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + "
    "3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";
constexpr const char kPredictionTip[] =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";

// Draws the connection type list. All three queries are needed, to count the entries, name them
// and know the current one, so the row is left out if any is not offered or the list is empty.
void connection_type_row(const NpTable *t) {
  if (!np_offered<qv::launcher::netplay::ConnectionTypeCount>(t) || !np_offered<qv::launcher::netplay::ConnectionTypeAt>(t) ||
      !np_offered<qv::launcher::netplay::ConnectionType>(t))
    return;
  const int count = np_call_or<qv::launcher::netplay::ConnectionTypeCount>(t, 0);
  if (count <= 0) return;
  const int current = np_call_or<qv::launcher::netplay::ConnectionType>(t, 0);
  // Stays as the shown text when no labelled entry has the current value, so the box is not blank.
  const char *shown = "Unsupported connection type";
  // The first pass finds the label for the closed box, which BeginCombo needs before the entries
  // are drawn. The second pass draws the entries themselves.
  for (int i = 0; i < count; ++i) {
    int32_t value = 0;
    const char *label = np_call_or<qv::launcher::netplay::ConnectionTypeAt>(t, static_cast<const char *>(nullptr), i, &value);
    if (label && value == current) shown = label;
  }
  if (!ImGui::BeginCombo("Connection type", shown)) return;
  for (int i = 0; i < count; ++i) {
    int32_t value = 0;
    const char *label = np_call_or<qv::launcher::netplay::ConnectionTypeAt>(t, static_cast<const char *>(nullptr), i, &value);
    if (!label) continue;
    // The index goes into the ID so that two entries with the same label remain separate items.
    ImGui::PushID(i);
    if (ImGui::Selectable(label, value == current)) np_call<qv::launcher::netplay::SetConnectionType>(t, static_cast<int>(value));
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

// Draws one frame-count setting: a manual checkbox, a number field and a help button. The delay
// and prediction rows share it and differ in the flag, the value and the setter passed in.
void frames_row(LauncherModel *m, const LauncherTheme *theme, const char *title, const char *check_id, uint8_t *manual,
                const char *check_tip, const char *input_id, int32_t value, void (*set)(LauncherModel *, int),
                const char *help_id, const char *help) {
  ImGui::TextUnformatted(title);
  ImGui::SameLine();
  np_text(np_muted(theme), "(frames)");
  // The flag is stored as a byte while ImGui's checkbox works on a bool, so a copy is edited and
  // written back on a click.
  bool on = *manual != 0;
  if (ImGui::Checkbox(check_id, &on)) *manual = on ? 1 : 0;
  np_tooltip(check_tip, true);
  ImGui::SameLine();
  // Uses the state after the click, so the field unlocks in the same frame. The variable must not
  // change before the matching EndDisabled test, or the pair would no longer balance.
  if (!on) ImGui::BeginDisabled();
  int v = value;
  ImGui::SetNextItemWidth(140);
  // The second test also catches an edit finished by leaving the field. The raw number goes to the
  // setter, which clamps it, so the field shows the limited value on the next frame.
  if (ImGui::InputInt(input_id, &v, 1) || ImGui::IsItemDeactivatedAfterEdit()) set(m, v);
  if (!on) ImGui::EndDisabled();
  ImGui::SameLine();
  // The button has no action. It is there to carry the help tooltip.
  ImGui::SmallButton(help_id);
  np_tooltip(help, true);
}

}  // namespace

// Draws the settings modal for both roles. A guest sees the same rows, disabled, with values read
// from the session.
void draw_lobby_settings_modal(LauncherModel *m, const LauncherTheme *theme, bool host) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  LauncherLobbyState &l = m->lobby;
  np_modal_width(520);
  if (!prompt_begin("Lobby Settings", l.settings_modal_open != 0)) return;
  draw_lobby_room_panel(m, theme, t);
  ImGui::Dummy(ImVec2(0, 14));
  np_text(np_heading(theme), "MATCH SETTINGS");
  if (!host) {
    ImGui::SameLine();
    np_text(np_muted(theme), " (set by the host)");
  }
  // Must come before the rows, because frames_row receives the delay and prediction by value and
  // would otherwise show the previous frame's numbers.
  np_lobby_settings_sync(m, t, host);
  if (!host) ImGui::BeginDisabled();
  connection_type_row(t);
  frames_row(m, theme, "Manual Input Delay", "##manual_input_delay", &l.manual_delay,
             "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\n"
             "On: use the frame value to the right for every player.",
             "##lobby_input_delay", l.input_delay, np_set_input_delay, "?##input_delay_help", kDelayTip);
  // Prediction applies to rollback alone, so its row is locked in delay-sync. This block nests
  // inside the guest's, and ImGui keeps items disabled until both have ended.
  if (!l.rollback) ImGui::BeginDisabled();
  frames_row(m, theme, "Manual Input Prediction", "##manual_input_prediction", &l.manual_prediction,
             "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame "
             "value to the right.\n\nLocked when Disable Rollback is on (delay-sync).",
             "##lobby_input_prediction", l.input_prediction, np_set_input_prediction, "?##input_prediction_help",
             kPredictionTip);
  if (!l.rollback) ImGui::EndDisabled();
  if (launcher_model_multitap_analog_available(m)) {
    // The table's value is shown when it offers one, otherwise the lobby's own copy. A click
    // updates both, so either source agrees afterwards.
    bool on = np_offered<qv::launcher::netplay::MultitapAnalog>(t) ? np_call_or<qv::launcher::netplay::MultitapAnalog>(t, 0) != 0 : l.multitap_analog != 0;
    if (ImGui::Checkbox("Multitap analog (hack)", &on)) {
      l.multitap_analog = on ? 1 : 0;
      np_call<qv::launcher::netplay::SetMultitapAnalog>(t, on ? 1 : 0);
    }
    np_tooltip("Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). "
               "Off = faithful digital taps. Peers apply the host setting at launch.",
               true);
  }
  // Ends the guest's disabled block before the Close button, so a guest can still close the modal.
  if (!host) ImGui::EndDisabled();
  if (ImGui::Button(launcher_i18n_text("Close"), ImVec2(120, 0))) {
    // The flag has to be cleared along with the popup, since it is what asks prompt_begin to show
    // the modal.
    l.settings_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// ---- Host's mod list ----------------------------------------------------------------------------------

namespace {

// Draws one mod feature for the host: its switch, its warning mark, its name and, when enabled,
// its options. The provider holds the real state, and f is a copy taken for this frame.
void feature_row(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const VelderLauncherCModFeature &f) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  // The package ID and the feature ID are both pushed, so equal feature IDs in two packages do not
  // clash. Both are popped at the end of the row.
  ImGui::PushID(f.package_id);
  ImGui::PushID(f.id);
  bool on = f.enabled != 0;
  if (ImGui::Checkbox("##en", &on)) {
    // A missing callback or a zero result counts as failure. The click changed only a local copy,
    // so the next frame's box again shows what the provider reports.
    if (p->feature_enable && p->feature_enable(p->user, f.package_id, f.id, on ? 1 : 0)) {
      // The netplay side is told after the provider has accepted the change. Missing resources are
      // asked for only when a feature is switched on.
      np_call<qv::launcher::netplay::ModsChanged>(t);
      if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
    } else {
      mod_report_failure(m);
    }
  }
  ImGui::SameLine();
  if (f.has_diagnostic) {
    np_text(np_warning(theme), "!");
    if (f.diagnostic[0]) np_tooltip(f.diagnostic);
    ImGui::SameLine();
  }
  ImGui::TextUnformatted(f.name);
  if (f.package_name[0] || f.version[0]) {
    ImGui::SameLine();
    ImGui::TextColored(np_muted(theme), "(%s %s)", f.package_name[0] ? f.package_name : f.package_id, f.version);
  }
  // This tests the state read before any click, so a feature enabled just now shows its options
  // from the next frame.
  if (f.enabled && f.option_count > 0) {
    ImGui::Indent(24);
    for (int i = 0; i < f.option_count; ++i) {
      VelderLauncherCModOption o;
      std::memset(&o, 0, sizeof o);
      if (!p->feature_option_get || !p->feature_option_get(p->user, f.package_id, f.id, i, &o)) continue;
      // The provider filled these fixed buffers, so each is terminated before it is used as a
      // string.
      np_terminate(o.id), np_terminate(o.label), np_terminate(o.value), np_terminate(o.description);
      draw_mod_feature_option(m, &f, &o);
    }
    ImGui::Unindent(24);
  }
  ImGui::Separator();
  ImGui::PopID();
  ImGui::PopID();
}

// Lists the features the host may switch. The provider is used without a null test, which relies
// on the check in draw_lobby_mods_modal.
void host_mod_list(LauncherModel *m, const LauncherTheme *theme, const NpTable *t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  np_text(np_muted(theme), "Everyone in this lobby runs the mods you pick here.", 520);
  ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), true);
  int listed = 0;
  const int count = p->feature_count ? p->feature_count(p->user) : 0;
  for (int i = 0; i < count; ++i) {
    VelderLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    // The record is zeroed first, and a feature is skipped if it cannot be read or is not meant to
    // be listed. Only the rest count towards listed.
    if (!p->feature_get || !p->feature_get(p->user, i, &f) || !launcher_mod_feature_listed(p, &f)) continue;
    np_terminate(f.id), np_terminate(f.package_id), np_terminate(f.name), np_terminate(f.package_name);
    np_terminate(f.version), np_terminate(f.diagnostic);
    ImGui::PushID(i);
    feature_row(m, theme, t, f);
    ImGui::PopID();
    ++listed;
  }
  // Nothing listed: the provider's features are all hidden, or it has none.
  if (listed == 0)
    np_text(np_muted(theme), count > 0 ? "No mods enabled \xe2\x80\x94 vanilla match." : "No mod features installed.");
  ImGui::EndChild();
}

}  // namespace

// ---- Guest's plan ---------------------------------------------------------------------------------------

void np_download_plan_row(LauncherModel *m, int row, const char *title) {
  const NpTable *t = np_table(m);
  if (!m) return;
  const int result = np_call_or<qv::launcher::netplay::DownloadMod>(t, -1, row);
  if (result == 0) {
    m->status_text[0] = '\0';
  } else if (result == -2) {
    std::snprintf(m->status_text, sizeof m->status_text, "Already downloading \xe2\x80\x94 let it finish, then get %s.",
                  title);
  } else {
    std::snprintf(m->status_text, sizeof m->status_text, "Could not start the download for %s.", title);
  }
}

namespace {

constexpr float kRowProgressW = 60;

// Draws one mod of the host's plan with its state and download control. The number i is the row's
// index in the plan, not its place on screen, because guest_plan may skip rows and the progress
// and download calls need the plan's own numbering.
void plan_row(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, int i, const NpPlanRow &r, bool can_get) {
  ImGui::PushID(i);
  np_text(r.installed ? np_highlight(theme) : np_warning(theme), r.installed ? "OK" : "--");
  ImGui::SameLine();
  ImGui::TextUnformatted(r.title);
  ImGui::SameLine();
  const int progress = np_call_or<qv::launcher::netplay::ModRowProgress>(t, -1, i);
  char detail[320];
  // One note follows the version, chosen in this order: failed download, the row's own status,
  // nothing if installed, otherwise not installed. Version 1.2 with no status on a missing mod
  // reads "1.2 — not installed".
  std::snprintf(detail, sizeof detail, "%s%s%s%s", r.version,
                progress == -2 ? "  \xe2\x80\x94 download failed"
                : r.status[0]  ? "  \xe2\x80\x94 "
                : r.installed  ? ""
                               : "  \xe2\x80\x94 not installed",
                progress != -2 && r.status[0] ? r.status : "", r.builtin ? "  [built-in]" : "");
  np_text(np_muted(theme), detail);
  // The row's download control stands at the list's right edge.
  const float square = ImGui::GetTextLineHeight() + 4, right = ImGui::GetWindowContentRegionMax().x;
  // 0 to 99 means this row is downloading, so a bar takes the place of the button. Values outside
  // that range, such as -1, -2 or 100, bring the button back, which lets a failed download be
  // tried again.
  if (progress >= 0 && progress <= 99) {
    ImGui::SameLine(right - kRowProgressW);
    ImGui::ProgressBar(progress / 100.0f, ImVec2(kRowProgressW, 0), "");
    char tip[48];
    std::snprintf(tip, sizeof tip, "Downloading\xe2\x80\xa6 %d%%", progress);
    np_tooltip(tip);
  } else {
    ImGui::SameLine(right - square);
    if (!can_get) ImGui::BeginDisabled();
    if (ImGui::ArrowButtonEx("##get", ImGuiDir_Down, ImVec2(square, square)) && can_get)
      np_download_plan_row(m, i, r.title);
    if (!can_get) ImGui::EndDisabled();
    char tip[320];
    // The tooltip follows the button's state: downloads not possible, a repeat download that
    // replaces the installed copy, or a first download.
    if (!can_get)
      std::snprintf(tip, sizeof tip, "%s %s cannot be downloaded from the host in this build", r.title, r.version);
    else if (r.installed)
      std::snprintf(tip, sizeof tip,
                    "Get %s %s from the host again (replaces your copy \xe2\x80\x94 use this if the mod is not working)",
                    r.title, r.version);
    else
      std::snprintf(tip, sizeof tip, "Download %s %s from the host", r.title, r.version);
    np_tooltip(tip);
  }
  // Splits host_runs at its newlines and prints each piece as its own line. Empty pieces are
  // passed over, so "A\n\nB" gives two lines. The last piece needs no newline, because the pointer
  // then lands on the terminator and the loop ends.
  for (const char *line = r.host_runs; *line;) {
    const char *end = std::strchr(line, '\n');
    const int n = static_cast<int>(end ? end - line : std::strlen(line));
    if (n > 0) {
      ImGui::Indent(24);
      char text[240];
      // The piece is not terminated at its newline, so the length is given as the precision, which
      // printf takes as an int.
      std::snprintf(text, sizeof text, "host runs: %.*s", n, line);
      np_text(np_muted(theme), text, 460);
      ImGui::Unindent(24);
    }
    line = end ? end + 1 : line + n;
  }
  ImGui::PopID();
}

// Offers the download of the missing mods as a whole. The caller uses it only when at least one
// mod is unavailable and downloads are possible.
void guest_downloads(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, int unavailable, int overall) {
  char text[400];
  std::snprintf(text, sizeof text,
                "Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just "
                "that one. Downloading runs the host's code on your machine \xe2\x80\x94 only accept mods from a host "
                "you trust.",
                unavailable);
  np_text(np_muted(theme), text, 520);
  // 0 to 99 means a download is under way, which shows the bar and Cancel. Any other value shows
  // the start button.
  if (overall >= 0 && overall <= 99) {
    ImGui::ProgressBar(overall / 100.0f, ImVec2(320, 0));
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100, 0))) np_call<qv::launcher::netplay::CancelModDownloads>(t);
  } else if (ImGui::Button(unavailable == 1 ? "Download" : "Download All", ImVec2(200, 0))) {
    // Zero is success and clears an older message. Any other result, the -1 fallback included,
    // leaves an explanation in status_text.
    if (np_call_or<qv::launcher::netplay::DownloadAllMods>(t, -1) != 0)
      np_put(m->status_text, "The download did not start. Leave and re-join to be offered these mods, or install them "
                             "yourself.");
    else
      m->status_text[0] = '\0';
  }
}

// Shows a guest the host's mod plan, then what still stands in the way: missing mods, a different
// dump of the game, or a failed transfer. With rows present and none unavailable, it confirms that
// the set is complete.
void guest_plan(LauncherModel *m, const LauncherTheme *theme, const NpTable *t) {
  np_text(np_muted(theme), "The host picks this lobby's mods. You will run this set when the match starts.", 520);
  const int rows = np_call_or<qv::launcher::netplay::PlanCount>(t, 0);
  const int unavailable = np_call_or<qv::launcher::netplay::PlanUnavailableCount>(t, 0);
  const int overall = np_call_or<qv::launcher::netplay::ModDownloadProgress>(t, -1);
  const bool can_get = np_call_or<qv::launcher::netplay::CanDownloadMods>(t, 0) != 0;
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  bool other_dump = false;
  ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), true);
  for (int i = 0; i < rows; ++i) {
    NpPlanRow r{};
    if (!np_call_or<qv::launcher::netplay::PlanAt>(t, 0, i, &r)) continue;
    np_terminate(r.package_id), np_terminate(r.version), np_terminate(r.title), np_terminate(r.status);
    np_terminate(r.host_runs), np_terminate(r.feature_ids);
    // An installed package that the provider does not list is hidden. A missing one is shown
    // regardless, since the guest has to act on it.
    if (r.installed && !launcher_mod_package_listed(p, r.package_id)) continue;
    // The word "image" in a missing row's status is taken as the sign of a different game dump.
    // One such row is enough for the warning under the list.
    if (!r.installed && std::strstr(r.status, "image")) other_dump = true;
    plan_row(m, theme, t, i, r, can_get);
  }
  if (rows <= 0) np_text(np_muted(theme), "The host has not enabled any mods \xe2\x80\x94 vanilla match.");
  ImGui::EndChild();
  if (unavailable > 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%d mod(s) unavailable. The match cannot start until they are.", unavailable);
    np_text(np_warning(theme), text, 520);
    if (rows > 0 && other_dump)
      np_text(np_warning(theme), "One or more mods target a different dump of this game than yours. Downloading will "
                                 "not help \xe2\x80\x94 the host and you need the same disc image.", 520);
    if (can_get)
      guest_downloads(m, theme, t, unavailable, overall);
    else
      np_text(np_muted(theme), "This build cannot download mods from the host yet. Install them yourself to play. You "
                               "can stay in the lobby \xe2\x80\x94 the match simply will not start until every player "
                               "has them.", 520);
    char error[256] = "";
    if (np_call_or<qv::launcher::netplay::ModTransferError>(t, 0, static_cast<char *>(error), static_cast<int>(sizeof error)) &&
        (error[sizeof error - 1] = '\0', error[0])) {
      char line[300];
      std::snprintf(line, sizeof line, "Transfer failed: %s", error);
      np_text(np_warning(theme), line, 520);
    }
  } else if (rows > 0) {
    np_text(np_highlight(theme), "You have every mod this lobby needs.");
  }
}

}  // namespace

// ---- Mods modal ------------------------------------------------------------------------------------------

void draw_lobby_mods_modal(LauncherModel *m, const LauncherTheme *theme, bool host) {
  const NpTable *t = np_table(m);
  if (!t || !theme || !m->host.mod_provider) return;
  LauncherLobbyState &l = m->lobby;
  // The picker a resource prompt opens takes the screen: the modal steps
  // aside while it is busy and comes back after it.
  if (!prompt_begin("Lobby Mods", l.mods_modal_open != 0 && !np_picker_busy())) return;
  if (host)
    host_mod_list(m, theme, t);
  else
    guest_plan(m, theme, t);
  // Shows the shared status line, which is where the download functions above leave their failure
  // messages.
  if (m->status_text[0]) np_text(np_warning(theme), m->status_text, 520);
  if (ImGui::Button("Close", ImVec2(120, 0))) {
    // As with the settings modal, the flag is cleared together with the popup. Until then
    // draw_lobby also holds back its other prompts.
    l.mods_modal_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace qv::launcher::netplay
