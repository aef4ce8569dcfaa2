// launcher/netplay/np_browser.cpp — the lobby browser (the rooms of the
// chosen mode, the players online and the server chat) and its modals:
// automatch with its "Match found" follow-up, the player name with the
// optional sign-in, and reporting a chat line.
//
// Index: browser frame; room list; players pane; browser page; automatch;
// player name; report.
#include "launcher/netplay/netplay_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/shell_layout.h"
#include "launcher/model/model_content.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/screens/lobby_helpers.h"
#include "launcher/services/moderation.h"

namespace qv::launcher::netplay {

// The two tables run in parallel: the report modal's combo picks an index by label, and
// np_send_report sends the code at the same index. Reordering or extending one without the other
// files reports under the wrong reason. The limits 0..6 and the combo's count of 7 must change
// with the size.
const char *const kNpReportCodes[7] = {"harassment", "hate_speech",    "threats", "sexual_content",
                                       "spam",       "cheating_claim", "other"};
const char *const kNpReportLabels[7] = {"Harassment", "Hate speech",    "Threats",       "Sexual content",
                                        "Spam",       "Cheating claim", "Something else"};

// ---- Browser frame -------------------------------------------------------------------------------

namespace {

// Runs its body once for each life of the page state: settings_read is set before the work, so
// later frames return at once. The settings are loaded first because the lobby_url test below
// reads the model.
void first_draw(LauncherModel *m, const NpTable *t) {
  NetplayPagesState &s = np_state();
  if (s.settings_read) return;
  s.settings_read = true;
  np_load_network_settings(m);
  // An empty lobby_url sends nothing, so the host keeps whatever server it already uses.
  if (m->lobby.lobby_url[0]) np_call<qv::launcher::netplay::SetLobbyServer>(t, static_cast<const char *>(m->lobby.lobby_url));
  np_call<qv::launcher::netplay::BrowserSwitchB>(t, 1);
  np_call<qv::launcher::netplay::BrowserSwitchA>(t, 1);
  np_refresh_host_ip(m);
}

// Compares only as many characters as the prefix has, so "Connecting to server" matches
// "Connecting". A text shorter than the prefix differs at its terminator and gives false.
bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// Called by draw_netplay before anything of the list is drawn. The order matters: settings, then
// the name prompt, then the listing request, then the pump, and last the questions about errors,
// launch, room and connection. For the room, the host's InLobby answer decides when that operation
// is offered; the model's in_lobby flag counts only when it is not.
void np_browser_frame(LauncherModel *m) {
  const NpTable *t = np_table(m);
  if (!t) return;
  LauncherLobbyState &l = m->lobby;
  first_draw(m, t);
  // name_prompted keeps the prompt from coming back each frame after it was closed without a name.
  // The modal's Cancel clears it again when the name is still empty, so the next visit asks once
  // more.
  if (np_effective_name(m)[0] == '\0' && !l.name_prompt_open && !l.name_prompted) {
    l.name_prompted = 1;
    l.name_error[0] = '\0';
    l.name_prompt_open = 1;
  }
  // lobby_list_requested latches the request, so the list is asked for once and not on each frame.
  // Mode 1 needs no server connection and requests directly; any other mode goes through
  // np_connect_and_list.
  if (!l.lobby_list_requested) {
    if (l.mode == 1) {
      np_call<qv::launcher::netplay::SetListingScope>(t, 1);
      np_call<qv::launcher::netplay::RequestLobbyList>(t);
      l.lobby_list_requested = 1;
      l.status[0] = '\0';
    } else {
      np_connect_and_list(m);
    }
    // The selection is an index into the host's list, so it means nothing once a new list has been
    // requested; -1 matches no row.
    l.selected_lobby = -1;
  }
  // The pump comes before the queries below, so they are asked after the host has had its turn in
  // this frame and not one frame late.
  np_call<qv::launcher::netplay::Pump>(t);
  np_ingest_last_error(m, t);
  // Taking a launch can change m->result, which draw_netplay checks right after this function to
  // stop drawing.
  if (np_call_or<qv::launcher::netplay::LaunchPending>(t, 0)) np_try_launch(m);
  // A room joined or created, here or through the server, is shown at once.
  if (np_offered<qv::launcher::netplay::InLobby>(t) ? np_call_or<qv::launcher::netplay::InLobby>(t, 0) != 0 : l.in_lobby != 0)
    launcher_model_set_view(m, kLauncherViewLobby);
  // Only a status that begins with "Connecting" is touched, so other messages, such as a refused
  // join, stay readable. Once connected it is cleared; with no connection and no attempt running
  // it becomes the failure sentence. That sentence no longer matches the prefix, so it is written
  // once.
  if (np_call_or<qv::launcher::netplay::ServerConnected>(t, 0)) {
    if (starts_with(l.status, "Connecting")) l.status[0] = '\0';
  } else if (np_call_or<qv::launcher::netplay::ServerConnecting>(t, 0) == 0 && l.lobby_list_requested && starts_with(l.status, "Connecting")) {
    np_put(l.status, "Could not reach lobby server.");
  }
}

// ---- Room list ----------------------------------------------------------------------------------------

namespace {

// np_join_selected takes no index, so the clicked row travels through selected_lobby. When the
// disc check fails the selection stays as it was, and the status line gets the disc's own note or,
// without one, a general sentence.
void join_clicked(LauncherModel *m, int index) {
  if (launcher_model_netplay_disc_ok(m)) {
    m->lobby.selected_lobby = index;
    np_join_selected(m);
  } else {
    np_put(m->lobby.status,
           m->disc_identity.note[0] ? m->disc_identity.note : "Mount the supported .cue dump before joining.");
  }
}

// The Join button must fit the row less its padding: a vertical cell padding of 2 leaves 32 - 4 =
// 28, which centres the 24-high button 2 below the content top. Padding above 4 leaves less than
// the button's height and makes the row grow.
constexpr float kRoomRowH = 32, kJoinW = 64, kJoinH = 24;

// A room row's cells: the row is kRoomRowH high with the cell padding, its
// content centred in what the padding leaves.
struct RowCells {
  float top, inner;
  // Reads the cursor at construction, so it must be built after the row's first column is selected
  // and before anything is drawn there; otherwise top is the height of some other item.
  RowCells() : top(ImGui::GetCursorPosY()), inner(kRoomRowH - 2 * ImGui::GetStyle().CellPadding.y) {}
  // Places the cursor of the current cell for content height high.
  void at(int column, float height) const {
    // The column is selected first because that moves the cursor to the cell's own start, which
    // would undo a height set earlier. The lower bound of 0 keeps content taller than the cell
    // from moving up into the row above.
    ImGui::TableSetColumnIndex(column);
    ImGui::SetCursorPosY(top + std::max(0.0f, (inner - height) / 2));
  }
  void text(int column) const { at(column, ImGui::GetTextLineHeight()); }
};

// Draws one room from a selectable over the whole row, then places the cells on top of it by hand.
// index is the host's list index, not the position on screen, and serves as the ImGui ID, the
// selection and the join target alike.
void room_row(LauncherModel *m, const LauncherTheme *theme, int index, const VelderLauncherCLobbyRow &row) {
  ImGui::TableNextRow(0, kRoomRowH);
  ImGui::TableSetColumnIndex(0);
  const RowCells cells;
  const float left = ImGui::GetCursorPosX();
  ImGui::PushID(index);
  // The selectable spans all columns, so it has to allow overlap or it would take the clicks meant
  // for the Join button. Double clicks are let through as well: the first click selects the row
  // and clears the status, the second joins.
  if (ImGui::Selectable("##lobby_row", m->lobby.selected_lobby == index,
                        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                            ImGuiSelectableFlags_AllowDoubleClick,
                        ImVec2(0, cells.inner))) {
    m->lobby.selected_lobby = index;
    m->lobby.status[0] = '\0';
    if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
  }
  // Placed, not put on the selectable's line, which would give the name that
  // line's height and the row more than its own.
  ImGui::SetCursorPos(ImVec2(left, cells.top + std::max(0.0f, (cells.inner - ImGui::GetTextLineHeight()) / 2)));
  np_draw_country_flag(theme, row.country);
  // The case with both marks is tested first; after it, kind 1 means an unlocked PSX-Link room,
  // and locked alone a room of another kind.
  const char *tags = row.kind == 1 && row.locked ? "  [PSX-Link] [locked]"
                     : row.kind == 1             ? "  [PSX-Link]"
                     : row.locked                ? "  [locked]"
                                                 : "";
  char name[96], shown[192];
  np_put(name, (std::string(row.name[0] ? row.name : "Unnamed lobby") + tags).c_str());
  emoji_display(name, shown, sizeof shown);
  ImGui::TextUnformatted(shown);
  cells.text(1);
  ImGui::Text("%d/%d", row.players, row.max_players);
  cells.text(2);
  if (row.spectators_on && row.spectator_capacity > 0)
    ImGui::Text("%d/%d", row.spectators, row.spectator_capacity);
  else
    np_text(np_muted(theme), "No");
  cells.text(3);
  // A negative latency means unknown and shows a dash. An estimate carries a tilde and the muted
  // colour, so 45 shows as "~45 ms" when estimated and "45 ms" when measured.
  if (row.latency_ms < 0) np_text(np_muted(theme), "\xe2\x80\x94");
  else if (row.latency_estimated) ImGui::TextColored(np_muted(theme), "~%d ms", row.latency_ms);
  else ImGui::Text("%d ms", row.latency_ms);
  cells.at(4, kJoinH);
  // The answer is kept in ok so that BeginDisabled and EndDisabled stay paired even if the click
  // handled between them changes the model.
  const bool ok = launcher_model_netplay_disc_ok(m) != 0;
  if (!ok) ImGui::BeginDisabled();
  if (shell_button("Join", ImVec2(kJoinW, kJoinH))) join_clicked(m, index);
  if (!ok) ImGui::EndDisabled();
  ImGui::PopID();
}

// A width or height of 0 lets the child fill what is left in that direction; draw_netplay passes 0
// when there is no pane beside or chat below. EndChild is called whatever BeginChild returns, as
// Dear ImGui requires.
void room_list(LauncherModel *m, const NpTable *t, const LauncherTheme *theme, float width, float height) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::BeginChild("netplay_lobbies", ImVec2(width, height), false);
  ImGui::PopStyleColor();
  np_text(np_heading(theme), "LOBBIES");
  if (m->lobby.status[0]) np_text(np_warning(theme), m->lobby.status, -1);
  np_push_blocks(m);
  // Sent on each frame, before the count and rows are read, so the rows are asked for under the
  // scope of the current mode: 1 for mode 1, 2 for any other.
  np_call<qv::launcher::netplay::SetListingScope>(t, m->lobby.mode == 1 ? 1 : 2);
  if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    const int count = np_call_or<qv::launcher::netplay::LobbyCount>(t, 0);
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      VelderLauncherCLobbyRow row{};
      // A row the host refuses is skipped while i goes on, so the indexes of later rows still
      // match the host's list.
      if (!np_call_or<qv::launcher::netplay::LobbyAt>(t, 0, i, &row)) continue;
      // The host fills these character arrays, so each is given a terminator before it is read as
      // a C string.
      np_terminate(row.id), np_terminate(row.name), np_terminate(row.country);
      room_row(m, theme, i, row);
      ++shown;
    }
    // Tests the rows drawn and not count, so the message also appears when the host reports rooms
    // but delivers none of them.
    if (shown == 0) {
      ImGui::TableNextRow(0, kRoomRowH);
      ImGui::TableSetColumnIndex(0);
      RowCells().text(0);
      ImGui::TextUnformatted("No lobbies yet - host one.");
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

// ---- Players pane ---------------------------------------------------------------------------------------

void online_row(LauncherModel *m, const LauncherTheme *theme, const NpOnlinePlayer &p) {
  ImGui::TableNextRow(0, 26);
  ImGui::TableSetColumnIndex(0);
  np_draw_country_flag(theme, p.country);
  char name[128];
  emoji_display(p.name[0] ? p.name : "Player", name, sizeof name);
  if (p.is_self) {
    np_text(np_heading(theme), name);
    ImGui::SameLine();
    np_text(np_muted(theme), "(you)");
  } else {
    ImGui::TextUnformatted(name);
    // The menu belongs to the name drawn just before it. No chat line stands behind this row, so
    // the line id is null.
    np_player_menu(m, theme, p.account_id, p.name, nullptr);
    if (velder_moderation_is_ignored(p.account_id)) {
      ImGui::SameLine();
      np_text(np_muted(theme), "(ignored)");
    }
  }
  ImGui::TableSetColumnIndex(1);
  if (p.in_lobby) {
    if (p.hosting) np_text(np_highlight(theme), "Hosting");
    else ImGui::TextUnformatted("In lobby");
    // Refers to whichever of the two texts was drawn last, so both "Hosting" and "In lobby" show
    // the room's name.
    if (ImGui::IsItemHovered()) {
      char lobby[128];
      emoji_display(p.lobby_name, lobby, sizeof lobby);
      ImGui::SetTooltip("%s", lobby);
    }
  } else {
    np_text(np_muted(theme), "Browsing");
  }
}

void players_pane(LauncherModel *m, const NpTable *t, const LauncherTheme *theme, float height) {
  ImGui::BeginChild("netplay_online", ImVec2(300, height), true);
  // The number in the heading is the host's count, taken before blocked players are left out of
  // the table below.
  const int count = np_call_or<qv::launcher::netplay::OnlineCount>(t, 0);
  np_text(np_primary(theme), "PLAYERS ONLINE");
  ImGui::SameLine();
  ImGui::TextColored(np_muted(theme), "%d", count);
  np_tooltip("Players on the lobby server for this game.");
  if (count < 1) {
    np_text(np_muted(theme), "Nobody else is online for this game.", -1);
  } else if (ImGui::BeginTable("netplay_online_table", 2)) {
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
    for (int i = 0; i < count; ++i) {
      NpOnlinePlayer p{};
      if (!np_call_or<qv::launcher::netplay::OnlineAt>(t, 0, i, &p)) continue;
      np_terminate(p.name), np_terminate(p.account_id), np_terminate(p.country), np_terminate(p.lobby_name);
      // Blocked players are hidden here, while ignored ones stay listed with a mark in online_row.
      // The local player's row is exempt from the test.
      if (!p.is_self && velder_moderation_is_blocked(p.account_id)) continue;
      ImGui::PushID(i);
      online_row(m, theme, p);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

}  // namespace

// ---- Browser page ----------------------------------------------------------------------------------------

void draw_netplay(LauncherModel *m, const LauncherTheme *theme) {
  // Measures the space only after the display size combo has taken its part, then divides it: the
  // room list at the left, the players pane at the right when there is width for it, and the
  // server chat below both. Pane and chat belong to mode 2.
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  np_display_size_combo(m);
  np_browser_frame(m);
  // np_browser_frame may just have accepted a launch; the launcher is then on its way out and the
  // rest of the page is not drawn.
  if (m->result != kLauncherExitRunning) return;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const bool online = m->lobby.mode == 2;
  // The pane takes 320: 300 for itself and 20 for the gap. The limit of 880 therefore leaves the
  // room list at least 560.
  const bool players = online && np_offered<qv::launcher::netplay::OnlineCount>(t) && np_offered<qv::launcher::netplay::OnlineAt>(t) && avail.x >= 880;
  ChatPanelIo chat{};
  const bool server_chat = online && np_chat_io(t, true, &chat) && np_call_or<qv::launcher::netplay::ServerConnected>(t, 0) != 0;
  const float gap = std::max(10.0f, 2 * ImGui::GetStyle().ItemSpacing.y);
  // The chat below is 230 high. With 700 available and a gap of 10, the list gets 700 - 230 - 10 -
  // 2 = 458. At 430 or less it gets half, so 400 gives 200. Without the chat, 0 lets the list fill
  // the page.
  const float list_h = server_chat && avail.y > 430 ? avail.y - 230 - gap - 2 : (server_chat ? avail.y * 0.5f : 0);
  const float list_w = players ? avail.x - 320 : 0;
  const float list_top = ImGui::GetCursorPosY();
  room_list(m, t, theme, list_w, list_h);
  if (players) {
    ImGui::SameLine(0, 20);
    players_pane(m, t, theme, list_h);
  }
  if (server_chat) {
    // Placed from the saved top of the list, so the chat starts at the same height whether or not
    // the players pane was drawn beside the list.
    ImGui::SetCursorPosY(list_top + list_h + gap);
    ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230), false);
    LauncherLobbyState &l = m->lobby;
    draw_chat_panel(m, theme, chat, "server_chat", "SERVER CHAT",
                    "Everyone online for this game sees this \xe2\x80\x94 no history, only what is said while you are "
                    "here.",
                    "Message everyone playing this game\xe2\x80\xa6", "Server chat is not available right now.",
                    l.server_chat, &l.server_chat_seen, &l.server_chat_refocus);
    ImGui::EndChild();
  }
}

// ---- Automatch -------------------------------------------------------------------------------------------

namespace {

// Follows the host's automatch state on each frame: 2 asks for an answer, 3 waits for the other
// player, and any other value closes the popup. match_found_shown makes OpenPopup run once per
// match, and leaving states 2 and 3 arms it for the next.
void match_found(LauncherModel *m, const NpTable *t, const LauncherTheme *theme) {
  LauncherLobbyState &l = m->lobby;
  const int state = np_call_or<qv::launcher::netplay::AutomatchState>(t, 0);
  if (state != 2 && state != 3) {
    l.match_found_shown = 0;
    if (ImGui::IsPopupOpen("Match found")) {
      // CloseCurrentPopup acts only on the popup being drawn, so closing it from here means
      // beginning and ending it once more.
      if (ImGui::BeginPopupModal("Match found")) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    return;
  }
  if (!l.match_found_shown) {
    l.match_found_shown = 1;
    ImGui::OpenPopup("Match found");
  }
  if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Starts zeroed, so when MatchInfo gives nothing the strings are empty and the fallback wording
  // below is used.
  NpMatch match{};
  const bool have = np_call_or<qv::launcher::netplay::MatchInfo>(t, 0, &match) != 0;
  np_terminate(match.opponent), np_terminate(match.handle), np_terminate(match.queue), np_terminate(match.country);
  const char *opponent = match.opponent[0] ? match.opponent : "Opponent";
  if (have) {
    np_draw_country_flag(theme, match.country);
    ImGui::TextUnformatted(opponent);
    if (match.handle[0]) ImGui::TextColored(np_muted(theme), "@%s", match.handle);
    if (match.queue[0]) ImGui::TextColored(np_muted(theme), "Queue: %s", match.queue);
    if (match.latency_ms < 0) np_text(np_muted(theme), "Estimated latency: unknown");
    else ImGui::TextColored(np_muted(theme), "Estimated latency: ~%d ms", match.latency_ms);
  } else {
    ImGui::TextUnformatted("An opponent is ready.");
  }
  if (state == 3) {
    ImGui::TextColored(np_heading(theme), "Waiting for %s to accept...", match.opponent[0] ? match.opponent : "the other player");
    np_text(np_muted(theme), "If they decline you go back to the front of the queue, not the back.");
  } else {
    // The countdown is shown only with match data, since decline_in_s would otherwise be the zero
    // it started with. It changes to the warning colour at 5 seconds.
    if (have)
      ImGui::TextColored(match.decline_in_s > 5 ? np_primary(theme) : np_warning(theme), "Auto-declines in %ds",
                         match.decline_in_s);
    if (ImGui::Button("Accept", ImVec2(140, 34))) np_call<qv::launcher::netplay::AnswerMatch>(t, 1);
    ImGui::SameLine();
    if (ImGui::Button("Decline", ImVec2(140, 34))) np_call<qv::launcher::netplay::AnswerMatch>(t, 0);
    np_text(np_muted(theme), "Declining or letting this lapse puts you on a short queue cooldown.");
  }
  ImGui::EndPopup();
}

}  // namespace

void draw_netplay_automatch_modal(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  LauncherLobbyState &l = m->lobby;
  if (prompt_begin("Automatch", l.automatch_requested != 0)) {
    np_text(np_primary(theme),
            "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
            "queueing here, so neither side can change them once a pair is found.",
            420);
    const int count = np_call_or<qv::launcher::netplay::QueueCount>(t, 0);
    for (int i = 0; i < count; ++i) {
      NpQueue q{};
      if (!np_call_or<qv::launcher::netplay::QueueAt>(t, 0, i, &q)) continue;
      np_terminate(q.id), np_terminate(q.label), np_terminate(q.description), np_terminate(q.release);
      ImGui::PushID(i);
      if (ImGui::Button(q.label[0] ? q.label : q.id, ImVec2(280, 34))) {
        np_automatch_queue(m, q.id);
        // Both steps are needed: CloseCurrentPopup ends the popup, and the cleared flag stops
        // prompt_begin from being told on the next frame that it is still wanted.
        l.automatch_requested = 0;
        ImGui::CloseCurrentPopup();
      }
      if (q.description[0]) np_text(np_muted(theme), q.description, 420);
      if (q.release[0]) ImGui::TextColored(np_muted(theme), "Release %s", q.release);
      ImGui::PopID();
    }
    if (count == 0) np_text(np_warning(theme), "This server has no automatch queues.");
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
      l.automatch_requested = 0;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // Outside the Automatch prompt on purpose of order: a match is usually found after the queue
  // prompt has closed, so this has to run whether or not that prompt is drawn.
  match_found(m, t, theme);
}

// ---- Player name -----------------------------------------------------------------------------------------

bool np_save_player_name(LauncherModel *m, char *name) {
  // Returns true only after the name was handed on and the prompt flag cleared; the modal closes
  // on that answer. Each refusal of the name leaves the prompt open with a sentence in name_error,
  // and an empty name changes nothing.
  const NpTable *t = np_table(m);
  if (!t || np_empty(name)) return false;
  LauncherLobbyState &l = m->lobby;
  // A nonzero answer is a refusal. A host without this check accepts the name at this step.
  if (np_offered<qv::launcher::netplay::CheckName>(t) && np_call_or<qv::launcher::netplay::CheckName>(t, 0, static_cast<const char *>(name)) != 0) {
    np_put(l.name_error, "That name can't be used. Please pick another one.");
    return false;
  }
  // State 2 is signed in: the name goes to the account, which may refuse it, and the stored guest
  // name in the settings stays untouched. In any other state the name is kept in the settings.
  if (np_call_or<qv::launcher::netplay::SigninState>(t, 0) == 2) {
    if (np_call_or<qv::launcher::netplay::SetDisplayName>(t, 0, static_cast<const char *>(name)) != 0) {
      np_put(l.name_error, "That name can't be used. Please pick another one.");
      return false;
    }
    np_call<qv::launcher::netplay::SetPlayerName>(t, static_cast<const char *>(name));
  } else {
    // The old default has to be built before netplay_name changes, or there would be nothing to
    // compare with. With the name Ann, a lobby called "Ann's Lobby" becomes "Bo's Lobby" when Bo
    // is saved, while a title the player typed is kept.
    char old_default[96];
    std::snprintf(old_default, sizeof old_default, "%s's Lobby", np_effective_name(m));
    const bool follow = !m->lobby_name[0] || std::strcmp(m->lobby_name, old_default) == 0;
    np_put(m->settings.netplay_name, name);
    if (follow) std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", np_effective_name(m));
    np_call<qv::launcher::netplay::SetPlayerName>(t, static_cast<const char *>(m->settings.netplay_name));
  }
  l.name_prompt_open = 0;
  l.name_error[0] = '\0';
  return true;
}

namespace {

// The sign-in block of the name modal; true when signed in.
bool signin_block(LauncherModel *m, const NpTable *t, const LauncherTheme *theme) {
  // Draws nothing and returns false when sign-in is not offered, so the modal falls back to the
  // plain guest wording. Otherwise state 2 is signed in, 1 waits for the browser, and the rest
  // show the sign-in button, with state 3 adding the service's error.
  if (np_call_or<qv::launcher::netplay::SigninOffered>(t, 0) == 0 || !np_offered<qv::launcher::netplay::SigninState>(t)) return false;
  const int state = np_call_or<qv::launcher::netplay::SigninState>(t, 0);
  LauncherLobbyState &l = m->lobby;
  if (state == 2) {
    const char *account = np_call_or<qv::launcher::netplay::AccountName>(t, static_cast<const char *>(nullptr));
    char shown[128];
    emoji_display(np_empty(account) ? "Signed in" : account, shown, sizeof shown);
    np_text(np_muted(theme), "Signed in as");
    np_text(np_highlight(theme), shown);
    // The handle is looked up by account name, so without a name there is no lookup.
    const char *handle = np_empty(account) ? nullptr : np_call_or<qv::launcher::netplay::AccountHandle>(t, static_cast<const char *>(nullptr), account);
    if (!np_empty(handle)) ImGui::TextColored(np_muted(theme), "@%s", handle);
    if (ImGui::Button("Sign out", ImVec2(120, 0))) {
      np_call<qv::launcher::netplay::SignOut>(t);
      l.name_error[0] = '\0';
    }
  } else if (state == 1) {
    np_text(np_heading(theme), "Waiting for Discord\xe2\x80\xa6");
    np_text(np_muted(theme), "Finish signing in on the page that opened in your browser, then come back here.", 360);
  } else {
    np_text(np_muted(theme),
            "Sign in with Discord so your name is yours across sessions. Optional \xe2\x80\x94 you can play as a guest.",
            360);
    if (ImGui::Button("Sign in with Discord", ImVec2(200, 0))) {
      // The fallback of -1 makes a missing operation count as a failed start, so the player gets a
      // sentence instead of a button that does nothing.
      if (np_call_or<qv::launcher::netplay::BeginSignin>(t, -1) != 0) {
        const char *error = np_call_or<qv::launcher::netplay::SigninError>(t, static_cast<const char *>(nullptr));
        np_put(l.name_error, np_empty(error) ? "Could not start the sign-in." : error);
      } else {
        l.name_error[0] = '\0';
      }
    }
    const char *error = state == 3 ? np_call_or<qv::launcher::netplay::SigninError>(t, static_cast<const char *>(nullptr)) : nullptr;
    if (!np_empty(error)) np_text(np_warning(theme), error, 360);
  }
  ImGui::Separator();
  return state == 2;
}

}  // namespace

void draw_netplay_player_modal(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  LauncherLobbyState &l = m->lobby;
  // Static because the edited text must outlive the frame; the model's name changes only on Save.
  static char s_name[64];
  // Filled only while the popup is not yet open. Copying on each frame would overwrite what the
  // player is typing.
  if (l.name_prompt_open && !ImGui::IsPopupOpen("Player Name")) np_put(s_name, np_effective_name(m));
  if (!prompt_begin("Player Name", l.name_prompt_open != 0)) return;
  const bool signed_in = signin_block(m, t, theme);
  ImGui::TextUnformatted(signed_in ? "Display name (other players see this)" : "Player name");
  ImGui::SetNextItemWidth(320);
  const bool entered =
      ImGui::InputText("##player_name", s_name, sizeof s_name, ImGuiInputTextFlags_EnterReturnsTrue);
  // With EnterReturnsTrue the input reports only the Enter key, so edits are detected separately
  // here; the first one removes the old refusal.
  if (ImGui::IsItemEdited()) l.name_error[0] = '\0';
  if (l.name_error[0]) np_text(np_warning(theme), l.name_error, 360);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    np_put(s_name, np_effective_name(m));
    l.name_prompt_open = 0;
    // Cancelling without any usable name leaves the netplay pages, and clearing name_prompted lets
    // np_browser_frame ask again on the next visit.
    if (!s_name[0]) {
      l.name_prompted = 0;
      launcher_model_set_view(m, kLauncherViewDashboard);
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool empty = !s_name[0];
  if (empty) ImGui::BeginDisabled();
  const bool save = ImGui::Button("Save", ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  // Enter does not pass through the disabled Save button, so it needs its own test for an empty
  // name. A refused name keeps the popup open.
  if ((save || (entered && !empty)) && np_save_player_name(m, s_name)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// ---- Report ------------------------------------------------------------------------------------------------

bool np_send_report(LauncherModel *m) {
  const NpTable *t = np_table(m);
  LauncherLobbyState &l = m->lobby;
  if (!np_offered<qv::launcher::netplay::ReportMessage>(t) || !l.report_line_id[0]) return false;
  // The operation takes an array of line ids with a count; a report from here always holds one.
  const char *ids[1] = {l.report_line_id};
  // An index outside the table falls back to 0, "harassment", so the lookup in kNpReportCodes
  // stays in bounds even when the modal has not corrected the value.
  const int reason = l.report_reason >= 0 && l.report_reason <= 6 ? l.report_reason : 0;
  if (np_call_or<qv::launcher::netplay::ReportMessage>(t, -1, static_cast<const char *const *>(ids), 1, kNpReportCodes[reason],
                                    static_cast<const char *>(l.report_note)) != 0) {
    np_put(l.report_error, "Could not send the report. Are you still connected?");
    return false;
  }
  l.report_open = 0;
  np_put(l.status, "Report sent to the moderation queue.");
  return true;
}

void draw_netplay_report_modal(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  LauncherLobbyState &l = m->lobby;
  np_modal_width(520);
  if (!prompt_begin("Report Message", l.report_open != 0)) return;
  char author[128];
  emoji_display(l.report_author, author, sizeof author);
  np_text(np_muted(theme), "Reporting a message from");
  ImGui::TextUnformatted(author);
  // Corrected before the combo reads it, so the reason on screen is the one np_send_report will
  // send.
  if (l.report_reason > 6 || l.report_reason < 0) l.report_reason = 0;
  ImGui::TextUnformatted("Reason");
  ImGui::SetNextItemWidth(260);
  ImGui::Combo("##report_reason", &l.report_reason, kNpReportLabels, 7);
  ImGui::TextUnformatted("Anything to add (optional)");
  ImGui::SetNextItemWidth(460);
  ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", l.report_note, sizeof l.report_note);
  np_text(np_muted(theme),
          "The server already has the message and records its own copy, along with a little of the conversation "
          "around it. Nothing is sent from here except the reason and your note.",
          460);
  if (l.report_error[0]) np_text(np_warning(theme), l.report_error);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    l.report_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // The same two conditions np_send_report tests. A failed send leaves the modal open with the
  // note intact and its error shown from the next frame.
  const bool enabled = np_offered<qv::launcher::netplay::ReportMessage>(t) && l.report_line_id[0];
  if (!enabled) ImGui::BeginDisabled();
  if (ImGui::Button("Send Report", ImVec2(150, 0)) && np_send_report(m)) ImGui::CloseCurrentPopup();
  if (!enabled) ImGui::EndDisabled();
  ImGui::EndPopup();
}

}  // namespace qv::launcher::netplay
