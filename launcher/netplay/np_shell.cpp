// launcher/netplay/np_shell.cpp — the netplay pieces of the launcher window
// around the pages: following the service into and out of a lobby, the
// header's player-name button and lobby label, the sign-in page (view 9),
// the browser's footer (Host Lobby, Network Settings, Refresh, Join Direct
// or automatch; one "Actions" menu when narrow) and the modals "Network
// Settings", "Join Lobby", "Join Direct" and "Ignored & Blocked". Without
// the netplay table every piece returns before drawing anything.
//
// Index: lobby follow-up; header; sign-in page; footer; modals.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_media.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/screens/lobby_helpers.h"
#include "launcher/screens/mod_options.h"
#include "launcher/services/moderation.h"
#include "launcher/services/udp_probe.h"
#include "launcher/window/launcher_widgets.h"

namespace qv::launcher::netplay {

namespace {

// The wide row needs 190 + 170 + 120 + 190 for its four buttons and 30 for three gaps, 700 in all.
// From 708 up it fits with at least 8 to spare; any narrower footer falls back to the Actions
// menu. Changing a button width means changing kWideFooter too.
constexpr float kFooterH = 46, kFooterGap = 10, kWideFooter = 708;
constexpr float kHostW = 190, kNetworkW = 170, kRefreshW = 120, kRightW = 190, kActionsW = 160;
// How long a sign-in must stay in the waiting state before the page offers its Retry button.
constexpr double kSigninRetrySeconds = 10;

}  // namespace

// ---- Lobby follow-up -----------------------------------------------------------------------------

int np_local_seat(const LauncherModel *m) {
  const NpTable *t = np_table(m);
  if (!t) return 0;
  // The table's answer wins when it offers InLobby. Otherwise the model's own flag decides,
  // because the default 0 would be taken for being outside a lobby.
  const bool inside = np_offered<qv::launcher::netplay::InLobby>(t) ? np_call_or<qv::launcher::netplay::InLobby>(t, 0) != 0
                                                                    : m->lobby.in_lobby != 0;
  if (!inside) return 0;
  const int count = np_call_or<qv::launcher::netplay::MemberCount>(t, 0);
  for (int i = 0; i < count; ++i) {
    NpMember r{};
    // A member that cannot be read is skipped like a stranger; the first one marked as self
    // settles the answer and ends the walk.
    if (!np_call_or<qv::launcher::netplay::MemberAt>(t, 0, i, &r) || !r.is_self) continue;
    return !r.spectator && r.slot >= 0 && r.slot < kNpSeats ? r.slot + 1 : 0;
  }
  return 0;
}

// Brings the shown view in line with the service. It changes the view only when the two disagree,
// so repeated calls while nothing changes do no more than recompute the seat. The seat is set
// before the table is checked, so it falls to 0 when there is no table.
void np_lobby_follow(LauncherModel *m) {
  if (!m) return;
  m->lobby.local_seat = np_local_seat(m);
  const NpTable *t = np_table(m);
  // Without InLobby the call below would give its default 0, and a player on the lobby view would
  // be sent back to the browser.
  if (!t || !np_offered<qv::launcher::netplay::InLobby>(t)) return;
  const bool inside = np_call_or<qv::launcher::netplay::InLobby>(t, 0) != 0;
  if (inside && m->view != kLauncherViewLobby) {
    launcher_model_set_view(m, kLauncherViewLobby);
  } else if (!inside && m->view == kLauncherViewLobby) {
    // The service has left the lobby while its view is still up. What belonged to that session is
    // cleared before the view changes, so neither the LAN address nor an open settings or mods
    // modal carries over into the next lobby. The cleared request flag makes the browser list
    // afresh.
    LauncherLobbyState &l = m->lobby;
    l.in_lobby = l.lan_session = 0;
    l.lan_address[0] = '\0';
    l.settings_modal_open = l.mods_modal_open = 0;
    l.lobby_list_requested = 0;
    launcher_model_set_view(m, kLauncherViewNetplay);
  }
}

// ---- Header ------------------------------------------------------------------------------------------

bool np_header_name_button(LauncherModel *m, ImVec2 at, ImVec2 size) {
  const NpTable *t = np_table(m);
  if (!t) return false;
  const char *name = np_effective_name(m);
  char shown[128];
  emoji_display(np_empty(name) ? "Set player name" : name, shown, sizeof shown);
  ImGui::SetCursorPos(at);
  // The button's text is a player name and may equal another label in the window; the pushed ID
  // keeps the two apart for ImGui.
  ImGui::PushID("np_header_name");
  const bool pressed = shell_button(shown, size);
  ImGui::PopID();
  if (!pressed) return false;
  // The Player Name modal fills its field as it opens from the name shown
  // here: the account's when signed in, else the typed one.
  m->lobby.name_error[0] = '\0';
  m->lobby.name_prompt_open = 1;
  return true;
}

// Draws one line of text ending at the given right edge. Without a mod provider it stays "LOBBY";
// otherwise it sums up the features that are both enabled and listed. With three of them, the
// first named Foo, it reads "Mods: Foo +2 more".
void np_header_lobby_label(LauncherModel *m, const LauncherTheme *theme, float right, float top, float height) {
  if (!np_table(m) || !theme) return;
  char label[192] = "LOBBY";
  if (const VelderLauncherCModProvider *p = m->host.mod_provider) {
    std::string first;
    int listed = 0;
    const int count = p->feature_count && p->feature_get ? p->feature_count(p->user) : 0;
    for (int i = 0; i < count; ++i) {
      VelderLauncherCModFeature f;
      // Cleared for each feature, so a field the provider leaves unset reads as zero or empty and
      // not as the previous feature's value.
      std::memset(&f, 0, sizeof f);
      if (!p->feature_get(p->user, i, &f) || !f.enabled || !launcher_mod_feature_listed(p, &f)) continue;
      np_terminate(f.name);
      // The old value of the counter is compared, so the first match alone gives the name while
      // each later one still adds to the count.
      if (listed++ == 0) first = f.name;
    }
    if (listed == 0)
      std::snprintf(label, sizeof label, "Mods: vanilla match");
    else if (listed == 1)
      std::snprintf(label, sizeof label, "Mods: %s", first.c_str());
    else
      std::snprintf(label, sizeof label, "Mods: %s +%d more", first.c_str(), listed - 1);
  }
  // The text is measured first because its left edge depends on its length: it starts at right
  // minus its width and is centred in the given height.
  const ImVec2 size = ImGui::CalcTextSize(label);
  ImGui::SetCursorPos(ImVec2(right - size.x, top + (height - size.y) / 2));
  ImGui::TextColored(shell_color(theme->heading), "%s", label);
}

// ---- Sign-in page ------------------------------------------------------------------------------------

void draw_netplay_signin_page(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  NetplayPagesState &s = np_state();
  LauncherLobbyState &l = m->lobby;
  // Pumped before the state is read below, so the page acts on what this call brought in within
  // the same frame.
  np_call<qv::launcher::netplay::Pump>(t);
  eyebrow_tracked("SIGN IN");
  const float wrap = std::min(760.0f, ImGui::GetContentRegionAvail().x);
  np_text(np_muted(theme),
          "Sign in with Discord so your name is yours across sessions and the lobby server knows who you are.", wrap);
  np_text(np_muted(theme), "LAN and Direct IP games need no account: go back and choose LAN / Direct IP to play without one.",
          wrap);
  ImGui::Dummy(ImVec2(0, 12));
  const int state = np_call_or<qv::launcher::netplay::SigninState>(t, 0);
  if (state == 2) {
    // Signed in: on to the lobby server.
    s.signin_wait_since = -1;
    l.mode = 2;
    l.lobby_list_requested = 0;
    np_put(l.status, "Connecting to lobby server\xe2\x80\xa6");
    np_text(np_primary(theme), l.status);
    launcher_model_set_view(m, kLauncherViewNetplay);
    return;
  }
  // Shared by the first sign-in and the retry. Resetting the clock hides the Retry button for
  // another full delay. A missing BeginSignin yields -1 and is reported like a failed start, with
  // the service's own error text when there is one.
  const auto begin = [&] {
    s.signin_wait_since = -1;
    if (np_call_or<qv::launcher::netplay::BeginSignin>(t, -1) != 0) {
      const char *error = np_call_or<qv::launcher::netplay::SigninError>(t, static_cast<const char *>(nullptr));
      np_put(l.name_error, np_empty(error) ? "Could not start the sign-in." : error);
    } else {
      l.name_error[0] = '\0';
    }
  };
  if (state == 1) {
    // A negative value means no wait is being timed. The first waiting frame stamps the clock and
    // later frames leave it alone: stamped at 100, the Retry button appears at 110.
    if (s.signin_wait_since < 0) s.signin_wait_since = np_now();
    np_text(np_heading(theme), "Waiting for Discord\xe2\x80\xa6");
    np_text(np_muted(theme), "Finish signing in on the page that opened in your browser, then come back here.", wrap);
    // The time is tested first, so the button is not even drawn until the delay has passed.
    if (np_now() - s.signin_wait_since >= kSigninRetrySeconds && shell_button("Retry Discord Sign In", ImVec2(220, 34)))
      begin();
  } else {
    s.signin_wait_since = -1;
    if (shell_button("Sign in with Discord", ImVec2(220, 34))) begin();
  }
  const char *error = np_call_or<qv::launcher::netplay::SigninError>(t, static_cast<const char *>(nullptr));
  if (!np_empty(error)) np_text(np_warning(theme), error, wrap);
  if (l.name_error[0]) np_text(np_warning(theme), l.name_error, wrap);
  ImGui::Dummy(ImVec2(0, 12));
  if (shell_button("Back", ImVec2(110, 34))) launcher_model_set_view(m, kLauncherViewNetplayMode);
}

// ---- Footer ------------------------------------------------------------------------------------------

namespace {

void host_lobby(LauncherModel *m) {
  LauncherLobbyState &l = m->lobby;
  // The checks run in order and stop at the first that fails: a disc that is not accepted leaves a
  // status message, a missing name opens the name prompt, and only when both pass does the host
  // modal open.
  if (!launcher_model_netplay_disc_ok(m)) {
    np_put(l.status, m->disc_identity.note[0] ? m->disc_identity.note : "Mount the supported .cue dump before hosting.");
    return;
  }
  if (np_empty(np_effective_name(m))) {
    l.name_error[0] = '\0';
    l.name_prompt_open = 1;
    return;
  }
  // Only an empty lobby name gets the default, such as "Ann's Lobby", so one the player typed is
  // kept. snprintf cuts a long result to the field's size.
  if (!m->lobby_name[0]) std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", np_effective_name(m));
  np_refresh_host_ip(m);
  l.host_modal_open = 1;
}

void open_network_settings(LauncherModel *m, const NpTable *t) {
  const char *server = np_call_or<qv::launcher::netplay::LobbyServerName>(t, static_cast<const char *>(nullptr));
  // The modal edits a copy, so nothing typed there touches lobby_url before Save. The copy starts
  // from the server the service reports, or from the stored URL when it reports none.
  np_put(m->lobby.lobby_url_edit, !np_empty(server) ? server : m->lobby.lobby_url);
  m->lobby.network_settings_open = 1;
}

// Refresh: the browser starts over on its next frame (connect and list
// online, list LAN and direct rooms), and the local addresses are read again.
void refresh(LauncherModel *m) {
  m->lobby.lobby_list_requested = 0;
  np_refresh_host_ip(m);
}

void open_direct_join(LauncherModel *m) {
  LauncherLobbyState &l = m->lobby;
  // A port from an earlier direct join is kept. An empty one takes the lobby port, and failing
  // that 7777.
  if (!l.direct_port[0]) np_put(l.direct_port, l.port[0] ? l.port : "7777");
  // join_error is shared with the Join Lobby modal, so a message left from there must not show up
  // in this one.
  l.join_error[0] = '\0';
  l.direct_join_open = 1;
}

// The automatch action as the footer shows it.
struct Automatch {
  char label[64];
  const char *tooltip;
  // enabled means a press may join a queue, queued means a press leaves it. Callers must accept a
  // press when either is set, or a queued player could be unable to leave.
  bool enabled, queued;
  int waiting;
};

// Takes one snapshot of the service's automatch answers, which the caller then uses for the label,
// the tooltip and the press alike, so the three agree within a frame.
Automatch automatch_of(const NpTable *t) {
  Automatch a{};
  const bool built = np_offered<qv::launcher::netplay::AutomatchJoin>(t) && np_offered<qv::launcher::netplay::QueueCount>(t);
  const int queues = np_call_or<qv::launcher::netplay::QueueCount>(t, 0);
  const int state = np_call_or<qv::launcher::netplay::AutomatchState>(t, 0);
  // States 2 and 3 both count as a match offer awaiting an answer; no new queue may be joined
  // while one is pending.
  const bool offer = state == 2 || state == 3;
  // The default is -1 because 0 is a real value: the first second in the queue already counts as
  // queued. 125 seconds shows as 2:05. ImGui hides the label's part from ## on.
  const int seconds = np_call_or<qv::launcher::netplay::AutomatchQueuedSeconds>(t, -1);
  a.queued = seconds >= 0;
  a.waiting = np_call_or<qv::launcher::netplay::AutomatchWaiting>(t, 0);
  if (a.queued)
    std::snprintf(a.label, sizeof a.label, "\xe2\x9a\xa1 %s %d:%02d##automatch", "Queued", seconds / 60, seconds % 60);
  else
    std::snprintf(a.label, sizeof a.label, "\xe2\x9a\xa1 %s##automatch", "Automatch");
  a.enabled = built && queues > 0 && !offer;
  // The first case that holds wins, so a pending offer is named even while queued. A waiting count
  // of 1 is taken to be the player alone, hence "nobody else" up to and including 1.
  a.tooltip = !built         ? "This build has no automatch support yet"
              : queues <= 0  ? "This lobby server does not offer automatch"
              : offer        ? "Answer the match offer to continue"
              : !a.queued    ? "Queue for a match against anyone else waiting"
              : a.waiting <= 1 ? "Nobody else is waiting yet - click to leave"
                               : "Others are waiting in this queue - click to leave";
  return a;
}

void automatch_pressed(LauncherModel *m, const NpTable *t, const Automatch &a) {
  // Leaving goes straight to the service, whereas joining only raises a request flag on the model.
  if (a.queued)
    np_call<qv::launcher::netplay::AutomatchLeave>(t);
  else
    m->lobby.automatch_requested = 1;
}

// The narrow footer's one button and its menu of the same actions.
void actions_menu(LauncherModel *m, const NpTable *t, float x, float top) {
  ImGui::SetCursorPos(ImVec2(x, top));
  // OpenPopup and BeginPopup must be given the same name at the same ID level, or the menu would
  // never appear.
  if (shell_button("Actions", ImVec2(kActionsW, kFooterH))) ImGui::OpenPopup("##netplay_footer_menu");
  if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
  ImGui::BeginChild("##netplay_footer_actions", ImVec2(220, 168), false);
  if (ImGui::Selectable("Host Lobby")) host_lobby(m);
  if (ImGui::Selectable("Network Settings")) open_network_settings(m, t);
  if (ImGui::Selectable("Refresh")) refresh(m);
  np_tooltip("Reload server lobbies and rescan LAN/Direct IP");
  if (m->lobby.mode == 1) {
    if (ImGui::Selectable("Join Direct")) open_direct_join(m);
  } else {
    const Automatch a = automatch_of(t);
    // Enabled or queued, as in the wide footer: someone already in the queue can still pick this
    // entry to leave.
    if (ImGui::Selectable(a.label, false, a.enabled || a.queued ? 0 : ImGuiSelectableFlags_Disabled))
      automatch_pressed(m, t, a);
    np_tooltip(a.tooltip);
  }
  ImGui::EndChild();
  ImGui::EndPopup();
}

}  // namespace

// Positions are cursor coordinates in the current window. A width of exactly 708 still gets the
// row of buttons; below that a single button sits against the right edge.
void draw_netplay_footer(LauncherModel *m, const LauncherTheme *theme, float left, float top, float width) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  if (width < kWideFooter) {
    actions_menu(m, t, left + width - kActionsW, top);
    return;
  }
  ImGui::SetCursorPos(ImVec2(left, top));
  if (neon_cta("##np_host_lobby", "Host Lobby", ImVec2(kHostW, kFooterH), true, false)) host_lobby(m);
  ImGui::SetCursorPos(ImVec2(left + kHostW + kFooterGap, top));
  if (shell_button("Network Settings", ImVec2(kNetworkW, kFooterH))) open_network_settings(m, t);
  ImGui::SetCursorPos(ImVec2(left + kHostW + kNetworkW + 2 * kFooterGap, top));
  if (shell_button("Refresh", ImVec2(kRefreshW, kFooterH))) refresh(m);
  np_tooltip("Reload server lobbies and rescan LAN/Direct IP");
  // The last button is placed from the right edge, the others from the left, so spare width
  // collects after Refresh. At width 708 Refresh ends at 500 and this one starts at 518.
  const float right = left + width - kRightW;
  ImGui::SetCursorPos(ImVec2(right, top));
  // Mode 1 is LAN / Direct IP, where joining by address takes the place of automatch.
  if (m->lobby.mode == 1) {
    if (shell_button("Join Direct", ImVec2(kRightW, kFooterH))) open_direct_join(m);
    return;
  }
  const Automatch a = automatch_of(t);
  // Fixed before the button is drawn, so BeginDisabled and EndDisabled stay paired whatever the
  // press does.
  const bool live = a.enabled || a.queued;
  if (!live) ImGui::BeginDisabled();
  if (shell_button(a.label, ImVec2(kRightW, kFooterH))) automatch_pressed(m, t, a);
  if (!live) ImGui::EndDisabled();
  np_tooltip(a.tooltip);
  if (a.queued) {
    char waiting[32];
    std::snprintf(waiting, sizeof waiting, "%d waiting", a.waiting);
    const float w = ImGui::CalcTextSize(waiting).x;
    // Centred under the button and 2 below it, so the count is drawn outside the footer's own
    // height of 46.
    ImGui::SetCursorPos(ImVec2(right + (kRightW - w) / 2, top + kFooterH + 2));
    np_text(np_muted(theme), waiting);
  }
}

// ---- Modals ------------------------------------------------------------------------------------------

namespace {

// Joins a row with the password from a fresh guest UDP endpoint; 0 joined,
// else the join's answer (1 when no endpoint could be had).
int join_row(LauncherModel *m, const NpTable *t, const VelderLauncherCLobbyRow &row, const char *password) {
  char bind[64];
  // The message is written here and 1 returned; callers leave join_error alone on 1, so this more
  // exact text survives.
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
    np_put(m->lobby.join_error, "No free UDP port near 7778. Try again.");
    return 1;
  }
  const int result = np_call_or<qv::launcher::netplay::JoinLobby>(t, -1, &row, password, static_cast<const char *>(bind));
  // A refused join returns before any lobby state is touched, and the caller turns the code into a
  // message.
  if (result != 0) return result;
  LauncherLobbyState &l = m->lobby;
  // An id that starts with "lan:" marks a LAN or direct room, and what follows these four
  // characters is its address: "lan:host:7777" stores "host:7777". Other ids clear the address, so
  // none is left from an earlier LAN session.
  const bool lan = std::strncmp(row.id, "lan:", 4) == 0;
  l.lan_session = lan ? 1 : 0;
  np_put(l.lan_address, lan ? row.id + 4 : "");
  // A row that gives no usable maximum, such as the zeroed one built for a direct join, takes the
  // model's limit for that kind of room.
  l.room_max_players = row.max_players > 1 ? row.max_players : launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
  l.join_error[0] = '\0';
  l.status[0] = '\0';
  return 0;
}

void network_settings_modal(LauncherModel *m, const NpTable *t) {
  LauncherLobbyState &l = m->lobby;
  // The size is set only in the frame that opens the popup. ImGui applies it to the next window
  // begun, so setting it while closed would hit some other window. A height of 0 fits the content.
  if (l.network_settings_open && !ImGui::IsPopupOpen("Network Settings"))
    ImGui::SetNextWindowSize(ImVec2(520, 0));
  if (!prompt_begin("Network Settings", l.network_settings_open != 0)) return;
  ImGui::TextUnformatted("Lobby server URL");
  ImGui::SetNextItemWidth(440);
  const bool entered = ImGui::InputText("##lobby_server_url", l.lobby_url_edit, sizeof l.lobby_url_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
  if (shell_button("Cancel", ImVec2(120, 0))) {
    const char *server = np_call_or<qv::launcher::netplay::LobbyServerName>(t, static_cast<const char *>(nullptr));
    // Puts back the text the modal opened with, as long as the service still reports the same
    // server.
    np_put(l.lobby_url_edit, !np_empty(server) ? server : l.lobby_url);
    // Both steps are needed: the flag is what prompt_begin is given in the next frame, and the
    // popup is ImGui's own state.
    l.network_settings_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Kept in a constant so the disabled block opens and closes on the same answer. It also guards
  // the Enter key below, which the greyed Save button does not stop.
  const bool empty = !l.lobby_url_edit[0];
  if (empty) ImGui::BeginDisabled();
  const bool save = shell_button("Save", ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  if ((save || entered) && !empty) {
    // The edited text is stored first, since the stored copy is what the service is handed, and
    // the new server is set before connecting so that the fresh list comes from it.
    np_put(l.lobby_url, l.lobby_url_edit);
    np_call<qv::launcher::netplay::SetLobbyServer>(t, static_cast<const char *>(l.lobby_url));
    np_save_network_settings(m);
    np_connect_and_list(m);
    l.network_settings_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void join_lobby_modal(LauncherModel *m, const NpTable *t, const LauncherTheme *theme) {
  LauncherLobbyState &l = m->lobby;
  if (!prompt_begin("Join Lobby", l.password_prompt_open != 0)) return;
  ImGui::TextUnformatted("Password");
  ImGui::SetNextItemWidth(320);
  const bool entered = ImGui::InputText("##join_password", l.password, sizeof l.password,
                                        ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  // Drawn above the buttons, so a message set by a press below appears in the next frame.
  if (l.join_error[0]) np_text(np_warning(theme), l.join_error, 360);
  if (shell_button("Cancel", ImVec2(120, 0))) {
    l.password_prompt_open = 0;
    l.join_error[0] = '\0';
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (shell_button("Join", ImVec2(120, 0)) || entered) {
    VelderLauncherCLobbyRow row;
    std::memset(&row, 0, sizeof row);
    // The row is fetched again at the moment of joining, because the selection is just an index
    // into a list that may have changed while the password was typed. No selection or a failed
    // read counts as the lobby being gone.
    if (l.selected_lobby < 0 || !np_call_or<qv::launcher::netplay::LobbyAt>(t, 0, l.selected_lobby, &row)) {
      np_put(l.join_error, "Selected lobby is no longer available.");
    } else {
      // join_row compares and copies the id as a C string, so it has to end within its buffer.
      np_terminate(row.id);
      const int result = join_row(m, t, row, l.password);
      // Only 0 closes the modal. On -2, -3 and other failures it stays open with a message for
      // another try, and 1 keeps the text join_row has already written.
      if (result == 0) {
        l.password_prompt_open = 0;
        ImGui::CloseCurrentPopup();
      } else if (result == -2) {
        np_put(l.join_error, "Incorrect password.");
      } else if (result == -3) {
        np_put(l.join_error, "No LAN/Direct IP lobby at that address.");
      } else if (result != 1) {
        np_put(l.join_error, "Could not join lobby.");
      }
    }
  }
  ImGui::EndPopup();
}

}  // namespace

// Needs a model, a non-empty host and a port that passes np_port_text_valid. np_direct_join checks
// the same condition again, so it can be called without the button's guard.
bool np_direct_join_enabled(const LauncherModel *m) {
  return m && m->lobby.direct_host[0] && np_port_text_valid(m->lobby.direct_port);
}

// Returns 0 when joined, -1 without a message when there is no table or the fields are incomplete,
// 1 when it could not get as far as the join call, and otherwise the service's answer.
int np_direct_join(LauncherModel *m) {
  const NpTable *t = np_table(m);
  if (!t || !np_direct_join_enabled(m)) return -1;
  LauncherLobbyState &l = m->lobby;
  VelderLauncherCLobbyRow row;
  // No listing stands behind this row. Fields not filled in below stay zero, which lets join_row
  // choose the room size itself.
  std::memset(&row, 0, sizeof row);
  // The row's id is the address the session is started with: one cut to
  // the id's 40 bytes would name another host, so it must fit whole.
  const int id_length = std::snprintf(row.id, sizeof row.id, "lan:%s:%s", l.direct_host, l.direct_port);
  // snprintf returns the length the full text would have had. With 40 bytes, 39 characters fit:
  // "lan:", the second colon and a four-digit port take 9, leaving 30 for the host.
  if (id_length < 0 || size_t(id_length) >= sizeof row.id) {
    np_put(l.join_error, "That host name is too long to join directly; use its IP address.");
    return 1;
  }
  // This may be cut to the field's size without harm to the join, as the session address is taken
  // from the id.
  std::snprintf(row.name, sizeof row.name, "%s:%s", l.direct_host, l.direct_port);
  const int result = join_row(m, t, row, l.direct_password);
  if (result == 0) {
    // Only the flag is cleared here; the modal closes its own ImGui popup when it sees the 0.
    l.direct_join_open = 0;
  } else if (result == -2) {
    np_put(l.join_error, "Incorrect password.");
  } else if (result == -3) {
    np_put(l.join_error,
           "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
           "firewall allows the game port.");
  } else if (result != 1) {
    np_put(l.join_error, "Could not join (lobby full, already started, or game/version mismatch).");
  }
  return result;
}

namespace {

// The port field takes digits only.
int digits_only(ImGuiInputTextCallbackData *data) {
  // ImGui drops a typed character when the filter returns 1. This limits the characters only;
  // whether the number is a usable port is left to np_direct_join_enabled.
  return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

void direct_join_modal(LauncherModel *m, const LauncherTheme *theme) {
  LauncherLobbyState &l = m->lobby;
  if (!prompt_begin("Join Direct", l.direct_join_open != 0)) return;
  ImGui::TextUnformatted("Host IP");
  ImGui::SetNextItemWidth(320);
  ImGui::InputText("##direct_host", l.direct_host, sizeof l.direct_host);
  ImGui::TextUnformatted("Port");
  ImGui::SetNextItemWidth(120);
  ImGui::InputText("##direct_port", l.direct_port, sizeof l.direct_port, ImGuiInputTextFlags_CallbackCharFilter,
                   digits_only);
  ImGui::TextUnformatted("Password (optional)");
  ImGui::SetNextItemWidth(320);
  ImGui::InputText("##direct_password", l.direct_password, sizeof l.direct_password, ImGuiInputTextFlags_Password);
  if (l.join_error[0]) np_text(np_warning(theme), l.join_error, 420);
  if (shell_button("Cancel", ImVec2(120, 0))) {
    l.direct_join_open = 0;
    l.join_error[0] = '\0';
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Read after the input fields, so the button follows what was typed in this frame, and held
  // constant so the disabled block stays paired even though a join clears the open flag.
  const bool enabled = np_direct_join_enabled(m);
  if (!enabled) ImGui::BeginDisabled();
  // The join runs only on a press, and the popup closes only on 0; after a failure the fields keep
  // their text for a correction.
  if (shell_button("Join Direct", ImVec2(140, 0)) && np_direct_join(m) == 0) ImGui::CloseCurrentPopup();
  if (!enabled) ImGui::EndDisabled();
  ImGui::EndPopup();
}

void moderation_modal(LauncherModel *m, const LauncherTheme *theme) {
  LauncherLobbyState &l = m->lobby;
  if (l.moderation_open && !ImGui::IsPopupOpen("Ignored & Blocked")) ImGui::SetNextWindowSize(ImVec2(520, 0));
  if (!prompt_begin("Ignored & Blocked", l.moderation_open != 0)) return;
  const int count = velder_moderation_count();
  if (count <= 0) {
    ImGui::TextUnformatted("Nobody is ignored or blocked.");
    np_text(np_muted(theme), "Right-click a player's name to add one.");
  } else {
    np_text(np_muted(theme), "Names are only labels -- the list follows the account, so renaming does not escape it.",
            480);
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg)) {
      ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("##remove", ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableHeadersRow();
      std::string removed;
      for (int i = 0; i < count; ++i) {
        char id[kModerationIdSize] = "", label[kModerationLabelSize] = "";
        int level = 0;
        // An entry that cannot be read is left out before any ID is pushed or row begun, so
        // skipping it unbalances nothing.
        if (!velder_moderation_get(i, id, sizeof id, label, sizeof label, &level)) continue;
        // Each row's button has the same text, "Remove"; the index in the ID stack tells ImGui
        // which row was pressed.
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        char shown[128];
        emoji_display(label[0] ? label : "(unknown)", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableNextColumn();
        if (level == kModerationBlocked)
          np_text(np_warning(theme), "Blocked");
        else
          np_text(np_muted(theme), "Ignored");
        ImGui::TableNextColumn();
        // Copied into a string that outlives the loop, because the id buffer belongs to this one
        // pass. An empty string means no button was pressed.
        if (shell_button("Remove", ImVec2(84, 0))) removed = id;
        ImGui::PopID();
      }
      ImGui::EndTable();
      // Removed after the walk, so the rows stay put while they are drawn.
      if (!removed.empty()) velder_moderation_set(removed.c_str(), nullptr, kModerationNone);
    }
  }
  if (shell_button("Close", ImVec2(120, 0))) {
    l.moderation_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Calls each modal in turn without testing which is wanted: the ones defined here consult their
// own open flag on the model and return at once when prompt_begin reports them closed. Opening one
// elsewhere therefore takes no more than setting its flag.
void draw_netplay_modals(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  draw_netplay_player_modal(m, theme);
  network_settings_modal(m, t);
  draw_netplay_host_modal(m, theme);
  join_lobby_modal(m, t, theme);
  direct_join_modal(m, theme);
  draw_netplay_automatch_modal(m, theme);
  moderation_modal(m, theme);
  draw_netplay_report_modal(m, theme);
}

}  // namespace qv::launcher::netplay
