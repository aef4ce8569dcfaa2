// launcher/shell/dashboard.cpp — the dashboard (the panels the profile
// names, in one of three layouts chosen by the window width and the number
// of visible players) and the footer under every view with its PLAY action.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_media.h"
#include "launcher/model/model_patch.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/screens/mods_page.h"
#include "launcher/shell/panel_registry.h"
#include "launcher/shell/shell.h"

using namespace qv::launcher::netplay;

namespace {

// Resolves the panel names of the profile's dashboard list to rows, draws them in the layout the
// width calls for, and draws the footer. A row's draw function takes just the model and the theme,
// so draw_dashboard passes sizes through the globals g_game_visible_h, g_game_fill_h and
// g_save_fill_h, which must be set before the panel they concern is drawn. A press on PLAY runs
// footer_play, which may write m->result, which ends the window loop, or leave a commit request in
// s_launch_commit for the loop's worker.
constexpr int kWideLayout = 820;  // window widths from here on use the columns
constexpr float kLeftColumn = 400.0f;
constexpr float kPlayW = 210.0f, kFooterH = 46.0f;

// A null row stands for a panel that is not drawn, so callers may pass a lookup result unchecked.
void draw_row(const LauncherPanelRow *row, LauncherModel *m, const LauncherTheme *t) {
  if (row && row->draw) row->draw(m, t);
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The colour is read when the child begins, so the panels inside keep theirs.
void transparent_child_begin(const char *id, float w, float h, ImGuiWindowFlags flags = 0) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  shell_child_begin(id, w, h, false, flags);
  ImGui::PopStyleColor();
}

void transparent_child_end() { shell_child_end(); }

// An empty noun counts as none. The text belongs to the host or is a literal, so the caller must
// not free it.
const char *noun(const LauncherModel *m) {
  return m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM";
}

// When play_blocked_reason returns false, what remains is the content's own verdict, so the
// tooltip shows the headline with the verdict text, wrapped at 32 font sizes.
void disabled_play_tooltip(const LauncherModel *m) {
  char text[1200];
  if (play_blocked_reason(m, text, sizeof text)) {
    ImGui::SetTooltip("%s", text);
    return;
  }
  char headline[64];
  launcher_model_rom_headline(m, headline, sizeof headline);
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
  ImGui::TextUnformatted(headline);
  ImGui::TextUnformatted(m->content_verdict_text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// A provider failure: its text (or the fallback) into the job and the
// status line, and the Mods view.
void commit_failed(LauncherModel *m, const char *why) {
  char text[sizeof m->status_text];  // why may be the status line itself
  std::snprintf(text, sizeof text, "%s", why && why[0] ? why : "The mod operation failed.");
  // The job pointer is set only while launcher_backend_run is running; outside it the status line
  // alone carries the text.
  if (s_launch_commit) std::snprintf(s_launch_commit->check_error, sizeof s_launch_commit->check_error, "%s", text);
  std::snprintf(m->status_text, sizeof m->status_text, "%s", text);
  launcher_model_set_view(m, kLauncherViewMods);
}

// The dashboard's panels found in the profile's list.
struct DashboardRows {
  // Null where the lookup gave no row; the layouts skip such a panel together with the gap before
  // it.
  const LauncherPanelRow *game, *controller, *save, *tpak, *identity;
};

// The right column beside the game panel when the dashboard has a save
// panel: with more than two players the controller panel scrolls and the
// save panel fills what is left.
void draw_right_with_save(const DashboardRows &r, LauncherModel *m, const LauncherTheme *theme, float space) {
  if (launcher_model_visible_player_count(m) <= 2) {
    transparent_child_begin("dash_r", 0, 0);
    draw_row(r.controller, m, theme);
    for (const LauncherPanelRow *row : {r.tpak, r.identity, r.save}) {
      if (!row) continue;
      gap(space);
      draw_row(row, m, theme);
    }
    transparent_child_end();
    return;
  }
  // The floor keeps the height positive when little room is left, since zero or less has a
  // different meaning as a child size in Dear ImGui.
  const float tall = std::max(80.0f, ImGui::GetContentRegionAvail().y);
  transparent_child_begin("dash_r", 0, tall, ImGuiWindowFlags_NoScrollbar);
  // The save panel keeps about 300 units below the controller panel. With 712 available and a
  // space of 12 the controller gets 400; with 350 the sum gives 38, so the floor of 100 applies.
  const float ctrl_h = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - space);
  transparent_child_begin("dash_ctrl", 0, ctrl_h);
  draw_row(r.controller, m, theme);
  transparent_child_end();
  for (const LauncherPanelRow *row : {r.tpak, r.identity}) {
    if (!row) continue;
    gap(space);
    draw_row(row, m, theme);
  }
  gap(space);
  // The flag holds for this one draw and is cleared right after it, so a save panel drawn by
  // another layout does not inherit the filling height.
  g_save_fill_h = true;
  draw_row(r.save, m, theme);
  g_save_fill_h = false;
  transparent_child_end();
}

// A narrow window: every panel in one column.
void draw_narrow(const DashboardRows &r, LauncherModel *m, const LauncherTheme *theme) {
  bool first = true;
  for (const LauncherPanelRow *row : {r.game, r.controller, r.tpak, r.identity, r.save}) {
    if (!row) continue;
    // An item of no height still advances the cursor by the style's item spacing, which makes the
    // gap between panels here.
    if (!first) ImGui::Dummy(ImVec2(0, 0));
    // A wide frame may have left the flag set, and in one column a filling game panel would take
    // the room of the panels after it.
    if (row == r.game) g_game_fill_h = false;
    draw_row(row, m, theme);
    first = false;
  }
}

}  // namespace

void draw_dashboard(LauncherModel *m, const LauncherTheme *theme, int window_width) {
  // Read before a child window begins, because inside one the call would return the child's
  // height. The game panel sizes its cover from this value.
  g_game_visible_h = ImGui::GetWindowHeight();
  const char *const *list = m->profile ? m->profile->panels_dashboard : nullptr;
  if (!list) return;
  // The rows are filled by position, so this order must match the members of DashboardRows: game,
  // controller, save, tpak, identity.
  const DashboardRows r{find_composed(list, "game", m), find_composed(list, "controller", m),
                        find_composed(list, "save", m), find_composed(list, "tpak", m),
                        find_composed(list, "identity", m)};
  const float space = theme->space_m;
  if (window_width < kWideLayout) {
    draw_narrow(r, m, theme);
    return;
  }
  // With a save panel the game panel keeps its natural height; without one, further down, both
  // columns are stretched to the same height.
  if (r.save) {
    if (r.game) {
      g_game_fill_h = false;
      transparent_child_begin("dash_l", kLeftColumn, 0);
      draw_row(r.game, m, theme);
      transparent_child_end();
      if (!r.controller) return;
      ImGui::SameLine(0, space);
    }
    draw_right_with_save(r, m, theme, space);
    return;
  }
  // Both columns use this one height, so the game panel and the right side end on the same line.
  const float full = std::max(80.0f, ImGui::GetContentRegionAvail().y);
  if (r.game) {
    g_game_fill_h = true;
    transparent_child_begin("dash_l", kLeftColumn, full);
    draw_row(r.game, m, theme);
    transparent_child_end();
    // The left column stands alone when there is no controller panel; returning before SameLine
    // leaves the cursor below it.
    if (!r.controller) return;
    ImGui::SameLine(0, space);
  }
  transparent_child_begin("dash_r", 0, full);
  bool first = true;
  for (const LauncherPanelRow *row : {r.controller, r.tpak, r.identity}) {
    if (!row) continue;
    if (!first) gap(space);
    draw_row(row, m, theme);
    first = false;
  }
  transparent_child_end();
}

// The tests run in order of priority and the first that holds writes its text: a missing BIOS is
// named before missing content, and a running job comes after both. False means that the verdict
// text is the explanation, and out is then left unwritten, so a caller must not read it.
bool play_blocked_reason(const LauncherModel *m, char *out, size_t size) {
  const char *bios_noun = m->host.required_bios_name;
  // A size text of "--" counts as no content even when something is selected; the window loop's
  // preparation check applies the same test.
  const bool no_content = !m->content_selected || std::strcmp(m->content_size_text, "--") == 0;
  if (bios_noun && launcher_model_bios_missing(m))
    std::snprintf(out, size, "Select the %s first", bios_noun);
  else if (m->host.bios_offered && !m->bios_ok)
    std::snprintf(out, size, "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
  else if (no_content)
    std::snprintf(out, size, "Select a valid %s first", noun(m));
  else if (m->profile && m->profile->media_kind == 1 && (m->disc_identity.status == 0 || m->disc_identity.status == 3))
    std::snprintf(out, size, "Select a verified %s first", noun(m));
  else if (m->job_running)
    std::snprintf(out, size, "Wait for the current setup job to finish");
  else if (m->content_verdict_text[0])
    return false;
  else
    std::snprintf(out, size, "Select a valid %s first", noun(m));
  return true;
}

// Runs the gates in order: BIOS, ROM patch, then the mod commit. A gate that stops returns without
// touching m->result, so the launcher stays open.
void footer_play(LauncherModel *m) {
  // draw_footer keeps PLAY enabled in this state, so that the press arrives here and brings up the
  // prompt.
  if (launcher_model_bios_blocks_play(m)) {
    launcher_model_bios_play_prompt(m);
    return;
  }
  if (!launcher_model_prepare_rom_patch(m)) {
    if (m->host.rom_patch_offered && m->settings.rom_patch_enabled) launcher_model_set_view(m, kLauncherViewMods);
    return;
  }
  // Without a window loop there is no worker to hand the commit to, so it runs directly.
  if (!s_launch_commit) {
    if (mod_commit_launch(m)) m->result = kLauncherExitPlay;
    return;
  }
  LauncherModCommitJob &job = *s_launch_commit;
  // A second press must not start another commit over the one whose thread still uses the job.
  if (job.running) return;
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  // A provider that prepares in the background: ready content plays at
  // once, otherwise its commit goes to the window loop's worker, and the
  // launcher ends when it succeeds. Resumed from a game, and for every other
  // provider (this program's), the commit runs here.
  if (!m->host.opened_in_game && mod_prepares_in_background(p)) {
    const std::string path = launcher_model_effective_rom_path(m);
    std::string why;
    // 1 means the content is ready and -1 a failure explained in why; other answers request the
    // commit. The check passes true for a launch, where the loop's idle preparation check passes
    // false.
    switch (mod_prepare_check(&job, p, path, true, &why)) {
      case 1:
        m->status_text[0] = '\0';
        m->result = kLauncherExitPlay;
        return;
      case -1: commit_failed(m, why.c_str()); return;
      default: mod_commit_job_request(&job, p, path, true); return;
    }
  }
  // This runs in the middle of a Dear ImGui frame. An exception that left the function would skip
  // the End calls of the open windows, so it becomes a status text.
  try {
    if (mod_commit_launch(m)) {
      m->status_text[0] = '\0';
      m->result = kLauncherExitPlay;
    } else {
      commit_failed(m, m->status_text);
    }
  } catch (const std::exception &e) {
    commit_failed(m, e.what()[0] ? e.what() : "The mod preparation callback raised an exception.");
  } catch (...) {
    commit_failed(m, "The mod preparation callback raised an exception.");
  }
}

// Positions are kept twice: at and baseline are screen coordinates for the draw list, origin and
// local_base are window coordinates for SetCursorPos. Both base lines lie 23.75 units below the
// start, so a change to one must be made to the other.
void draw_footer(LauncherModel *m, const LauncherTheme *theme) {
  const LauncherTheme &t = *theme;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList *d = ImGui::GetWindowDrawList();
  const ImU32 left_c = ImGui::GetColorU32(shell_color(t.border, 0.2f)), right_c = ImGui::GetColorU32(shell_color(t.heading, 0.7f));
  d->AddRectFilledMultiColor(at, ImVec2(at.x + width, at.y + 1.5f), left_c, right_c, right_c, left_c);
  const float baseline = at.y + 1.5f + 22.25f;
  const ImVec2 origin = ImGui::GetCursorPos();
  const float local_base = origin.y + 1.5f + 22.25f;
  const int view = m->view;

  if (view == kLauncherViewDashboard) {
    ImGui::SetCursorPos(ImVec2(origin.x, local_base + (kFooterH - ImGui::GetFrameHeight()) / 2));
    // The checkbox edits a copy. The setting changes through the model's request, and the next
    // frame shows what the model holds.
    bool skip = m->settings.skip_launcher != 0;
    if (ImGui::Checkbox("Skip launcher on boot", &skip)) launcher_model_request_skip_toggle(m);
  } else if (view == kLauncherViewSettings && launcher_model_can_restore_defaults(m)) {
    ImGui::SetCursorPos(ImVec2(origin.x, local_base + 6));
    if (shell_button("Restore Defaults", ImVec2(150, 34))) launcher_model_request_restore_defaults(m);
  }

  if (view == kLauncherViewLobby) {
    draw_lobby_footer(m, theme, at.x, baseline, width);
  } else if (view == kLauncherViewNetplay) {
    draw_netplay_footer(m, theme, origin.x, local_base, width);
  } else {
    const ImGuiIO &io = ImGui::GetIO();
    // Button B or Start, noted by the event handler, or Backspace moves the focus to PLAY without
    // pressing it. While text is typed, an item is active or a popup is open these keys belong to
    // that widget.
    const bool focus_shortcut = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                                !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
                                (qv::launcher::kit::g_page_state.focus_shortcut ||
                                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false));
    // With a width of 1000, PLAY starts 790 units from the left and the button beside it at 790 -
    // 170 - 12 = 608.
    const float right = origin.x + width - kPlayW;
    if (m->host.opened_in_game) {
      ImGui::SetCursorPos(ImVec2(right - 170 - 12, local_base));
      if (shell_button("QUIT GAME", ImVec2(170, kFooterH))) m->result = kLauncherExitQuit;
    } else if (m->netplay_enabled && view <= kLauncherViewController) {
      ImGui::SetCursorPos(ImVec2(right - 170 - 12, local_base));
      if (shell_button("NETPLAY", ImVec2(170, kFooterH))) launcher_model_set_view(m, kLauncherViewNetplayMode);
    }
    if (view != kLauncherViewNetplayMode) {
      ImGui::SetCursorPos(ImVec2(right, local_base));
      const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
      const bool fired = neon_cta("##play", m->host.opened_in_game ? "RESUME" : "PLAY", ImVec2(kPlayW, kFooterH), enabled, true);
      // This call, the default focus and the hover test below refer to the last item drawn, so no
      // other widget may come between them and the button.
      if (focus_shortcut) shell_focus_last_item();
      ImGui::SetItemDefaultFocus();
      if (fired) footer_play(m);
      // Dear ImGui reports a disabled item as not hovered unless this flag is given, and the
      // reason is wanted just then.
      if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        disabled_play_tooltip(m);
        if (ImGui::IsMouseClicked(0) && m->host.setup_mode) m->setup_requested = 1;
      }
    }
  }
  // Whichever branch drew, the cursor ends at the same height, so the footer takes equal room in
  // all views.
  ImGui::SetCursorPos(ImVec2(origin.x, local_base + kFooterH));
}
