// launcher/netplay/np_mode.cpp — the entry to netplay: the mode page (LAN
// or online, with the optional sign-in), the "Host Lobby" modal that creates
// a room, and the hand-off of a launch the service announces.
//
// Index: mode page; host modal (create); launch hand-off.
#include "launcher/netplay/netplay_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/log.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_media.h"
#include "launcher/netplay/np_internal.h"
#include "launcher/screens/lobby_helpers.h"
#include "launcher/services/udp_probe.h"

namespace qv::launcher::netplay {

namespace {

// Seconds for which online_card keeps the card disabled while a saved sign-in is checked. A check
// first seen at time 100.0 blocks the card until 105.0; after that the player can go on as a
// guest.
constexpr double kSavedSigninGraceS = 5.0;
constexpr const char kSigninText[] =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
constexpr const char kChecking[] = "Checking your saved sign-in\xe2\x80\xa6";

// Needs both the call that starts a sign-in and the one that reports its state, and then a yes
// from the service. With either call absent the player could be sent to a sign-in that cannot
// start or cannot be followed.
bool signin_offered(const NpTable *t) {
  return np_offered<qv::launcher::netplay::BeginSignin>(t) && np_offered<qv::launcher::netplay::SigninState>(t) &&
         np_call_or<qv::launcher::netplay::SigninOffered>(t, 0) != 0;
}

// State 2 means signed in, the state for which signin_line prints the account name. Any other
// state, including a check that outlasted the grace period, leads to the join view first. Without
// sign-in on offer the player goes straight online.
void choose_online_or_signin(LauncherModel *m, const NpTable *t) {
  if (signin_offered(t) && np_call_or<qv::launcher::netplay::SigninState>(t, 0) != 2)
    launcher_model_set_view(m, kLauncherViewNetplayJoin);
  else
    np_choose_online(m);
}

// The online card's text and whether it can be clicked, from the sign-in state.
const char *online_card(const NpTable *t, bool *enabled, const char **note) {
  // The start time of the check sits in the shared page state because this function runs again on
  // each frame; a negative value means that no check is being timed.
  NetplayPagesState &s = np_state();
  *enabled = true, *note = nullptr;
  if (!signin_offered(t)) {
    s.signin_check_since = -1;
    return "Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.";
  }
  // State 1 is the running check. Leaving it resets the timer, so a later check gets its full
  // grace period instead of inheriting an old start time.
  if (np_call_or<qv::launcher::netplay::SigninState>(t, 0) != 1) {
    s.signin_check_since = -1;
    return kSigninText;
  }
  // Stamped only on the first frame of a check. Stamping on each frame would hold the elapsed time
  // near zero and the card would never become clickable.
  if (s.signin_check_since < 0) s.signin_check_since = np_now();
  if (np_now() - s.signin_check_since < kSavedSigninGraceS) {
    *enabled = false, *note = kChecking;
    return kChecking;
  }
  *note = "Still checking your saved sign-in \xe2\x80\x94 you can continue as a guest.";
  return kSigninText;
}

void signin_line(const NpTable *t, const LauncherTheme *theme) {
  // Only states 2 and 3 draw a line here; a running check is reported by the note from online_card
  // instead.
  const int state = np_call_or<qv::launcher::netplay::SigninState>(t, 0);
  if (!signin_offered(t)) return;
  if (state == 2) {
    char name[128];
    emoji_display(np_call_or<qv::launcher::netplay::AccountName>(t, static_cast<const char *>(nullptr)), name, sizeof name);
    np_text(np_muted(theme), "Signed in as");
    ImGui::SameLine();
    np_text(np_highlight(theme), name);
  } else if (state == 3) {
    const char *error = np_call_or<qv::launcher::netplay::SigninError>(t, static_cast<const char *>(nullptr));
    char line[320];
    // The separator appears only when there is an error text, so a failure without a reason reads
    // just "Not signed in". The null test on the last argument is needed because %s must not
    // receive a null pointer.
    std::snprintf(line, sizeof line, "Not signed in%s%s", np_empty(error) ? "" : " \xe2\x80\x94 ", error ? error : "");
    // The wrap position is measured from the window's left edge, not from the cursor, so the
    // current x is added to get a width of 760.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760);
    np_text(np_warning(theme), line);
    ImGui::PopTextWrapPos();
  }
}

}  // namespace

// ---- Display size ------------------------------------------------------------------------------------

void np_display_size_combo(LauncherModel *m) {
  // The game description's netplay view sizes are labels (at most 16); the
  // settings keep the chosen index.
  const auto *labels = static_cast<const char *const *>(m->host.netplay_rooms);
  // A missing label array counts as zero entries, which also keeps the loop below from touching
  // it.
  const int count = labels ? m->host.netplay_room_count : 0;
  // With fewer than two sizes there is nothing to choose, so no control is drawn.
  if (count < 2) return;
  // A reference into the settings: picking an entry below changes the stored index at once, with
  // no separate apply step.
  int32_t &chosen = m->settings.netplay_room;
  ImGui::SetNextItemWidth(200);
  // The stored index may not fit the current list, for example 5 with only 3 labels. It then shows
  // an empty preview instead of reading past the array, and the setting stays as it is until the
  // player picks.
  if (ImGui::BeginCombo("Your display##netplay_view", chosen >= 0 && chosen < count && labels[chosen] ? labels[chosen] : "")) {
    for (int i = 0; i < count; ++i) {
      // Gives each entry its own ImGui ID, so that equal or empty labels do not collide.
      ImGui::PushID(i);
      if (ImGui::Selectable(labels[i] ? labels[i] : "", i == chosen)) chosen = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  np_tooltip("Only changes your view. Other players can use a different size.");
}

// ---- Mode page ---------------------------------------------------------------------------------------

void np_choose_lan(LauncherModel *m) {
  if (!np_table(m)) return;
  // Clears the list request and the status text, so that a message left from the online mode does
  // not show up on the LAN page.
  m->lobby.lobby_list_requested = 0;
  m->lobby.status[0] = '\0';
  m->lobby.mode = 1;
  launcher_model_set_view(m, kLauncherViewNetplay);
}

// Makes no connection itself: it sets the mode, clears the list-requested flag, puts up the
// connecting text and switches to the netplay view.
void np_choose_online(LauncherModel *m) {
  if (!np_table(m)) return;
  m->lobby.mode = 2;
  m->lobby.lobby_list_requested = 0;
  np_put(m->lobby.status, "Connecting to lobby server\xe2\x80\xa6");
  launcher_model_set_view(m, kLauncherViewNetplay);
}

void draw_netplay_mode_page(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  np_display_size_combo(m);
  // Runs before online_card and signin_line read the sign-in state, so both work from what this
  // pump has brought in.
  np_call<qv::launcher::netplay::Pump>(t);
  np_text(np_heading(theme), "NETPLAY");
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(760.0f, ImGui::GetContentRegionAvail().x));
  np_text(np_muted(theme), "How do you want to play? You can change this any time by coming back here.");
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 18));
  const float avail = ImGui::GetContentRegionAvail().x;
  // Two cards and the 24 pixel gap have to fit side by side. At 1000 available each card is 420
  // wide; at 800 each is (800 - 30) / 2 = 385, and 385 + 24 + 385 = 794 still fits.
  const float card = avail > 900 ? 420 : (avail - 30) * 0.5f;
  // Kept because drawing the first card moves the cursor down; the second card and the lines below
  // are placed relative to this point.
  const ImVec2 top = ImGui::GetCursorPos();
  if (np_mode_card(theme, "lan", "LAN / Direct IP",
                   "Play with someone on your network, or connect straight to an address they give you. No account, "
                   "no lobby server.",
                   card, m->lobby.mode == 1))
    np_choose_lan(m);
  ImGui::SetCursorPos(ImVec2(top.x + card + 24, top.y));
  bool enabled = true;
  const char *note = nullptr;
  const char *text = online_card(t, &enabled, &note);
  // enabled is not changed between the two tests, so BeginDisabled and EndDisabled stay paired.
  if (!enabled) ImGui::BeginDisabled();
  if (np_mode_card(theme, "online", "Online Netplay", text, card, m->lobby.mode == 2)) choose_online_or_signin(m, t);
  if (!enabled) ImGui::EndDisabled();
  // A fixed offset below the cards' top edge, so the note and the sign-in line do not depend on
  // where either card left the cursor.
  ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
  if (note) np_text(np_muted(theme), note);
  signin_line(t, theme);
}

// ---- Host modal ---------------------------------------------------------------------------------------

bool np_port_text_valid(const char *text) {
  // At most five characters, which bounds the number atoi sees to 99999 and rules out overflow.
  if (np_empty(text) || std::strlen(text) > 5) return false;
  for (const char *c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  const int port = std::atoi(text);
  // The digit test alone is not enough: "70000" and "0" both pass it and are refused here. Leading
  // zeros are accepted, so "00080" counts as port 80.
  return port >= 1 && port <= 65535;
}

namespace {

bool disc_acceptable(const LauncherModel *m) { return launcher_model_netplay_disc_ok(m) != 0; }

// Prefers the specific note from the disc check; the fallback is used only when that note is
// empty.
const char *disc_verdict(const LauncherModel *m, const char *fallback) {
  return m->disc_identity.note[0] ? m->disc_identity.note : fallback;
}

// Anything but mode 2 counts as LAN, so a mode of 0 is treated as LAN too.
bool lan_room(const LauncherModel *m) { return m->lobby.mode != 2; }

// Never below 2, even if the model reports 1, and never above the seats the lobby arrays can hold.
// The limit can differ between LAN and online, so it must be asked again after a change of mode.
int room_maximum(const LauncherModel *m) {
  return std::clamp(launcher_model_netplay_room_max_players(m, lan_room(m) ? 1 : 0), 2, kNpSeats);
}

// Step 4 of create: a free port for the endpoint, or the sentence why not.
bool settle_port(LauncherModel *m, char (&endpoint)[96], const char *port_text) {
  char *status = np_state().create_status;
  if (!lan_room(m)) {
    // An online room may move to another port: the search starts at the requested one and the
    // result is written back into endpoint, from which created() later takes the port to store. A
    // LAN room gets exactly the port asked for or fails, and the host chooses another.
    const int port = launcher_udp_find_free_port(launcher_endpoint_port(endpoint), 32);
    if (port < 0 || launcher_endpoint_set_port(endpoint, sizeof endpoint, port) != 0) {
      std::snprintf(status, 160, "No free UDP port near %s. Try again.", port_text);
      return false;
    }
    return true;
  }
  if (!launcher_udp_port_available(launcher_endpoint_port(endpoint))) {
    std::snprintf(status, 160, "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
    return false;
  }
  return true;
}

// Called before CreateLobby, so the values are already with the service when the room comes into
// being.
void push_match_settings(const LauncherModel *m, const NpTable *t) {
  np_call<qv::launcher::netplay::SetRollbackEnabled>(t, static_cast<int>(m->lobby.rollback));
  np_call<qv::launcher::netplay::SetInputPrediction>(t, static_cast<int>(m->lobby.input_prediction));
  np_call<qv::launcher::netplay::SetInputDelay>(t, static_cast<int>(m->lobby.input_delay));
}

// Runs only after CreateLobby has returned 0, and brings the lobby state in line with the room
// that now exists.
void created(LauncherModel *m, const NpTable *t, const char *endpoint, int players) {
  LauncherLobbyState &l = m->lobby;
  const char *colon = std::strrchr(endpoint, ':');
  np_put(l.port, colon ? colon + 1 : l.port);
  np_put(l.lan_address, endpoint);
  np_put(l.preferred_address, l.host_address);
  // Has to follow the assignments above, so that the new port and address are the ones saved.
  np_save_network_settings(m);
  l.room_max_players = players;
  np_state().create_status[0] = '\0';
  // A LAN room counts as entered at once. For an online room in_lobby becomes 1 here only if the
  // service can report its server connection and reports none; otherwise it is set to 0.
  l.lan_session = lan_room(m) ? 1 : 0;
  if (lan_room(m))
    l.in_lobby = 1;
  else
    l.in_lobby = np_offered<qv::launcher::netplay::ServerConnected>(t) && np_call_or<qv::launcher::netplay::ServerConnected>(t, 0) == 0 ? 1 : 0;
  l.host_modal_open = 0;
}

}  // namespace

// The address field can hold the words "Unavailable" or "Detecting..." in place of an address, and
// those must not be advertised. Whether the port is free is not tested here, since this runs on
// each frame the modal is drawn; np_create_lobby does that once on the click.
bool np_create_enabled(const LauncherModel *m) {
  if (!np_table(m)) return false;
  const LauncherLobbyState &l = m->lobby;
  return np_port_text_valid(l.port) && l.host_address[0] && std::strcmp(l.host_address, "Unavailable") != 0 &&
         std::strcmp(l.host_address, "Detecting...") != 0 && disc_acceptable(m);
}

const char *np_create_status() { return np_state().create_status; }

// Returns true only once the room exists. A refused name is reported in lobby_name_error, next to
// the name field; the other messages go to create_status, below the buttons.
bool np_create_lobby(LauncherModel *m) {
  const NpTable *t = np_table(m);
  if (!t) return false;
  LauncherLobbyState &l = m->lobby;
  // A nonzero result refuses the name. An empty name skips the check because "Netplay Lobby" takes
  // its place further down.
  if (np_offered<qv::launcher::netplay::CheckName>(t) && m->lobby_name[0] && np_call_or<qv::launcher::netplay::CheckName>(t, 0, m->lobby_name) != 0) {
    np_put(l.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    return false;
  }
  if (!disc_acceptable(m)) {
    np_put(np_state().create_status, disc_verdict(m, "Disc TOC not valid for netplay."));
    return false;
  }
  if (!np_offered<qv::launcher::netplay::CreateLobby>(t)) return false;
  // An online room starts its server connection before the port is settled and the room is
  // created.
  if (!lan_room(m)) np_connect_and_list(m);
  char endpoint[96];
  std::snprintf(endpoint, sizeof endpoint, "%s:%s", l.host_address[0] ? l.host_address : "127.0.0.1",
                l.port[0] ? l.port : "7777");
  // Kept apart from endpoint so that messages name the port the host asked for, even after
  // settle_port has put another into endpoint.
  const char *port_text = l.port[0] ? l.port : "7777";
  if (!settle_port(m, endpoint, port_text)) return false;
  const char *name = m->lobby_name[0] ? m->lobby_name : "Netplay Lobby";
  // A stored wish of 4 in a mode that allows 2 gives 2, and a stored 0 is raised to 2. The result
  // is written back, so the modal shows the number really used.
  const int players = std::min(room_maximum(m), std::clamp(static_cast<int>(l.host_max_players), 2, kNpSeats));
  l.host_max_players = players;
  push_match_settings(m, t);
  const int result = np_call_or<qv::launcher::netplay::CreateLobby>(t, -1, name, endpoint, static_cast<const char *>(l.password),
                                                 static_cast<const VelderLauncherCSettings *>(&m->settings),
                                                 static_cast<uint8_t>(lan_room(m) ? 1 : 0), players);
  char *status = np_state().create_status;
  // Result -4 gets the same wording as settle_port, because the port can be taken between the
  // probe there and the creation here. Any other nonzero result gets the general message.
  if (result == -4) {
    if (lan_room(m))
      std::snprintf(status, 160, "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
    else
      std::snprintf(status, 160, "No free UDP port near %s. Try again.", port_text);
    return false;
  }
  if (result != 0) {
    np_put(np_state().create_status, "Could not create lobby.");
    return false;
  }
  endpoint[sizeof endpoint - 1] = '\0';
  created(m, t, endpoint, players);
  return true;
}

namespace {

void host_kind_and_players(LauncherModel *m, const NpTable *t, const LauncherTheme *theme) {
  LauncherLobbyState &l = m->lobby;
  const bool kinds = np_call_or<qv::launcher::netplay::LinkRoomsOffered>(t, 0) != 0;
  // Read before the combo is drawn, so a newly chosen lobby type affects the hint and the player
  // count from the next frame on.
  const bool linked = kinds && np_call_or<qv::launcher::netplay::LobbyKind>(t, 0) == 1;
  if (kinds) {
    ImGui::TextUnformatted("Lobby Type");
    static const char *const kKinds[] = {"Standard \xe2\x80\x94 1 console, 2 players",
                                         "PSX-Link \xe2\x80\x94 2 consoles, 4 players"};
    int kind = linked ? 1 : 0;
    ImGui::SetNextItemWidth(220);
    if (ImGui::Combo("##host_lobby_kind", &kind, kKinds, 2)) np_call<qv::launcher::netplay::SetLobbyKind>(t, kind);
    if (linked) np_text(np_muted(theme), "P1/P2 on console A, P3/P4 on console B");
    // The lobby type dictates the count on each frame, overwriting any earlier choice; that is why
    // the player combo below is locked whenever kinds are offered.
    l.host_max_players = linked ? 4 : 2;
  }
  const int room = room_maximum(m);
  l.host_max_players = std::min(std::clamp(static_cast<int>(l.host_max_players), 2, kNpSeats), room);
  ImGui::TextUnformatted("Max Players");
  // With a room maximum of 2 the list would hold a single entry, so it is shown but cannot be
  // opened.
  const bool locked = kinds || room < 3;
  if (locked) ImGui::BeginDisabled();
  ImGui::SetNextItemWidth(140);
  char shown[8];
  std::snprintf(shown, sizeof shown, "%d", static_cast<int>(l.host_max_players));
  if (ImGui::BeginCombo("##host_max_players", shown)) {
    for (int n = 2; n <= std::min(room, kNpSeats); ++n) {
      std::snprintf(shown, sizeof shown, "%d", n);
      if (ImGui::Selectable(shown, n == l.host_max_players)) {
        l.host_max_players = n;
        if (np_offered<qv::launcher::netplay::SetMaxPlayers>(t)) {
          // The call answers with the rollback setting that goes with the new count: 0 turns it
          // off, a positive value turns it on, and a negative one leaves the host's choice alone.
          const int rollback = np_call_or<qv::launcher::netplay::SetMaxPlayers>(t, -1, n);
          if (rollback >= 0) l.rollback = rollback != 0;
        }
      }
    }
    ImGui::EndCombo();
  }
  if (locked) ImGui::EndDisabled();
  // A LAN room smaller than the online one says so instead of calling the
  // game 2-player, which it is not when hosted online.
  const int online = std::clamp(launcher_model_netplay_room_max_players(m, 0), 2, kNpSeats);
  const bool lan_smaller = lan_room(m) && room < online && !kinds;
  if (locked && !lan_smaller) {
    ImGui::SameLine();
    np_text(np_muted(theme), !kinds ? "(this game is 2-player)" : linked ? "(set by lobby type)" : "(one console seats 2)");
  }
  if (lan_smaller) {
    char note[96];
    std::snprintf(note, sizeof note, "(LAN / Direct IP rooms are %d-player)", room);
    np_text(np_muted(theme), note);
    std::snprintf(note, sizeof note, "Host online for up to %d players.", online);
    np_text(np_muted(theme), note);
  }
}

void host_address_and_port(LauncherModel *m, const LauncherTheme *) {
  LauncherLobbyState &l = m->lobby;
  // ImGui requires EndTable only when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("##host_lan_conn", 2)) return;
  ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
  ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextUnformatted("Advertised IP Address");
  ImGui::TableSetColumnIndex(1);
  ImGui::TextUnformatted("Port");
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::SetNextItemWidth(-1);
  const auto label = [](const VelderLauncherCLocalAddress &a, char *out, size_t size) {
    if (a.label[0]) std::snprintf(out, size, "%s (%s)", a.label, a.address);
    else std::snprintf(out, size, "%s", a.address);
  };
  // With no more than one address there is nothing to pick, so the field is read-only.
  if (l.local_address_count < 2) {
    ImGui::InputText("##host_ip", l.host_address, sizeof l.host_address, ImGuiInputTextFlags_ReadOnly);
  } else {
    char current[140] = "";
    for (int i = 0; i < l.local_address_count; ++i)
      if (std::strcmp(l.local_addresses[i].address, l.host_address) == 0) label(l.local_addresses[i], current, sizeof current);
    // The advertised address may match none of the detected ones; it is then shown as it is,
    // without a label.
    if (!current[0]) std::snprintf(current, sizeof current, "%s", l.host_address);
    if (ImGui::BeginCombo("##host_ip", current)) {
      for (int i = 0; i < l.local_address_count; ++i) {
        char shown[140];
        label(l.local_addresses[i], shown, sizeof shown);
        ImGui::PushID(i);
        // A pick sets both the address in use and the preferred one, and is saved at once.
        if (ImGui::Selectable(shown, std::strcmp(l.local_addresses[i].address, l.host_address) == 0)) {
          np_put(l.host_address, l.local_addresses[i].address);
          np_put(l.preferred_address, l.local_addresses[i].address);
          np_save_network_settings(m);
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-1);
  // The decimal filter still lets through characters such as '.', '+' and '-', so
  // np_port_text_valid has to check the text as well.
  ImGui::InputText("##host_port", l.port, sizeof l.port, ImGuiInputTextFlags_CharsDecimal);
  // Saves once when an edit ends, not on each keystroke.
  if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
  ImGui::EndTable();
}

void host_buttons(LauncherModel *m, const LauncherTheme *theme) {
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    m->lobby.host_modal_open = 0;
    np_state().create_status[0] = '\0';
    ImGui::CloseCurrentPopup();
    return;
  }
  ImGui::SameLine();
  // Taken once before the button, so both tests around it agree and the disabled scope is closed.
  const bool enabled = np_create_enabled(m);
  if (!enabled) ImGui::BeginDisabled();
  const bool create = ImGui::Button("Create Lobby", ImVec2(150, 0));
  if (!enabled) ImGui::EndDisabled();
  if (!disc_acceptable(m)) np_tooltip(disc_verdict(m, "Mount the supported .cue dump for netplay."));
  // On failure the modal stays open, and the reason set by np_create_lobby appears on the line
  // below.
  if (create && np_create_lobby(m)) {
    launcher_model_set_view(m, kLauncherViewLobby);
    ImGui::CloseCurrentPopup();
  }
  if (np_state().create_status[0]) np_text(np_warning(theme), np_state().create_status, 500);
}

}  // namespace

void draw_netplay_host_modal(LauncherModel *m, const LauncherTheme *theme) {
  const NpTable *t = np_table(m);
  if (!t || !theme) return;
  np_modal_width(520);
  if (!prompt_begin("Host Lobby", m->lobby.host_modal_open != 0)) {
    // Clears the last error while the modal is not shown, so that it does not greet the host on
    // the next opening.
    np_state().create_status[0] = '\0';
    return;
  }
  LauncherLobbyState &l = m->lobby;
  ImGui::TextUnformatted("Lobby name");
  ImGui::SetNextItemWidth(430);
  // Editing the name withdraws the refusal at once; the new name is checked on the next attempt to
  // create.
  if (ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name)) l.lobby_name_error[0] = '\0';
  if (l.lobby_name_error[0]) np_text(np_warning(theme), l.lobby_name_error);
  host_kind_and_players(m, t, theme);
  // Needs both the getter and the setter, since the checkbox takes its state from the service on
  // each frame and keeps none of its own.
  if (!lan_room(m) && np_offered<qv::launcher::netplay::SpectatorsAllowed>(t) && np_offered<qv::launcher::netplay::SetSpectatorsAllowed>(t)) {
    bool allowed = np_call_or<qv::launcher::netplay::SpectatorsAllowed>(t, 0) != 0;
    if (ImGui::Checkbox("Allow Spectators", &allowed)) np_call<qv::launcher::netplay::SetSpectatorsAllowed>(t, allowed ? 1 : 0);
    ImGui::SameLine();
    ImGui::TextColored(np_muted(theme), "up to %d, on top of the players", kNpSpectatorRows);
  }
  host_address_and_port(m, theme);
  ImGui::TextUnformatted("Password (optional)");
  ImGui::SetNextItemWidth(430);
  ImGui::InputText("##host_password", l.password, sizeof l.password, ImGuiInputTextFlags_Password);
  host_buttons(m, theme);
  ImGui::EndPopup();
}

// ---- Launch hand-off ---------------------------------------------------------------------------------

void np_try_launch(LauncherModel *m) {
  const NpTable *t = np_table(m);
  if (!np_offered<qv::launcher::netplay::TakeLaunch>(t)) return;
  VelderLauncherCMatchRecord record;
  // Starts zeroed, so that valid reads 0 unless the call fills the record in.
  std::memset(&record, 0, sizeof record);
  if (!np_call_or<qv::launcher::netplay::TakeLaunch>(t, 0, &record) || record.valid == 0) return;
  if (!launcher_model_can_launch(m)) {
    const char *noun = m->host.content_noun && m->host.content_noun[0] ? m->host.content_noun : "ROM";
    psx_log("netplay: launch refused: no verified %s selected\n", noun);
    std::snprintf(m->lobby.status, sizeof m->lobby.status, "Cannot start: select your %s first.", noun);
    // The announced launch is finished off even though it is refused; the player finds the reason
    // in the lobby status.
    np_call<qv::launcher::netplay::LaunchDone>(t);
    return;
  }
  const VelderLauncherCModProvider *mods = m->host.mod_provider;
  // The mods are committed for the ROM path in effect before the match record is stored, so a
  // failed commit leaves result and launch_accepted untouched. Without a provider or this hook the
  // step is skipped.
  if (mods && mods->commit_netplay && !mods->commit_netplay(mods->user, launcher_model_effective_rom_path(m))) {
    const char *error = mods->error ? mods->error(mods->user) : nullptr;
    np_put(m->status_text, np_empty(error) ? "The mod operation failed." : error);
    const std::string why = m->status_text[0] ? m->status_text : "this lobby's mods could not be applied on this machine.";
    np_put(m->lobby.status, ("Cannot start: " + why).c_str());
    return;
  }
  // From here the launch is accepted: the record goes into the settings first, then the service is
  // told, and last the result asks the launcher to exit into play.
  m->settings.netplay_match_record = record;
  np_call<qv::launcher::netplay::LaunchDone>(t);
  m->lobby.launch_accepted = 1;
  m->result = kLauncherExitPlay;
}

}  // namespace qv::launcher::netplay
