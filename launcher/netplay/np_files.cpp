// launcher/netplay/np_files.cpp — what the local player must still select
// before a match: the files the host's mods need from the player's own
// copies of other games, the readable labels of what other members lack,
// and the two prompts ("Mod files needed", "Game ROM needed") with the game
// picker.
//
// Index: missing files; labels; mod files popup; game prompt and picker.
#include "launcher/netplay/netplay_pages.h"

#include <cstdio>
#include <cstring>

#include "launcher/kit/file_browser.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/screens/mods_page.h"

namespace qv::launcher::netplay {

namespace {

// Splits text at sep, empty items skipped.
std::vector<std::string> split(const char *text, char sep) {
  // Null gives an empty list, and "a,,b" gives a and b. The terminator is handled like a separator
  // before the loop ends, so the last item is kept.
  std::vector<std::string> out;
  std::string item;
  for (const char *c = text ? text : ""; ; ++c) {
    if (*c == sep || *c == '\0') {
      if (!item.empty()) out.push_back(item);
      item.clear();
      if (!*c) break;
    } else {
      item += *c;
    }
  }
  return out;
}

// Fills the feature's resource records in turn; each is terminated.
template <typename Visit>
void each_resource(const VelderLauncherCModProvider *p, const char *package, const char *feature, Visit visit) {
  if (!p || !p->feature_resource_count || !p->feature_resource_get) return;
  const int count = p->feature_resource_count(p->user, package, feature);
  for (int i = 0; i < count; ++i) {
    VelderLauncherCModResource r;
    std::memset(&r, 0, sizeof r);
    // A resource the provider fails to return is skipped, and the remaining indexes are still
    // read.
    if (!p->feature_resource_get(p->user, package, feature, i, &r)) continue;
    np_terminate(r.label), np_terminate(r.description), np_terminate(r.path), np_terminate(r.status);
    np_terminate(r.id);
    visit(r);
  }
}

// Keeps the order in which labels were first met.
void add_unique(std::vector<std::string> &list, const std::string &label) {
  for (const std::string &have : list)
    if (have == label) return;
  list.push_back(label);
}

std::string join(const std::vector<std::string> &list, const char *sep) {
  std::string out;
  for (const std::string &item : list) out += (out.empty() ? "" : sep) + item;
  return out;
}

}  // namespace

// ---- Missing files ----------------------------------------------------------------------------------

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *m, const NpTable *t) {
  std::vector<LobbyMissingFile> out;
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  // An empty result therefore also covers a provider or table that cannot answer, not just a
  // player who has the files.
  if (!p || !p->feature_resource_count || !p->feature_resource_get || !np_offered<qv::launcher::netplay::PlanCount>(t) ||
      !np_offered<qv::launcher::netplay::PlanAt>(t))
    return out;
  const int rows = np_call_or<qv::launcher::netplay::PlanCount>(t, 0);
  for (int i = 0; i < rows; ++i) {
    NpPlanRow row{};
    // Plan rows that are not installed here ask for nothing.
    if (!np_call_or<qv::launcher::netplay::PlanAt>(t, 0, i, &row) || !row.installed) continue;
    np_terminate(row.package_id), np_terminate(row.title), np_terminate(row.feature_ids);
    for (const std::string &feature : split(row.feature_ids, ','))
      each_resource(p, row.package_id, feature.c_str(), [&](const VelderLauncherCModResource &r) {
        if (!r.required || r.present) return;
        // The label identifies a file: if two features need the same one, it is listed once, under
        // the feature met first.
        for (const LobbyMissingFile &have : out)
          if (std::strcmp(have.resource.label, r.label) == 0) return;
        out.push_back({row.package_id, feature, row.title, r});
      });
  }
  return out;
}

// ---- Labels -------------------------------------------------------------------------------------------

std::string lobby_files_labels(const LauncherModel *m, const char *files_text) {
  std::vector<std::string> labels;
  const VelderLauncherCModProvider *p = m ? m->host.mod_provider : nullptr;
  for (const std::string &item : split(files_text, ';')) {
    // Items have the form package/feature, joined by ";". The first slash divides them, so a later
    // slash stays in the feature; an item without one is dropped.
    const size_t slash = item.find('/');
    if (slash == std::string::npos) continue;
    const std::string package = item.substr(0, slash), feature = item.substr(slash + 1);
    std::vector<std::string> found;
    each_resource(p, package.c_str(), feature.c_str(), [&](const VelderLauncherCModResource &r) {
      // The present flag is not looked at, because it describes the local player's copy and these
      // labels are about other members.
      if (r.required) add_unique(found, r.label);
    });
    // With no required resource known here, the feature id stands in, so the item still shows up
    // in the text.
    if (found.empty()) found.push_back(feature);
    for (const std::string &label : found) add_unique(labels, label);
  }
  return join(labels, ", ");
}

// ---- Mod files popup -----------------------------------------------------------------------------------

void np_files_popup_follow(const std::vector<LobbyMissingFile> &missing) {
  NetplayPagesState &s = np_state();
  std::vector<std::string> keys;
  // The keys carry package, feature and label, so a change in any of them makes a new set.
  for (const LobbyMissingFile &f : missing) keys.push_back(f.package_id + "/" + f.feature_id + "/" + f.resource.label);
  const std::string joined = join(keys, ";");
  if (joined.empty()) {
    // Nothing is missing: the popup closes and the set is forgotten, so the same files going
    // missing again will prompt again.
    s.lobby_files_open = false;
    s.lobby_files_seen.clear();
  } else if (joined != s.lobby_files_seen) {
    // A set that differs from the last one seen reopens the popup even after "Later". With files A
    // and B put off, selecting A leaves B, a new set, and the prompt returns; an unchanged set
    // stays closed.
    s.lobby_files_seen = joined;
    s.lobby_files_open = true;
  }
}

bool np_files_popup_wanted() { return np_state().lobby_files_open; }

bool np_picker_busy() { return g_picker.open; }

bool np_files_popup_opens(bool popup_open, bool picker_busy) {
  // The popup waits for the picker to finish, and is not opened a second time while it is up.
  return np_state().lobby_files_open && !picker_busy && !popup_open;
}

// The seen keys stay, which is what keeps the next frame's np_files_popup_follow from opening it
// again.
void np_files_popup_later() { np_state().lobby_files_open = false; }

namespace {

void missing_file_entry(LauncherModel *m, const LauncherTheme *theme, const LobbyMissingFile &f) {
  ImGui::Separator();
  ImGui::TextUnformatted(f.resource.label);
  ImGui::SameLine();
  ImGui::TextColored(np_muted(theme), "(%s)", f.package_title.c_str());
  if (f.resource.description[0]) np_text(np_muted(theme), f.resource.description, 520);
  np_text(np_warning(theme), f.resource.status[0] ? f.resource.status : "Not selected", 520);
  if (ImGui::Button(f.resource.path[0] ? "Change file" : "Select file")) {
    // The picker's own modal takes the screen: this popup closes while it is
    // busy and opens again after it while files are still missing.
    ImGui::CloseCurrentPopup();
    pick_mod_feature_resource(m, f.package_id.c_str(), f.feature_id.c_str(), &f.resource, nullptr);
  }
}

}  // namespace

void draw_lobby_mod_files_popup(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, bool host) {
  if (!m || !t || !theme) return;
  // Gathered anew on each call, so a file selected in the picker drops out of the list as soon as
  // the provider reports it present.
  const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, t);
  // Must run before the open test below, which reads the flag it updates.
  np_files_popup_follow(missing);
  NetplayPagesState &s = np_state();
  if (np_files_popup_opens(ImGui::IsPopupOpen("Mod files needed"), np_picker_busy())) ImGui::OpenPopup("Mod files needed");
  bool open = true;
  if (!ImGui::BeginPopupModal("Mod files needed", &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    // The title bar's close button ends up here with open cleared, and counts as "Later".
    if (!open) s.lobby_files_open = false;
    return;
  }
  // The flag can drop while the popup is up, for example when the last missing file was found.
  // EndPopup is still needed, since the popup was begun.
  if (!s.lobby_files_open) {
    ImGui::CloseCurrentPopup();
    return ImGui::EndPopup();
  }
  np_text(np_primary(theme),
          host ? "Mods enabled for this lobby use files from your own copy of other games. Select them before you "
                 "start the match."
               : "The host enabled mods that use files from your own copy of other games. Select them so the match "
                 "can start.",
          520);
  for (size_t i = 0; i < missing.size(); ++i) {
    // The entries repeat the same button labels, so the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    missing_file_entry(m, theme, missing[i]);
    ImGui::PopID();
  }
  if (ImGui::Button("Later", ImVec2(120, 0))) {
    np_files_popup_later();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// ---- Game prompt and picker ------------------------------------------------------------------------------

bool np_game_prompt_follow(bool can_launch, bool prompt_open, bool picker_busy) {
  NetplayPagesState &s = np_state();
  if (can_launch) {
    // Being able to launch forgets an earlier "Later", so the prompt can return if the game
    // becomes unavailable again.
    s.lobby_rom_dismissed = false;
    return false;
  }
  // Asks for the prompt just when it was not put off, is not already open and no picker is in the
  // way.
  return !s.lobby_rom_dismissed && !prompt_open && !picker_busy;
}

void np_game_prompt_dismiss() { np_state().lobby_rom_dismissed = true; }

void lobby_pick_game_rom(LauncherModel *m) {
  if (!m) return;
  char title[64];
  std::snprintf(title, sizeof title, "Select %s",
                m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM");
  // The game description offers no patterns of its own: the profile's serve.
  const char *const *patterns = m->profile ? m->profile->content_patterns : nullptr;
  // Without a profile the picker gets null patterns with a count of 0, so the two always agree.
  const int count = m->profile ? m->profile->content_pattern_count : 0;
  request_rom_picker(m, title, patterns, count, nullptr, false);
}

}  // namespace qv::launcher::netplay
