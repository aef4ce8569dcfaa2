// tests/launcher/netplay_pages_test.cpp — the launcher's netplay pages
// without a window: hidden without a table, then over a fake lobby service:
// the port check and the host modal's create, the launch hand-off, the
// failure sentences, the lobby snapshot, seat drops, kicks and memory-card
// clicks reaching their slots, the automatic match settings, the file check
// and its prompts, chat and emoji text, the settings sync and the network
// settings file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/kit/file_browser.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_mod_rows.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/screens/lobby_helpers.h"
#include "launcher/services/emoji.h"
#include "launcher/services/moderation.h"
#include "launcher/services/network_settings.h"
#include "launcher/services/udp_probe.h"
#include "launcher/window/launcher_widgets.h"
#include "launcher/window/stb_image_write_static.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/netplay_fake.h"
#include "tests/launcher/ui_harness.h"

using namespace qv::launcher::netplay;

namespace netplay_pages_test {

using qv::launcher::services::network_settings_read;
using qv::launcher::services::NetworkSettingsText;

using namespace launcher_test;
namespace fs = std::filesystem;

// Runs the launcher's netplay pages against a fake lobby service and checks what they ask of it,
// what they show and what they write to disk. A fixture joins a PlayStation model to the fake's
// table; a test sets the fake's answers, calls a page function or draws frames, then compares the
// recorded calls, the model's fields or the drawn text. The pages keep state of their own between
// calls, so the fixture resets it before each test. Time comes from this variable, so waits are
// tested by adding seconds to it.
double g_clock = 100;
double test_clock() { return g_clock; }

// A file that is missing or cannot be opened reads as an empty string, so comparing with expected
// text fails instead of crashing.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares the whole line, arguments included: "seat 2" does not match "seat 20".
bool has_call(const FakeNet &f, const std::string &call) {
  for (const std::string &c : f.calls)
    if (c == call) return true;
  return false;
}

// A disc the netplay check accepts and a content choice that can launch, or neither.
void accept_disc_of(LauncherModel *m, bool ok) {
  LauncherDiscIdentity &id = m->disc_identity;
  // Launching and the netplay check look at different fields, so the content choice and the disc
  // identity are switched together. A test that set only one would get a refusal for the other
  // reason.
  m->content_selected = ok ? 1 : 0;
  std::snprintf(m->content_path, sizeof m->content_path, "%s", ok ? "game.cue" : "");
  std::snprintf(m->content_size_text, sizeof m->content_size_text, "%s", ok ? "1 KB" : "--");
  id.status = ok ? 1 : 0;
  id.netplay_match = ok ? 1 : 0;
  std::snprintf(id.fingerprint, sizeof id.fingerprint, "%s", ok ? "toc" : "");
}

// A model whose host offers netplay with the fake service, a disc the netplay
// check accepts and a content choice that can launch.
class Netplay : public PsxModelTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the model that the lines below change.
    PsxModelTest::SetUp();
    // Drops what an earlier test left in the pages' own state, such as a dismissed prompt or a
    // started browser.
    netplay_pages_reset();
    np_set_clock(test_clock);
    g_clock = 100;
    model->netplay_enabled = 1;
    // The model keeps a pointer to the fake's table. Assigning a new FakeNet to the member keeps
    // that address valid, so tests may replace the fake midway.
    model->lobby.ops = &fake.table;
    model->lobby.mode = 1;
    accept_disc(true);
    // Points the moderation list at the scratch folder, so names set by a test are written there.
    velder_moderation_load(folder.file("").c_str());
  }
  // Gives the pages their default clock back, so later tests do not run on the frozen one.
  void TearDown() override { np_set_clock(nullptr); }
  void accept_disc(bool ok) { accept_disc_of(model.get(), ok); }
  LobbySnapshot snapshot() {
    LobbySnapshot s;
    // Reads the room through the table, so it also uses the fake's getters; tests that compare
    // calls clear the list after this.
    np_lobby_snapshot(model.get(), &fake.table, &s);
    return s;
  }
  FakeNet fake;
};

// ---- Hidden without a table ------------------------------------------------------------------

// Every page and modal in a frame of a Dear ImGui context of the test's own:
// with netplay off nothing is drawn and nothing is called.
TEST_F(Netplay, WithoutATableNothingShowsAndNothingIsCalled) {
  struct Case {
    const char *what;
    uint8_t enabled;
    bool table;
  };
  // Two separate reasons to stay hidden: the host does not offer netplay although a table exists,
  // or it offers netplay without a table. Either must be enough.
  const Case kCases[] = {{"netplay not offered", 0, true}, {"no table", 1, false}};
  for (const Case &c : kCases) {
    model->netplay_enabled = c.enabled;
    model->lobby.ops = c.table ? &fake.table : nullptr;
    // Asks for several modals in advance, so a page that forgot its check would open one and fail
    // the test.
    model->lobby.host_modal_open = model->lobby.automatch_requested = model->lobby.report_open = 1;
    model->lobby.name_prompt_open = 1;
    fake.calls.clear();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 800);
    unsigned char *pixels;
    int w, h;
    // Builds the font atlas, which Dear ImGui needs before the first frame when no renderer
    // backend does it.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    ImGui::NewFrame();
    ImGui::Begin("page");
    // The window's own frame and title already have vertices, so the pages are judged by growth
    // from here, not by an empty list.
    const int drawn_before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    const LauncherTheme theme = launcher_theme_for(&info);
    draw_netplay_mode_page(model.get(), &theme);
    draw_netplay(model.get(), &theme);
    draw_lobby(model.get(), &theme);
    draw_lobby_footer(model.get(), &theme, 0, 0, 800);
    draw_netplay_footer(model.get(), &theme, 0, 0, 800);
    draw_netplay_modals(model.get(), &theme);
    const ImDrawList *list = ImGui::GetWindowDrawList();
    EXPECT_EQ(list->VtxBuffer.Size, drawn_before) << c.what;
    // Any popup at any level counts, because a modal would draw into a window of its own and leave
    // this list unchanged.
    EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) << c.what;
    ImGui::End();
    ImGui::Render();
    ImGui::DestroyContext();
    EXPECT_TRUE(fake.calls.empty()) << c.what;
    // The launch path runs outside the drawing and needs the same check: the launcher must keep
    // running.
    np_try_launch(model.get());
    EXPECT_EQ(model->result, kLauncherExitRunning) << c.what;
  }
}

// The game description's one netplay table, with the offered flag, both
// offers the netplay views and serves the pages; either alone does neither.
TEST(NetplayModel, TheOneNetplayTableIsTakenOnlyWithNetplayOffered) {
  struct Case {
    int present;
    bool table, taken;
  };
  const Case kCases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
  WorkFolder folder;
  FakeNet fake;
  for (const Case &c : kCases) {
    // A fresh record and model for each case, since the table is taken over when the model is
    // initialised.
    VelderLauncherCGameInfo info = psx_game();
    info.netplay_present = c.present;
    info.netplay = c.table ? &fake.table : nullptr;
    const VelderLauncherCSettings settings = plain_settings();
    auto model = make_model(&settings, &info);
    EXPECT_EQ(model->netplay_enabled != 0, c.taken) << "views offered: " << c.present << c.table;
    // Compares addresses: the pages must use the host's own table, not a copy, and get null when
    // netplay is not offered.
    EXPECT_EQ(np_table(model.get()), c.taken ? &fake.table : nullptr) << "pages served: " << c.present << c.table;
  }
}

// ---- Host modal ------------------------------------------------------------------------------

TEST_F(Netplay, CreateIsEnabledOnlyWithAPortAnAddressAndAnAcceptedDisc) {
  struct Case {
    const char *port, *address;
    bool disc, enabled;
  };
  // The port must be a whole number from 1 to 65535, so 0, 65536, "77a7" and an empty field fail.
  // "Unavailable" and "Detecting..." are texts the address field shows while no address is known,
  // and they must not pass as one. The last row has good fields but no accepted disc.
  const Case kCases[] = {
      {"7777", "10.0.0.2", true, true},      {"0", "10.0.0.2", true, false},
      {"65536", "10.0.0.2", true, false},    {"77a7", "10.0.0.2", true, false},
      {"", "10.0.0.2", true, false},         {"65535", "10.0.0.2", true, true},
      {"7777", "Unavailable", true, false},  {"7777", "Detecting...", true, false},
      {"7777", "", true, false},             {"7777", "10.0.0.2", false, false},
  };
  for (const Case &c : kCases) {
    std::snprintf(model->lobby.port, sizeof model->lobby.port, "%s", c.port);
    std::snprintf(model->lobby.host_address, sizeof model->lobby.host_address, "%s", c.address);
    accept_disc(c.disc);
    EXPECT_EQ(np_create_enabled(model.get()), c.enabled) << c.port << " " << c.address << " " << c.disc;
  }
}

// A UDP socket held on 127.0.0.1 for the length of a test.
struct HeldPort {
  int fd = -1, port = 0;
  HeldPort() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port is left at 0, so the system picks a free one; getsockname below reads back which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~HeldPort() { ::close(fd); }
};

TEST_F(Netplay, CreatingALanRoom) {
  // Looks for a port that is free now; a fixed number could be taken by another process and make
  // the test fail for no reason.
  const int port = launcher_udp_find_free_port(40000, 200);
  ASSERT_GT(port, 0);
  std::snprintf(model->lobby.port, sizeof model->lobby.port, "%d", port);
  std::snprintf(model->lobby.host_address, sizeof model->lobby.host_address, "10.0.0.2");
  model->lobby.host_modal_open = 1;
  // Asks for more players than this room can have; the call below must carry 2.
  model->lobby.host_max_players = 8;
  model->lobby_name[0] = '\0';  // an empty name becomes "Netplay Lobby"
  ASSERT_TRUE(np_create_lobby(model.get()));
  const std::string endpoint = "10.0.0.2:" + std::to_string(port);
  // The endpoint joins address and port, the brackets hold the empty password, and lan=1 comes
  // from mode 1.
  EXPECT_TRUE(has_call(fake, "create Netplay Lobby " + endpoint + " [] lan=1 players=2")) << ::testing::PrintToString(fake.calls);
  // The match settings go first, then the room.
  EXPECT_EQ(fake.calls[0], "rollback 1");
  EXPECT_STREQ(model->lobby.lan_address, endpoint.c_str());
  EXPECT_EQ(model->lobby.in_lobby, 1);
  EXPECT_EQ(model->lobby.room_max_players, 2);
  EXPECT_EQ(model->lobby.host_modal_open, 0);
  // Creating a room also saves the address and port, so they are offered next time. The whole text
  // is compared, which fixes the order of the lines as well.
  EXPECT_EQ(read_file(kNetworkSettingsPath),
            "lobby_url=\npreferred_ip=10.0.0.2\npreferred_port=" + std::to_string(port) + "\n");
}

TEST_F(Netplay, AnOnlineRoomTakesThePortTheServiceReturns) {
  const int port = launcher_udp_find_free_port(41000, 200);
  ASSERT_GT(port, 0);
  // Mode 2 is the online browser, where the service may change the port.
  model->lobby.mode = 2;
  fake.connected = true;
  fake.rewritten_port = "50123";
  std::snprintf(model->lobby.port, sizeof model->lobby.port, "%d", port);
  std::snprintf(model->lobby.host_address, sizeof model->lobby.host_address, "10.0.0.2");
  ASSERT_TRUE(np_create_lobby(model.get()));
  // The fake wrote the new port into the endpoint it was given. Both the port field and the shown
  // address must follow, or guests would be told the port first asked for.
  EXPECT_STREQ(model->lobby.port, "50123");
  EXPECT_STREQ(model->lobby.lan_address, "10.0.0.2:50123");
  // Connected to the lobby server: its lobby state governs.
  EXPECT_EQ(model->lobby.in_lobby, 0);
}

// ---- Failure sentences -------------------------------------------------------------------------

TEST_F(Netplay, EveryFailureHasItsSentence) {
  // Held for the whole test, so the first case finds its port taken. The socket sits on the
  // loopback address with a port chosen by the system.
  HeldPort held;
  ASSERT_GT(held.port, 0);
  // Each row arranges a failure, acts, and reads the sentence from the field where that action
  // leaves it. The three steps are plain function pointers, so their lambdas cannot capture; the
  // held port is passed to arrange instead.
  struct Case {
    const char *what;
    void (*arrange)(LauncherModel *, FakeNet &, int held);
    bool (*act)(LauncherModel *);
    std::string (*read)(const LauncherModel *);
    std::string sentence;
  };
  const auto create = [](LauncherModel *m) { return np_create_lobby(m); };
  const auto create_status = [](const LauncherModel *) { return std::string(np_create_status()); };
  const auto status = [](const LauncherModel *m) { return std::string(m->lobby.status); };
  const auto name_error = [](const LauncherModel *m) { return std::string(m->lobby.lobby_name_error); };
  const Case kCases[] = {
      {"a LAN port in use",
       [](LauncherModel *m, FakeNet &, int p) { std::snprintf(m->lobby.port, 16, "%d", p); }, create,
       create_status, "Port " + std::to_string(held.port) + " is already in use. Choose a different port for this LAN lobby."},
      {"the service says the port is in use (online)",
       [](LauncherModel *m, FakeNet &f, int) {
         m->lobby.mode = 2;
         f.create_result = -4;
       },
       create, create_status, "No free UDP port near 45555. Try again."},
      {"the service refuses", [](LauncherModel *, FakeNet &f, int) { f.create_result = 3; }, create, create_status,
       "Could not create lobby."},
      {"the disc is not acceptable", [](LauncherModel *m, FakeNet &, int) { accept_disc_of(m, false); }, create,
       create_status, "Disc TOC not valid for netplay."},
      {"the lobby name is refused",
       [](LauncherModel *m, FakeNet &f, int) {
         std::snprintf(m->lobby_name, sizeof m->lobby_name, "bad");
         f.set<qv::launcher::netplay::CheckName>([](void *, const char *) { return 1; });
       },
       create, name_error, "That lobby name can't be used. Please rename the lobby."},
      {"the start is refused", [](LauncherModel *, FakeNet &f, int) { f.start_result = 1; },
       [](LauncherModel *m) {
         LobbySnapshot s{};
         np_start_match(m, s);
         return true;
       },
       status, "Could not start lobby (need at least two players, or server rejected start)."},
      {"a launch without content",
       [](LauncherModel *m, FakeNet &f, int) {
         accept_disc_of(m, false);
         f.launch.valid = 1;
       },
       [](LauncherModel *m) {
         np_try_launch(m);
         return true;
       },
       status, "Cannot start: select your Disc first."},
      {"a report the server refuses",
       [](LauncherModel *m, FakeNet &f, int) {
         f.report_result = 1;
         std::snprintf(m->lobby.report_line_id, 40, "line-1");
       },
       [](LauncherModel *m) { return np_send_report(m); },
       [](const LauncherModel *m) { return std::string(m->lobby.report_error); },
       "Could not send the report. Are you still connected?"},
  };
  for (const Case &c : kCases) {
    // Every case starts from the same state: pages reset, lobby cleared, a new fake and an
    // accepted disc. The table pointer is set again because clearing the lobby wiped it.
    netplay_pages_reset();
    model->lobby = LauncherLobbyState{};
    model->lobby.ops = &fake.table;
    model->lobby.mode = 1;
    model->lobby.rollback = 1;
    model->lobby_name[0] = '\0';
    fake = FakeNet{};
    accept_disc(true);
    std::snprintf(model->lobby.host_address, sizeof model->lobby.host_address, "10.0.0.2");
    std::snprintf(model->lobby.port, sizeof model->lobby.port, "45555");
    // Runs after the defaults so that it can override them: the LAN case replaces 45555 with the
    // held port, while the online case keeps it and its sentence names 45555.
    c.arrange(model.get(), fake, held.port);
    c.act(model.get());
    EXPECT_EQ(c.read(model.get()), c.sentence) << c.what;
  }
}

// ---- Launch hand-off ---------------------------------------------------------------------------

struct FakeMods {
  // The provider points back to this object through user, so an instance must stay where it was
  // made and outlive the model's use of it.
  VelderLauncherCModProvider provider{};
  bool apply_ok = false;
  int applies = 0;
  FakeMods() {
    provider.user = this;
    // Counts each attempt, refused ones included, so a test can tell a retry from a launch that
    // was given up.
    provider.commit_netplay = [](void *u, const char *) {
      FakeMods &f = *static_cast<FakeMods *>(u);
      ++f.applies;
      return f.apply_ok ? 1 : 0;
    };
    provider.error = [](void *) { return "Needs the other dump"; };
  }
};

TEST_F(Netplay, ALaunchWaitsForItsModPlanThenEndsTheLauncher) {
  FakeMods mods;
  model->host.mod_provider = &mods.provider;
  // The match is announced and its record is valid, but the mod provider still refuses the plan.
  fake.launch.valid = 1;
  fake.launch.match_number = 77;
  fake.launch_pending = 1;
  np_try_launch(model.get());
  // The reason after the colon is the provider's own error text.
  EXPECT_STREQ(model->lobby.status, "Cannot start: Needs the other dump");
  EXPECT_FALSE(has_call(fake, "launch_done"));  // still announced: tried again next frame
  EXPECT_EQ(model->result, kLauncherExitRunning);
  mods.apply_ok = true;
  np_try_launch(model.get());
  // One refused attempt and one accepted: the second call applied the plan again instead of
  // remembering the failure.
  EXPECT_EQ(mods.applies, 2);
  EXPECT_TRUE(has_call(fake, "launch_done"));
  EXPECT_EQ(model->lobby.launch_accepted, 1);
  EXPECT_EQ(model->result, kLauncherExitPlay);
  // The match record has to reach the settings, because they are what the launcher returns when it
  // ends.
  EXPECT_EQ(model->settings.netplay_match_record.match_number, 77u);
}

// ---- Snapshot -----------------------------------------------------------------------------------

TEST_F(Netplay, SnapshotPlacesSeatsAndSpectators) {
  fake.room_max = 2;
  fake.spectators_capacity = 4;
  fake.spectator_base = 2;
  // Five watchers in slots 2 to 6 for a table of four. With the base at 2, slots 2 to 5 fill rows
  // 0 to 3, and slot 6 would be row 4 and is left out.
  for (int slot = 2; slot <= 6; ++slot) {
    NpMember m = fake_member(slot, ("Watcher" + std::to_string(slot)).c_str());
    m.spectator = 1;
    fake.members.push_back(m);
  }
  fake.members.push_back(fake_member(0, "Me", true, true));
  // Slot 9 is neither one of the two seats nor marked as a spectator, so it must not count as
  // seated.
  fake.members.push_back(fake_member(9, "Nowhere"));
  const LobbySnapshot s = snapshot();
  EXPECT_EQ(s.seat_count, 2);
  EXPECT_EQ(s.spectator_rows, 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_TRUE(s.spectator_occupied[row]);
    EXPECT_EQ(s.spectators[row].slot, row + 2);
  }
  EXPECT_EQ(s.seated, 1);
  EXPECT_TRUE(s.is_host);
  EXPECT_EQ(model->lobby.room_max_players, 2);
}

TEST_F(Netplay, SnapshotReadiness) {
  fake.room_max = 4;
  NpMember lacks_mod = fake_member(1, "Ann");
  // mods_reported says the player has sent its mod state; the missing mod then makes it not ready.
  lacks_mod.mods_reported = 1, lacks_mod.missing_mods = 1;
  NpMember lacks_files = fake_member(2, "Bo");
  lacks_files.mods_reported = 1, lacks_files.missing_files = 1;
  // A list of package/feature pairs split by semicolons. The repeated pair is named once and
  // "junk", which has no slash, is dropped, so the text becomes "Bo (feat)".
  std::snprintf(lacks_files.files_needed, sizeof lacks_files.files_needed, "pack/feat;pack/feat;junk");
  NpMember no_game = fake_member(3, "Cy");
  no_game.ready = 0;
  fake.members = {fake_member(0, "Me", true, true), lacks_mod, lacks_files, no_game};
  const LobbySnapshot s = snapshot();
  EXPECT_EQ(s.seated, 4);
  // Ann lacks a mod and Cy reports no usable game. Bo lacks only files and is counted separately,
  // because that has a sentence of its own.
  EXPECT_EQ(s.not_ready_count, 2);
  EXPECT_STREQ(s.not_ready_names, "Ann, Cy");
  EXPECT_EQ(s.needs_files_count, 1);
  EXPECT_STREQ(s.needs_files_text, "Bo (feat)");
  // Unready players and missing files both hold here; the unready players are named first.
  EXPECT_STREQ(np_play_blocker(s), "Waiting for every player to be ready (their copy of the game, or this lobby's mods)");
  // Linked only above 3 seats; the room's kind decides.
  EXPECT_FALSE(s.linked);
  fake.lobby_kind = 1;
  EXPECT_TRUE(snapshot().linked);
  fake.room_max = 3;
  EXPECT_FALSE(snapshot().linked);
  // A service offering linked rooms makes every room of more than 3 seats one.
  fake.room_max = 4, fake.lobby_kind = 0, fake.link_rooms = 1;
  EXPECT_TRUE(snapshot().linked);
}

// ---- Seats -------------------------------------------------------------------------------------------

TEST_F(Netplay, SeatDropsReachTheirSlots) {
  // A drop is given as the dragged global slot and the target's view and row. View 0 is the seats
  // and view 1 the spectators.
  struct Case {
    const char *what;
    bool host;
    int from, view, row;  // global slot dragged; target view and row
    bool swap_offered, may_spectate;
    int result;
    std::string call, status;
  };
  // A row becomes a slot by adding its view's base: spectator row 1 with base 4 is slot 5, hence
  // "move 1 5". Names shown to the player count from one, so row 2 is "P3". A guest asks for a
  // seat or a swap, while the host moves players directly.
  const Case kCases[] = {
      {"a guest onto an occupied seat asks to swap", false, 1, 0, 0, true, false, 0, "swap 0", ""},
      {"a guest onto an empty seat asks for it", false, 1, 0, 2, true, false, 0, "seat 2", ""},
      {"a refused seat", false, 1, 0, 2, true, false, 1, "seat 2", "Could not move to P3 (seat refused by the host)."},
      {"without swaps an occupied seat is taken", false, 1, 0, 0, false, false, 0, "", "P1 is taken."},
      {"a refused swap names the occupant", false, 1, 0, 0, true, false, 1, "swap 0", "Could not ask Host to swap seats."},
      {"a drop on itself does nothing", false, 1, 0, 1, true, false, 0, "", ""},
      {"the host moves another player", true, 1, 1, 1, true, false, 0, "move 1 5", ""},
      {"a refused move", true, 1, 0, 3, true, false, 2, "move 1 3", "Could not move Guest to P4."},
      {"a guest cannot move others", false, 0, 0, 3, true, false, 0, "", ""},
      {"the host into the spectators, not allowed", true, 0, 1, 0, true, false, 0, "",
       "This room cannot run the match with the host in the spectator table."},
      {"the host into the spectators, allowed", true, 0, 1, 0, true, true, 0, "move 0 4", ""},
  };
  for (const Case &c : kCases) {
    model->lobby.status[0] = '\0';
    // A new fake for each case also brings back the swap operation that an earlier case removed.
    fake = FakeNet{};
    model->lobby.ops = &fake.table;
    fake.room_max = 4, fake.spectators_capacity = 2, fake.spectator_base = 4;
    fake.host = c.host;
    fake.host_may_spectate = c.may_spectate;
    fake.move_result = fake.seat_result = fake.swap_result = c.result;
    // A null operation is how a service says it has no swaps; the occupied seat is then refused
    // without a call.
    if (!c.swap_offered) fake.clear<qv::launcher::netplay::RequestSwap>();
    // Exactly one of the two is the local player: the host's row when the case plays the host,
    // else the guest's.
    fake.members = {fake_member(0, "Host", c.host, true), fake_member(1, "Guest", !c.host)};
    const LobbySnapshot s = snapshot();
    const LobbySeatView views[2] = {{s.seats, s.seat_occupied, s.seat_count, 0, false, "P"},
                                    {s.spectators, s.spectator_occupied, s.spectator_rows, s.spectator_base, true, "S"}};
    // Taken after the snapshot, so the list holds only what the drop itself asked for.
    fake.calls.clear();
    np_seat_drop(model.get(), &fake.table, views, 2, c.from, c.view, c.row, c.host);
    std::vector<std::string> expected;
    if (!c.call.empty()) expected.push_back(c.call);
    EXPECT_EQ(fake.calls, expected) << c.what;
    EXPECT_EQ(std::string(model->lobby.status), c.status) << c.what;
  }
}

TEST_F(Netplay, KicksAndCardClicksReachTheirSlots) {
  fake.room_max = 4, fake.spectators_capacity = 2, fake.spectator_base = 4;
  // Slot 5 with the base at 4 is row 1 of the spectators, and its kick must send 5, not 1.
  NpMember watcher = fake_member(5, "Watcher");
  watcher.spectator = 1;
  fake.members = {fake_member(0, "Me", true, true), fake_member(2, "Guest"), watcher};
  const LobbySnapshot s = snapshot();
  const LobbySeatView seats{s.seats, s.seat_occupied, s.seat_count, 0, false, "P"};
  const LobbySeatView watchers{s.spectators, s.spectator_occupied, s.spectator_rows, s.spectator_base, true, "S"};
  fake.calls.clear();
  EXPECT_FALSE(np_seat_kick(&fake.table, seats, 0, true));  // the host's own row
  EXPECT_FALSE(np_seat_kick(&fake.table, seats, 1, true));  // an empty row
  EXPECT_FALSE(np_seat_kick(&fake.table, seats, 2, false)); // a guest
  EXPECT_TRUE(np_seat_kick(&fake.table, seats, 2, true));
  EXPECT_TRUE(np_seat_kick(&fake.table, watchers, 1, true));
  // The three refused kicks above sent nothing, so only the two accepted ones remain, each with
  // its global slot.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"kick 2", "kick 5"}));
  EXPECT_EQ(std::string(np_seat_status(watchers, 1)), "Watching");
  EXPECT_EQ(std::string(np_seat_status(seats, 1)), "Waiting");

  // The P2 card: the own row toggles the offer, the host switches guest cards.
  struct Offer {
    bool self, capable, has, offered, guest_cards, host, clickable;
    std::string call;
  };
  // The columns decide who may click. The own card flips its offer, from "card 0 1" to "card 0 0".
  // The host may switch guest cards off at a guest's offered card, and on again at any guest row
  // while they are off. A guest clicking another player's card does nothing.
  const Offer kOffers[] = {
      {true, true, true, false, true, false, true, "card 0 1"},
      {true, true, true, true, true, false, true, "card 0 0"},
      {false, true, true, true, true, true, true, "guest_cards 0"},
      {false, true, true, false, true, true, false, ""},
      {false, false, false, false, false, true, true, "guest_cards 1"},
      {false, true, true, true, true, false, false, ""},
  };
  model->settings.memcard_enabled[0] = 0;  // the local card is not usable
  // Neither card operation is part of the fake's own table, so both are added here with a log line
  // each.
  fake.set<qv::launcher::netplay::SetLocalMemcard>([](void *u, int usable, int offer) { FakeNet::of(u).log("card %d %d", usable, offer); });
  fake.set<qv::launcher::netplay::SetGuestMemcardsEnabled>([](void *u, int on) { FakeNet::of(u).log("guest_cards %d", on); });
  for (const Offer &o : kOffers) {
    NpMember r = fake_member(1, "P2", o.self);
    r.memcard_capable = o.capable, r.has_memcard = o.has, r.memcard_offered = o.offered;
    EXPECT_EQ(np_memcard_clickable(r, o.guest_cards, o.host), o.clickable) << o.call;
    fake.calls.clear();
    if (o.clickable) np_memcard_click(model.get(), &fake.table, r, o.guest_cards);
    EXPECT_EQ(fake.calls.empty() ? "" : fake.calls[0], o.call);
  }
}

// ---- Match start ---------------------------------------------------------------------------------

TEST(NetplayStart, AutomaticDelayAndPrediction) {
  struct Case {
    int latency;
    bool rollback;
    int delay, prediction;
  };
  // Pairs around each step show where the delay grows: with rollback 49 ms gives 4 and 50 ms gives
  // 5; without it 33 ms gives 4 and 34 ms gives 5. The delay stops at 20, as 700 ms shows. The
  // prediction is the delay plus 4, at most 16, so a delay of 7 gives 11 and a delay of 20 gives
  // 16.
  const Case kCases[] = {{49, true, 4, 8},   {50, true, 5, 9},    {79, true, 5, 9},    {80, true, 7, 11},
                         {159, true, 8, 12}, {199, true, 9, 13},  {200, true, 10, 14}, {0, false, 4, 8},
                         {100, false, 7, 11}, {700, false, 20, 16}, {33, false, 4, 8},  {34, false, 5, 9}};
  for (const Case &c : kCases) {
    EXPECT_EQ(np_auto_input_delay(c.latency, c.rollback), c.delay) << c.latency << " " << c.rollback;
    EXPECT_EQ(np_auto_prediction(c.delay), c.prediction) << c.delay;
  }
}

TEST_F(Netplay, StartPushesTheAutomaticSettingsFirst) {
  struct Case {
    const char *what;
    bool rollback, manual_delay, manual_prediction;
    int latency, pending;
    std::vector<std::string> calls;
    const char *status;
  };
  // The expected order is rollback, delay, prediction, mods, start, so the service knows the
  // settings before the match begins. A manual value is not sent again. With a manual delay of 6
  // the automatic prediction is 6 + 4 = 10, whatever the latency.
  const Case kCases[] = {
      {"rollback at 49 ms", true, false, false, 49, 0,
       {"rollback 1", "delay 4", "prediction 8", "mods_ready 1", "start"}, "Starting match\xe2\x80\xa6"},
      {"delay-sync at 100 ms sends no prediction", false, false, false, 100, 0,
       {"rollback 0", "delay 7", "mods_ready 1", "start"}, "Starting match\xe2\x80\xa6"},
      {"manual delay keeps its value, prediction follows it", true, true, false, 300, 0,
       {"rollback 1", "prediction 10", "mods_ready 1", "start"}, "Starting match\xe2\x80\xa6"},
      {"manual both", true, true, true, 300, 0, {"rollback 1", "mods_ready 1", "start"}, "Starting match\xe2\x80\xa6"},
      {"a launch at once", true, false, false, 200, 1,
       {"rollback 1", "delay 10", "prediction 14", "mods_ready 1", "start", "launch_done"}, ""},
  };
  for (const Case &c : kCases) {
    fake.calls.clear();
    // The last case ends the launcher, so the result is set back before each start.
    model->result = kLauncherExitRunning;
    model->lobby.rollback = c.rollback;
    model->lobby.manual_delay = c.manual_delay, model->lobby.manual_prediction = c.manual_prediction;
    model->lobby.input_delay = 6, model->lobby.input_prediction = 12;
    // With a launch already pending, the same call goes on to the hand-off: launch_done follows
    // start and the status line is empty again.
    fake.launch_pending = c.pending;
    fake.launch.valid = 1;
    // The own row carries 999 ms, which must not count: only the peer's latency decides the delay.
    fake.members = {fake_member(0, "Me", true, true, 999), fake_member(1, "Peer", false, false, c.latency)};
    np_start_match(model.get(), snapshot());
    EXPECT_EQ(fake.calls, c.calls) << c.what;
    EXPECT_STREQ(model->lobby.status, c.status) << c.what;
  }
}

TEST(NetplayStart, PlayBlockersInOrder) {
  // An empty snapshot has nobody seated, which is the first blocker. Each step below removes one
  // cause and uncovers the next: own game, own files, then the other players' files.
  LobbySnapshot s{};
  EXPECT_STREQ(np_play_blocker(s), "Waiting for another player to join");
  s.seated = 2;
  s.cannot_launch = true;
  EXPECT_STREQ(np_play_blocker(s), "Select your copy of the game first");
  s.cannot_launch = false;
  s.local_missing_count = 1;
  EXPECT_STREQ(np_play_blocker(s), "Select the files this lobby's mods need first");
  s.local_missing_count = 0;
  s.needs_files_count = 1;
  EXPECT_STREQ(np_play_blocker(s), "Waiting for every player to select the files this lobby's mods need");
  s.needs_files_count = 0;
  // Null means nothing stands in the way of a start.
  EXPECT_EQ(np_play_blocker(s), nullptr);
}

TEST_F(Netplay, KeepMySeatDeclinesFurtherRequestsFor30Seconds) {
  // The fake repeats this request on every call, as a player who keeps asking would.
  fake.incoming_swap = 1;
  fake.incoming_slot = 1;
  char name[64];
  int slot = -1;
  ASSERT_TRUE(np_swap_request_follow(model.get(), &fake.table, name, sizeof name, &slot));
  EXPECT_STREQ(name, "Rival");
  EXPECT_EQ(slot, 1);
  // Refused at clock 100, which starts the 30 seconds.
  np_answer_swap(model.get(), false);
  fake.calls.clear();
  // At 129 the wait still runs: the request is hidden and answered with a refusal at once, without
  // asking the player.
  g_clock += 29;
  EXPECT_FALSE(np_swap_request_follow(model.get(), &fake.table, name, sizeof name, &slot));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"answer_swap 0"}));
  // At 131 the wait is over, so the same request is shown again.
  g_clock += 2;
  EXPECT_TRUE(np_swap_request_follow(model.get(), &fake.table, name, sizeof name, &slot));
}

TEST_F(Netplay, LeavingClearsTheRoomAndReturnsToTheBrowser) {
  model->lobby.in_lobby = 1, model->lobby.settings_modal_open = 1, model->lobby.room_max_players = 4;
  // Set so that the test can see it cleared; otherwise the browser would not ask for the list when
  // it comes back.
  model->lobby.lobby_list_requested = 1;
  np_leave_lobby(model.get());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"leave 0"}));
  EXPECT_EQ(model->lobby.in_lobby, 0);
  EXPECT_EQ(model->lobby.room_max_players, 0);
  EXPECT_EQ(model->lobby.lobby_list_requested, 0);
  EXPECT_EQ(model->view, kLauncherViewNetplay);
}

TEST_F(Netplay, TheBrowserStartsOnceAndShowsARoomItIsIn) {
  struct Case {
    const char *what;
    int mode;
    bool in_lobby;
    std::vector<std::string> calls;
    int view;
  };
  // Both cases make the same calls in the first frame; only the page differs, because a room the
  // player is already in takes over from the browser.
  const Case kCases[] = {
      {"LAN: listing", 1, false, {"scope 1", "list", "pump"}, kLauncherViewNetplay},
      {"in a room: the lobby page", 1, true, {"scope 1", "list", "pump"}, kLauncherViewLobby},
  };
  // With a name set the name prompt stays out of these cases.
  std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "Me");
  for (const Case &c : kCases) {
    // Forgets that the browser was started, so each case sees a first frame.
    netplay_pages_reset();
    launcher_model_set_view(model.get(), kLauncherViewNetplay);
    model->lobby.mode = c.mode;
    model->lobby.lobby_list_requested = 0;
    fake.in_lobby = c.in_lobby;
    fake.calls.clear();
    np_browser_frame(model.get());
    EXPECT_EQ(fake.calls, c.calls) << c.what;
    EXPECT_EQ(model->view, c.view) << c.what;
    EXPECT_EQ(model->lobby.selected_lobby, -1) << c.what;
    fake.calls.clear();
    np_browser_frame(model.get());  // started: only the pump
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"pump"})) << c.what;
  }
  // Without a name the name prompt opens once per run.
  model->settings.netplay_name[0] = '\0';
  np_browser_frame(model.get());
  EXPECT_EQ(model->lobby.name_prompt_open, 1);
  // Closing the prompt without giving a name must not bring it back in the next frame.
  model->lobby.name_prompt_open = 0;
  np_browser_frame(model.get());
  EXPECT_EQ(model->lobby.name_prompt_open, 0);
}

// ---- Files ------------------------------------------------------------------------------------------

struct FakeResources {
  VelderLauncherCModProvider provider{};
  struct Res {
    std::string package, feature, label;
    bool required, present;
  };
  std::vector<Res> resources;
  FakeResources() {
    provider.user = this;
    provider.feature_resource_count = [](void *u, const char *p, const char *f) {
      int n = 0;
      // Adds 1 for each resource that belongs to both the package and the feature.
      for (const Res &r : static_cast<FakeResources *>(u)->resources) n += r.package == p && r.feature == f;
      return n;
    };
    provider.feature_resource_get = [](void *u, const char *p, const char *f, int i, VelderLauncherCModResource *out) {
      // The index is counted down only on a match, since the other tests come first in the
      // condition; i therefore counts this feature's resources and not the whole list.
      for (const Res &r : static_cast<FakeResources *>(u)->resources)
        if (r.package == p && r.feature == f && i-- == 0) {
          std::snprintf(out->label, sizeof out->label, "%s", r.label.c_str());
          out->required = r.required, out->present = r.present;
          return 1;
        }
      return 0;
    };
  }
};

// Builds a plan row whose title is the package name followed by "title", with the feature ids
// split by commas.
NpPlanRow plan_row(const char *package, const char *features, bool installed = true) {
  NpPlanRow r{};
  std::snprintf(r.package_id, sizeof r.package_id, "%s", package);
  std::snprintf(r.title, sizeof r.title, "%s title", package);
  std::snprintf(r.feature_ids, sizeof r.feature_ids, "%s", features);
  r.installed = installed;
  return r;
}

TEST_F(Netplay, MissingFilesAndTheirLabels) {
  FakeResources res;
  // One row for each reason: the same label under features a and b, which is reported once; a file
  // already present; an optional file; and a package that is not installed.
  res.resources = {{"pack", "a", "Other game disc", true, false}, {"pack", "b", "Other game disc", true, false},
                   {"pack", "b", "Music", true, true},            {"pack", "c", "Optional", false, false},
                   {"gone", "a", "Never asked", true, false}};
  model->host.mod_provider = &res.provider;
  // The empty entry between the two commas must be skipped and not looked up as a feature.
  fake.plan = {plan_row("pack", "a,,b,c"), plan_row("gone", "a", false)};
  const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(model.get(), &fake.table);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_STREQ(missing[0].resource.label, "Other game disc");
  // The shared label keeps the first feature that needs it.
  EXPECT_EQ(missing[0].feature_id, "a");
  EXPECT_EQ(missing[0].package_title, "pack title");

  struct Case {
    const char *files, *labels;
  };
  // The labels cover a feature's required files whether or not they are present here, since the
  // list tells what another player lacks. That is why "pack/b" also names Music. A feature without
  // a required file, or one the provider does not know, shows its own id, and entries without a
  // slash are dropped.
  const Case kCases[] = {{"", ""},
                         {"pack/a;pack/a", "Other game disc"},
                         {"pack/b", "Other game disc, Music"},
                         {"noslash;pack/c", "c"},
                         {";;pack/a;;pack/zzz;", "Other game disc, zzz"}};
  for (const Case &c : kCases) EXPECT_EQ(lobby_files_labels(model.get(), c.files), c.labels) << c.files;
  // Without a provider there are no labels, so the feature id stands in, and nothing can be called
  // missing.
  model->host.mod_provider = nullptr;
  EXPECT_EQ(lobby_files_labels(model.get(), "pack/a"), "a");
  EXPECT_TRUE(lobby_local_missing_files(model.get(), &fake.table).empty());
}

TEST_F(Netplay, TheFilesPopupOpensOncePerNewSetAndTheGamePromptStaysDismissed) {
  LobbyMissingFile a{"p", "f", "P", {}};
  std::snprintf(a.resource.label, sizeof a.resource.label, "Disc");
  // A first set of missing files asks for the popup.
  np_files_popup_follow({a});
  EXPECT_TRUE(np_files_popup_wanted());
  np_files_popup_later();
  // The same set after "later" must not ask again, or the popup would return in every frame.
  np_files_popup_follow({a});
  EXPECT_FALSE(np_files_popup_wanted());
  // An empty set ends the dismissal, so the same file missing again counts as new.
  np_files_popup_follow({});
  EXPECT_FALSE(np_files_popup_wanted());
  np_files_popup_follow({a});
  EXPECT_TRUE(np_files_popup_wanted());

  EXPECT_TRUE(np_game_prompt_follow(false, false, false));
  // A true second argument holds the prompt back for now but does not dismiss it.
  EXPECT_FALSE(np_game_prompt_follow(false, true, false));
  np_game_prompt_dismiss();
  EXPECT_FALSE(np_game_prompt_follow(false, false, false));
  EXPECT_FALSE(np_game_prompt_follow(true, false, false));  // a valid game clears the dismissal
  EXPECT_TRUE(np_game_prompt_follow(false, false, false));
}

// A provider of two required resources of one feature: a pair of font
// files (patterns written with commas) and a folder; storing a path answers
// as set_answer says, with an error sentence of its own.
struct PickResources {
  // Like the other fakes it points to itself through user, so it must not be copied or moved while
  // the model uses it.
  VelderLauncherCModProvider provider{};
  int set_answer = 0;
  std::vector<std::string> stored;
  PickResources() {
    provider.user = this;
    provider.feature_resource_count = [](void *, const char *, const char *) { return 2; };
    provider.feature_resource_get = [](void *, const char *, const char *, int i, VelderLauncherCModResource *out) {
      std::snprintf(out->id, sizeof out->id, "%s", i == 0 ? "font" : "tracks");
      std::snprintf(out->label, sizeof out->label, "%s", i == 0 ? "Title font" : "Music folder");
      std::snprintf(out->file_patterns, sizeof out->file_patterns, "%s", i == 0 ? "*.ttf,*.otf" : "");
      std::snprintf(out->file_description, sizeof out->file_description, "%s", i == 0 ? "Fonts" : "");
      std::snprintf(out->format, sizeof out->format, "%s", i == 0 ? "file" : "folder");
      out->required = 1;
      return i >= 0 && i < 2 ? 1 : 0;
    };
    provider.feature_resource_set_path = [](void *u, const char *, const char *, const char *id, const char *path) {
      auto *self = static_cast<PickResources *>(u);
      // Noted before the answer is given, so a refused path is listed as well.
      self->stored.push_back(std::string(id) + "=" + path);
      return self->set_answer;
    };
    provider.error = [](void *) { return "That is not a font the mod can use."; };
  }
};

// The lobby's "Mod files needed" popup picks each file as the resource
// asks, through the mods page's routine: the comma-separated patterns and
// the filter text for a file, the folder picker for a folder, the
// provider's sentence in the status line after a refused store. The
// popup steps aside while the picker is open and comes back after it, and
// the picker opens beside the game's disc with the disc in its file field,
// as every file pick does, though its patterns do not accept it.
TEST_F(Netplay, TheModFilesPopupPicksEachResourceAsItsFeatureAsks) {
  // Keeps PATH empty for the whole test. With a desktop dialog found there, the pick would leave
  // the built-in browser and its g_picker state unused.
  NoDesktopDialogs no_dialogs(folder);
  PickResources res;
  model->host.mod_provider = &res.provider;
  fake.plan = {plan_row("pack", "skin")};
  // A real file on disk, so the picker has a folder to open and a name to show.
  const std::string disc = folder.write("games/game.cue", std::string("FILE \"game.bin\" BINARY\n"));
  std::snprintf(model->content_path, sizeof model->content_path, "%s", disc.c_str());
  LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto frame = [&] { ui.frame([&] { draw_lobby_mod_files_popup(model.get(), &theme, &fake.table, false); }); };
  const auto popup = [] {
    ImGuiWindow *w = ImGui::FindWindowByName("Mod files needed");
    // Dear ImGui keeps a closed window in its list, so being found is not enough; only an active
    // one is on screen.
    return w && w->Active ? w : nullptr;
  };
  // The row's "Select file" button under the ID of its index.
  const auto select_file = [&](int row) {
    ImGuiWindow *w = popup();
    ASSERT_NE(w, nullptr);
    // The button's ID is hashed from its label under the ID of the row's index, which must match
    // how the popup builds it. The activation takes effect in a later frame, so two are drawn.
    ImGui::ActivateItem(ImHashStr("Select file", 0, w->GetID(row)));
    frame();
    frame();
  };
  // The first frame opens the popup and the second lets its layout settle.
  frame();
  frame();
  ASSERT_NE(popup(), nullptr) << "two files missing";

  select_file(0);
  ASSERT_TRUE(np_picker_busy());
  EXPECT_EQ(g_picker.kind, PickKind::open_file);
  // The resource gives one string, "*.ttf,*.otf"; the picker must get it split into two patterns.
  EXPECT_EQ(g_picker.filters, (std::vector<std::string>{"*.ttf", "*.otf"}));
  EXPECT_EQ(g_picker.filter_description, "Fonts");
  EXPECT_EQ(fs::path(g_picker.selected), fs::path(disc)) << "named, though it is no font";
  EXPECT_EQ(std::string(g_picker.directory), fs::path(disc).parent_path().string()) << "it starts beside it";
  EXPECT_EQ(popup(), nullptr) << "the popup steps aside for the picker";
  // Ends the pick as if the player had chosen this file. The provider's answer is still 0, so the
  // path is handed over and refused.
  builtin_picker_finish(folder.write("fonts/title.ttf", std::string("font")));
  EXPECT_EQ(res.stored, (std::vector<std::string>{"font=" + folder.file("fonts/title.ttf")}));
  EXPECT_STREQ(model->status_text, "That is not a font the mod can use.") << "the refusal's sentence";
  frame();
  frame();
  ASSERT_NE(popup(), nullptr) << "back once the picker is done";

  select_file(1);
  EXPECT_EQ(g_picker.kind, PickKind::folder) << "a folder resource";
  // From here the provider accepts paths, so the status line changes from its error to the
  // confirmation.
  res.set_answer = 1;
  builtin_picker_finish(folder.file("music"));
  EXPECT_STREQ(model->status_text, "Music folder verified. Changes apply on PLAY.");
  // The provider is a local of this test and the model outlives it, so the pointer must not stay
  // behind.
  model->host.mod_provider = nullptr;
}

// While a file picker is open neither prompt opens over it.
TEST_F(Netplay, NoPromptOpensOverABusyPicker) {
  LobbyMissingFile a{"p", "f", "P", {}};
  std::snprintf(a.resource.label, sizeof a.resource.label, "Disc");
  np_files_popup_follow({a});
  EXPECT_TRUE(np_files_popup_opens(false, false));
  // The set is still wanted; only the open picker keeps the popup away, so it can open once the
  // picker is done.
  EXPECT_FALSE(np_files_popup_opens(false, true));
  EXPECT_FALSE(np_files_popup_opens(true, false));
  EXPECT_FALSE(np_game_prompt_follow(false, false, true));
  EXPECT_TRUE(np_game_prompt_follow(false, false, false));
}

// ---- Chat and emoji --------------------------------------------------------------------------------

TEST_F(Netplay, ChatSendTrimsAndKeepsARefusedLine) {
  ChatPanelIo io{};
  ASSERT_TRUE(np_chat_io(&fake.table, false, &io));
  // Server chat has operations of its own, which the fake leaves null.
  EXPECT_FALSE(np_chat_io(&fake.table, true, &io));  // no server chat offered
  // Filled again, so the sends below do not depend on what the refused call left in the record.
  np_chat_io(&fake.table, false, &io);
  struct Case {
    const char *typed;
    int result;
    const char *sent, *left, *status;
  };
  // Spaces around the text are removed, and a line of spaces is cleared without a call. A non-zero
  // answer keeps the typed text in the field, so the player can try again.
  const Case kCases[] = {{"   ", 0, nullptr, "", ""},
                         {"  hi there  ", 0, "say hi there", "", ""},
                         {"hello", 1, "say hello", "hello", "Chat is down."}};
  for (const Case &c : kCases) {
    fake.calls.clear();
    fake.chat_result = c.result;
    model->lobby.status[0] = '\0';
    char input[256];
    std::snprintf(input, sizeof input, "%s", c.typed);
    np_chat_send(model.get(), io, input, "Chat is down.");
    EXPECT_EQ(fake.calls, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.typed;
    EXPECT_STREQ(input, c.left) << c.typed;
    EXPECT_STREQ(model->lobby.status, c.status) << c.typed;
  }
}

TEST_F(Netplay, IgnoredAndBlockedAuthorsVanishButOwnLinesStay) {
  velder_moderation_set("acct-i", "I", kModerationIgnored);
  velder_moderation_set("acct-b", "B", kModerationBlocked);
  struct Case {
    const char *account;
    uint32_t own, system;
    bool shown;
  };
  // The list hides other people's lines only: the player's own line and a system line show even
  // under a listed account, and so does a line without an account.
  const Case kCases[] = {{"acct-i", 0, 0, false}, {"acct-b", 0, 0, false}, {"acct-x", 0, 0, true},
                         {"acct-b", 1, 0, true},  {"acct-i", 0, 1, true},  {"", 0, 0, true}};
  for (const Case &c : kCases) {
    NpChatLine line{};
    std::snprintf(line.author_account, sizeof line.author_account, "%s", c.account);
    line.own = c.own, line.system = c.system;
    EXPECT_EQ(np_chat_line_shown(line), c.shown) << c.account << c.own << c.system;
  }
}

// "Ignored & Blocked" in a Dear ImGui context of the test's own, over the
// list in the scratch folder: the rows, and a press of the right column's
// Remove takes one player off the list (the file follows).
TEST_F(Netplay, IgnoredAndBlockedListsAndRemoves) {
  velder_moderation_set("acct-1", "Grief", kModerationBlocked);
  velder_moderation_set("acct-2", "Noisy", kModerationIgnored);
  model->lobby.moderation_open = 1;
  const LauncherTheme theme = launcher_theme_for(&info);
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  // Stops Dear ImGui from saving window positions to a file in the working folder.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1100, 800);
  io.DeltaTime = 1.0f / 60;
  unsigned char *pixels;
  int w, h;
  // Builds the font atlas, since this context has no renderer backend to do it.
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::Begin("page");
    draw_netplay_modals(model.get(), &theme);
    ImGui::End();
    ImGui::Render();
  };
  frame();
  frame();
  ImGuiWindow *modal = ImGui::FindWindowByName("Ignored & Blocked");
  ASSERT_NE(modal, nullptr);
  // The Remove buttons stand in the table's last column: pressed down that
  // column, the first one hit removes its player.
  const float x = modal->Pos.x + modal->Size.x - ImGui::GetStyle().WindowPadding.x - 30;
  // Steps down by 4 pixels, small enough not to jump over a button. The count in the condition
  // ends the search at the first removal, so a second player is never taken off.
  for (float y = modal->Pos.y; y < modal->Pos.y + modal->Size.y && velder_moderation_count() == 2; y += 4) {
    io.MousePos = ImVec2(x, y);
    // A button acts on release, so each position takes one frame with the mouse down and one with
    // it up.
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  EXPECT_EQ(velder_moderation_count(), 1) << "one Remove pressed";
  EXPECT_EQ(model->lobby.moderation_open, 1) << "the list stays open";
  const std::string file = read_file(folder.file("moderation.ini"));
  // Adds two yes-or-no answers: exactly one account may be left, whichever row was hit first.
  EXPECT_EQ((file.find("acct-1") != std::string::npos) + (file.find("acct-2") != std::string::npos), 1)
      << "the file follows:\n" << file;
  ImGui::DestroyContext();
  // The list belongs to the process and not to this fixture, so both accounts are taken off again
  // for later tests.
  velder_moderation_set("acct-1", nullptr, kModerationNone);
  velder_moderation_set("acct-2", nullptr, kModerationNone);
}

TEST(NetplayEmoji, DisplayFormCopiesTextAndKeepsUnrenderedEmoji) {
  char out[64];
  emoji_display("plain text", out, sizeof out);
  EXPECT_STREQ(out, "plain text");
  // A size of 1 has room for the terminator alone.
  emoji_display("plain text", out, 1);
  EXPECT_STREQ(out, "");
  // A size of 4 keeps three letters and the terminator.
  emoji_display("abcdef", out, 4);
  EXPECT_STREQ(out, "abc");
  // No colour-emoji backend here: a pictograph stays as its bytes, its
  // record stays unrendered and it is not rendered again.
  emoji_display("hi \xf0\x9f\x98\x80!", out, sizeof out);
  EXPECT_STREQ(out, "hi \xf0\x9f\x98\x80!");
  // The table is keyed by the emoji's UTF-8 bytes and gives the index of its sprite record.
  const auto found = g_emoji_lookup.find("\xf0\x9f\x98\x80");
  ASSERT_NE(found, g_emoji_lookup.end());
  EXPECT_FALSE(g_emoji_sprites[found->second].valid);
  // Two more uses of the same emoji must find the old record. A growing count would mean that a
  // failed emoji is tried again each time it is drawn.
  const size_t records = g_emoji_sprites.size();
  emoji_display("\xf0\x9f\x98\x80\xf0\x9f\x98\x80", out, sizeof out);
  EXPECT_EQ(g_emoji_sprites.size(), records);
  EXPECT_STREQ(out, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
}

// ---- Settings -----------------------------------------------------------------------------------------

TEST_F(Netplay, SettingsSyncClampsAndTheHostReadsOncePerOpening) {
  // Values above both limits: 25 must come out as 20 and 30 as 16.
  fake.input_delay = 25, fake.input_prediction = 30, fake.rollback = 0;
  np_lobby_settings_sync(model.get(), &fake.table, true);
  EXPECT_EQ(model->lobby.input_delay, 20);
  EXPECT_EQ(model->lobby.input_prediction, 16);
  EXPECT_EQ(model->lobby.rollback, 0);
  fake.input_delay = 1;
  // Still true for the host, so the new value 1 is not read while the settings stay open;
  // otherwise the service's answer would overwrite what the host is editing.
  np_lobby_settings_sync(model.get(), &fake.table, true);
  EXPECT_EQ(model->lobby.input_delay, 20);  // read once per opening
  np_lobby_settings_sync(model.get(), &fake.table, false);
  // The service's 1 is raised to the lower limit of 2.
  EXPECT_EQ(model->lobby.input_delay, 2);  // a guest follows every frame
  fake.calls.clear();
  np_set_input_delay(model.get(), 40);
  np_set_input_prediction(model.get(), 0);
  // The setters clamp before they send: 40 becomes 20 and 0 becomes 2.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"delay 20", "prediction 2"}));
}

TEST_F(Netplay, NetworkSettingsFileRoundTripAndADamagedFile) {
  LauncherLobbyState &l = model->lobby;
  std::snprintf(l.lobby_url, sizeof l.lobby_url, "wss://lobby.example");
  std::snprintf(l.preferred_address, sizeof l.preferred_address, "192.168.1.4");
  std::snprintf(l.port, sizeof l.port, "7788");
  np_save_network_settings(model.get());
  EXPECT_EQ(read_file(kNetworkSettingsPath),
            "lobby_url=wss://lobby.example\npreferred_ip=192.168.1.4\npreferred_port=7788\n");
  // The folder is shared with the other test processes: only this one's siblings count.
  const std::string mine = std::string("network settings.") + std::to_string(getpid()) + "-";
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(kNetworkSettingsPath).parent_path()))
    EXPECT_NE(e.path().filename().string().rfind(mine, 0), 0u) << "a temporary was left behind: " << e.path();
  l = LauncherLobbyState{};
  // Clearing the lobby also cleared the table pointer, so it is put back before the load.
  l.ops = &fake.table;
  np_load_network_settings(model.get());
  EXPECT_STREQ(l.lobby_url, "wss://lobby.example");
  // The saved address fills both the preferred address and the one in the host form.
  EXPECT_STREQ(l.host_address, "192.168.1.4");
  EXPECT_STREQ(l.preferred_address, "192.168.1.4");
  EXPECT_STREQ(l.port, "7788");

  // A damaged file: one sentence, the fields untouched, the file kept whole beside the next write.
  const std::string damaged = std::string("lobby_url=x\n\0\x01garbage", 22);
  std::ofstream(kNetworkSettingsPath, std::ios::binary | std::ios::trunc) << damaged;
  np_load_network_settings(model.get());
  // The damaged file's own first line would read well, yet nothing of it may reach the model.
  EXPECT_STREQ(l.lobby_url, "wss://lobby.example");
  EXPECT_EQ(std::string(l.status),
            std::string("The network settings file ") + kNetworkSettingsPath +
                " holds binary data, not settings lines; it was left as it is.");
  np_save_network_settings(model.get());
  // The next save keeps the unreadable file under ".bak" byte for byte, so the player can still
  // get at its contents.
  EXPECT_EQ(read_file(std::string(kNetworkSettingsPath) + ".bak"), damaged);
  NetworkSettingsText text;
  EXPECT_TRUE(network_settings_read(kNetworkSettingsPath, &text));
  EXPECT_EQ(text.preferred_port, "7788");
  // Too large.
  std::ofstream(kNetworkSettingsPath, std::ios::binary | std::ios::trunc) << std::string(70000, 'a');
  std::string why;
  // 70000 bytes is over the limit of 64 * 1024 = 65536.
  EXPECT_FALSE(network_settings_read(kNetworkSettingsPath, &text, &why));
  EXPECT_NE(why.find("is larger than 64 KiB"), std::string::npos);
  // A FIFO under the file's name is refused at once (an open would wait for
  // a writer and hold the launcher's frame), and the next write replaces it.
  std::filesystem::remove(kNetworkSettingsPath);
  ASSERT_EQ(mkfifo(kNetworkSettingsPath, 0600), 0);
  l.status[0] = '\0';
  np_load_network_settings(model.get());
  EXPECT_EQ(std::string(l.status), std::string("The network settings file ") + kNetworkSettingsPath +
                                       " is not a regular file; it was left as it is.");
  // The port from the earlier load is still there: a refused file must not clear the fields.
  EXPECT_STREQ(l.port, "7788");
  np_save_network_settings(model.get());
  // The save has to put a new file in the FIFO's place; writing into the FIFO would wait for a
  // reader.
  EXPECT_TRUE(std::filesystem::is_regular_file(kNetworkSettingsPath));
  EXPECT_TRUE(network_settings_read(kNetworkSettingsPath, &text));
  EXPECT_EQ(text.preferred_port, "7788");
}


// ---- Drawn pages ------------------------------------------------------------------------------------

// The window drawn this frame whose name holds part (a child's name is its
// parent's, "/", its own and a hash).
ImGuiWindow *window_named(const char *part) {
  // Looks at active windows only, since Dear ImGui also keeps those of earlier frames. The first
  // match wins, so part must be specific enough.
  for (ImGuiWindow *w : GImGui->Windows)
    if (w->Active && std::strstr(w->Name, part)) return w;
  return nullptr;
}

bool has_text(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

// The Max Players row: a LAN room smaller than the online room names both
// sizes instead of calling the game 2-player; the lobby type locks the
// count with its own note.
TEST_F(Netplay, TheHostModalNamesTheRoomSizes) {
  // Static because the lambda below is stored as a plain function pointer and cannot capture; each
  // case sets them before drawing.
  static int s_lan, s_online;
  fake.set<NetplayRoomSize>([](void *, int lan, int) { return lan ? s_lan : s_online; });
  model->host.netplay = &fake.table;
  struct Case {
    const char *what;
    int mode, lan, online, link, kind;
    std::vector<const char *> shown, hidden;
  };
  // The note depends on which size is the smaller. LAN 2 with online 4 explains the LAN limit and
  // points to online rooms, while 2 for both blames the game. Where rooms can be linked, the lobby
  // type decides the count and neither of those notes may show.
  const Case kCases[] = {
      {"LAN 2, online 4", 1, 2, 4, 0, 0, {"(LAN / Direct IP rooms are 2-player)", "Host online for up to 4 players."},
       {"(this game is 2-player)"}},
      {"2 either way, LAN", 1, 2, 2, 0, 0, {"(this game is 2-player)"}, {"(LAN / Direct IP", "Host online"}},
      {"online 2", 2, 4, 2, 0, 0, {"(this game is 2-player)"}, {"(LAN / Direct IP"}},
      {"online 4", 2, 2, 4, 0, 0, {}, {"(this game is 2-player)", "(LAN / Direct IP"}},
      {"a linked room", 1, 2, 4, 1, 1, {"P1/P2 on console A, P3/P4 on console B", "(set by lobby type)"},
       {"(this game is 2-player)", "(LAN / Direct IP"}},
      {"a standard room where rooms link", 1, 2, 4, 1, 0, {"(one console seats 2)"}, {"P1/P2", "(LAN / Direct IP"}},
  };
  const LauncherTheme theme = launcher_theme_for(&info);
  for (const Case &c : kCases) {
    s_lan = c.lan, s_online = c.online;
    fake.link_rooms = c.link, fake.lobby_kind = c.kind;
    model->lobby.mode = c.mode;
    model->lobby.host_modal_open = 1;
    // Larger than any room here, so the modal has to bring the count down itself.
    model->lobby.host_max_players = 8;
    UiHarness ui(ImVec2(1100, 800));
    const auto draw = [&] { draw_netplay_host_modal(model.get(), &theme); };
    // The first frame lets the modal open; the text is read from the next one.
    ui.frame(draw);
    const std::string text = ui.frame_text(draw);
    for (const char *t : c.shown) EXPECT_TRUE(has_text(text, t)) << c.what << ": " << t << " in\n" << text;
    for (const char *t : c.hidden) EXPECT_FALSE(has_text(text, t)) << c.what << ": " << t << " in\n" << text;
  }
  // The fixture destroys its members in an order in which the model could outlast the fake's
  // table, so the pointer is dropped here.
  model->host.netplay = nullptr;
}

// The browser's room list and the players online, as they read.
TEST_F(Netplay, TheRoomListAndThePlayersOnline) {
  fake.offer_rooms();
  // A latency of -1 means unknown and is shown as a dash; an estimated one gets a tilde, as the
  // "~80 ms" row shows.
  VelderLauncherCLobbyRow linked = fake_room("r1", "Alpha", 1, 2, -1);
  linked.kind = 1, linked.locked = 1;
  VelderLauncherCLobbyRow watched = fake_room("r2", "", 2, 4, 80);
  watched.spectators_on = 1, watched.spectator_capacity = 4, watched.spectators = 2, watched.latency_estimated = 1;
  VelderLauncherCLobbyRow locked = fake_room("r3", "Beta", 1, 2, 30);
  locked.locked = 1;
  VelderLauncherCLobbyRow no_table = fake_room("r4", "Gamma", 1, 2, 30);
  // Spectators are switched on with a capacity of 0, so the column must read "No", as for a room
  // without them.
  no_table.spectators_on = 1;  // a table of no seats is none
  fake.lobbies = {linked, watched, locked, no_table};
  velder_moderation_set("acct-b", "Grief", kModerationBlocked);
  velder_moderation_set("acct-i", "Noisy", kModerationIgnored);
  NpOnlinePlayer hosting = fake_online("Pal", "acct-p");
  hosting.in_lobby = 1, hosting.hosting = 1;
  NpOnlinePlayer guest = fake_online("Visitor", "acct-v");
  guest.in_lobby = 1;
  NpOnlinePlayer self_blocked = fake_online("Me", "acct-b", true);  // the local player is listed whatever the list says
  fake.online = {self_blocked, fake_online("Grief", "acct-b"), fake_online("Noisy", "acct-i"), hosting, guest,
                 fake_online("", "acct-w")};
  fake.connected = true;
  model->lobby.mode = 2;
  // Marks the list as already requested, so the page draws the rooms it is given.
  model->lobby.lobby_list_requested = 1;
  std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "Me");
  const LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui(ImVec2(1100, 800));
  const auto draw = [&] { draw_netplay(model.get(), &theme); };
  ui.frame(draw);
  std::string text = ui.frame_text(draw);
  for (const char *t : {"| Alpha  [PSX-Link] [locked] | 1/2 | No | \xe2\x80\x94 | [ Join ] |",
                        "| Unnamed lobby | 2/4 | 2/4 | ~80 ms | [ Join ] |", "| Beta  [locked] | 1/2 | No | 30 ms | [ Join ] |",
                        "| Gamma | 1/2 | No | 30 ms | [ Join ] |", "PLAYERS ONLINE 6", "| Me (you) | Browsing |",
                        "| Noisy (ignored) | Browsing |", "| Pal | Hosting |", "| Visitor | In lobby |",
                        "| Player | Browsing |"})
    EXPECT_TRUE(has_text(text, t)) << t << " in\n" << text;
  EXPECT_FALSE(has_text(text, "Grief")) << "a blocked player is not listed:\n" << text;
  EXPECT_FALSE(has_text(text, "No lobbies yet"));
  fake.lobbies.clear();
  fake.online.clear();
  // The page reads the lists anew in each frame, so the emptied vectors show at once.
  text = ui.frame_text(draw);
  EXPECT_TRUE(has_text(text, "No lobbies yet - host one.")) << text;
  EXPECT_TRUE(has_text(text, "Nobody else is online for this game.")) << text;
  // The moderation list outlives the fixture, so both names are removed again.
  velder_moderation_set("acct-b", nullptr, kModerationNone);
  velder_moderation_set("acct-i", nullptr, kModerationNone);
}

// Cancel on "Player Name": with no name to fall back on the netplay views
// give way to the dashboard and the prompt may come again; with one the
// modal just closes.
TEST_F(Netplay, CancellingTheNamePromptWithoutANameLeavesForTheDashboard) {
  struct Case {
    const char *name;
    int view;
    uint8_t prompted;
  };
  // prompted 0 lets the prompt open again on the next visit, which is needed while there is no
  // name; with a name it stays at 1.
  const Case kCases[] = {{"", kLauncherViewDashboard, 0}, {"Me", kLauncherViewNetplay, 1}};
  const LauncherTheme theme = launcher_theme_for(&info);
  for (const Case &c : kCases) {
    std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "%s", c.name);
    launcher_model_set_view(model.get(), kLauncherViewNetplay);
    model->lobby.name_prompt_open = model->lobby.name_prompted = 1;
    UiHarness ui;
    const auto draw = [&] { draw_netplay_player_modal(model.get(), &theme); };
    ui.frame(draw);
    ui.frame(draw);
    ImGuiWindow *w = ImGui::FindWindowByName("Player Name");
    ASSERT_NE(w, nullptr);
    // Activates the button by its ID without a mouse position. The activation is taken up in the
    // next frame, so two more are drawn before the result is read.
    ImGui::ActivateItem(w->GetID("Cancel"));
    ui.frame(draw);
    ui.frame(draw);
    EXPECT_EQ(model->lobby.name_prompt_open, 0) << c.name;
    EXPECT_EQ(model->view, c.view) << c.name;
    EXPECT_EQ(model->lobby.name_prompted, c.prompted) << c.name;
  }
}

// Out of a room by the service's word the lobby page says only that it is
// leaving.
TEST_F(Netplay, OutOfTheRoomTheLobbyPageSaysOnlyThatItIsLeaving) {
  fake.members = {fake_member(0, "Me", true, true), fake_member(1, "Peer")};
  const LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto draw = [&] { draw_lobby(model.get(), &theme); };
  fake.in_lobby = false;
  // Compares the whole text of the frame, so a leftover seat row or heading would fail it. The
  // members are still set, which shows that the service's answer decides and not the list.
  EXPECT_EQ(ui.frame_text(draw), "Leaving lobby\xe2\x80\xa6");
  fake.in_lobby = true;
  EXPECT_TRUE(has_text(ui.frame_text(draw), "PLAYERS   2 / 2 seated"));
}

// The panes' places: the lobby's side pane 380 wide 20 to the right of the
// seats at 920 and more, else 320 high 12 below them, filling the page;
// the browser's server chat 230 high under the list, the gap between.
TEST_F(Netplay, ThePanesStandWhereTheyShould) {
  fake.members = {fake_member(0, "Me", true, true), fake_member(1, "Peer")};
  const LauncherTheme theme = launcher_theme_for(&info);
  // One width on each side of the point where the side pane moves from below the seats to their
  // right.
  for (const float width : {800.0f, 1100.0f}) {
    UiHarness ui(ImVec2(width, 700));
    const auto draw = [&] { draw_lobby(model.get(), &theme); };
    // Sizes that depend on the content settle in the second frame, so positions are read after it.
    ui.frame(draw);
    ui.frame(draw);
    const ImGuiWindow *seats = window_named("/lobby_seats_"), *side = window_named("/lobby_side_");
    ASSERT_TRUE(seats && side) << width;
    const ImGuiWindow *page = window_named("mods");
    // The lowest line the page's content may reach: the window's bottom less its padding.
    const float bottom = page->Pos.y + page->Size.y - ImGui::GetStyle().WindowPadding.y;
    // The limit of 920 applies to the inner width, so both side paddings are added before
    // comparing with the window's width.
    if (width < 920 + 2 * ImGui::GetStyle().WindowPadding.x) {
      EXPECT_FLOAT_EQ(side->Pos.y - (seats->Pos.y + seats->Size.y), 12) << width;
      EXPECT_FLOAT_EQ(side->Size.y, 320) << width;
      EXPECT_FLOAT_EQ(side->Pos.y + side->Size.y, bottom) << width;
    } else {
      EXPECT_FLOAT_EQ(side->Pos.x - (seats->Pos.x + seats->Size.x), 20) << width;
      EXPECT_FLOAT_EQ(side->Size.x, 380) << width;
      EXPECT_FLOAT_EQ(side->Pos.y, seats->Pos.y) << width;
    }
  }
  // The server chat pane appears only with these operations in the table, which the fake leaves
  // out by default; empty answers are enough for its place.
  fake.set<qv::launcher::netplay::ServerChatSend>([](void *, const char *) { return 0; });
  fake.set<qv::launcher::netplay::ServerChatCount>([](void *) { return 0; });
  fake.set<qv::launcher::netplay::ServerChatAt>([](void *, int, NpChatLine *) { return 0; });
  fake.connected = true;
  model->lobby.mode = 2;
  model->lobby.lobby_list_requested = 1;
  std::snprintf(model->settings.netplay_name, sizeof model->settings.netplay_name, "Me");
  UiHarness ui(ImVec2(1100, 700));
  const auto draw = [&] { draw_netplay(model.get(), &theme); };
  ui.frame(draw);
  ui.frame(draw);
  const ImGuiWindow *list = window_named("/netplay_lobbies_"), *chat = window_named("/netplay_server_chat_");
  ASSERT_TRUE(list && chat);
  // The gap is twice the item spacing but at least 10, so the check holds if the theme changes its
  // spacing.
  const float gap = std::max(10.0f, 2 * ImGui::GetStyle().ItemSpacing.y);
  EXPECT_FLOAT_EQ(chat->Pos.y - (list->Pos.y + list->Size.y), gap);
  EXPECT_FLOAT_EQ(chat->Size.y, 230);
}

// The lobby's section headings wear the theme's heading colour: here a
// colour no other text shares, so the heading's glyphs (four corners each)
// are the only corners of it in their window.
TEST_F(Netplay, TheLobbysHeadingsWearTheHeadingColour) {
  struct Case {
    const char *text, *window;
    bool settings_open;
  };
  const Case kCases[] = {{"PLAYERS", "/lobby_seats_", false}, {"MATCH SETTINGS", "Lobby Settings", true}};
  fake.members = {fake_member(0, "Me", true, true), fake_member(1, "Peer")};
  LauncherTheme theme = launcher_theme_for(&info);
  // Pure green at full strength, so that counting by colour finds the heading alone.
  theme.heading = LauncherColor{0.0f, 1.0f, 0.0f, 1.0f};
  const ImU32 heading = qv::launcher::window::launcher_color_u32(theme.heading);
  for (const Case &c : kCases) {
    model->lobby.settings_modal_open = c.settings_open;
    UiHarness ui(ImVec2(1100, 700));
    const auto draw = [&] { draw_lobby(model.get(), &theme); };
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    const ImGuiWindow *w = window_named(c.window);
    ASSERT_NE(w, nullptr) << c.window;
    int corners = 0;
    // Each drawn glyph is a rectangle of four vertices, and each vertex carries the text's colour.
    for (const ImDrawVert &v : w->DrawList->VtxBuffer) corners += v.col == heading;
    const std::string text = c.text;
    // Spaces draw nothing and are left out: "PLAYERS" has 7 glyphs and 28 corners, "MATCH
    // SETTINGS" has 13 glyphs and 52.
    EXPECT_EQ(corners, 4 * static_cast<int>(text.size() - std::count(text.begin(), text.end(), ' '))) << c.text;
  }
  // Closes the settings again, since the last case left them open in the model.
  model->lobby.settings_modal_open = 0;
}

// A seat row takes a drop anywhere on it: the guest's own row dragged by
// its handle onto another row's status or latency cell asks for that seat.
TEST_F(Netplay, ARowTakesADropAnywhereOnIt) {
  fake.room_max = 4;
  fake.host = false;
  fake.members = {fake_member(0, "Host", false, true), fake_member(1, "Me", true)};
  const LauncherTheme theme = launcher_theme_for(&info);
  struct Case {
    int column, row;
    const char *call;
  };
  // Rows 2 and 3 are empty seats, reached through the status, latency and handle columns. Row 1 is
  // the player's own, and a drop there must ask for nothing.
  const Case kCases[] = {{3, 2, "seat 2"}, {4, 3, "seat 3"}, {0, 2, "seat 2"}, {3, 1, nullptr}};
  for (const Case &c : kCases) {
    UiHarness ui(ImVec2(1100, 800));
    const auto draw = [&] { draw_lobby(model.get(), &theme); };
    ui.frame(draw);
    ui.frame(draw);
    const ImGuiWindow *seats = window_named("/lobby_seats_");
    ASSERT_NE(seats, nullptr);
    const ImGuiTable *table = ImGui::TableFindByID(const_cast<ImGuiWindow *>(seats)->GetID("lobby_players"));
    ASSERT_NE(table, nullptr);
    // The table has four seat rows of 42 pixels, and what is left of its height is the header. Row
    // 2 is therefore centred at header + 84 + 21.
    const float header = table->OuterRect.GetHeight() - 4 * 42;
    const auto row_mid = [&](int row) { return table->OuterRect.Min.y + header + 42 * row + 21; };
    const auto column_mid = [&](int column) { return (table->Columns[column].MinX + table->Columns[column].MaxX) / 2; };
    fake.calls.clear();
    ImGuiIO &io = ImGui::GetIO();
    // The drag starts on the handle in the first column of row 1, the local player's seat.
    io.MousePos = ImVec2(column_mid(0), row_mid(1));
    io.MouseDown[0] = true;
    ui.frame(draw);
    // The mouse has to move while held down before Dear ImGui treats it as a drag; the extra frame
    // lets the target row see what is carried before the release.
    io.MousePos = ImVec2(column_mid(c.column), row_mid(c.row));
    ui.frame(draw);
    ui.frame(draw);
    io.MouseDown[0] = false;
    ui.frame(draw);
    ui.frame(draw);
    std::vector<std::string> requests;
    // Drawing makes the page call the service for other reasons too, so only requests that move
    // somebody are compared.
    for (const std::string &call : fake.calls)
      if (call.rfind("seat", 0) == 0 || call.rfind("swap", 0) == 0 || call.rfind("move", 0) == 0) requests.push_back(call);
    EXPECT_EQ(requests, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << "dropped on column " << c.column << " of row " << c.row;
  }
}

// The host's mod list: switching a feature on tells the service and walks
// through the files it needs (the picker opens and the modal steps aside
// while it is busy); its options are drawn by the mods page's editor, a
// choice as its label.
struct HostMods {
  // One feature with one choice option and one required file. Its enabled flag really changes, so
  // the page can be watched before and after the switch.
  VelderLauncherCModProvider provider{};
  bool enabled = false, hidden = false;
  int count = 1;
  HostMods() {
    provider.user = this;
    provider.feature_count = [](void *u) { return static_cast<HostMods *>(u)->count; };
    provider.feature_get = [](void *u, int i, VelderLauncherCModFeature *out) {
      if (i != 0) return 0;
      std::snprintf(out->id, sizeof out->id, "skin");
      std::snprintf(out->package_id, sizeof out->package_id, "pack");
      std::snprintf(out->package_name, sizeof out->package_name, "Pack");
      std::snprintf(out->version, sizeof out->version, "1.0");
      std::snprintf(out->name, sizeof out->name, "Skin");
      out->enabled = static_cast<HostMods *>(u)->enabled;
      out->hidden = static_cast<HostMods *>(u)->hidden;
      // The option exists only while the feature is on, so its label appearing in the text also
      // shows that the feature was switched on.
      out->option_count = out->enabled ? 1 : 0;
      return 1;
    };
    provider.feature_enable = [](void *u, const char *, const char *, int on) {
      static_cast<HostMods *>(u)->enabled = on != 0;
      return 1;
    };
    provider.feature_option_get = [](void *, const char *, const char *, int i, VelderLauncherCModOption *out) {
      if (i != 0) return 0;
      std::snprintf(out->id, sizeof out->id, "tone");
      std::snprintf(out->label, sizeof out->label, "Tone");
      std::snprintf(out->value, sizeof out->value, "warm");
      out->type = kModOptionChoice, out->choice_count = 2;
      return 1;
    };
    provider.feature_choice_get = [](void *, const char *, const char *, const char *, int i, VelderLauncherCModChoice *c) {
      if (i < 0 || i > 1) return 0;
      std::snprintf(c->value, sizeof c->value, "%s", i == 0 ? "warm" : "cool");
      std::snprintf(c->label, sizeof c->label, "%s", i == 0 ? "Warm tones" : "Cool tones");
      return 1;
    };
    provider.feature_resource_count = [](void *, const char *, const char *) { return 1; };
    provider.feature_resource_get = [](void *, const char *, const char *, int i, VelderLauncherCModResource *out) {
      if (i != 0) return 0;
      std::snprintf(out->id, sizeof out->id, "font");
      std::snprintf(out->label, sizeof out->label, "Title font");
      std::snprintf(out->file_patterns, sizeof out->file_patterns, "*.ttf");
      std::snprintf(out->format, sizeof out->format, "file");
      out->required = 1;
      return 1;
    };
    provider.feature_resource_set_path = [](void *, const char *, const char *, const char *, const char *) { return 1; };
  }
};

TEST_F(Netplay, SwitchingAModOnInTheLobbyAsksForItsFiles) {
  // Without a desktop dialog the file pick goes to the built-in browser, whose state this test
  // reads.
  NoDesktopDialogs no_dialogs(folder);
  HostMods mods;
  model->host.mod_provider = &mods.provider;
  // Opened through the model's flag, just as the lobby's button would leave it.
  model->lobby.mods_modal_open = 1;
  const LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto draw = [&] { draw_lobby_mods_modal(model.get(), &theme, true); };
  ui.frame(draw);
  ui.frame(draw);
  const ImGuiWindow *list = window_named("/##lobby_mod_list_");
  ASSERT_NE(list, nullptr);
  fake.calls.clear();
  // Aims at the first row's checkbox: the list's inner top left corner and 6 pixels in each way.
  ui.click(ImVec2(list->Pos.x + list->WindowPadding.x + 6, list->Pos.y + list->WindowPadding.y + 6), draw);
  EXPECT_TRUE(mods.enabled);
  // The service hears of the change even though the file is not there yet.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"mods_changed"}));
  ASSERT_TRUE(np_picker_busy()) << "the feature's file is asked for";
  EXPECT_EQ(g_picker.filters, (std::vector<std::string>{"*.ttf"}));
  // The modal is still drawn in the frame of the click, so its absence is checked after further
  // frames.
  ui.frame(draw);
  ui.frame(draw);
  EXPECT_EQ(window_named("Lobby Mods"), nullptr) << "the modal steps aside for the picker";
  // The provider accepts the path, so the feature's confirmation lands in the status line and the
  // modal may return.
  builtin_picker_finish(folder.write("fonts/title.ttf", std::string("font")));
  EXPECT_STREQ(model->status_text, "Title font verified. Changes apply on PLAY.");
  ui.frame(draw);
  const std::string text = ui.frame_text(draw);
  EXPECT_TRUE(has_text(text, "Skin (Pack 1.0)")) << text;
  EXPECT_TRUE(has_text(text, "Warm tones")) << "the choice by its label:\n" << text;
  // The provider dies with this test while the model lives on, so its pointer is cleared.
  model->host.mod_provider = nullptr;
}

// A host whose list shows no feature is told whether the provider has
// features at all (all hidden here) or none.
TEST_F(Netplay, TheHostsEmptyModListSaysWhy) {
  struct Case {
    const char *what;
    int count;
    const char *line;
  };
  const Case kCases[] = {{"a hidden feature", 1, "No mods enabled \xe2\x80\x94 vanilla match."},
                         {"no feature", 0, "No mod features installed."}};
  for (const Case &c : kCases) {
    HostMods mods;
    mods.hidden = true, mods.count = c.count;
    // With this flag the list leaves the hidden feature out, yet the provider still counts one.
    // That difference is what selects the first sentence.
    mods.provider.hide_hidden_features = 1;
    model->host.mod_provider = &mods.provider;
    model->lobby.mods_modal_open = 1;
    const LauncherTheme theme = launcher_theme_for(&info);
    UiHarness ui;
    const auto draw = [&] { draw_lobby_mods_modal(model.get(), &theme, true); };
    ui.frame(draw);
    const std::string text = ui.frame_text(draw);
    EXPECT_TRUE(has_text(text, c.line)) << c.what << ":\n" << text;
    EXPECT_FALSE(has_text(text, "Skin")) << c.what;
  }
  model->host.mod_provider = nullptr;
}

// A guest's view of the host's plan.
TEST_F(Netplay, TheGuestSeesThePlanAndWhatItLacks) {
  FakeMods mods;
  model->host.mod_provider = &mods.provider;
  model->lobby.mods_modal_open = 1;
  // Marked as not installed, which gives the row its leading "--".
  NpPlanRow other_dump = plan_row("pack", "a", false);
  std::snprintf(other_dump.status, sizeof other_dump.status, "made for another disc image");
  std::snprintf(other_dump.version, sizeof other_dump.version, "2.0");
  // The features the host runs are split by line breaks, and each gets a line of its own in the
  // list.
  std::snprintf(other_dump.host_runs, sizeof other_dump.host_runs, "Skin\nMusic");
  fake.plan = {other_dump};
  // The sentence about the blocked start takes its number from the service's count, not from the
  // plan rows.
  fake.unavailable = 1;
  const LauncherTheme theme = launcher_theme_for(&info);
  UiHarness ui;
  const auto draw = [&] { draw_lobby_mods_modal(model.get(), &theme, false); };
  ui.frame(draw);
  std::string text = ui.frame_text(draw);
  for (const char *t : {"-- pack title 2.0  \xe2\x80\x94 made for another disc image", "host runs: Skin", "host runs: Music",
                        "1 mod(s) unavailable. The match cannot start until they are.",
                        "One or more mods target a different dump of this game than yours.",
                        "This build cannot download mods from the host yet."})
    EXPECT_TRUE(has_text(text, t)) << t << " in\n" << text;
  fake.plan = {plan_row("pack", "a", true)};
  fake.unavailable = 0;
  // The same row, now installed and with nothing unavailable: the warnings must vanish along with
  // the "--" mark.
  text = ui.frame_text(draw);
  EXPECT_TRUE(has_text(text, "OK pack title")) << text;
  EXPECT_TRUE(has_text(text, "You have every mod this lobby needs.")) << text;
  EXPECT_FALSE(has_text(text, "different dump")) << text;

  // A row's download: -2 says one is running, another refusal that it did
  // not start, 0 clears the line.
  struct Case {
    int answer;
    const char *line;
  };
  const Case kCases[] = {{-2, "Already downloading \xe2\x80\x94 let it finish, then get Pack."},
                         {5, "Could not start the download for Pack."},
                         {0, ""}};
  // Static so that the lambda, which cannot capture, can answer differently for each case.
  static int s_answer;
  fake.set<qv::launcher::netplay::DownloadMod>([](void *, int) { return s_answer; });
  for (const Case &c : kCases) {
    s_answer = c.answer;
    // Old text in the status line shows that an accepted download really clears it.
    std::snprintf(model->status_text, sizeof model->status_text, "earlier");
    np_download_plan_row(model.get(), 0, "Pack");
    EXPECT_STREQ(model->status_text, c.line) << c.answer;
  }
  model->host.mod_provider = nullptr;
}

// The seat the local player holds, which player 1's card names.
TEST_F(Netplay, TheLocalSeatIsTheRoomsRecordOfThePlayer) {
  NpMember watching = fake_member(4, "Me", true);
  watching.spectator = 1;
  struct Case {
    const char *what;
    std::vector<NpMember> members;
    bool in_lobby, slot_offered;
    int seat;
  };
  // The seat is the slot plus one, so slot 1 is seat 2, and 0 means no seat. A spectator, a slot
  // past the seats, a missing record and being out of the room all give 0.
  const Case kCases[] = {
      {"seated second", {fake_member(0, "Host", false, true), fake_member(1, "Me", true)}, true, true, 2},
      {"hosting", {fake_member(0, "Me", true, true)}, true, true, 1},
      {"out of the room", {fake_member(1, "Me", true)}, false, true, 0},
      {"watching", {fake_member(0, "Host", false, true), watching}, true, true, 0},
      {"no record of the player", {fake_member(0, "Host", false, true)}, true, true, 0},
      {"a seat past the table", {fake_member(9, "Me", true)}, true, true, 0},
      {"the model's flag without the service's", {fake_member(2, "Me", true)}, true, false, 3},
  };
  for (const Case &c : kCases) {
    fake.members = c.members;
    fake.in_lobby = c.in_lobby;
    model->lobby.in_lobby = c.in_lobby;
    // Without the service's own answer the model's flag decides whether the player is in a room.
    if (!c.slot_offered) fake.clear<qv::launcher::netplay::InLobby>();
    np_lobby_follow(model.get());
    EXPECT_EQ(model->lobby.local_seat, c.seat) << c.what;
    // Brings back the operation that the last case removed and gives the next case a clean
    // service.
    fake = FakeNet{};
  }
  model->netplay_enabled = 0;
  np_lobby_follow(model.get());
  EXPECT_EQ(model->lobby.local_seat, 0) << "netplay off";
}

// Country flags and the emoji sprites' limits.
TEST(NetplayEmoji, FlagsAndTheSpriteLimits) {
  WorkFolder folder;
  // A sheet of every flag but ZZ, one pixel each.
  std::vector<unsigned char> sheet(26 * 26 * 4, 255);
  // Clears the alpha of the last cell, ZZ; a cell with nothing visible counts as a flag the sheet
  // does not have.
  sheet[(25 * 26 + 25) * 4 + 3] = 0;
  const std::string path = folder.file("flags.png");
  stbi_write_png(path.c_str(), 26, 26, 4, sheet.data(), 26 * 4);
  ASSERT_EQ(velder_emoji_flags_load(path.c_str()), 1);
  // Earlier tests may have left sprites behind. The records, the lookup and the byte count belong
  // together and are always cleared as one.
  g_emoji_sprites.clear(), g_emoji_lookup.clear(), g_emoji_sprite_bytes = 0;
  const std::string fr = "\U0001F1EB\U0001F1F7", de = "\U0001F1E9\U0001F1EA";
  const auto shown = [](const std::string &text) {
    char out[64];
    emoji_display(text.c_str(), out, sizeof out);
    return std::string(out);
  };
  // The first sprite gets the first code point of the private range, and later ones follow by
  // index.
  ASSERT_EQ(shown(fr), "\U000F0000");
  // Kept as a valid record, from which each case below builds its list again.
  const EmojiSprite known = g_emoji_sprites[0];
  struct Case {
    const char *what;
    size_t records;
    size_t bytes;
    bool rendered;
  };
  // Each limit is tried on both sides. With 1,023 records one more still fits and with 1,024 it
  // does not. Pixel bytes equal to the budget still allow a sprite, and one byte more refuses it.
  const Case kCases[] = {{"room for more", 1, 0, true},
                         {"1,023 records", 1023, 0, true},
                         {"1,024 records", 1024, 0, false},
                         {"pixel bytes at the budget", 1, kEmojiSpriteBudget, true},
                         {"pixel bytes past it", 1, kEmojiSpriteBudget + 1, false}};
  for (const Case &c : kCases) {
    g_emoji_sprites.assign(1, known);
    g_emoji_lookup.clear();
    g_emoji_lookup.emplace(fr, 0);
    while (g_emoji_sprites.size() < c.records) g_emoji_sprites.push_back(EmojiSprite{"x", 0, 0, 0, {}, false, -1});
    g_emoji_sprite_bytes = c.bytes;
    char expected[5];
    const unsigned cp = kEmojiSpriteBase + static_cast<unsigned>(c.records);
    // Writes the expected code point as four UTF-8 bytes. With one record present the new sprite
    // has index 1, so U+F0001 becomes F3 B0 80 81.
    expected[0] = static_cast<char>(0xF0 | (cp >> 18)), expected[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    expected[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), expected[3] = static_cast<char>(0x80 | (cp & 0x3F));
    expected[4] = '\0';
    // Past a limit the flag's own bytes stay in the text, so nothing the player typed is lost.
    EXPECT_EQ(shown(de), c.rendered ? std::string(expected) : de) << c.what;
    EXPECT_EQ(shown(fr), "\U000F0000") << c.what << ": a known sprite keeps showing";
  }
  // Returns to the single known sprite, which the editing and flag cases below rely on.
  g_emoji_sprites.assign(1, known);
  g_emoji_lookup.clear();
  g_emoji_lookup.emplace(fr, 0);
  g_emoji_sprite_bytes = 0;

  // A field being edited keeps its display form: an emoji that has a
  // sprite becomes its code point, the cursor staying after what it was after.
  struct Edit {
    std::string typed;
    int cursor;
    std::string shown;
    int shown_cursor;
  };
  // A flag takes 8 bytes and its sprite's code point 4. A cursor at 9, just after the flag in "a,
  // flag, b", therefore moves to 1 + 4 = 5, and one at the end moves from 10 to 6.
  const Edit kEdits[] = {{"a" + fr + "b", 9, "a\U000F0000b", 5},
                         {"a" + fr + "b", 10, "a\U000F0000b", 6},
                         {"plain", 2, "plain", 2},
                         {"a\U000F0000b", 5, "a\U000F0000b", 5}};
  for (const Edit &e : kEdits) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", e.typed.c_str());
    ImGuiInputTextCallbackData data{};
    data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    // The callback edits this buffer in place, so size and length must describe it exactly.
    data.Buf = buffer, data.BufSize = sizeof buffer, data.BufTextLen = static_cast<int>(e.typed.size());
    data.CursorPos = data.SelectionStart = data.SelectionEnd = e.cursor;
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_EQ(std::string(buffer), e.shown) << e.typed;
    EXPECT_EQ(data.CursorPos, e.shown_cursor) << e.typed;
  }

  // The flag of a code: by its letters in either case; nothing for a code
  // that is not two letters; the letters in brackets for a flag the sheet
  // lacks.
  LauncherTheme theme{};
  struct Flag {
    const char *code, *drawn;
  };
  const Flag kFlags[] = {{"FR", "\U000F0000"}, {"fr", "\U000F0000"}, {"F1", ""}, {"", ""}, {"F", ""}, {"zz", "[ZZ]"}};
  UiHarness ui;
  // Lower-case letters find the same sprite. "F1", "F" and an empty code draw nothing, and "zz"
  // falls back to its letters because that cell of the sheet is empty.
  for (const Flag &f : kFlags) EXPECT_EQ(ui.frame_text([&] { np_draw_country_flag(&theme, f.code); }), f.drawn) << f.code;
  // Leaves no sprites behind for later tests in the process.
  g_emoji_sprites.clear(), g_emoji_lookup.clear(), g_emoji_sprite_bytes = 0;
}

}  // namespace netplay_pages_test
