// launcher/model/model_lobby.h — the netplay pages' state inside the
// launcher model, and the host's lobby operations by position. No host of
// this program supplies lobby operations, so the state stays zero and the
// netplay pages stay hidden; the records are kept whole so the pages and
// their helpers work when a host does supply them.
#pragma once

#include <cstdint>

extern "C" {

// The host's lobby operations: slot 0 is the user data passed first to every
// operation, every other slot an optional function at a fixed position (a
// null slot is "not offered").
constexpr int kNetplaySlotCount = 125;
struct VelderLauncherCNetplaySlots {
  void *slot[kNetplaySlotCount];
};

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
  const VelderLauncherCNetplaySlots *ops;  // null: no lobby operations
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
};

}  // extern "C"
