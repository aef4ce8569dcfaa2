// launcher/shell/setup_wizard.cpp — the first-run setup wizard and its
// progress modal. Shown only when the host switches setup mode on and PLAY
// was clicked while disabled; this program's host never does, so the wizard
// stays closed here.
//
// Index: helpers; content page; toolchain page; progress; the modal.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "launcher/files/launcher_files.h"
#include "launcher/kit/file_browser.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_jobs.h"
#include "launcher/screens/mods_page.h"
#include "launcher/shell/shell.h"

namespace {

// Draws first-run setup as one popup holding a toolchain page, a content page or an embedded file
// browser, and a progress popup while a job runs. draw_setup_wizard_modal runs once a frame: it
// polls the job, handles progress, then picks the wizard's content from flags in the
// LauncherModel. The pages read that model and write choices, messages and the exit result back to
// it. A job started from a content step or the toolchain page closes the wizard, which opens again
// after the job if setup_requested is still set. File picks end in callbacks that hand the path to
// the model, possibly some frames later.
const char kWizard[] = "First-run setup";
const char kProgress[] = "Setup progress";
// disc_list passes this array with a hand-written count of 6, so a pattern added or removed here
// needs the count there changed as well.
const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
const char kDumpFormats[] =
    "Accepted dumps: a CUE sheet with its BIN tracks, a CHD image, or the single-file image of the official digital "
    "re-release. A single-track BIN or ISO cannot be turned into a multi-track dump; a disc-dumping tool makes one from "
    "the physical disc. Point Generate at the CUE sheet.";
// The web pages the wizard links to: the portable toolchain's releases and
// a disc-dumping tool. This project publishes neither page, so both are
// empty and their links are left out.
const char kToolchainReleasesUrl[] = "";
const char kDiscDumpingToolUrl[] = "";
// generate_step passes these two raw-dump lists with the literal counts 3 and 7. Keep each count
// in step with its array, or the picker reads past the end or misses patterns.
const char *const kRawPsxPatterns[] = {"*.cue", "*.bin", "*.car"};
const char *const kRawPatterns[] = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};

// ---- Helpers ----------------------------------------------------------------------------------

const char *title_of(const LauncherModel *m) { return m->host.title ? m->host.title : "This game"; }
// An empty noun counts as missing here, whereas title_of replaces only a null title and lets an
// empty one through.
const char *noun(const LauncherModel *m) {
  return m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM";
}
// The values are those setup_console_kind promises its callers in shell.h. Their order matters
// too: content_header tests kind <= kConsoleGba to cover the first three kinds at once.
enum { kConsoleOther = 0, kConsolePsx = 1, kConsoleGba = 2, kConsoleSnes = 3 };
// The kind is worked out again from the host's system name on each call and not cached, so
// functions that test it several times keep it in a local.
int console(const LauncherModel *m) { return setup_console_kind(m->host.system_name); }
bool psx(const LauncherModel *m) { return console(m) == kConsolePsx; }
// Separate from psx(): this asks the profile's media kind, psx() the host's system name. Without a
// profile the content is not treated as a disc, so no identity verdict is asked for.
bool disc_profile(const LauncherModel *m) { return m->profile && m->profile->media_kind == 1; }
// ImGui adds its usual item spacing after the dummy, so the visible gap is somewhat larger than h.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// A link to a web page; nothing when the page has no address.
void web_link(const LauncherTheme &t, const char *label, const char *url) {
  if (url && url[0]) draw_mod_link(label, url, &t);
}

void badge(const LauncherTheme &t, bool ok) {
  ImGui::TextColored(shell_color(ok ? t.ok : t.warn), "%s", ok ? "OK" : "Needed");
}

// The text is the last item drawn, so a caller can test IsItemHovered straight afterwards, as
// disc_list does to show the whole path.
void elided(const char *text, float width) {
  char shown[400];
  elide_left(text, width, shown, sizeof shown);
  ImGui::TextUnformatted(shown);
}

// Returns true only for a press while enabled. The flag is taken by value, so BeginDisabled and
// EndDisabled stay paired whatever the caller does with the press afterwards.
bool button_enabled(const char *label, ImVec2 size, bool enabled, const char *tip) {
  if (!enabled) ImGui::BeginDisabled();
  const bool pressed = shell_button(label, size);
  if (!enabled) ImGui::EndDisabled();
  // ImGui reports a disabled item as not hovered unless AllowWhenDisabled is given, and a disabled
  // button is the one case where this tip is wanted. A null tip shows nothing.
  if (!enabled && tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
  return pressed && enabled;
}

// Asked after the buttons of a page have run, to see whether one of them really set a job going; a
// start call that left job_running clear keeps the wizard open with its messages.
bool job_started(const LauncherModel *m) { return m->job_running; }

// ---- Content page -----------------------------------------------------------------------------

void content_header(LauncherModel *m, const LauncherTheme &t) {
  char title[160], text[640];
  const bool selectable = m->host.bios_offered != 0;
  // The BIOS case wins over confirmation: if both calls return true, this branch is passed over
  // and the next one explains what the BIOS needs.
  if (launcher_model_setup_media_confirm_only(m) && !launcher_model_setup_needs_bios_regen(m)) {
    if (selectable)
      std::snprintf(title, sizeof title, "Confirm BIOS and %s", noun(m));
    else
      std::snprintf(title, sizeof title, "Confirm %s", noun(m));
    if (psx(m) && selectable)
      std::snprintf(text, sizeof text,
                    "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style "
                    ".cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from "
                    "settings.",
                    title_of(m));
    else if (selectable)
      std::snprintf(text, sizeof text,
                    "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 previous "
                    "picks were cleared from settings.",
                    noun(m));
    else
      std::snprintf(text, sizeof text,
                    "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was cleared "
                    "from settings.",
                    noun(m));
  } else if (launcher_model_setup_needs_bios_regen(m)) {
    // There are two ways to make a chosen BIOS usable. When the model offers a prepare step its
    // own title and note are shown, otherwise the player is told to rebuild the game.
    if (launcher_model_bios_prepare_available(m)) {
      std::snprintf(title, sizeof title, "%s", launcher_model_bios_prepare_title(m));
      std::snprintf(text, sizeof text, "%s", launcher_model_bios_prepare_note(m));
    } else {
      std::snprintf(title, sizeof title, "Rebuild required for this BIOS");
      std::snprintf(text, sizeof text,
                    "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
                    "to compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now.",
                    title_of(m));
    }
  } else {
    std::snprintf(title, sizeof title, "Setup required");
    const int kind = console(m);
    // Each format must take exactly two strings, the title and then the noun, because the single
    // snprintf below serves them all. A new console's sentence has to keep that number and order.
    const char *format =
        kind == kConsolePsx ? "%s needs a %s to launch. You must legally own the dumps."
        : kind == kConsoleGba
            ? "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you must "
              "legally own these dumps)."
        : kind == kConsoleSnes
            ? "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own "
              "this dump)."
            : "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own "
              "these dumps).";
    // Without a BIOS choice the sentence must not ask for one. Kinds 0 to 2 are switched to the
    // plain wording here; kind 3 keeps its own, which names no BIOS anyway.
    if (!selectable && kind <= kConsoleGba)
      format = "%s needs a playable %s before you can launch. Pick your file below (you must legally own this dump).";
    std::snprintf(text, sizeof text, format, title_of(m), noun(m));
  }
  ImGui::TextColored(shell_color(t.accent), "%s", title);
  shell_text(shell_color(t.text_muted), text, true);
}

// Drawn only when the host offers a BIOS choice. An empty bios_path is a valid state: for
// PlayStation it stands for OpenBIOS, for the other kinds it means that nothing was picked.
void bios_step(LauncherModel *m, const LauncherTheme &t) {
  gap(10);
  const int kind = console(m);
  ImGui::TextUnformatted(kind == kConsolePsx   ? "1. PlayStation BIOS (optional)"
                         : kind == kConsoleGba ? "1. GBA BIOS (required)"
                                               : "1. BIOS");
  shell_text(shell_color(t.text_muted),
             kind == kConsolePsx
                 ? "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB)."
             : kind == kConsoleGba
                 ? "Browse for your own dump of the console's BIOS (gba_bios.bin, exactly 16 KB); no redistributable "
                   "copy is shipped."
                 : "Browse for a BIOS image required by this console.",
             true);
  // Pushed before AlignTextToFramePadding, which reads this padding to set the text level with the
  // taller buttons in the row. It must stay paired with the PopStyleVar after the row.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  ImGui::AlignTextToFramePadding();
  badge(t, m->bios_ok);
  ImGui::SameLine();
  elided(m->settings.bios_path[0] ? m->settings.bios_path : psx(m) ? "OpenBIOS" : "(none selected)", 300);
  ImGui::SameLine();
  if (shell_button("Browse BIOS##setup", ImVec2(120, 32)))
    request_bios_picker(m,
                        kind == kConsolePsx   ? "Select PlayStation BIOS (SCPH1001.BIN)"
                        : kind == kConsoleGba ? "Select GBA BIOS (gba_bios.bin)"
                                              : "Select BIOS file",
                        true);
  if (psx(m)) {
    ImGui::SameLine();
    // Read before the button, since a press may change the path. The button state and the tooltip
    // below then describe the same choice throughout this frame.
    const bool chosen = m->settings.bios_path[0] != 0;
    // Passing an empty path is how OpenBIOS is requested, here and from the regeneration buttons
    // on the content page.
    if (button_enabled("Use OpenBIOS##setup", ImVec2(128, 32), chosen, "OpenBIOS is already selected."))
      launcher_model_request_bios_path(m, "");
    // Complements the tip inside button_enabled: that one appears when the button is disabled,
    // this one when it is enabled, so a hover never shows both.
    if (chosen && ImGui::IsItemHovered()) ImGui::SetTooltip("Switch to bundled OpenBIOS (no rebuild).");
  }
  ImGui::PopStyleVar();
  // An accepted BIOS may still need preparing, so bios_ok alone does not give the quiet colour;
  // with bios_needs_prepare set the status stays in the warning colour.
  if (m->bios_status_text[0])
    shell_text(shell_color(m->bios_ok && !m->bios_needs_prepare ? t.text_muted : t.warn), m->bios_status_text, true);
  gap(12);
}

// Used for games with more than one disc; one_disc handles the rest. The ready count is taken once
// at the top, so a disc picked or found during this frame is counted in the next one.
void disc_list(LauncherModel *m, const LauncherTheme &t, int step) {
  const int ready = launcher_model_discs_ready_count(m);
  ImGui::Text("%d. Disc images (%d)", step, m->disc_count);
  ImGui::TextColored(shell_color(ready < m->disc_count ? t.warn : t.ok), "%d of %d located", ready, m->disc_count);
  ImGui::SameLine();
  ImGui::TextUnformatted("- all discs are required.");
  ImGui::SameLine();
  ImGui::TextDisabled("(?)");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kDumpFormats);
  const ImGuiStyle &s = ImGui::GetStyle();
  // Room for one framed row per disc plus the child's padding at top and bottom. With a padding of
  // 8, rows of 23 and three discs that is 16 + 69 = 85 pixels, so every row shows without a
  // scrollbar.
  const float h = 2 * s.WindowPadding.y + m->disc_count * ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##setup_discs", ImVec2(0, h), true, ImGuiWindowFlags_NoScrollbar);
  for (int i = 0; i < m->disc_count; ++i) {
    // The rows' buttons all carry the label "Browse". The pushed index gives each its own ImGui
    // ID; without it they would clash and a click could not be told apart by row.
    ImGui::PushID(i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(shell_color(t.accent), "%s", launcher_model_disc_label(m, i));
    ImGui::SameLine();
    // Measured after the label and SameLine, so it is the width left to the right of the label.
    // With 400 pixels left, the path gets 400 - 88 - 12 = 300, leaving a gap of 12 before the
    // button.
    const float row = ImGui::GetContentRegionAvail().x;
    if (launcher_model_disc_ready(m, i)) {
      elided(launcher_model_disc_path(m, i), row - 88 - 12);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_model_disc_path(m, i));
    } else {
      // The suggested name may be null or empty, so both are tested before it is shown or used in
      // the tooltip.
      const char *suggested = launcher_model_disc_suggested_name(m, i);
      ImGui::TextColored(shell_color(t.text_muted), "%s", suggested && suggested[0] ? suggested : "(not selected)");
      if (suggested && suggested[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", suggested);
    }
    // Sets the button against the right edge whatever the length of the text before it. The 88 is
    // the button's width, used also where the path's width is worked out.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
    if (shell_button("Browse", ImVec2(88, 0))) {
      char title[96];
      std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", launcher_model_disc_label(m, i));
      PickRequest r = rom_pick_request(m, title, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)", true);
      // The browser can stay open over several frames, so the callback keeps copies of the model
      // pointer and the row index, not references to locals. An empty optional leaves the disc's
      // old path in place.
      r.on_pick = [m, i](std::optional<std::string> path) {
        if (path) launcher_model_set_disc_path(m, i, path->c_str());
      };
      ui_pick(m, std::move(r));
    }
    ImGui::PopID();
  }
  // ImGui wants EndChild after every BeginChild, even one that returned false, so the call stands
  // outside any condition.
  ImGui::EndChild();
  // The search needs a disc to start from and something left to find. With three discs, 0 ready
  // disables the button with a tip, 1 or 2 enable it, and 3 disable it without a tip.
  const bool some = ready > 0 && ready < m->disc_count;
  if (button_enabled("Find other discs", ImVec2(150, 28), some,
                     ready == 0 ? "Pick one disc first, then this looks for the rest." : nullptr)) {
    // The outcome is written to the job status line although no job runs. content_page draws that
    // line further down, so the answer appears below the list in the same frame.
    const int found = launcher_model_autofill_sibling_discs(m);
    if (found > 0)
      std::snprintf(m->job_status_line, sizeof m->job_status_line, "Located %d more disc image(s).", found);
    else
      std::snprintf(m->job_status_line, sizeof m->job_status_line,
                    "No sibling disc images found next to the one you picked -- browse for them.");
  }
}

// Also covers a disc count of zero. Unlike disc_list it works on the model's single content path
// and shows that content's verdict.
void one_disc(LauncherModel *m, const LauncherTheme &t, int step) {
  ImGui::Text("%d. %s image", step, noun(m));
  const int kind = console(m);
  shell_text(shell_color(t.text_muted),
             kind == kConsolePsx    ? kDumpFormats
             : kind == kConsoleGba  ? "Select your verified Game Boy Advance ROM (.gba)."
             : kind == kConsoleSnes ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                    : "Select your game ROM file.",
             true);
  if (kind == kConsolePsx) web_link(t, "Get a disc-dumping tool", kDiscDumpingToolUrl);
  // A chosen path alone does not earn the OK badge. A size text of "--" keeps it at Needed, and so
  // does an identity status of 0 or 3 when the profile is a disc one.
  const bool needed = !m->content_selected || std::strcmp(m->content_size_text, "--") == 0 ||
                      (disc_profile(m) && (m->disc_identity.status == 0 || m->disc_identity.status == 3));
  ImGui::AlignTextToFramePadding();
  badge(t, !needed);
  ImGui::SameLine();
  elided(m->content_selected ? m->content_path : "(none selected)", 360);
  ImGui::SameLine();
  char label[64], title[64];
  std::snprintf(label, sizeof label, "Browse %s##setup", noun(m));
  if (psx(m))
    std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", noun(m));
  else
    std::snprintf(title, sizeof title, "Select %s", noun(m));
  if (shell_button(label, ImVec2(128, 32))) {
    // Without a profile the picker gets no patterns, a count of zero and no filter text, so the
    // three values always agree.
    const char *const *patterns = m->profile ? m->profile->content_patterns : nullptr;
    const int count = m->profile ? m->profile->content_pattern_count : 0;
    request_rom_picker(m, title, patterns, count, m->profile ? m->profile->picker_filter_text : nullptr, true);
  }
  if (disc_profile(m)) draw_verdict_block(m, &t, ImGui::GetContentRegionAvail().x);
  // Takes the text from the last dot and compares all of it without regard to case. "GAME.BIN"
  // gives ".BIN" and warns, "game.cue" does not, and "/a.b/game" gives ".b/game", which matches
  // neither ending.
  const char *dot = std::strrchr(m->content_path, '.');
  if (psx(m) && m->content_selected && dot && (strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".img") == 0)) {
    char warn[256];
    std::snprintf(warn, sizeof warn,
                  "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs are "
                  "handled correctly.",
                  dot);
    shell_text(shell_color(t.warn), warn, true);
  }
}

// The generate step: from the selected content when the host prepares it
// (its prepare step), else from a raw dump the player picks for it.
void generate_step(LauncherModel *m, const LauncherTheme &t, int step) {
  const VelderLauncherCGameInfo &h = m->host;
  gap(12);
  ImGui::Text("%d. %s", step, psx(m) ? "Generate from disc" : "Convert raw dump (optional)");
  // The host's note comes first, then its hint, and only if both are missing or empty the built-in
  // text for the console.
  const char *help = h.prepare_note && h.prepare_note[0] ? h.prepare_note : h.prepare_hint;
  shell_text(shell_color(t.text_muted),
             help && help[0] ? help
             : psx(m) ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the "
                        "local SDK, then verifies digests against the game identity. Always point Generate at the "
                        ".cue when one exists."
                      : "If your disc image is a raw dump that this game cannot boot directly, convert it here. "
                        "Output is written next to the game.",
             true);
  // First match wins: the host's own label, then the rebuild wording if a build follows the
  // prepare step, then a label by console.
  const char *label = h.prepare_button_label && h.prepare_button_label[0] ? h.prepare_button_label
                      : h.build_after_prepare                           ? "Generate & rebuild\xE2\x80\xA6"
                      : psx(m)                                          ? "Prepare disc\xE2\x80\xA6"
                                                                        : "Convert raw dump\xE2\x80\xA6";
  // The host's prepare step works on the content already selected, so no second picker opens, and
  // the function returns before the raw-dump path below.
  if (h.prepare_step_offered) {
    char tip[96];
    std::snprintf(tip, sizeof tip, "Select a verified %s first", noun(m));
    // Asks for less than the badge in one_disc: a selected file with a known size is enough, and
    // the disc identity is not consulted.
    const bool ok = m->content_selected && std::strcmp(m->content_size_text, "--") != 0;
    if (button_enabled(label, ImVec2(240, 32), ok, tip)) launcher_model_start_prepare_disc(m, m->content_path);
    return;
  }
  if (!shell_button(label, ImVec2(240, 32))) return;
  const bool disc = psx(m);
  PickRequest r = disc ? rom_pick_request(m, "Select disc (.cue/.bin/.car)", kRawPsxPatterns, 3,
                                          "PlayStation disc (.cue/.bin/.car)", true)
                       : rom_pick_request(m, "Select raw disc dump to convert", kRawPatterns, 7, "Disc dump", true);
  // The picked file goes straight to the prepare call and is not set as the selected content here.
  // Cancelling starts nothing.
  r.on_pick = [m](std::optional<std::string> path) {
    if (path) launcher_model_start_prepare_disc(m, path->c_str());
  };
  ui_pick(m, std::move(r));
}

// Gives the first reason why setup cannot finish, or null. It supplies only the tooltip;
// launcher_model_can_finish_setup decides whether the button works, so a rule added there needs
// its sentence here. The static buffer is overwritten by the next call, so use the text at once.
const char *finish_blocker(const LauncherModel *m) {
  static char text[96];
  if (!m->content_selected || !m->content_path[0]) {
    std::snprintf(text, sizeof text, "Select a %s first", noun(m));
    return text;
  }
  if (m->job_running) return "Wait for the current job to finish";
  if (m->host.bios_offered && launcher_model_setup_needs_bios_regen(m))
    return launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                    : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
  if (m->host.bios_offered && !m->bios_ok) return "BIOS check required";
  if (m->netplay_enabled && disc_profile(m) && !launcher_model_netplay_disc_ok(m)) return "Disc mount / track layout not accepted";
  return nullptr;
}

// Runs the numbered steps first and the closing buttons last, so what a step changed in the model
// already counts for the buttons in this frame.
void content_page(LauncherModel *m, const LauncherTheme &t) {
  content_header(m, t);
  const bool selectable = m->host.bios_offered != 0;
  if (selectable) bios_step(m, t);
  // Numbers follow what is shown: with a BIOS step the content is 2 and the generate step 3,
  // without one they are 1 and 2.
  const int step = selectable ? 2 : 1;
  if (m->disc_count > 1)
    disc_list(m, t, step);
  else
    one_disc(m, t, step);
  // Left out when media only has to be confirmed, and when the host supplies neither form of the
  // prepare callback.
  if (!launcher_model_setup_media_confirm_only(m) && (m->host.prepare_disc || m->host.prepare_disc_progress))
    generate_step(m, t, step + 1);
  // This page is not drawn while a job runs, so a job running now was started by the steps above.
  // Closing here makes room for the progress popup, and the early return keeps the finishing
  // buttons from acting in the same frame.
  if (job_started(m)) {
    ImGui::CloseCurrentPopup();
    return;
  }
  if (m->job_status_line[0]) {
    gap(8);
    shell_text(shell_color(t.text), m->job_status_line, true);
  }
  if (m->job_message[0]) {
    gap(6);
    shell_text(shell_color(t.warn), m->job_message, true);
  }
  gap(14);
  // Offered only where a toolchain page came before this one. Clearing setup_continue makes the
  // modal choose that page next frame, clearing the skip brings an update offer back, and the
  // messages go because both pages draw the same two fields.
  if (m->setup_tools_step && m->host.toolchain_offered) {
    if (shell_button("Back", ImVec2(100, 34))) {
      m->setup_continue = 0;
      m->toolchain_update_skipped = 0;
      m->job_status_line[0] = m->job_message[0] = '\0';
    }
    ImGui::SameLine();
  }
  if (launcher_model_setup_needs_bios_regen(m)) {
    // One pointer carries both answers: null enables the button, anything else disables it and is
    // its tooltip.
    const char *blocker = launcher_model_setup_bios_regen_blocker(m);
    const char *label = launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m) : "Generate & rebuild";
    if (button_enabled(label, ImVec2(220, 34), blocker == nullptr, blocker)) launcher_model_setup_start_bios_regen(m);
    ImGui::SameLine();
    if (shell_button("Use OpenBIOS", ImVec2(130, 34))) launcher_model_request_bios_path(m, "");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Play now with the bundled OpenBIOS (no rebuild).");
  } else if (m->host.requires_build_output) {
    // A host whose job builds the game finishes the setup itself: the
    // wizard closes as soon as everything is in place.
    if (launcher_model_can_finish_setup(m) && m->result != kLauncherExitRelaunch) {
      launcher_model_finish_setup(m);
      m->setup_requested = 0;
      ImGui::CloseCurrentPopup();
    }
  } else {
    char label[96];
    if (launcher_model_setup_media_confirm_only(m))
      std::snprintf(label, sizeof label, selectable ? "Confirm BIOS and %s" : "Confirm %s", noun(m));
    else
      std::snprintf(label, sizeof label, "Continue to launcher");
    // The request flag has to be cleared along with closing the popup: draw_setup_wizard_modal
    // opens the wizard again whenever it finds the request set and the popup closed.
    if (button_enabled(label, ImVec2(220, 34), launcher_model_can_finish_setup(m), finish_blocker(m))) {
      launcher_model_finish_setup(m);
      m->setup_requested = 0;
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::SameLine();
  if (shell_button("Quit", ImVec2(100, 34))) m->result = kLauncherExitQuit;
}

// ---- Toolchain page ---------------------------------------------------------------------------

void toolchain_page(LauncherModel *m, const LauncherTheme &t) {
  // Read once, so the wording, the button labels and the Skip button agree for the whole frame
  // even if the skip is pressed in it.
  const bool update = m->toolchain_update_available && !m->toolchain_update_skipped;
  char text[400];
  if (update)
    std::snprintf(text, sizeof text,
                  "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current install "
                  "for this session, or install from an offline zip.",
                  title_of(m));
  else
    std::snprintf(text, sizeof text,
                  "%s builds game sources on your machine. Install the portable cmake/clang pack (cmake-clang-v1), or "
                  "provide a matching zip for offline setup.",
                  title_of(m));
  ImGui::TextColored(shell_color(t.accent), "%s", update ? "Toolchain update" : "Build tools");
  shell_text(shell_color(t.text_muted), text, true);
  gap(12);
  ImGui::TextUnformatted("1. Portable toolchain");
  shell_text(shell_color(t.text_muted),
             "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
             "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release asset "
             "from the repo below).",
             true);
  if (update || m->toolchain_installed[0])
    ImGui::Text("Installed: %s   Latest: %s", m->toolchain_installed[0] ? m->toolchain_installed : "\xE2\x80\x94",
                m->toolchain_latest[0] ? m->toolchain_latest : "\xE2\x80\x94");
  if (kToolchainReleasesUrl[0]) {
    ImGui::TextUnformatted("Source / manual download:");
    ImGui::SameLine();
    web_link(t, kToolchainReleasesUrl, kToolchainReleasesUrl);
  }
  // ImGui edits a local bool, and the model is written only when the box changes. Switching the
  // download on also drops the last message; switching it off leaves it.
  bool auto_download = m->toolchain_auto_download != 0;
  if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc", &auto_download)) {
    m->toolchain_auto_download = auto_download;
    if (auto_download) m->job_message[0] = '\0';
  }
  // Tests the local copy, so the zip row appears or goes in the very frame the box is clicked.
  if (!auto_download) {
    ImGui::TextUnformatted("Toolchain zip");
    shell_text(shell_color(t.text_muted),
               "Select a cmake-clang-v1 zip downloaded from the toolchain's releases (the asset for this system).",
               true);
    web_link(t, "Open vantrel-toolchains releases", kToolchainReleasesUrl);
    ImGui::AlignTextToFramePadding();
    // The badge tells only that a path is set; the zip is not opened or checked at this point.
    badge(t, m->toolchain_zip_path[0] != 0);
    ImGui::SameLine();
    elided(m->toolchain_zip_path[0] ? m->toolchain_zip_path : "(none selected)", 320);
    ImGui::SameLine();
    if (shell_button("Browse zip\xE2\x80\xA6##tc", ImVec2(128, 32))) {
      // Inside the wizard, as its other pickers: a built-in browser opens in
      // its window, not over it.
      PickRequest r;
      r.title = "Select cmake-clang-v1 toolchain zip";
      r.filters = {"*.zip"};
      r.filter_description = "Toolchain zip archives";
      r.embedded = true;
      r.on_pick = [m](std::optional<std::string> path) {
        // The zip replaces the choice and the note about the last one.
        if (path) launcher_picked_toolchain(m, path->c_str());
      };
      ui_pick(m, std::move(r));
    }
  }
  if (m->job_status_line[0]) shell_text(shell_color(t.text), m->job_status_line, true);
  if (m->job_message[0]) shell_text(shell_color(t.warn), m->job_message, true);
  gap(14);
  if (button_enabled(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34), launcher_model_can_advance_toolchain(m),
                     "Enable automatic download or select a toolchain zip")) {
    // The page closes only if a job is now running. Otherwise it stays, and any message left by
    // the call is drawn on the next frame.
    launcher_model_start_ensure_toolchain(m);
    if (job_started(m)) ImGui::CloseCurrentPopup();
  }
  if (update) {
    ImGui::SameLine();
    if (shell_button("Skip for now##tc_skip", ImVec2(140, 34))) launcher_model_skip_toolchain_update(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep the installed toolchain for this session.");
  }
  ImGui::SameLine();
  if (shell_button("Quit", ImVec2(100, 34))) m->result = kLauncherExitQuit;
}

// ---- Progress ---------------------------------------------------------------------------------

void progress_modal(LauncherModel *m, const LauncherTheme &t) {
  if (m->job_running && !ImGui::IsPopupOpen(kProgress)) {
    ImGui::OpenPopup(kProgress);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  ImGui::SetNextWindowSize(ImVec2(480, 0));
  if (!ImGui::BeginPopupModal(kProgress, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse))
    return;
  const char *generate = m->host.prepare_button_label;
  // The job's own title comes first, then the host's prepare label, then a plain "Setup".
  ImGui::TextColored(shell_color(t.accent), "%s",
                     m->job_title[0] ? m->job_title : generate && generate[0] ? generate : "Setup");
  char wait[200];
  std::snprintf(wait, sizeof wait, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                m->host.title && m->host.title[0] ? m->host.title : "this game");
  shell_text(shell_color(t.text_muted), wait, true);
  gap(14);
  const char *status = m->job_status_line[0] ? m->job_status_line : "Working\xE2\x80\xA6";
  const float width = ImGui::GetContentRegionAvail().x;
  // Two text lines plus a pixel of slack, the same height setup_status_fit cuts to. With 16-pixel
  // text that is 33.
  const float box = 2 * ImGui::GetTextLineHeight() + 1;
  char shown[260];
  setup_status_fit(status, width, shown, sizeof shown);
  // Looks at the whole status, not the shortened copy, so a warning whose words were cut off still
  // changes the colour. The matching is case-sensitive.
  const bool warning = std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") ||
                       std::strstr(status, "DO NOT");
  const float top = ImGui::GetCursorPosY();
  shell_text(shell_color(warning ? t.warn : t.accent), shown, true);
  // The cursor is set from the top of the status, not from its end, so the bar stays put when the
  // text goes from one line to two.
  ImGui::SetCursorPosY(top + box + 8);
  // A negative progress means there is no figure to show, and the spinner value drives the bar
  // instead: -1 with a spinner of 0.4 draws 0.4. A progress of 0 is a real figure and draws an
  // empty bar.
  const float fraction = m->job_progress >= 0 ? m->job_progress : m->job_spinner;
  ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), ImVec2(-1, 14), "");
  if (m->job_message[0]) {
    gap(8);
    shell_text(shell_color(t.warn), m->job_message, true);
  }
  if (!m->job_running) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

// ---- Shared helpers -------------------------------------------------------------------------

int setup_console_kind(const char *system_name) {
  if (!system_name) return kConsoleOther;
  auto has = [system_name](const char *part) { return strcasestr(system_name, part) != nullptr; };
  if (has("PLAYSTATION") || has("psx") || has("ps1")) return kConsolePsx;
  if (has("GAME BOY ADVANCE") || has("gba")) return kConsoleGba;
  if (has("SUPER NINTENDO") || has("snes")) return kConsoleSnes;
  return kConsoleOther;
}

// Text that already fits is copied unchanged. Otherwise a binary search finds the cut, measuring
// each trial with the ellipsis attached since that can itself push a word onto a third line.
void setup_status_fit(const char *status, float width, char *out, size_t size) {
  const float box = 2 * ImGui::GetTextLineHeight() + 1;
  if (ImGui::CalcTextSize(status, nullptr, false, width).y <= box) {
    std::snprintf(out, size, "%s", status);
    return;
  }
  // The longest prefix whose "...…" form fits, never cut inside a UTF-8 sequence.
  auto lead = [status](size_t n) {
    while (n > 0 && (static_cast<unsigned char>(status[n]) & 0xC0) == 0x80) --n;
    return n;
  };
  auto fits = [&](size_t n) {
    // At most 255 bytes of text, 3 for the ellipsis and the terminator make 259, which is why the
    // search limit and this size belong together.
    char trial[260];
    std::snprintf(trial, sizeof trial, "%.*s\xE2\x80\xA6", static_cast<int>(n), status);
    return ImGui::CalcTextSize(trial, nullptr, false, width).y <= box;
  };
  size_t lo = 0, hi = std::min<size_t>(std::strlen(status), 255);
  // lo is the longest prefix found to fit so far, hi the longest still possible. From 0 and 255
  // the midpoint is 128; if that byte lies inside a character begun at 127, 127 is tried, and
  // either lo or hi becomes 127.
  while (lo < hi) {
    const size_t mid = lead((lo + hi + 1) / 2);
    // Stepping back to a character's start can land on lo again. Taking that as progress would
    // loop forever, so hi moves below the unadjusted midpoint instead: with lo 4, hi 5 and a
    // character over bytes 4 and 5, hi becomes 4 and the search ends.
    if (mid > lo && fits(mid))
      lo = mid;
    else
      hi = (lo + hi + 1) / 2 - 1;
  }
  // If not even one character fits, lo is still 0 and the ellipsis stands alone.
  std::snprintf(out, size, "%.*s\xE2\x80\xA6", static_cast<int>(lead(lo)), status);
}

// ---- The modal --------------------------------------------------------------------------------

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme *theme) {
  if (!m->host.setup_mode) return;
  // A popup left open by the frame that ended the request or the job is
  // still closed by its own draw.
  const bool showing = ImGui::IsPopupOpen(kWizard) || ImGui::IsPopupOpen(kProgress);
  if (!(m->setup_requested || m->job_running) && !showing) return;
  const LauncherTheme &t = *theme;
  // Polled before job_running is read, so the choice between progress and wizard rests on the
  // state the poll leaves behind.
  launcher_model_poll_prepare_disc(m);
  // A running job returns here, so the two popups are not drawn together. Once it has ended,
  // progress_modal closes its popup and the code goes on, letting the wizard open again in the
  // same frame.
  if (m->job_running || ImGui::IsPopupOpen(kProgress)) {
    progress_modal(m, t);
    if (m->job_running) return;
  }
  if (m->setup_requested && !ImGui::IsPopupOpen(kWizard)) ImGui::OpenPopup(kWizard);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Both widths exceed 520, so the smallest and largest allowed width are equal and the window is
  // fixed at 720 for the file browser or 640 otherwise. Only the height follows the content, up to
  // 92% of the viewport: 920 of 1000 pixels.
  const float width = g_picker.open && g_picker.embedded ? 720.0f : 640.0f;
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(520.0f, width), 0), ImVec2(width, vp->Size.y * 0.92f));
  if (!ImGui::BeginPopupModal(kWizard, nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar))
    return;
  // An embedded browser takes the place of the page inside the same popup. The choices live in the
  // model, so the page comes back as it was once the browser closes.
  if (g_picker.open && g_picker.embedded)
    draw_builtin_rom_picker_contents(m, theme, false);
  else if (m->host.toolchain_offered && m->setup_tools_step && !m->setup_continue)
    toolchain_page(m, t);
  else
    content_page(m, t);
  // Covers a request withdrawn by anything other than the finishing buttons; the popup must be
  // current for this call, hence its place before EndPopup.
  if (!m->setup_requested) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
