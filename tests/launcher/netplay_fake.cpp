// tests/launcher/netplay_fake.cpp — see netplay_fake.h.
#include "tests/launcher/netplay_fake.h"

#include <cstdarg>

namespace launcher_test {

// Fills a table of lobby operations with small functions that answer from the fields of a FakeNet
// and note the launcher's requests as text lines. Slot 0 of the table holds the FakeNet's own
// address, which comes back as the first argument of each operation, and of() turns it into the
// object again. Because the operations read the fields at call time, a test can change an answer
// between two calls. Getters stay silent, while requests append to calls in the order they arrive,
// so tests can compare whole sequences.
void FakeNet::log(const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Cuts a line at 255 characters, so a longer request would not compare equal to its full text.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  calls.push_back(line);
}

// Starts from zeros and marks the member ready, so a test that wants an unready player, a
// spectator or a missing mod sets just that field afterwards.
NpMember fake_member(int slot, const char *name, bool self, bool host, int latency) {
  NpMember m{};
  m.slot = slot;
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.is_self = self, m.host = host, m.ready = 1, m.latency_ms = latency;
  return m;
}

// Kind, lock and spectator fields stay zero: a plain open room unless the test changes them.
VelderLauncherCLobbyRow fake_room(const char *id, const char *name, int players, int max_players, int latency) {
  VelderLauncherCLobbyRow r{};
  std::snprintf(r.id, sizeof r.id, "%s", id);
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.players = players, r.max_players = max_players, r.latency_ms = latency;
  return r;
}

NpOnlinePlayer fake_online(const char *name, const char *account, bool self) {
  NpOnlinePlayer p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.account_id, sizeof p.account_id, "%s", account);
  p.is_self = self;
  return p;
}

// Kept apart from the constructor, so a fake without this call has null room and online
// operations. Both lists are read afresh on each call, so clearing a vector empties the list in
// the next frame.
void FakeNet::offer_rooms() {
  set<qv::launcher::netplay::LobbyCount>([](void *u) { return static_cast<int>(of(u).lobbies.size()); });
  set<qv::launcher::netplay::LobbyAt>([](void *u, int i, VelderLauncherCLobbyRow *out) {
    // An index outside the list answers 0 and leaves the caller's record untouched.
    if (i < 0 || i >= static_cast<int>(of(u).lobbies.size())) return 0;
    *out = of(u).lobbies[static_cast<size_t>(i)];
    return 1;
  });
  set<qv::launcher::netplay::OnlineCount>([](void *u) { return static_cast<int>(of(u).online.size()); });
  set<qv::launcher::netplay::OnlineAt>([](void *u, int i, NpOnlinePlayer *out) {
    if (i < 0 || i >= static_cast<int>(of(u).online.size())) return 0;
    *out = of(u).online[static_cast<size_t>(i)];
    return 1;
  });
}

FakeNet::FakeNet() {
  // Set before anything can call the table. The functions below capture nothing, since they are
  // stored as plain function pointers, and find their object through this slot.
  table.slot[0] = this;
  set<qv::launcher::netplay::ServerConnected>([](void *u) { return of(u).connected ? 1 : 0; });
  set<qv::launcher::netplay::Pump>([](void *u) { of(u).log("pump"); });
  set<qv::launcher::netplay::RequestLobbyList>([](void *u) { of(u).log("list"); });
  set<qv::launcher::netplay::CreateLobby>([](void *u, const char *name, char *endpoint, const char *password,
                          const VelderLauncherCSettings *, uint8_t lan, int players) {
    FakeNet &f = of(u);
    // Logged before the port is rewritten, so the recorded endpoint is the one the launcher sent.
    f.log("create %s %s [%s] lan=%d players=%d", name, endpoint, password, lan, players);
    if (!f.rewritten_port.empty()) {
      char *colon = std::strrchr(endpoint, ':');
      if (colon) std::snprintf(colon + 1, 96 - static_cast<size_t>(colon + 1 - endpoint), "%s", f.rewritten_port.c_str());
    }
    // Only 0 means the room was made; on another result in_lobby keeps its value.
    if (f.create_result == 0) f.in_lobby = true;
    return f.create_result;
  });
  set<qv::launcher::netplay::LeaveLobby>([](void *u, int flag) { of(u).log("leave %d", flag); });
  set<qv::launcher::netplay::InLobby>([](void *u) { return of(u).in_lobby ? 1 : 0; });
  set<qv::launcher::netplay::IsHost>([](void *u) { return of(u).host ? 1 : 0; });
  set<qv::launcher::netplay::MemberCount>([](void *u) { return static_cast<int>(of(u).members.size()); });
  set<qv::launcher::netplay::MemberAt>([](void *u, int i, NpMember *out) {
    if (i < 0 || i >= static_cast<int>(of(u).members.size())) return 0;
    *out = of(u).members[static_cast<size_t>(i)];
    return 1;
  });
  set<qv::launcher::netplay::MoveMember>([](void *u, int from, int to) {
    of(u).log("move %d %d", from, to);
    return of(u).move_result;
  });
  set<qv::launcher::netplay::ModsChanged>([](void *u) { of(u).log("mods_changed"); });
  set<qv::launcher::netplay::SetModsReady>([](void *u, int flag) { of(u).log("mods_ready %d", flag); });
  set<qv::launcher::netplay::StartMatch>([](void *u, const VelderLauncherCSettings *) {
    of(u).log("start");
    return of(u).start_result;
  });
  set<qv::launcher::netplay::LaunchPending>([](void *u) { return of(u).launch_pending; });
  set<qv::launcher::netplay::LaunchDone>([](void *u) {
    of(u).log("launch_done");
    // Ends the announcement, so a launch is picked up once. Until this call LaunchPending keeps
    // answering the same, which lets a launcher that cannot start yet try again.
    of(u).launch_pending = 0;
  });
  set<qv::launcher::netplay::TakeLaunch>([](void *u, VelderLauncherCMatchRecord *out) {
    *out = of(u).launch;
    // The record is copied even when it is not valid; the return value tells the caller whether to
    // use it.
    return of(u).launch.valid ? 1 : 0;
  });
  set<qv::launcher::netplay::Kick>([](void *u, int slot) { of(u).log("kick %d", slot); });
  set<qv::launcher::netplay::InputDelay>([](void *u) { return of(u).input_delay; });
  // Setters such as this one only record the request; input_delay keeps the test's value and the
  // getter goes on answering it.
  set<qv::launcher::netplay::SetInputDelay>([](void *u, int v) { of(u).log("delay %d", v); });
  set<qv::launcher::netplay::RoomMaxPlayers>([](void *u) { return of(u).room_max; });
  set<qv::launcher::netplay::RollbackEnabled>([](void *u) { return of(u).rollback; });
  set<qv::launcher::netplay::SetRollbackEnabled>([](void *u, int v) { of(u).log("rollback %d", v); });
  set<qv::launcher::netplay::InputPrediction>([](void *u) { return of(u).input_prediction; });
  set<qv::launcher::netplay::SetInputPrediction>([](void *u, int v) { of(u).log("prediction %d", v); });
  set<qv::launcher::netplay::LinkRoomsOffered>([](void *u) { return of(u).link_rooms; });
  set<qv::launcher::netplay::LobbyKind>([](void *u) { return of(u).lobby_kind; });
  set<qv::launcher::netplay::PlanCount>([](void *u) { return static_cast<int>(of(u).plan.size()); });
  set<qv::launcher::netplay::PlanAt>([](void *u, int i, NpPlanRow *out) {
    if (i < 0 || i >= static_cast<int>(of(u).plan.size())) return 0;
    *out = of(u).plan[static_cast<size_t>(i)];
    return 1;
  });
  set<qv::launcher::netplay::PlanUnavailableCount>([](void *u) { return of(u).unavailable; });
  set<qv::launcher::netplay::RequestSeat>([](void *u, int slot) {
    of(u).log("seat %d", slot);
    return of(u).seat_result;
  });
  set<qv::launcher::netplay::RequestSwap>([](void *u, int slot) {
    of(u).log("swap %d", slot);
    return of(u).swap_result;
  });
  set<qv::launcher::netplay::IncomingSwap>([](void *u, char *name, int size, int *slot) {
    // With no request waiting the name and slot stay as the caller had them.
    if (!of(u).incoming_swap) return 0;
    std::snprintf(name, static_cast<size_t>(size), "Rival");
    *slot = of(u).incoming_slot;
    return 1;
  });
  set<qv::launcher::netplay::AnswerSwap>([](void *u, int v) { of(u).log("answer_swap %d", v); });
  // Derived from the capacity, so a test turns spectators on by giving them seats.
  set<qv::launcher::netplay::SpectatorsEnabled>([](void *u) { return of(u).spectators_capacity > 0 ? 1 : 0; });
  set<qv::launcher::netplay::SpectatorCapacity>([](void *u) { return of(u).spectators_capacity; });
  set<qv::launcher::netplay::SpectatorBaseSlot>([](void *u, int) { return of(u).spectator_base; });
  set<qv::launcher::netplay::HostMaySpectate>([](void *u) { return of(u).host_may_spectate; });
  set<qv::launcher::netplay::LobbyChatSend>([](void *u, const char *text) {
    of(u).log("say %s", text);
    return of(u).chat_result;
  });
  set<qv::launcher::netplay::LobbyChatCount>([](void *u) { return static_cast<int>(of(u).chat.size()); });
  set<qv::launcher::netplay::LobbyChatAt>([](void *u, int i, NpChatLine *out) {
    if (i < 0 || i >= static_cast<int>(of(u).chat.size())) return 0;
    *out = of(u).chat[static_cast<size_t>(i)];
    return 1;
  });
  set<qv::launcher::netplay::ReportMessage>([](void *u, const char *const *ids, int count, const char *reason, const char *note) {
    // Notes the first id and the count only, so the caller must pass at least one id.
    of(u).log("report %s %d %s [%s]", ids[0], count, reason, note);
    return of(u).report_result;
  });
  set<qv::launcher::netplay::SetListingScope>([](void *u, int scope) { of(u).log("scope %d", scope); });
  // Operations not set in this constructor stay null, because the table is value-initialised; a
  // test that needs one, such as the name check, adds it with set().
  set<qv::launcher::netplay::SetLocalReady>([](void *u, int flag) { of(u).log("ready %d", flag); });
}

}  // namespace launcher_test
