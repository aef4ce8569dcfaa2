// launcher/netplay/np_table.h — the netplay pages' view of the host's netplay
// table (VelderLauncherCNetplayCallbacks): every slot the pages call, by
// position and signature, and the records that cross the table. Slot 0 is
// the user data passed first to every call; a null slot is "not offered"
// and every caller checks before calling. Records are zeroed by the caller
// before the host fills them; their sizes are part of the interface.
//
// The pages reach the table only through np_table(model), which is null
// unless the host offered netplay and supplied the table
// (model.netplay_enabled, model.lobby.ops): this program supplies none, so
// every netplay page returns before drawing. UI thread.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

// ---- Records ------------------------------------------------------------------------------------

extern "C" {

// A lobby member (slot 19); seats from 0, spectators from the spectator base slot.
struct NpMember {
  int32_t slot;
  char name[64];  // empty: an empty slot
  char account_id[40];
  int32_t ready, host, latency_ms, is_self;
  int32_t bios_known, has_scph, uses_openbios;
  int32_t spectator;
  int32_t memcard_capable, has_memcard, memcard_offered;
  char country[4];
  int32_t mods_reported, missing_mods, missing_files;
  char files_needed[256];  // "package/feature" entries joined by ";"
};
static_assert(sizeof(NpMember) == 424);

// A chat line (slots 82 and 88).
struct NpChatLine {
  char author[64];
  char line_id[40];
  char author_account[40];
  char text[256];
  uint32_t own, system, sequence;
};
static_assert(sizeof(NpChatLine) == 412);

// A player online on the lobby server for this game (slot 85).
struct NpOnlinePlayer {
  char name[64];
  char account_id[40];
  char country[4];
  char lobby_name[64];
  int32_t in_lobby, hosting, is_self;
};
static_assert(sizeof(NpOnlinePlayer) == 184);

// An automatch queue (slot 103).
struct NpQueue {
  char id[48];
  char label[64];  // empty: the id is the button's text
  char description[128];
  char release[52];
};
static_assert(sizeof(NpQueue) == 292);

// The pairing automatch found (slot 109).
struct NpMatch {
  char opponent[64];
  char handle[64];
  char country[4];
  char queue[64];
  int32_t latency_ms;      // negative: unknown
  int32_t decline_in_s;    // seconds until it is declined by itself
};
static_assert(sizeof(NpMatch) == 204);

// A row of the host's mod plan (slot 58).
struct NpPlanRow {
  char package_id[96];
  char version[32];
  char title[64];
  int32_t installed;
  char status[96];
  int32_t builtin;
  int32_t unread;
  char host_runs[192];    // newline-separated
  char feature_ids[192];  // comma-separated
};
static_assert(sizeof(NpPlanRow) == 684);

static_assert(sizeof(VelderLauncherCMatchRecord) == 248);

}  // extern "C"

// ---- Slots ---------------------------------------------------------------------------------------

namespace qv::launcher::netplay {

using NpTable = VelderLauncherCNetplayCallbacks;

// The table when netplay is offered, else null.
inline const NpTable *np_table(const LauncherModel *m) { return m && m->netplay_enabled ? m->lobby.ops : nullptr; }

template <int Index, typename R, typename... A>
using NpSlot = VelderNetplayOp<Index, R, A...>;

using LobbyServerName = NpSlot<1, const char *>;
using SetLobbyServer = NpSlot<2, void, const char *>;
using ServerConnected = NpSlot<4, int>;
using Pump = NpSlot<5, void>;
using RequestLobbyList = NpSlot<8, void>;
using LobbyCount = NpSlot<9, int>;
using LobbyAt = NpSlot<10, int, int, VelderLauncherCLobbyRow *>;
using CreateLobby = NpSlot<13, int, const char *, char *, const char *, const VelderLauncherCSettings *, uint8_t, int>;
// A row to join (a listed one, or "lan:<host>:<port>" for a direct join),
// the password ("" none) and the local UDP endpoint: 0 joined, -2 wrong
// password, -3 nobody at that LAN or direct address, other values refused.
using JoinLobby = NpSlot<14, int, const VelderLauncherCLobbyRow *, const char *, const char *>;
using LeaveLobby = NpSlot<15, void, int>;
using InLobby = NpSlot<16, int>;
using IsHost = NpSlot<17, int>;
using MemberCount = NpSlot<18, int>;
using MemberAt = NpSlot<19, int, int, NpMember *>;
using MoveMember = NpSlot<20, int, int, int>;
using SetModsReady = NpSlot<23, void, int>;
using StartMatch = NpSlot<24, int, const VelderLauncherCSettings *>;
using LaunchPending = NpSlot<25, int>;
using LaunchDone = NpSlot<26, void>;
using TakeLaunch = NpSlot<27, int, VelderLauncherCMatchRecord *>;
using Kick = NpSlot<29, void, int>;
using InputDelay = NpSlot<32, int>;
using SetInputDelay = NpSlot<33, void, int>;
using MatchFlagA = NpSlot<34, int>;
using RoomMaxPlayers = NpSlot<36, int>;
using MatchFlagB = NpSlot<37, int>;
using RollbackEnabled = NpSlot<39, int>;
using SetRollbackEnabled = NpSlot<40, void, int>;
using InputPrediction = NpSlot<41, int>;
using SetInputPrediction = NpSlot<42, void, int>;
using MultitapAnalog = NpSlot<43, int>;
using SetMultitapAnalog = NpSlot<44, void, int>;
using ServerConnecting = NpSlot<45, int>;
using CancelModDownloads = NpSlot<50, void>;
using ModDownloadProgress = NpSlot<51, int>;
using ModTransferError = NpSlot<52, int, char *, int>;
using LinkRoomsOffered = NpSlot<53, int>;
using LobbyKind = NpSlot<54, int>;
using SetLobbyKind = NpSlot<55, void, int>;
using ModsChanged = NpSlot<56, void>;
using PlanCount = NpSlot<57, int>;
using PlanAt = NpSlot<58, int, int, NpPlanRow *>;
using PlanUnavailableCount = NpSlot<59, int>;
using DownloadAllMods = NpSlot<60, int>;
using CanDownloadMods = NpSlot<61, int>;
using DownloadMod = NpSlot<62, int, int>;
using ModRowProgress = NpSlot<63, int, int>;
using RequestSeat = NpSlot<64, int, int>;
using RequestSwap = NpSlot<65, int, int>;
using IncomingSwap = NpSlot<66, int, char *, int, int *>;
using AnswerSwap = NpSlot<67, void, int>;
using SwapState = NpSlot<68, int>;
using ClearSwapState = NpSlot<69, void>;
using SpectatorsAllowed = NpSlot<70, int>;
using SetSpectatorsAllowed = NpSlot<71, void, int>;
using SpectatorsEnabled = NpSlot<72, int>;
using SpectatorCapacity = NpSlot<73, int>;
using SpectatorBaseSlot = NpSlot<76, int, int>;
using SetLocalMemcard = NpSlot<77, void, int, int>;
using GuestMemcardsEnabled = NpSlot<78, int>;
using SetGuestMemcardsEnabled = NpSlot<79, void, int>;
using LobbyChatSend = NpSlot<80, int, const char *>;
using LobbyChatCount = NpSlot<81, int>;
using LobbyChatAt = NpSlot<82, int, int, NpChatLine *>;
using HostMaySpectate = NpSlot<83, int>;
using OnlineCount = NpSlot<84, int>;
using OnlineAt = NpSlot<85, int, int, NpOnlinePlayer *>;
using ServerChatSend = NpSlot<86, int, const char *>;
using ServerChatCount = NpSlot<87, int>;
using ServerChatAt = NpSlot<88, int, int, NpChatLine *>;
using CheckName = NpSlot<89, int, const char *>;
using SigninOffered = NpSlot<90, int>;
using BeginSignin = NpSlot<91, int>;
using SigninState = NpSlot<92, int>;
using AccountName = NpSlot<93, const char *>;
using AccountHandle = NpSlot<94, const char *, const char *>;
using SigninError = NpSlot<95, const char *>;
using SignOut = NpSlot<96, void>;
using SetDisplayName = NpSlot<97, int, const char *>;
using ReportMessage = NpSlot<98, int, const char *const *, int, const char *, const char *>;
using SetListingScope = NpSlot<100, void, int>;
using QueueCount = NpSlot<102, int>;
using QueueAt = NpSlot<103, int, int, NpQueue *>;
using AutomatchJoin = NpSlot<104, int, const char *>;
// The automatch queue as the footer shows it: leave it, the seconds this
// player has waited in it (negative: not queued), and how many players wait
// in it, this one included.
using AutomatchLeave = NpSlot<105, void>;
using AutomatchQueuedSeconds = NpSlot<107, int>;
using AutomatchWaiting = NpSlot<108, int>;
using AutomatchState = NpSlot<106, int>;
using MatchInfo = NpSlot<109, int, NpMatch *>;
using AnswerMatch = NpSlot<110, void, int>;
using ConnectionTypeCount = NpSlot<112, int>;
using ConnectionTypeAt = NpSlot<113, const char *, int, int32_t *>;
using ConnectionType = NpSlot<114, int>;
using SetConnectionType = NpSlot<115, void, int>;
using SetMaxPlayers = NpSlot<117, int, int>;
using BrowserSwitchA = NpSlot<120, void, int>;
using SetLocalReady = NpSlot<122, void, int>;
using BrowserSwitchB = NpSlot<124, void, int>;
using SetPlayerName = NpSlot<6, void, const char *>;

// The slot's function, or null when the table or the slot is absent.
template <typename S>
typename S::Fn np_fn(const NpTable *t) {
  return velder_netplay_fn<S>(t);
}
template <typename S>
bool np_offered(const NpTable *t) {
  return np_fn<S>(t) != nullptr;
}
// Calls the slot when offered; otherwise answers fallback (a void slot: nothing).
template <typename S, typename R, typename... A>
R np_call_or(const NpTable *t, R fallback, A... args) {
  const auto fn = np_fn<S>(t);
  return fn ? static_cast<R>(fn(t->slot[0], args...)) : fallback;
}
template <typename S, typename... A>
void np_call(const NpTable *t, A... args) {
  if (const auto fn = np_fn<S>(t)) fn(t->slot[0], args...);
}

}  // namespace qv::launcher::netplay
