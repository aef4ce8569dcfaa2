// launcher/shell/views.cpp — one frame of the launcher's main window: the
// CRT background, the header (brand, title, wordmark or subtitle, the
// view's buttons), the accent rule, the current view's body, the footer and
// every modal the model asks for.
//
// Index: header; views; modals; the frame.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/file_browser.h"
#include "launcher/kit/page_state.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_jobs.h"
#include "launcher/model/model_patch.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/screens/mods_page.h"
#include "launcher/screens/screens.h"
#include "launcher/shell/panel_registry.h"
#include "launcher/shell/shell.h"
#include "launcher/window/launcher_widgets.h"

using namespace qv::launcher::netplay;

namespace {

// Draws one whole frame of the launcher in a borderless window that fills the viewport: header,
// scrolling body, footer, then the modals. The current view in the model ties it together: header
// buttons set it and body, which runs afterwards, draws the matching page. Modals work the same
// way, opening from flags in the model, and their buttons call model operations to carry out or
// drop what was asked. All modals are held back while a mod commit runs. The file browser and the
// disabled-button checks lean on shared picker and host state, so both are read afresh each frame.
constexpr float kHeaderButtonW = 110, kHeaderButtonH = 34, kHeaderGap = 6, kNameButtonW = 170;

const char kRebuildText[] =
    "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and rebuild "
    "the game binary with your current disc and toolchain. OpenBIOS switches never need this \xE2\x80\x94 use Use "
    "OpenBIOS instead.";
const char kNotReadyText[] =
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and toolchain), "
    "switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.";

// ---- Header ---------------------------------------------------------------------------------

void header(LauncherModel *m, const LauncherTheme &t) {
  const float top = ImGui::GetCursorPosY();
  const float line = ImGui::GetTextLineHeight();
  // The same 1.55 scale is set on the font for the title below; the two must change together or
  // the brand image loses its centring.
  const float title_h = 1.55f * line;
  if (g_brand.id) {
    const bool named = m->profile && m->profile->brand_image;
    // A profile's image is scaled to a height of 32 and at most 130 wide: 400 by 100 gives 128,
    // while 600 by 100 would give 192 and is held to 130. The max guards against dividing by a
    // zero height.
    const float bw = named ? std::min(130.0f, static_cast<float>(g_brand.width) * 32 / std::max(1, g_brand.height)) : 44;
    const float bh = named ? 32.0f : 33.0f;
    // When the width is the tighter limit the image ends up lower than its box: 600 by 100 in 130
    // pixels is about 21.7 high. Centring uses this height, not the box's.
    const float drawn = std::min(bh, bw / std::max(1, g_brand.width) * g_brand.height);
    ImGui::SetCursorPosY(top + std::max(0.0f, (title_h + ImGui::GetStyle().ItemSpacing.y + line - drawn) / 2));
    image_fit(g_brand, bw, bh);
    ImGui::SameLine(0, 12);
    // SameLine continues at the image's lowered position, so the cursor is put back to the top for
    // the title.
    ImGui::SetCursorPosY(top);
  }
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(m->host.title ? m->host.title : "(null)");
  // The scale belongs to the window and stays until changed, so it is reset before the subtitle
  // and everything after it.
  ImGui::SetWindowFontScale(1.0f);
  if (g_wordmark.id) {
    ImGui::Dummy(ImVec2(0, 2));
    image_fit(g_wordmark, 240, 20);
  } else if (m->host.region_label && m->host.region_label[0]) {
    ImGui::TextColored(shell_color(t.text_muted), "%s", m->host.region_label);
  }
  ImGui::EndGroup();
  const float header_bottom = ImGui::GetCursorPosY();

  const float right = ImGui::GetWindowContentRegionMax().x;
  // Four slots are exactly what the dashboard can fill: Settings, Mods, Assist Tools and Credits.
  // Another button needs larger arrays.
  const char *labels[4];
  int targets[4], n = 0;
  if (m->view == kLauncherViewDashboard) {
    labels[n] = "Settings", targets[n++] = kLauncherViewSettings;
    if (m->host.mod_provider) labels[n] = "Mods", targets[n++] = kLauncherViewMods;
    if (m->host.assist_tools_offered) labels[n] = "Assist Tools", targets[n++] = kLauncherViewAssistTools;
    if (m->host.credits_text && m->host.credits_text[0]) labels[n] = "Credits", targets[n++] = kLauncherViewCredits;
  } else if (m->view != kLauncherViewLobby) {
    labels[n] = "< Back";
    // Back goes up one level: the netplay and join pages return to the mode page, and the mode
    // page, like the other pages, to the dashboard. The lobby gets no Back button here.
    targets[n++] = m->view == kLauncherViewNetplay || m->view == kLauncherViewNetplayJoin ? kLauncherViewNetplayMode
                                                                                         : kLauncherViewDashboard;
  }
  // Netplay's pages: the player's name left of "< Back"; the lobby's label.
  if (m->netplay_enabled && (m->view == kLauncherViewNetplay || m->view == kLauncherViewNetplayMode))
    np_header_name_button(m, ImVec2(right - kHeaderButtonW - kNameButtonW - kHeaderGap, top + 6),
                          ImVec2(kNameButtonW, kHeaderButtonH));
  if (m->view == kLauncherViewLobby) np_header_lobby_label(m, &t, right, top, kHeaderButtonH);
  // Works back from the right edge so the last button ends on it. Four buttons at an edge of 1000
  // start at 1000 - 18 - 440 = 542, and the fourth runs from 890 to 1000. With none, the loop does
  // not run.
  float x = right - (n - 1) * kHeaderGap - n * kHeaderButtonW;
  for (int i = 0; i < n; ++i) {
    ImGui::SetCursorPos(ImVec2(x, top + 6));
    if (shell_button(launcher_i18n_text(labels[i]), ImVec2(kHeaderButtonW, kHeaderButtonH)))
      launcher_model_set_view(m, targets[i]);
    x += kHeaderButtonW + kHeaderGap;
  }
  // Continues below whichever reaches lower, the title block or the buttons, since the buttons
  // were placed without regard to the text's height.
  ImGui::SetCursorPosY(std::max(header_bottom, top + 6 + kHeaderButtonH + ImGui::GetStyle().ItemSpacing.y));

  // The accent rule 8 pixels under the header line, its glow, 12 pixels after.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The cursor already stands one item spacing below the header, so that spacing is taken off
  // before the 8 pixels are added.
  const float y = at.y - ImGui::GetStyle().ItemSpacing.y + 8, w = ImGui::GetContentRegionAvail().x;
  ImDrawList *d = ImGui::GetWindowDrawList();
  // Three layers from wide and faint to narrow and stronger: k = 3 spreads 6 pixels at an opacity
  // of about 0.017, k = 1 spreads 2 pixels at 0.05. They overlap, so the glow grows towards the
  // line, and they cover just its left half.
  for (int k = 3; k >= 1; --k)
    d->AddRectFilled(ImVec2(at.x - 2.0f * k, y - 2.0f * k), ImVec2(at.x + w / 2 + 2.0f * k, y + 2 + 2.0f * k),
                     ImGui::GetColorU32(shell_color(t.heading, 0.05f * (4 - k) / 3)), 2.0f * k);
  const ImU32 strong = ImGui::GetColorU32(shell_color(t.heading, 0.9f)), faint = ImGui::GetColorU32(shell_color(t.heading, 0.15f));
  // ImGui takes the corner colours clockwise from the upper left, so this order is strong on the
  // left fading to faint on the right.
  d->AddRectFilledMultiColor(ImVec2(at.x, y), ImVec2(at.x + w, y + 2), strong, faint, faint, strong);
  ImGui::SetCursorScreenPos(ImVec2(at.x, y + 2 + 12));
}

// ---- Views ----------------------------------------------------------------------------------

// The packages the provider found but could not load, under a header that
// opens to why.
void failed_packages(const LauncherModel *m, const LauncherTheme &t) {
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  // The provider and both callbacks are optional; if any is missing the section is left out.
  if (!p || !p->failed_package_count || !p->failed_package_get) return;
  const int n = p->failed_package_count(p->user);
  if (n <= 0) return;
  char header[96];
  // ImGui builds the header's ID from the part after "###" alone, so it stays open or closed when
  // the count or the singular wording changes.
  std::snprintf(header, sizeof header, n == 1 ? "%d mod package could not be loaded###failed_packages"
                                              : "%d mod packages could not be loaded###failed_packages",
                n);
  if (ImGui::CollapsingHeader(header)) {
    shell_text(shell_color(t.text_muted), "These are not installed. Fix the manifest and restart, or run: psxmod validate <path>",
               true);
    for (int i = 0; i < n; ++i) {
      VelderLauncherCModFailure failure{};
      // A package whose details cannot be read is skipped, so fewer rows than the header's count
      // may appear.
      if (!p->failed_package_get(p->user, i, &failure)) continue;
      // The provider fills fixed arrays. Ending both by force keeps the text calls below from
      // running past them if it filled them completely.
      failure.name[sizeof failure.name - 1] = failure.message[sizeof failure.message - 1] = '\0';
      ImGui::TextColored(shell_color(t.warn), "%s", failure.name);
      shell_text(shell_color(t.text), failure.message, true);
    }
  }
  ImGui::Separator();
}

void mods_view(LauncherModel *m, const LauncherTheme &t) {
  if (m->host.rom_patch_offered) {
    shell_child_begin("##rom_patch", 0, 170, true);
    eyebrow_tracked("ROM PATCH");
    // The checkbox edits a copy; the setting itself is changed by the toggle operation, called
    // only when the box is clicked.
    bool on = m->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox("Enable ROM patch", &on)) launcher_model_toggle_rom_patch(m);
    ImGui::SameLine();
    if (shell_button("Browse...", ImVec2(95, 28)))
      ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                   [m](std::optional<std::string> path) {
                     if (path) launcher_model_set_rom_patch(m, path->c_str());
                   });
    ImGui::SameLine();
    // Kept in a local because Clear may empty the path between the two tests. Reading the path
    // again would then call EndDisabled without a matching BeginDisabled.
    const bool none = !m->settings.rom_patch_path[0];
    if (none) ImGui::BeginDisabled();
    if (shell_button("Clear", ImVec2(70, 28))) launcher_model_clear_rom_patch(m);
    if (none) ImGui::EndDisabled();
    char shown[320];
    elide_left(none ? "No patch selected" : m->settings.rom_patch_path, ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    ImGui::TextColored(shell_color(t.text_muted), "%s", shown);
    if (!none && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.rom_patch_path);
    if (m->host.rom_patch_note) shell_text(shell_color(t.text), m->host.rom_patch_note, true);
    if (m->rom_patch_status_text[0]) shell_text(shell_color(t.accent), m->rom_patch_status_text, true);
    shell_child_end();
    ImGui::Dummy(ImVec2(0, 8));
  }
  // Shown even when the ROM patch box is not offered, above the mod list, so a package missing
  // from the list is explained first.
  failed_packages(m, t);
  draw_mods_view(m, &t);
}

void credits_view(LauncherModel *m, const LauncherTheme &t) {
  shell_child_begin("credits_page", 0, 0, true);
  eyebrow_tracked("CREDITS");
  const bool has = m->host.credits_text && m->host.credits_text[0];
  // The header shows its Credits button only when there is text; this sentence covers the view
  // being set in some other way.
  shell_text(shell_color(t.text), has ? m->host.credits_text : "Credits have not been supplied for this title.", true);
  shell_child_end();
}

// Draws exactly one page for the view; a value not listed leaves the body blank.
void body(LauncherModel *m, const LauncherTheme *t, int window_width) {
  switch (m->view) {
    case kLauncherViewDashboard: draw_dashboard(m, t, window_width); break;
    case kLauncherViewSettings: draw_settings(m, t); break;
    case kLauncherViewController: {
      // The controller page is looked up among the profile's panels, with a null list when there
      // is no profile. If no row is found the page stays empty.
      const LauncherPanelRow *row =
          find_composed(m->profile ? m->profile->panels_controller : nullptr, "controller_config", m);
      if (row) row->draw(m, t);
      break;
    }
    case kLauncherViewNetplay: draw_netplay(m, t); break;
    case kLauncherViewMods: mods_view(m, *t); break;
    case kLauncherViewAssistTools: draw_assist_tools(m, t); break;
    case kLauncherViewCredits: credits_view(m, *t); break;
    case kLauncherViewLobby: draw_lobby(m, t); break;
    case kLauncherViewNetplayMode: draw_netplay_mode_page(m, t); break;
    case kLauncherViewNetplayJoin: draw_netplay_signin_page(m, t); break;
    default: break;
  }
}

// ---- Modals ---------------------------------------------------------------------------------

bool generate_enabled(const LauncherModel *m) {
  return m->content_selected && m->content_path[0] && m->host.rebuild != nullptr;
}

// Explains a disabled button and is silent for an enabled one. It asks about the last item drawn,
// so it must be called right after the button.
void generate_tooltip(const LauncherModel *m) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || generate_enabled(m)) return;
  if (!m->host.rebuild)
    ImGui::SetTooltip(
        "Generate is unavailable (project/SDK not found).\nLaunch from Ostrel Launcher, or run the game from its "
        "source tree (src/current).");
  else if (!(m->content_selected && m->content_path[0]))
    ImGui::SetTooltip("Select a disc image first");
  else
    ImGui::SetTooltip("Generate is unavailable.");
}

// Two separate questions: the first when a BIOS switch needs confirming, the second when play is
// asked for with a BIOS that is not ready. Each has its own flag and its own model operations; an
// empty path is shown as OpenBIOS in both.
void bios_prompts(LauncherModel *m, const LauncherTheme &t) {
  if (prompt_begin("Switch BIOS?", m->bios_confirm_open)) {
    ImGui::PushTextWrapPos(420);
    if (launcher_model_bios_prepare_available(m)) {
      ImGui::TextUnformatted(launcher_model_bios_prepare_note(m));
      if (shell_button(launcher_model_bios_prepare_button(m), ImVec2(200, 32))) launcher_model_bios_confirm_accept(m);
    } else {
      ImGui::TextUnformatted(kRebuildText);
      // Tested once before the button, because accepting can change the model and the disabled
      // block must still be closed the way it was opened.
      const bool on = generate_enabled(m);
      if (!on) ImGui::BeginDisabled();
      if (shell_button("Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32))) launcher_model_bios_confirm_accept(m);
      if (!on) ImGui::EndDisabled();
      generate_tooltip(m);
    }
    if (m->pending_bios_path[0])
      ImGui::Text("Selected: %s", m->pending_bios_path);
    else
      ImGui::TextUnformatted("Selected: OpenBIOS");
    if (m->bios_status_text[0]) ImGui::TextColored(shell_color(t.warn), "%s", m->bios_status_text);
    if (shell_button("Use OpenBIOS", ImVec2(130, 32))) {
      // The waiting choice is cancelled before OpenBIOS is requested, so the cancel acts on the
      // old choice and not on the new one.
      launcher_model_bios_confirm_cancel(m);
      launcher_model_request_bios_path(m, "");
    }
    ImGui::SameLine();
    if (shell_button("Cancel", ImVec2(100, 32))) launcher_model_bios_confirm_cancel(m);
    ImGui::PopTextWrapPos();
    ImGui::EndPopup();
  }
  if (prompt_begin("BIOS not ready to Play", m->bios_play_prompt_open)) {
    ImGui::PushTextWrapPos(440);
    const bool prepare = launcher_model_bios_prepare_available(m);
    ImGui::TextUnformatted(prepare ? launcher_model_bios_prepare_note(m) : kNotReadyText);
    if (m->settings.bios_path[0])
      ImGui::Text("Current selection: %s", m->settings.bios_path);
    else
      ImGui::TextUnformatted("Current selection: OpenBIOS");
    if (m->bios_status_text[0]) ImGui::TextColored(shell_color(t.warn), "%s", m->bios_status_text);
    // Preparing needs neither a disc nor the rebuild callback, so it is always enabled; the
    // rebuild route still has to pass generate_enabled.
    const bool on = prepare || generate_enabled(m);
    if (!on) ImGui::BeginDisabled();
    if (shell_button(prepare ? launcher_model_bios_prepare_button(m) : "Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32)))
      launcher_model_bios_play_generate(m);
    if (!on) ImGui::EndDisabled();
    // The tooltip speaks of the rebuild route only. Called for the prepare button, it could report
    // a missing disc under a button that works.
    if (!prepare) generate_tooltip(m);
    if (shell_button("Use OpenBIOS", ImVec2(130, 32))) launcher_model_bios_play_use_openbios(m);
    ImGui::SameLine();
    if (shell_button("Cancel", ImVec2(100, 32))) launcher_model_bios_play_cancel(m);
    ImGui::PopTextWrapPos();
    ImGui::EndPopup();
  }
}

// Both prompts warn before a long job and leave the decision to the model: accept and cancel are
// model operations, and no button closes the popup directly here.
void rebuild_prompts(LauncherModel *m, const LauncherTheme &t) {
  if (prompt_begin("Optimize FMV Playback?", m->pgo_confirm_open)) {
    ImGui::PushTextWrapPos(460);
    ImGui::TextUnformatted(
        "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open \xE2\x80\x94 do "
        "not close or interact with it), then rebuild the game with those profiles. Existing generated C is reused; the "
        "setup wizard is not run.");
    ImGui::TextColored(shell_color(t.warn), "%s",
                       "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
                       "binary relaunches.");
    ImGui::TextColored(shell_color(t.text_muted), "%s",
                       "Each peer may run this independently for rollback netplay. Digests must still match.");
    if (shell_button("Start training", ImVec2(160, 32))) launcher_model_pgo_confirm_accept(m);
    ImGui::SameLine();
    if (shell_button("Cancel", ImVec2(100, 32))) launcher_model_pgo_confirm_cancel(m);
    ImGui::PopTextWrapPos();
    ImGui::EndPopup();
  }
  if (prompt_begin("Apply FMV Timing Opt?", m->fmv_timing_confirm_open)) {
    ImGui::PushTextWrapPos(460);
    ImGui::TextUnformatted(
        "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It does "
        "not disable load-delay and does not run PGO training.");
    ImGui::TextUnformatted("Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.");
    ImGui::TextUnformatted("Both peers need the same load_charge_batch setting for matching rollback digests.");
    if (shell_button("Generate & rebuild", ImVec2(180, 32))) launcher_model_fmv_timing_confirm_accept(m);
    ImGui::SameLine();
    if (shell_button("Cancel", ImVec2(100, 32))) launcher_model_fmv_timing_confirm_cancel(m);
    ImGui::PopTextWrapPos();
    ImGui::EndPopup();
  }
}

void picker_modal(LauncherModel *m, const LauncherTheme *t) {
  // An embedded browser is drawn inside the setup wizard, so it is left alone here; otherwise the
  // same browser would appear twice.
  if (!g_picker.open || g_picker.embedded) return;
  static const char kName[] = "##builtin_picker_modal";
  // The picker's own flag is what counts: if the popup has been closed while the flag is still
  // set, it is opened again.
  if (!ImGui::IsPopupOpen(kName)) ImGui::OpenPopup(kName);
  // Centred when it opens, then left where it is: re-centred every frame,
  // a line that appears (a status, an error) would move every row by half
  // a line under the pointer, and a click would land on the row above.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(720, 0));
  if (ImGui::BeginPopupModal(kName, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar)) {
    draw_builtin_rom_picker_contents(m, t, true);
    ImGui::EndPopup();
  }
}

// The setting changes only on the second button. The text tells how to get the launcher back,
// since afterwards there is no window in which to look for it.
void skip_prompt(LauncherModel *m) {
  if (prompt_begin("Skip the launcher on boot?", m->skip_confirm_open)) {
    ImGui::TextUnformatted(
        "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
        "\"SkipLauncher = 0\" in config.ini to bring it back.");
    if (shell_button("Cancel", ImVec2(120, 0))) launcher_model_skip_cancel(m);
    ImGui::SameLine();
    if (shell_button("Skip on Boot", ImVec2(140, 0))) launcher_model_skip_confirm(m);
    ImGui::EndPopup();
  }
}

// Raising the flag merely asks; the reset waits for the button in this prompt.
void restore_prompt(LauncherModel *m) {
  if (prompt_begin("Restore default settings?", m->restore_defaults_confirm_open)) {
    ImGui::TextUnformatted(
        "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states are "
        "not changed.");
    if (shell_button("Cancel", ImVec2(120, 0))) launcher_model_cancel_restore_defaults(m);
    ImGui::SameLine();
    if (shell_button("Restore Defaults", ImVec2(150, 0))) launcher_model_restore_defaults(m);
    ImGui::EndPopup();
  }
}

}  // namespace

// ---- The frame --------------------------------------------------------------------------------

void draw_ui(LauncherModel *m, const LauncherTheme *theme, int window_width) {
  const LauncherTheme &t = *theme;
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // Painted before the window begins, with the window and body backgrounds made transparent so
  // that it shows through both.
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoSavedSettings);
  // ImGui takes the background colour when the window begins, so the change can be undone at once
  // and does not reach later windows. The body child below is treated alike.
  ImGui::PopStyleColor();
  np_lobby_follow(m);
  header(m, t);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // Keeps 92 pixels for the footer but never gives the body less than 80. With 700 pixels
  // available the body gets 608; with 150 it gets 80 instead of 58, and the footer moves down.
  ImGui::BeginChild("body", ImVec2(0, std::max(80.0f, ImGui::GetContentRegionAvail().y - 92)), false);
  ImGui::PopStyleColor();
  body(m, theme, window_width);
  ImGui::EndChild();
  draw_footer(m, theme);
  // Nothing in this block runs during a commit, so no modal can change the model from here
  // meanwhile. The skip leaves the request flags as they are, so a modal still wanted appears once
  // the commit is over.
  if (!shell_commit_running()) {
    draw_setup_wizard_modal(m, theme);
    bios_prompts(m, t);
    rebuild_prompts(m, t);
    picker_modal(m, theme);
    skip_prompt(m);
    draw_netplay_modals(m, theme);
    restore_prompt(m);
  }
  ImGui::End();
}
