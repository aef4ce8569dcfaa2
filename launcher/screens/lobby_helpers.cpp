// launcher/screens/lobby_helpers.cpp — see lobby_helpers.h.
//
// Index: operations by position; names and addresses; connecting and
// joining; blocked list; error codes; network settings; drawing.
#include "launcher/screens/lobby_helpers.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/services/moderation.h"
#include "launcher/services/network_settings.h"
#include "launcher/services/udp_probe.h"
#include "launcher/window/launcher_widgets.h"

using qv::launcher::services::network_settings_read;
using qv::launcher::services::network_settings_write;
using qv::launcher::services::NetworkSettingsText;
using qv::launcher::window::launcher_color_u32;

// Relative to the working directory. Saving and loading share it, and np_save_network_settings
// creates the directory part under the same name, so the two have to change together.
const char kNetworkSettingsPath[] = "saves/netplay/network settings";

namespace {

// ---- Operations by position -----------------------------------------------------------------

template <int Slot, typename Fn>
struct Op {
  // Reads one position of the host's table as a function of type Fn. A null table or an empty
  // position gives null, so callers need a single check. The compiler can't verify the pairing:
  // IsConnected reads position 4 as a function from void pointer to int, and a wrong number or
  // signature in the aliases below would only show when called.
  static Fn get(const VelderLauncherCNetplayCallbacks *t) { return t ? reinterpret_cast<Fn>(t->slot[Slot]) : nullptr; }
};
using Text = const char *(*)(void *);
using Void = void (*)(void *);
using Flag = int (*)(void *);
using LobbyServerName = Op<1, Text>;
using Connect = Op<3, Void>;
using IsConnected = Op<4, Flag>;
using SetPlayerName = Op<6, void (*)(void *, const char *)>;
using RequestLobbyList = Op<8, Void>;
using LobbyAt = Op<10, int (*)(void *, int, VelderLauncherCLobbyRow *)>;
using DefaultLocalAddress = Op<11, int (*)(void *, char *, int)>;
using PublicAddress = Op<12, int (*)(void *, char *, int)>;
using JoinLobby = Op<14, int (*)(void *, const VelderLauncherCLobbyRow *, const char *, const char *)>;
using LocalAddressAt = Op<28, int (*)(void *, int, VelderLauncherCLocalAddress *)>;
using LastError = Op<30, Text>;
using ClearLastError = Op<31, Void>;
using Connecting = Op<45, Flag>;
using AccountState = Op<92, Flag>;
using AccountName = Op<93, Text>;
using SetBlockedList = Op<99, void (*)(void *, const char *)>;
using AutomatchJoin = Op<104, int (*)(void *, const char *)>;
using MatchmakingMessage = Op<111, Text>;
using RelayDescription = Op<121, int (*)(void *, char *, int)>;
using RelayMode = Op<123, int (*)(void *, int)>;

// Position 0 holds the context pointer that each operation takes as its first argument. There is
// no null check, so call this only after an operation was found or the table was tested; a
// non-null result from get() proves that the table exists.
void *user(const VelderLauncherCNetplayCallbacks *t) { return t->slot[0]; }

// The model's operations when netplay is on; null otherwise.
const VelderLauncherCNetplayCallbacks *ops(const LauncherModel *m) {
  return m && m->netplay_enabled ? m->lobby.ops : nullptr;
}

// Copies text into a field, cut to fit and terminated.
template <size_t N>
void put(char (&out)[N], const char *text) {
  // At most N - 1 bytes are copied, so a 64-byte field holds 63 and the terminator. Null text
  // gives an empty field. The source must not overlap the field, since memcpy does not allow it.
  const size_t n = text ? strnlen(text, N - 1) : 0;
  std::memcpy(out, text ? text : "", n);
  out[n] = '\0';
}

bool empty(const char *text) { return !text || !text[0]; }

constexpr size_t kBlockedListBytes = 10496;
constexpr float kModeCardHeight = 150, kRoomPortWidth = 96;

// Sent blocked list: kept while the launcher runs, the flag cleared on a disconnection.
struct BlockPushState {
  // The last text counts only while was_connected is true. Clearing the flag is enough to make the
  // next connection send the list again, even if it has not changed.
  bool was_connected;
  std::string last;
};
BlockPushState s_blocks;

}  // namespace

// ---- Names and addresses --------------------------------------------------------------------

const char *np_effective_name(const LauncherModel *m) {
  // Uses the account name when the account state is 2 and that name is not empty, and the name
  // from the settings otherwise. The pointer belongs to the host or the model, so a caller who
  // wants to keep it should copy it.
  if (!m) return "";
  if (const VelderLauncherCNetplayCallbacks *t = ops(m)) {
    const auto state = AccountState::get(t);
    const auto name = AccountName::get(t);
    if (state && name && state(user(t)) == 2) {
      const char *account = name(user(t));
      if (!empty(account)) return account;
    }
  }
  return m->settings.netplay_name;
}

// Rebuilds the address list from nothing, then settles which entry is offered for hosting. When
// netplay is off, the old list and choice stay untouched.
void np_refresh_host_ip(LauncherModel *m) {
  const VelderLauncherCNetplayCallbacks *t = ops(m);
  if (!t) return;
  LauncherLobbyState &l = m->lobby;
  l.local_address_count = 0;
  // Adapters can report an address more than once; only the first row with it is kept, along with
  // that row's label.
  const auto has = [&](const char *address) {
    for (int i = 0; i < l.local_address_count; ++i)
      if (std::strcmp(l.local_addresses[i].address, address) == 0) return true;
    return false;
  };
  if (const auto at = LocalAddressAt::get(t)) {
    // The loop makes at most kLobbyLocalAddresses attempts and each adds one row at most, so the
    // count can't pass that number. The first refusal ends the list.
    for (int i = 0; i < kLobbyLocalAddresses; ++i) {
      VelderLauncherCLocalAddress row;
      std::memset(&row, 0, sizeof row);
      if (!at(user(t), i, &row)) break;
      // The host filled these fields, so they are terminated here before strcmp reads them.
      row.address[sizeof row.address - 1] = row.label[sizeof row.label - 1] = '\0';
      if (row.address[0] && !has(row.address)) l.local_addresses[l.local_address_count++] = row;
    }
  }
  // The single default address is asked for only when the enumeration gave nothing, either because
  // the operation is absent or because it had no usable rows.
  if (l.local_address_count == 0) {
    if (const auto def = DefaultLocalAddress::get(t)) {
      char address[64] = "";
      // The comma expression terminates the buffer first and then tests its first character, so an
      // answer that reports success with no text is not added.
      if (def(user(t), address, sizeof address) && (address[sizeof address - 1] = '\0', address[0])) {
        VelderLauncherCLocalAddress &row = l.local_addresses[l.local_address_count++];
        put(row.address, address);
        put(row.label, "Local network");
      }
    }
  }
  if (l.local_address_count == 0) {
    // Only the displayed address changes. The preferred one is kept, so it can be found again by a
    // later refresh once the network is back.
    put(l.host_address, "Unavailable");
    return;
  }
  // The preferred address wins over the one now displayed. If it is the second of three, chosen
  // becomes 1; if it is in none of the rows, chosen stays 0 and the first row becomes both the
  // displayed and the preferred address.
  const char *want = l.preferred_address[0] ? l.preferred_address : l.host_address;
  int chosen = 0;
  for (int i = 0; i < l.local_address_count; ++i)
    if (std::strcmp(l.local_addresses[i].address, want) == 0) {
      chosen = i;
      break;
    }
  put(l.host_address, l.local_addresses[chosen].address);
  put(l.preferred_address, l.local_addresses[chosen].address);
}

// ---- Connecting and joining -----------------------------------------------------------------

void np_connect_and_list(LauncherModel *m) {
  // Safe to call repeatedly: it opens a connection only when none exists or is under way, but asks
  // for the list each time.
  const VelderLauncherCNetplayCallbacks *t = ops(m);
  if (!t) return;
  // The name goes to the host before the connect call, so it is already set when the connection
  // starts. An empty name is not sent.
  if (const auto set_name = SetPlayerName::get(t); set_name && m->settings.netplay_name[0])
    set_name(user(t), m->settings.netplay_name);
  const auto is_connected = IsConnected::get(t);
  const bool connected = is_connected && is_connected(user(t));
  const auto connecting = Connecting::get(t);
  if (!connected && !(connecting && connecting(user(t))))
    if (const auto connect = Connect::get(t)) connect(user(t));
  // The request is not held back until the connection is up; it goes out right after connect was
  // called.
  if (const auto request = RequestLobbyList::get(t)) request(user(t));
  m->lobby.lobby_list_requested = 1;
  // Uses the state read before the connect call, so the message also appears on the call that
  // starts the connection.
  if (!connected) put(m->lobby.status, "Connecting to lobby server\xe2\x80\xa6");
}

void np_automatch_queue(LauncherModel *m, const char *queue) {
  const VelderLauncherCNetplayCallbacks *t = ops(m);
  // A null here covers both netplay being off and a host without this operation, so t is known to
  // be valid from the next check on.
  const auto join = AutomatchJoin::get(t);
  if (!join) return;
  if (join(user(t), queue ? queue : "") == 0) {
    // Success removes any earlier failure text. On failure the host's own message is preferred and
    // the fixed sentence fills in when it has none.
    m->lobby.status[0] = '\0';
    return;
  }
  const auto message = MatchmakingMessage::get(t);
  const char *text = message ? message(user(t)) : nullptr;
  put(m->lobby.status, empty(text) ? "Could not join the automatch queue." : text);
}

void np_join_selected(LauncherModel *m) {
  const VelderLauncherCNetplayCallbacks *t = ops(m);
  if (!t) return;
  LauncherLobbyState &l = m->lobby;
  // The selection is an index into the host's list, with a negative value meaning none.
  if (l.selected_lobby < 0) return put(l.status, "Select a lobby from the server list.");
  VelderLauncherCLobbyRow row;
  std::memset(&row, 0, sizeof row);
  const auto at = LobbyAt::get(t);
  // The row is fetched again at the moment of joining, because the list may have become shorter
  // since it was drawn.
  if (!at || !at(user(t), l.selected_lobby, &row)) return put(l.status, "Selected lobby is no longer available.");
  row.id[sizeof row.id - 1] = '\0';
  // A locked lobby is not joined here. The password field is emptied, so an entry for another
  // lobby is not reused, and the prompt is opened instead.
  if (row.locked) {
    l.password[0] = '\0';
    l.password_prompt_open = 1;
    return;
  }
  const auto join = JoinLobby::get(t);
  if (!join) return;
  char bind[64];
  // The local address to bind is prepared before the join, since the host receives it as the last
  // argument. Failure here leaves the lobby state as it was apart from the status text.
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) return put(l.status, "No free UDP port near 7778. Try again.");
  const int result = join(user(t), &row, "", bind);
  // This one code gets its own sentence because the player can act on it; other non-zero results
  // share the general one.
  if (result == -3)
    return put(l.status, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  if (result != 0) return put(l.status, "Could not join lobby.");
  // The row id carries the kind of lobby: "lan:host:7000" marks a LAN session and leaves
  // "host:7000" as the address, while any other id clears the address. The room panel later splits
  // that text at its last colon.
  const bool lan = std::strncmp(row.id, "lan:", 4) == 0;
  l.lan_session = lan ? 1 : 0;
  put(l.lan_address, lan ? row.id + 4 : "");
  // A maximum of 0 or 1 is no usable room size, so the model supplies one for the kind of session.
  // A row that says 4 is taken as it is.
  l.room_max_players = row.max_players > 1 ? row.max_players : launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
}

// ---- Blocked list -----------------------------------------------------------------------------

void np_push_blocks(LauncherModel *m) {
  // Sends the blocked list once per connection and again whenever its text changes. Repeated calls
  // with an unchanged list stop at the comparison below.
  const VelderLauncherCNetplayCallbacks *t = ops(m);
  const auto send = SetBlockedList::get(t);
  if (!send) return;
  // The static buffer is shared by all calls, so this function must not run on two threads at
  // once.
  static char text[kBlockedListBytes];
  velder_moderation_blocked_list(text, sizeof text);
  const auto is_connected = IsConnected::get(t);
  // A host that can't report its connection counts as disconnected, and nothing is sent.
  if (!is_connected || !is_connected(user(t))) {
    s_blocks.was_connected = false;
    return;
  }
  // If "X" was sent and the list is still "X", this returns. After a drop the flag is false, so
  // the same "X" goes out again on the next connection.
  if (s_blocks.was_connected && s_blocks.last == text) return;
  s_blocks.last = text;
  s_blocks.was_connected = true;
  send(user(t), text);
}

// ---- Error codes ------------------------------------------------------------------------------

namespace {

// Pairs a code from the host with the sentence shown for it. The codes are compared exactly, so
// they must match the host's spelling.
struct ErrorText {
  const char *code, *message;
};
// Codes whose sentence goes to the status line as it stands.
const ErrorText kErrorTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xe2\x80\x94 have guests rejoin, then retry Play."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy velder-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

}  // namespace

void np_ingest_last_error(LauncherModel *m, const VelderLauncherCNetplayCallbacks *t) {
  // Takes one pending error from the host, turns it into a prompt or a status line, and clears it.
  // With no error pending, nothing in the model changes.
  if (!m || !t) return;
  const auto last = LastError::get(t);
  const char *code = last ? last(user(t)) : nullptr;
  if (empty(code)) return;
  const std::string c = code;  // the host's text may change on the next call
  LauncherLobbyState &l = m->lobby;
  // Called only for the cooldown code, so the host is not asked for this message in other cases.
  // It returns a string of its own, which keeps the text valid while the status line is formatted.
  const auto matchmaking = [&] {
    const auto message = MatchmakingMessage::get(t);
    const char *text = message ? message(user(t)) : nullptr;
    return empty(text) ? std::string("Cooldown For Declining") : std::string(text);
  };
  if (c == "name_rejected") {
    put(l.name_error, "That name can't be used. Please pick another one.");
    // Emptying the stored name keeps np_connect_and_list from sending the rejected one again
    // before the player has entered another.
    m->settings.netplay_name[0] = '\0';
    l.name_prompt_open = 1;
  } else if (c == "lobby_name_rejected") {
    put(l.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    l.lobby_name_prompt_open = 1;
  } else if (c == "cooldown") {
    std::snprintf(l.status, sizeof l.status, "Matchmaking: %s", matchmaking().c_str());
  } else {
    // Only the one code whose sentence depends on it asks for the relay mode.
    const auto relay_mode = RelayMode::get(t);
    // The conditions are tested from left to right, so the host is not asked about the relay mode
    // unless the code matches.
    const bool relayed = c == "relay_unavailable" && relay_mode && relay_mode(user(t), 0);
    // A sentence from the relay helper takes precedence. The table is searched only while text is
    // null, which also makes its first match final, and a code known to neither is shown raw after
    // "Lobby error:".
    const char *text = launcher_model_relay_error_text(c.c_str(), relayed ? 1 : 0);
    for (const ErrorText &e : kErrorTexts)
      if (!text && c == e.code) text = e.message;
    if (text)
      put(l.status, text);
    else
      std::snprintf(l.status, sizeof l.status, "Lobby error: %s", c.c_str());
  }
  // Clearing comes last, after the code has been handled. Without it the next call would find the
  // same error and reopen the prompt or overwrite the status.
  if (const auto clear = ClearLastError::get(t)) clear(user(t));
}

// ---- Network settings -------------------------------------------------------------------------

int np_save_network_settings(const LauncherModel *m) {
  if (!ops(m)) return 0;
  std::error_code ec;
  // The error_code form reports a problem without throwing, and a directory that already exists is
  // not an error.
  std::filesystem::create_directories("saves/netplay", ec);
  const LauncherLobbyState &l = m->lobby;
  network_settings_write(kNetworkSettingsPath,
                         {l.lobby_url, l.preferred_address[0] ? l.preferred_address : l.host_address, l.port});
  return 0;
}

void np_load_network_settings(LauncherModel *m) {
  if (!m) return;
  LauncherLobbyState &l = m->lobby;
  // The file has no empty values: an empty field is a key it does not hold.
  NetworkSettingsText text;
  std::string why;
  // A failed read without a reason passes silently, and one with a reason goes to the status line.
  // Either way the current fields keep their values.
  if (!network_settings_read(kNetworkSettingsPath, &text, &why)) {
    if (!why.empty()) put(l.status, why.c_str());
    return;
  }
  if (!text.lobby_url.empty()) put(l.lobby_url, text.lobby_url.c_str());
  if (!text.preferred_ip.empty()) {
    // Both fields are set, so the saved address is displayed at once and is also the one the next
    // refresh searches for. That refresh replaces it if the machine no longer has it.
    put(l.host_address, text.preferred_ip.c_str());
    put(l.preferred_address, text.preferred_ip.c_str());
  }
  if (!text.preferred_port.empty()) put(l.port, text.preferred_port.c_str());
}

// ---- Drawing ----------------------------------------------------------------------------------

bool np_mode_card(const LauncherTheme *theme, const char *id, const char *title, const char *description, float width,
                  bool selected) {
  const LauncherTheme &th = *theme;
  ImGui::PushID(id);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The invisible button provides the click, hover and focus handling, and the card is then
  // painted over its rectangle with the draw list. The enclosing PushID is what lets several cards
  // share the "##card" label.
  const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, kModeCardHeight));
  // Focus counts as hover, so a card reached by keyboard or controller lights up too.
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
  ImDrawList *draw = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + width, at.y + kModeCardHeight);
  draw->AddRectFilled(at, end, launcher_color_u32(hot ? th.control_hover : th.panel_raised), 10.0f);
  // The accent edge needs the card to be both hot and selected. A selected card that is not hot
  // differs only in the colour of its title.
  const LauncherColor &edge = hot ? (selected ? th.accent : th.info) : th.border;
  draw->AddRect(at, end, launcher_color_u32(edge), 10.0f, 0, hot ? 2.0f : 1.0f);
  draw->AddText(ImVec2(at.x + 20, at.y + 18), launcher_color_u32(selected ? th.heading : th.text_muted),
                title ? title : "");
  // The wrap width leaves 20 on the left and 48 on the right, so a card 300 wide wraps its
  // description at 232. Text that needs more lines than the card has room for is not clipped.
  draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 20, at.y + 50), launcher_color_u32(th.text_muted),
                description ? description : "", nullptr, width - 20 - 48);
  // Draw list calls do not move the cursor, so it is placed by hand at 150 + 14 = 164 below the
  // card's top edge.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kModeCardHeight + 14));
  ImGui::PopID();
  return clicked;
}

void np_copyable_readonly_input(const char *label, char *buffer, size_t size, const LauncherTheme *theme) {
  const LauncherColor &p = theme->panel;
  // The frame is the panel colour at 65 percent brightness with its alpha unchanged, and it is the
  // same when hovered or active, so the field does not look editable.
  const ImVec4 frame(p.r * 0.65f, p.g * 0.65f, p.b * 0.65f, p.a);
  ImGui::PushStyleColor(ImGuiCol_Text, shell_color(theme->text_muted));
  // Three frame colours here and the text colour above make the four that are popped at the end;
  // the counts have to agree.
  for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive}) ImGui::PushStyleColor(c, frame);
  // The read-only flag still allows selecting and copying. InputText takes a writable buffer all
  // the same, which is why the callers pass arrays and not literals.
  ImGui::InputText(label, buffer, size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
}

void draw_lobby_room_panel(LauncherModel *m, const LauncherTheme *theme, const VelderLauncherCNetplayCallbacks *t) {
  // The host table may be null, because every operation below is looked up through get() and
  // checked before use.
  if (!m || !theme) return;
  LauncherLobbyState &l = m->lobby;
  shell_text(shell_color(theme->accent), "ROOM");
  ImGui::Spacing();
  if (l.lan_session) {
    char address[96], port[16];
    // Splits at the last colon: "host:7000" shows "host" and "7000". With no colon the whole text
    // is the address and the port is shown as 7777.
    const char *colon = std::strrchr(l.lan_address, ':');
    if (colon) {
      std::snprintf(address, sizeof address, "%.*s", static_cast<int>(colon - l.lan_address), l.lan_address);
      std::snprintf(port, sizeof port, "%s", colon + 1);
    } else {
      std::snprintf(address, sizeof address, "%s", l.lan_address);
      std::snprintf(port, sizeof port, "7777");
    }
    if (!l.public_address_fetched) {
      // The flag is set before the call, so the host is asked once and not on each frame. A failed
      // answer stays as "Unavailable" for as long as the flag remains set.
      l.public_address_fetched = 1;
      const auto fetch = PublicAddress::get(t);
      char text[64] = "";
      const bool got = fetch && fetch(user(t), text, sizeof text) && (text[sizeof text - 1] = '\0', text[0]);
      put(l.public_address, got ? text : "Unavailable");
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    shell_text(shell_color(theme->text_muted), "LAN IP Address");
    ImGui::SameLine(avail - kRoomPortWidth);
    shell_text(shell_color(theme->text_muted), "Port");
    // The address box gives up the port's width and the gap: with 400 available it is 296 wide,
    // then 8 of space and 96 for the port.
    ImGui::SetNextItemWidth(avail - kRoomPortWidth - 8);
    np_copyable_readonly_input("##lobby_ip", address, sizeof address, theme);
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(kRoomPortWidth);
    np_copyable_readonly_input("##lobby_port", port, sizeof port, theme);
    ImGui::Spacing();
    shell_text(shell_color(theme->text_muted), "Public IP Address");
    const float button = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - button - 8);
    np_copyable_readonly_input("##lobby_public_ip", l.public_address, sizeof l.public_address, theme);
    ImGui::SameLine(0, 8);
    // The button's click result is not used; it is only there to be hovered for the instructions.
    ImGui::Button("?", ImVec2(button, button));
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(
          "Direct IP over the internet needs UDP port forwarding on your router.\n\n"
          "1. On your router, forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP "
          "Address.\n"
          "2. Remote friends Join Direct with your Public IP and that Port.\n"
          "3. Players on your local network can keep using the LAN IP Address.\n\n"
          "Router menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.");
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
    return;
  }
  char server[256];
  const auto name = LobbyServerName::get(t);
  const char *named = name ? name(user(t)) : nullptr;
  // The host's name for the server comes first, then the URL from the settings, then a fixed
  // phrase, so the box is not left blank.
  put(server, !empty(named) ? named : l.lobby_url[0] ? l.lobby_url : "lobby server");
  shell_text(shell_color(theme->text_muted), "Lobby Server");
  ImGui::SetNextItemWidth(-1.0f);
  np_copyable_readonly_input("##lobby_server", server, sizeof server, theme);
  if (const auto relay = RelayDescription::get(t)) {
    char text[200] = "";
    if (relay(user(t), text, sizeof text) && (text[sizeof text - 1] = '\0', text[0])) {
      // The description is also kept in the model. When the host has none, the relay section is
      // left out and the stored text keeps its last value.
      put(l.relay_description, text);
      ImGui::Spacing();
      shell_text(shell_color(theme->text_muted), "Match Relay");
      shell_text(shell_color(theme->text), text, true);
    }
  }
}
