// tests/launcher/netplay_fake.cpp — see netplay_fake.h.
#include "tests/launcher/netplay_fake.h"

#include <cstdarg>

namespace launcher_test {

void FakeNet::log(const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  calls.push_back(line);
}

NpMember fake_member(int slot, const char *name, bool self, bool host, int latency) {
  NpMember m{};
  m.slot = slot;
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.is_self = self, m.host = host, m.ready = 1, m.latency_ms = latency;
  return m;
}

FakeNet::FakeNet() {
  table.slot[0] = this;
  set<np::ServerConnected>([](void *u) { return of(u).connected ? 1 : 0; });
  set<np::Pump>([](void *u) { of(u).log("pump"); });
  set<np::RequestLobbyList>([](void *u) { of(u).log("list"); });
  set<np::CreateLobby>([](void *u, const char *name, char *endpoint, const char *password,
                          const VelderLauncherCSettings *, uint8_t lan, int players) {
    FakeNet &f = of(u);
    f.log("create %s %s [%s] lan=%d players=%d", name, endpoint, password, lan, players);
    if (!f.rewritten_port.empty()) {
      char *colon = std::strrchr(endpoint, ':');
      if (colon) std::snprintf(colon + 1, 96 - static_cast<size_t>(colon + 1 - endpoint), "%s", f.rewritten_port.c_str());
    }
    if (f.create_result == 0) f.in_lobby = true;
    return f.create_result;
  });
  set<np::LeaveLobby>([](void *u, int flag) { of(u).log("leave %d", flag); });
  set<np::InLobby>([](void *u) { return of(u).in_lobby ? 1 : 0; });
  set<np::IsHost>([](void *u) { return of(u).host ? 1 : 0; });
  set<np::MemberCount>([](void *u) { return static_cast<int>(of(u).members.size()); });
  set<np::MemberAt>([](void *u, int i, NpMember *out) {
    if (i < 0 || i >= static_cast<int>(of(u).members.size())) return 0;
    *out = of(u).members[static_cast<size_t>(i)];
    return 1;
  });
  set<np::MoveMember>([](void *u, int from, int to) {
    of(u).log("move %d %d", from, to);
    return of(u).move_result;
  });
  set<np::SetModsReady>([](void *u, int flag) { of(u).log("mods_ready %d", flag); });
  set<np::StartMatch>([](void *u, const VelderLauncherCSettings *) {
    of(u).log("start");
    return of(u).start_result;
  });
  set<np::LaunchPending>([](void *u) { return of(u).launch_pending; });
  set<np::LaunchDone>([](void *u) {
    of(u).log("launch_done");
    of(u).launch_pending = 0;
  });
  set<np::TakeLaunch>([](void *u, VelderLauncherCMatchRecord *out) {
    *out = of(u).launch;
    return of(u).launch.valid ? 1 : 0;
  });
  set<np::Kick>([](void *u, int slot) { of(u).log("kick %d", slot); });
  set<np::InputDelay>([](void *u) { return of(u).input_delay; });
  set<np::SetInputDelay>([](void *u, int v) { of(u).log("delay %d", v); });
  set<np::RoomMaxPlayers>([](void *u) { return of(u).room_max; });
  set<np::RollbackEnabled>([](void *u) { return of(u).rollback; });
  set<np::SetRollbackEnabled>([](void *u, int v) { of(u).log("rollback %d", v); });
  set<np::InputPrediction>([](void *u) { return of(u).input_prediction; });
  set<np::SetInputPrediction>([](void *u, int v) { of(u).log("prediction %d", v); });
  set<np::LinkRoomsOffered>([](void *u) { return of(u).link_rooms; });
  set<np::LobbyKind>([](void *u) { return of(u).lobby_kind; });
  set<np::PlanCount>([](void *u) { return static_cast<int>(of(u).plan.size()); });
  set<np::PlanAt>([](void *u, int i, NpPlanRow *out) {
    if (i < 0 || i >= static_cast<int>(of(u).plan.size())) return 0;
    *out = of(u).plan[static_cast<size_t>(i)];
    return 1;
  });
  set<np::PlanUnavailableCount>([](void *u) { return of(u).unavailable; });
  set<np::RequestSeat>([](void *u, int slot) {
    of(u).log("seat %d", slot);
    return of(u).seat_result;
  });
  set<np::RequestSwap>([](void *u, int slot) {
    of(u).log("swap %d", slot);
    return of(u).swap_result;
  });
  set<np::IncomingSwap>([](void *u, char *name, int size, int *slot) {
    if (!of(u).incoming_swap) return 0;
    std::snprintf(name, static_cast<size_t>(size), "Rival");
    *slot = of(u).incoming_slot;
    return 1;
  });
  set<np::AnswerSwap>([](void *u, int v) { of(u).log("answer_swap %d", v); });
  set<np::SpectatorsEnabled>([](void *u) { return of(u).spectators_capacity > 0 ? 1 : 0; });
  set<np::SpectatorCapacity>([](void *u) { return of(u).spectators_capacity; });
  set<np::SpectatorBaseSlot>([](void *u, int) { return of(u).spectator_base; });
  set<np::HostMaySpectate>([](void *u) { return of(u).host_may_spectate; });
  set<np::LobbyChatSend>([](void *u, const char *text) {
    of(u).log("say %s", text);
    return of(u).chat_result;
  });
  set<np::LobbyChatCount>([](void *u) { return static_cast<int>(of(u).chat.size()); });
  set<np::LobbyChatAt>([](void *u, int i, NpChatLine *out) {
    if (i < 0 || i >= static_cast<int>(of(u).chat.size())) return 0;
    *out = of(u).chat[static_cast<size_t>(i)];
    return 1;
  });
  set<np::ReportMessage>([](void *u, const char *const *ids, int count, const char *reason, const char *note) {
    of(u).log("report %s %d %s [%s]", ids[0], count, reason, note);
    return of(u).report_result;
  });
  set<np::SetListingScope>([](void *u, int scope) { of(u).log("scope %d", scope); });
  set<np::SetLocalReady>([](void *u, int flag) { of(u).log("ready %d", flag); });
}

}  // namespace launcher_test
