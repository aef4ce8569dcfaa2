// launcher/model/model_lobby.h — the netplay pages' state inside the
// launcher model, and the records the host's netplay table fills. No host of
// this program supplies a netplay table, so the state stays zero and the
// netplay pages stay hidden; the records are kept whole so the pages and
// their helpers work when a host does supply one.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"

extern "C" {

// A lobby row as the host fills it (slot 10), zeroed by the caller first.
struct VelderLauncherCLobbyRow {
  char id[40];  // "lan:<address>" for a LAN or direct lobby
  char name[160];
  int32_t players, max_players;  // max 0 or 1: unknown
  int32_t locked;                // a password is required
  int32_t latency_ms, kind;
  char country[4];
  int32_t spectators_on, spectator_capacity, spectators, latency_estimated;
};
static_assert(sizeof(VelderLauncherCLobbyRow) == 240);

// One local address the host lists (slot 28).
struct VelderLauncherCLocalAddress {
  char address[64];
  char label[64];
};

constexpr int kLobbyLocalAddresses = 8;
constexpr int kLobbyStatusSize = 160;

struct LauncherLobbyState {
  const VelderLauncherCNetplayCallbacks *ops;  // the host's netplay table while netplay is offered, else null
  char status[kLobbyStatusSize];
  char name_error[128];
  uint8_t name_prompt_open, name_prompted;
  char lobby_name_error[128];
  uint8_t lobby_name_prompt_open;
  char password[64];
  uint8_t password_prompt_open;
  uint8_t lobby_list_requested;
  int32_t selected_lobby;  // negative: none
  uint8_t lan_session;
  char lan_address[96];
  int32_t room_max_players;
  VelderLauncherCLocalAddress local_addresses[kLobbyLocalAddresses];
  int32_t local_address_count;
  char host_address[64];       // the address shown
  char preferred_address[64];  // the player's choice, empty: none
  char port[16];
  char lobby_url[256];
  char public_address[64];
  uint8_t public_address_fetched;
  char relay_description[200];

  // The netplay pages (launcher/netplay/). lobby_list_requested above is the
  // browser-started flag: choosing a mode or leaving a lobby clears it.
  int32_t mode;  // 0 none chosen, 1 LAN / Direct IP, 2 online
  uint8_t host_modal_open, in_lobby, launch_accepted;
  int32_t local_seat;  // the seat the local player holds in the room, 1..8; 0 none (kept each frame)
  int32_t host_max_players;  // the host modal's choice, 2..8
  int32_t input_delay, input_prediction;  // frames
  uint8_t manual_delay, manual_prediction, rollback, multitap_analog;
  uint8_t match_flags[2];  // the room's two further match flags (online rooms), kept for the host
  uint8_t settings_modal_open, mods_modal_open;
  uint8_t automatch_requested, match_found_shown;
  uint8_t report_open;
  int32_t report_reason;  // 0..6
  char report_line_id[40], report_author[64], report_note[512], report_error[160];
  char server_chat[256], lobby_chat[256];
  uint32_t server_chat_seen, lobby_chat_seen;
  uint8_t server_chat_refocus, lobby_chat_refocus;

  // The launcher window's netplay modals: Network Settings (the lobby
  // server's address being edited), Join Direct (host, port, password),
  // the moderation list, and the sentence a join left in its modal.
  uint8_t network_settings_open, direct_join_open, moderation_open;
  char lobby_url_edit[256];
  char direct_host[64], direct_port[16], direct_password[64];
  char join_error[160];
};

}  // extern "C"
