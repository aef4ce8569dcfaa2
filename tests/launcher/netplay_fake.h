// tests/launcher/netplay_fake.h — a lobby service the netplay pages' tests
// hand to the launcher: a table of lobby operations whose answers the test
// sets and whose calls it records ("slot name(arguments)").
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/netplay/np_table.h"

namespace launcher_test {

// The service's answers and the calls it saw; copied whole.
struct FakeNetState {
  std::vector<std::string> calls;
  bool connected = false, host = true, in_lobby = true;
  int room_max = 2, create_result = 0, start_result = 0, move_result = 0, seat_result = 0, swap_result = 0;
  int spectators_capacity = 0, spectator_base = 0, lobby_kind = 0, link_rooms = 0, host_may_spectate = 0;
  int launch_pending = 0, unavailable = 0, input_delay = 4, input_prediction = 8, rollback = 1;
  int incoming_swap = 0, incoming_slot = -1, report_result = 0, chat_result = 0;
  std::string rewritten_port;  // create_lobby rewrites the endpoint's port when set
  VelderLauncherCMatchRecord launch{};
  std::vector<NpMember> members;
  std::vector<NpPlanRow> plan;
  std::vector<NpChatLine> chat;
  std::vector<VelderLauncherCLobbyRow> lobbies;  // the room list, once offer_rooms() is called
  std::vector<NpOnlinePlayer> online;            // the players online, likewise
};

struct FakeNet : FakeNetState {
  qv::launcher::netplay::NpTable table{};

  static FakeNet &of(void *user) { return *static_cast<FakeNet *>(user); }
  void log(const char *format, ...) __attribute__((format(printf, 2, 3)));
  template <typename S, typename Fn>
  void set(Fn fn) {
    table.slot[S::index] = reinterpret_cast<void *>(static_cast<typename S::Fn>(fn));
  }
  template <typename S>
  void clear() {
    table.slot[S::index] = nullptr;
  }
  FakeNet();
  // Offers the room list and the players online (slots 9, 10, 84, 85) from
  // the vectors above.
  void offer_rooms();
  // A copy answers for itself: slot 0 names the copy, not the original.
  FakeNet(const FakeNet &other) { *this = other; }
  FakeNet &operator=(const FakeNet &other) {
    static_cast<FakeNetState &>(*this) = other;
    table = other.table;
    table.slot[0] = this;
    return *this;
  }
};

// A member record of a seat or spectator slot.
NpMember fake_member(int slot, const char *name, bool self = false, bool host = false, int latency = 20);
// A room of the list and a player online.
VelderLauncherCLobbyRow fake_room(const char *id, const char *name, int players, int max_players, int latency);
NpOnlinePlayer fake_online(const char *name, const char *account, bool self = false);

}  // namespace launcher_test
