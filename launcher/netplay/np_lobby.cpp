// launcher/netplay/np_lobby.cpp — the lobby page: the seat tables (two
// console tables in a linked room), the spectator table, the BIOS agreement
// banner, seat-swap requests, the room chat, the modals and prompts; and the
// footer with Leave, Settings, Mods and the host's PLAY, which pushes the
// automatic input delay and prediction before it starts the match.
//
// Index: match start; swap requests; seats pane; lobby page; footer.
#include "launcher/netplay/netplay_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/model_gates.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/screens/lobby_helpers.h"

namespace qv::launcher::netplay {

namespace {

// Seconds for which further seat requests are turned down after the player refuses one.
// np_answer_swap adds it to the current time to get the deadline.
constexpr double kSwapDeclineS = 30.0;
constexpr float kSeatRowH = 42;

}  // namespace

// ---- Match start --------------------------------------------------------------------------------------

int np_auto_input_delay(int latency, bool rollback) {
  if (rollback) {
    // The bounds are exclusive, so 49 ms gives 4 and exactly 50 ms gives 5. Zero or negative
    // latency also lands here.
    if (latency < 50) return 4;
    if (latency < 80) return 5;
    if (latency < 120) return 7;
    if (latency < 160) return 8;
    if (latency < 200) return 9;
    return 10;
  }
  if (latency <= 0) return 4;
  // Adding 32 before the integer division rounds up, and 3 frames of padding follow. 100 ms gives
  // 132 / 33 = 4, plus 3 = 7. From 529 ms on, the cap holds the result at 20.
  return std::min(20, (latency + 32) / 33 + 3);
}

// Prediction is the delay plus 4, with the delay raised to at least 2, so results run from 6 to
// 16. A delay of 7 gives 11, and a delay of 12 or more gives 16.
int np_auto_prediction(int delay) { return std::min(16, std::max(delay, 2) + 4); }

// Returns the reason PLAY is blocked, or null when the match may start. The first failing test
// wins, so the host sees one reason at a time, and their own missing game or files come before
// what the other players still lack.
const char *np_play_blocker(const LobbySnapshot &s) {
  if (s.seated < 2) return "Waiting for another player to join";
  if (s.cannot_launch) return "Select your copy of the game first";
  if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
  if (s.not_ready_count > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
  if (s.needs_files_count > 0) return "Waiting for every player to select the files this lobby's mods need";
  return nullptr;
}

namespace {

// Finds the largest latency among the other people in the room, spectators included. Unoccupied
// rows and the player's own row are skipped. Starting from 0 means a negative reading cannot win,
// and an empty room returns 0, which yields a delay of 4 in both modes.
int highest_peer_latency(const LobbySnapshot &s) {
  int highest = 0;
  const auto look = [&](const NpMember &r, bool occupied) {
    if (occupied && !r.is_self) highest = std::max(highest, static_cast<int>(r.latency_ms));
  };
  for (int i = 0; i < kNpSeats; ++i) look(s.seats[i], s.seat_occupied[i]);
  for (int i = 0; i < kNpSpectatorRows; ++i) look(s.spectators[i], s.spectator_occupied[i]);
  return highest;
}

}  // namespace

// Pushes the match settings to the netplay table and then asks it to start. The order matters: the
// delay depends on the rollback mode, and the prediction depends on the delay, so each is settled
// before the next. With rollback on and a highest latency of 100 ms, the automatic values are
// delay 7 and prediction 11.
void np_start_match(LauncherModel *m, const LobbySnapshot &s) {
  const NpTable *t = np_table(m);
  if (!t) return;
  LauncherLobbyState &l = m->lobby;
  np_call<qv::launcher::netplay::SetRollbackEnabled>(t, static_cast<int>(l.rollback));
  const int latency = highest_peer_latency(s);
  // A manual delay is left as it stands in the lobby state. The model field is changed only if the
  // table can also take the value, so the screen and the session do not drift apart here.
  if (!l.manual_delay && np_offered<qv::launcher::netplay::SetInputDelay>(t)) {
    l.input_delay = np_auto_input_delay(latency, l.rollback != 0);
    np_call<qv::launcher::netplay::SetInputDelay>(t, static_cast<int>(l.input_delay));
  }
  if (l.rollback && !l.manual_prediction && np_offered<qv::launcher::netplay::SetInputPrediction>(t)) {
    // Uses whatever delay is now in force, automatic or manual. A manual delay of 9 therefore
    // still gives an automatic prediction of 13.
    l.input_prediction = np_auto_prediction(l.input_delay);
    np_call<qv::launcher::netplay::SetInputPrediction>(t, static_cast<int>(l.input_prediction));
  }
  // Mods count as ready when no row of the plan is unavailable. This is reported before
  // StartMatch.
  np_call<qv::launcher::netplay::SetModsReady>(t, np_call_or<qv::launcher::netplay::PlanUnavailableCount>(t, 0) == 0 ? 1 : 0);
  // Any non-zero result is a failure, and the -1 fallback falls in with it. The page then stays
  // open with the message in the status line.
  if (np_call_or<qv::launcher::netplay::StartMatch>(t, -1, static_cast<const VelderLauncherCSettings *>(&m->settings)) != 0) {
    np_put(l.status, "Could not start lobby (need at least two players, or server rejected start).");
    return;
  }
  l.status[0] = '\0';
  // The launch may already be pending when StartMatch returns. If it is not, draw_lobby asks
  // LaunchPending again on later frames and launches from there.
  if (np_call_or<qv::launcher::netplay::LaunchPending>(t, 0))
    np_try_launch(m);
  else
    np_put(l.status, "Starting match\xe2\x80\xa6");
}

// Resets the lobby fields, tells the netplay table to leave and switches back to the netplay view.
void np_leave_lobby(LauncherModel *m) {
  const NpTable *t = np_table(m);
  if (!t) return;
  LauncherLobbyState &l = m->lobby;
  np_state().lobby_rom_dismissed = false;
  l.in_lobby = 0;
  // Both modals are drawn from these flags, so one left set would still ask for its modal when a
  // lobby page is next drawn.
  l.settings_modal_open = l.mods_modal_open = 0;
  l.room_max_players = 0;
  np_call<qv::launcher::netplay::LeaveLobby>(t, 0);
  l.lobby_list_requested = 0;
  launcher_model_set_view(m, kLauncherViewNetplay);
}

// ---- Swap requests ------------------------------------------------------------------------------------

bool np_swap_request_follow(LauncherModel *m, const NpTable *t, char *name, size_t size, int *slot) {
  if (!m || !t || !name || size == 0 || !slot) return false;
  // The outputs get defaults before the call, so a caller reads an empty name and slot -1 when
  // nothing has been written.
  name[0] = '\0';
  *slot = -1;
  if (!np_call_or<qv::launcher::netplay::IncomingSwap>(t, 0, name, static_cast<int>(size), slot)) return false;
  // Ends the string whatever the call wrote into the buffer. The size was checked to be non-zero
  // above, so the index is in range.
  name[size - 1] = '\0';
  if (np_now() < np_state().swap_decline_until) {
    np_call<qv::launcher::netplay::AnswerSwap>(t, 0);
    return false;
  }
  return true;
}

// Sends the player's answer. A refusal also starts the decline period: one given at time 100 turns
// down requests until 130. Accepting leaves any existing deadline alone.
void np_answer_swap(LauncherModel *m, bool accept) {
  np_call<qv::launcher::netplay::AnswerSwap>(np_table(m), accept ? 1 : 0);
  if (!accept) np_state().swap_decline_until = np_now() + kSwapDeclineS;
}

namespace {

// Opens the seat request popup and handles its two buttons. It runs each frame that draw_lobby
// gets this far, because ImGui needs the popup submitted again every frame.
void swap_prompt(LauncherModel *m, const NpTable *t, const LobbySnapshot &s) {
  // The name and slot are kept between frames because the popup can outlive the report that opened
  // it. On a frame where np_swap_request_follow returns false, the locals are blank but the popup
  // still has text to show.
  static char s_name[64];
  static int s_slot = -1;
  char name[64];
  int slot = -1;
  if (np_swap_request_follow(m, t, name, sizeof name, &slot)) {
    np_put(s_name, name);
    s_slot = slot;
    // Opening is requested only while the popup is closed, since the same request may be reported
    // on many frames.
    if (!ImGui::IsPopupOpen("Swap seats?")) ImGui::OpenPopup("Swap seats?");
  }
  if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text("%s wants to swap seats with you.", s_name[0] ? s_name : "Another player");
  // Slots count from 0 and labels from 1, and spectator slots begin at spectator_base. With a base
  // of 4, slot 1 reads P2 and slot 5 reads S2. A negative slot leaves the line out.
  if (s_slot >= 0) {
    if (s.spectator_rows == 0 || s_slot < s.spectator_base)
      ImGui::Text("They are in P%d; you would move there.", s_slot + 1);
    else
      ImGui::Text("They are watching from S%d; you would move there and they would take your seat.",
                  s_slot - s.spectator_base + 1);
  }
  if (ImGui::Button("Swap", ImVec2(120, 0))) {
    np_answer_swap(m, true);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Keep my seat", ImVec2(140, 0))) {
    np_answer_swap(m, false);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// ---- Seats pane ---------------------------------------------------------------------------------------

void seat_table(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const char *id,
                const LobbySeatView *views, int count, int which, int first_row, int rows, bool host) {
  const LobbySeatView &v = views[which];
  // The 6 must match the number of column setups below. EndTable may be called only when
  // BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg)) return;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(v.spectator ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  // The second bound stops at the end of the view. In a linked room with 3 seats, the second
  // console table starts at row 2 and draws that row alone.
  for (int r = first_row; r < first_row + rows && r < v.rows; ++r)
    draw_lobby_seat_row(m, theme, t, v, r, views, count, host, kSeatRowH);
  ImGui::EndTable();
}

// Tells players which BIOS the session will use, on the psx profile only. It looks at occupied
// seats, not spectators, so no banner appears when the host is not seated.
void bios_banner(const LauncherModel *m, const LauncherTheme *theme, const LobbySnapshot &s) {
  if (!launcher_model_profile_is(m, "psx") || s.seat_count < 1) return;
  bool host_seen = false, host_openbios = false, agree = true;
  for (int i = 0; i < s.seat_count; ++i) {
    if (!s.seat_occupied[i]) continue;
    const NpMember &r = s.seats[i];
    // The comma joins both assignments under the one if. A host whose BIOS is not yet known is
    // treated as using OpenBIOS.
    if (r.host) host_seen = true, host_openbios = !r.bios_known || r.uses_openbios;
    // One seated player with an unknown BIOS or without the SCPH file is enough to break the
    // agreement.
    if (!r.bios_known || !r.has_scph) agree = false;
  }
  if (!host_seen) return;
  ImGui::Dummy(ImVec2(0, 8));
  const char *note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
  char text[256];
  // The host's choice is tested first, so the agreement matters only when the host is not on
  // OpenBIOS. A host with the SCPH file and a guest without it end in the warning branch.
  if (host_openbios) {
    std::snprintf(text, sizeof text, "Host has selected OpenBIOS for this session.%s", note);
    np_text(np_highlight(theme), text, -1);
  } else if (agree) {
    std::snprintf(text, sizeof text, "All users agree on proprietary BIOS SCPH1001.bin for this session.%s", note);
    np_text(np_highlight(theme), text, -1);
  } else {
    std::snprintf(text, sizeof text,
                  "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.%s", note);
    np_text(np_warning(theme), text, -1);
  }
}

// Announces that P2's memory card will be used. Seat index 1 is P2, so the count and occupancy are
// tested before that row is read.
void p2_card_note(const LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const LobbySnapshot &s) {
  if (s.seat_count < 2 || !s.seat_occupied[1] || !launcher_model_profile_is(m, "psx") ||
      !np_offered<qv::launcher::netplay::SetLocalMemcard>(t))
    return;
  const NpMember &r = s.seats[1];
  // A table without the GuestMemcardsEnabled query counts as allowing guest cards. Where the query
  // exists, its answer decides.
  const bool guest_cards = !np_offered<qv::launcher::netplay::GuestMemcardsEnabled>(t) || np_call_or<qv::launcher::netplay::GuestMemcardsEnabled>(t, 0);
  if (!(r.memcard_capable && r.has_memcard && r.memcard_offered && guest_cards)) return;
  char text[200];
  std::snprintf(text, sizeof text, "P2 (%s) brings their memory card \xe2\x80\x94 it is slot 2 for everyone this match.",
                r.name);
  np_text(np_muted(theme), text, -1);
}

// Shows the progress of the player's own seat request, the remaining decline time and the host's
// drag hint.
void swap_and_hints(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const LobbySnapshot &s) {
  const int state = np_call_or<qv::launcher::netplay::SwapState>(t, 0);
  if (state == 1) {
    np_text(np_muted(theme), "Waiting for the other player to accept the seat swap\xe2\x80\xa6");
  } else if (state == -1) {
    // A refusal stays on screen until the player presses OK, which clears the state. State 2 below
    // is cleared at once without a message.
    np_text(np_warning(theme), "That player kept their seat.");
    ImGui::SameLine();
    if (ImGui::SmallButton("OK##swapres")) np_call<qv::launcher::netplay::ClearSwapState>(t);
  } else if (state == 2) {
    np_call<qv::launcher::netplay::ClearSwapState>(t);
  }
  const double left = np_state().swap_decline_until - np_now();
  // The cast drops the fraction and 1 is added, so 29.4 seconds left reads 30 and 0.3 reads 1. The
  // line goes away when the deadline passes, without showing 0.
  if (left > 0) ImGui::TextColored(np_muted(theme), "Declining seat requests for another %d s.", static_cast<int>(left) + 1);
  if (s.is_host && (np_offered<qv::launcher::netplay::MoveMember>(t) || np_offered<qv::launcher::netplay::Kick>(t)))
    np_text(np_muted(theme), s.spectator_rows > 0 ? "Drag a row to move a player; drag between the tables to move "
                                                    "somebody in or out of play."
                                                  : "Drag a row to move a player to another seat.", -1);
  (void)m;
}

void spectators(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const LobbySnapshot &s,
                const LobbySeatView *views, int count) {
  if (s.spectator_rows <= 0) return;
  np_text(np_muted(theme), "Spectators");
  // The spectator view is the last one in the array. This point is reached only with spectator
  // rows present, so count is 2 and the index is 1.
  seat_table(m, theme, t, "lobby_spectators", views, count, count - 1, 0, s.spectator_rows, s.is_host);
  for (int i = 0; i < s.spectator_rows; ++i)
    if (s.spectator_occupied[i] && s.spectators[i].host) {
      np_text(np_muted(theme), s.is_host ? "You are hosting from the spectator table: you keep save states and the "
                                           "host controls; your controller is not in the game."
                                         : "The host is spectating and still runs the match.", -1);
      break;
    }
}

// Draws the left pane from top to bottom. The seats and the spectators are wrapped in two views of
// the same shape, so one table function serves both.
void seats_pane(LauncherModel *m, const LauncherTheme *theme, const NpTable *t, const LobbySnapshot &s) {
  ImGui::TextColored(np_heading(theme), "PLAYERS");
  ImGui::SameLine();
  ImGui::TextColored(np_muted(theme), "  %d / %d seated", s.seated, s.seat_count);
  if (m->lobby.status[0]) np_text(np_warning(theme), m->lobby.status, -1);
  // The fourth value is the slot number of the view's first row: 0 for seats and spectator_base
  // for spectators. It lets both tables share one slot numbering.
  LobbySeatView views[2] = {{s.seats, s.seat_occupied, s.seat_count, 0, false, "P"},
                            {s.spectators, s.spectator_occupied, s.spectator_rows, s.spectator_base, true, "S"}};
  // The second view is always built but is passed on only when the room has spectator rows.
  const int count = s.spectator_rows > 0 ? 2 : 1;
  if (s.linked) {
    np_text(np_accent(theme), "PSX-Link lobby");
    ImGui::SameLine(0, 0);
    np_text(np_muted(theme), " \xe2\x80\x94 two linked consoles, 2 players each");
    ImGui::TextUnformatted("Console A \xe2\x80\x94 Players 1 & 2");
    seat_table(m, theme, t, "lobby_players_a", views, count, 0, 0, 2, s.is_host);
    ImGui::TextUnformatted("Console B \xe2\x80\x94 Players 3 & 4");
    // Rows 2 and 3 are Players 3 and 4. A room with 3 seats passes a row count of 1, and one with
    // 2 seats passes 0 and draws just the header.
    seat_table(m, theme, t, "lobby_players_b", views, count, 0, 2, std::min(2, s.seat_count - 2), s.is_host);
    // The seat count is tested before each index, so a seat the room lacks is not read as taken.
    // With 3 seats only index 2 decides, and with 4 both must be free.
    const bool b_empty = s.seat_count < 3 || (!s.seat_occupied[2] && (s.seat_count == 3 || !s.seat_occupied[3]));
    if (b_empty) np_text(np_muted(theme), "Console B is empty \xe2\x80\x94 the match will start as a standard 2-player race.", -1);
  } else {
    if (s.spectator_rows > 0) np_text(np_muted(theme), "Players");
    seat_table(m, theme, t, "lobby_players", views, count, 0, 0, s.seat_count, s.is_host);
  }
  p2_card_note(m, theme, t, s);
  spectators(m, theme, t, s, views, count);
  bios_banner(m, theme, s);
  swap_and_hints(m, theme, t, s);
}

void side_pane(LauncherModel *m, const LauncherTheme *theme, const NpTable *t) {
  ChatPanelIo chat{};
  if (np_chat_io(t, false, &chat)) {
    LauncherLobbyState &l = m->lobby;
    draw_chat_panel(m, theme, chat, "lobby_chat", "CHAT", "Say hello \xe2\x80\x94 everyone in the room sees this.",
                    "Message the lobby\xe2\x80\xa6", "Chat is not available in this room.", l.lobby_chat,
                    &l.lobby_chat_seen, &l.lobby_chat_refocus);
  } else {
    np_text(np_primary(theme), "CHAT");
    np_text(np_muted(theme), "This build does not have lobby chat.");
  }
}

// Asks for the player's copy of the game while the model cannot launch. np_game_prompt_follow
// decides when to open it, given whether a game is ready, the popup is open or a picker is busy.
void game_prompt(LauncherModel *m, const LauncherTheme *theme) {
  const bool open = ImGui::IsPopupOpen("Game ROM needed");
  const bool can = launcher_model_can_launch(m) != 0;
  if (np_game_prompt_follow(can, open, np_picker_busy())) ImGui::OpenPopup("Game ROM needed");
  if (!ImGui::BeginPopupModal("Game ROM needed", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Closes by itself once a usable game is selected. EndPopup is still needed on this path because
  // BeginPopupModal returned true.
  if (can) {
    ImGui::CloseCurrentPopup();
    return ImGui::EndPopup();
  }
  const char *noun = m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM";
  const char *title = m->host.title && m->host.title[0] ? m->host.title : "this game";
  char text[320];
  std::snprintf(text, sizeof text,
                "Every player runs the match from their own copy of %s. Select your %s so the match can start.", title,
                noun);
  np_text(np_primary(theme), text, 520);
  // Adds a warning when something was selected but not accepted, so the player can tell a wrong
  // file from no file.
  if (m->content_selected && (m->content_verdict >= kLauncherVerdictOtherDump || m->disc_identity.status == 3)) {
    std::snprintf(text, sizeof text, "%s is not a recognized copy of %s.", m->content_name, title);
    np_text(np_warning(theme), text, 520);
  }
  char select[64];
  std::snprintf(select, sizeof select, "Select %s\xe2\x80\xa6", noun);
  if (ImGui::Button(select, ImVec2(180, 0))) {
    ImGui::CloseCurrentPopup();  // opens again after the picker while the game is still missing
    lobby_pick_game_rom(m);
  }
  ImGui::SameLine();
  if (ImGui::Button("Later", ImVec2(120, 0))) {
    np_game_prompt_dismiss();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// ---- Lobby page -----------------------------------------------------------------------------------------

void draw_lobby(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  np_display_size_combo(m);
  np_call<qv::launcher::netplay::Pump>(t);
  np_ingest_last_error(m, t);
  const bool can = launcher_model_can_launch(m) != 0;
  if (launcher_model_profile_is(m, "psx") && np_offered<qv::launcher::netplay::SetLocalMemcard>(t))
    np_call<qv::launcher::netplay::SetLocalMemcard>(t, np_local_memcard_usable(m) ? 1 : 0, -1);
  np_call<qv::launcher::netplay::SetLocalReady>(t, can ? 1 : 0);
  if (np_call_or<qv::launcher::netplay::LaunchPending>(t, 0)) np_try_launch(m);
  // np_try_launch can end the launcher's run, and then nothing more of the page is drawn.
  if (m->result != kLauncherExitRunning) return;
  // The table's own answer is preferred, and the model's flag is used only when the table does not
  // offer the query.
  const bool in = np_offered<qv::launcher::netplay::InLobby>(t) ? np_call_or<qv::launcher::netplay::InLobby>(t, 0) != 0 : m->lobby.in_lobby != 0;
  if (!in) return np_text(np_muted(theme), "Leaving lobby\xe2\x80\xa6");
  // Static storage is reused from frame to frame and refilled on the next line before anything
  // reads it.
  static LobbySnapshot s;
  np_lobby_snapshot(m, t, &s);
  const float width = ImGui::GetContentRegionAvail().x;
  const bool wide = width >= 920;
  // In the wide layout 400 is the 380 side pane plus the 20 gap, so a width of 1000 leaves 600 for
  // the seats. In the narrow one the panes stack, and 332 is the 320 chat height plus a gap of 12.
  ImGui::BeginChild("lobby_seats", ImVec2(wide ? width - 400 : 0, wide ? 0 : ImGui::GetContentRegionAvail().y - 332));
  seats_pane(m, theme, t, s);
  ImGui::EndChild();
  if (wide) ImGui::SameLine(0, 20);
  else ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 12);
  ImGui::BeginChild("lobby_side", ImVec2(wide ? 380 : 0, wide ? 0 : 320));
  side_pane(m, theme, t);
  ImGui::EndChild();
  draw_lobby_settings_modal(m, theme, s.is_host);
  draw_lobby_mods_modal(m, theme, s.is_host);
  // The prompts below are held back while the mods modal is wanted, so they do not compete with
  // it.
  if (m->lobby.mods_modal_open) return;
  swap_prompt(m, t, s);
  game_prompt(m, theme);
  if (can) draw_lobby_mod_files_popup(m, theme, t, s.is_host);
}

// ---- Footer -----------------------------------------------------------------------------------------------

namespace {

// Fills the right end of the footer. The host gets PLAY, a guest without the game gets a select
// button, and any other guest gets a waiting line.
void footer_start(LauncherModel *m, const LauncherTheme *theme, const LobbySnapshot &s, float right, float top) {
  ImGui::SetCursorPos(ImVec2(right - 210, top));
  if (s.is_host) {
    // One result both gates the button and explains it: null allows PLAY, and any text becomes the
    // tooltip. A host without the game also comes through here and reads the reason there.
    const char *blocker = np_play_blocker(s);
    if (neon_cta("##lobby_play", "PLAY", ImVec2(210, 46), blocker == nullptr, true)) np_start_match(m, s);
    if (blocker) np_tooltip(blocker);
  } else if (s.cannot_launch) {
    const char *noun = m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM";
    char label[64];
    std::snprintf(label, sizeof label, "Select %s\xe2\x80\xa6", noun);
    if (neon_cta("##lobby_select_rom", label, ImVec2(210, 46), true, false)) lobby_pick_game_rom(m);
    np_tooltip("The match cannot start until you select your copy of the game.");
  } else {
    const char *text = "Waiting for the host to start\xe2\x80\xa6";
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The text is set flush with the right edge and centred on the 46 pixel button height. Text 16
    // pixels high moves down by 15.
    ImGui::SetCursorPos(ImVec2(right - size.x, top + (46 - size.y) / 2));
    np_text(np_muted(theme), text);
  }
}

}  // namespace

void draw_lobby_footer(LauncherModel *m, const LauncherTheme *theme, float left, float baseline, float width) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  static LobbySnapshot s;
  np_lobby_snapshot(m, t, &s);
  const ImVec2 origin = ImGui::GetWindowPos();
  // The caller gives screen positions, but SetCursorPos takes window positions, so the window's
  // origin is subtracted. A left of 340 in a window at 300 becomes 40.
  const float x = left - origin.x, top = baseline - origin.y;
  ImGui::SetCursorPos(ImVec2(x, top));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.55f, 0.16f, 0.16f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.70f, 0.20f, 0.20f, 1));
  if (shell_button("Leave Lobby", ImVec2(150, 46))) np_leave_lobby(m);
  // Removes the two red button colours before the next button, so only Leave Lobby has them.
  ImGui::PopStyleColor(2);
  ImGui::SetCursorPos(ImVec2(x + 160, top));
  if (shell_button(s.is_host ? "Settings" : "Room Info", ImVec2(130, 46))) {
    m->lobby.settings_modal_open = 1;
    // Makes the host's next np_lobby_settings_sync read the values from the table again when the
    // modal opens.
    np_state().lobby_settings_synced = false;
  }
  np_tooltip(s.is_host ? "Room address, match settings, and the mod plan" : "Room address and the settings the host chose");
  if (m->host.mod_provider) {
    ImGui::SetCursorPos(ImVec2(x + 160 + 140, top));
    if (shell_button(s.is_host ? "Mods" : "View Mods", ImVec2(130, 46))) m->lobby.mods_modal_open = 1;
    np_tooltip(s.is_host ? "Pick the mods everyone in this lobby will run" : "See the mods the host has enabled for this lobby");
  }
  footer_start(m, theme, s, x + width, top);
}

}  // namespace qv::launcher::netplay
