// tests/launcher/netplay_shell_window_test.cpp — the launcher window's own
// netplay pieces in a real window under Xvfb, driven by the debug script
// over a fake lobby service and checked by named pixels and by what reached
// the service: the browser's footer (Network Settings, Refresh, Join Direct,
// automatch, the narrow "Actions" menu), the header's player-name button and
// the Lobby view's label, the sign-in page, the modals "Network Settings",
// "Join Lobby", "Join Direct" and "Ignored & Blocked", the lobby follow-up,
// the verdict's "Tracks" row, the Mods view's failed packages, and the game
// panel's save row.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/services/udp_probe.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/window/launcher_platform.h"
#include "tests/launcher/launcher_shot.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/launcher/netplay_fake.h"
#include "tests/launcher/netplay_window_fixture.h"

using namespace qv::launcher::netplay;

namespace netplay_shell_window_test {

using launcher_test::FakeNet;
using launcher_test::Shot;

constexpr int kW = 1100, kH = 800;
// The footer's controls: their top 84 above the window's bottom, 46 high;
// from the content's left edge at 24.
constexpr int kFooterMid = kH - 84 + 23, kLeft = 24, kRight = kW - 24;

std::string click(int x, int y) { return "click:" + std::to_string(x) + "," + std::to_string(y); }

class NetplayShell : public launcher_test::NetplayWindowTest {
 protected:
  void SetUp() override {
    NetplayWindowTest::SetUp();
    info.disc_verify = [](const char *, VelderLauncherCDiscVerify *out) {
      std::snprintf(out->serial, sizeof out->serial, "QVTS_000.01");
      std::snprintf(out->region, sizeof out->region, "NTSC-U");
      out->serial_ok = 1, out->status = 1, out->netplay_match = 1, out->track_count = 2;
      std::snprintf(out->fingerprint, sizeof out->fingerprint, "toc");
      return 1;
    };
    fake.members = {launcher_test::fake_member(0, "Tester", true, true)};
  }
  // Runs the launcher window over a model of its own in the given view and
  // netplay mode (1 LAN / Direct IP, 2 online); the result.
  int run(const std::string &script, int view, int mode = 1, int width = kW) {
    return run_window(script, width, kH, true, [&](LauncherModel *m) {
      netplay_pages_reset();
      m->lobby.mode = mode;
      m->lobby.lobby_list_requested = 1;
      launcher_model_set_view(m, view);
      if (prepare) prepare(m);
    });
  }
  std::function<void(LauncherModel *)> prepare;  // runs on the model before the window loop
};

// The fake service's further slots these pages use.
void offer_join(FakeNet &fake, int *result) {
  static int *s_result;
  s_result = result;
  fake.set<qv::launcher::netplay::SetLobbyServer>([](void *u, const char *url) { FakeNet::of(u).log("server %s", url); });
  fake.set<NpSlot<3, void>>([](void *u) { FakeNet::of(u).log("connect"); });
  fake.set<qv::launcher::netplay::JoinLobby>([](void *u, const VelderLauncherCLobbyRow *row, const char *password, const char *) {
    FakeNet::of(u).log("join %s [%s]", row->id, password);
    return *s_result;
  });
}

// Direct IP with a host name the lobby row's id cannot hold whole: refused
// in one sentence before the service is asked (a cut id would start the
// session with another address); the longest one that fits is joined.
TEST_F(NetplayShell, ADirectJoinToAHostNameTooLongForTheRowIsRefused) {
  int join_result = 0;
  offer_join(fake, &join_result);
  settings = launcher_test::plain_settings();
  info.netplay = &fake.table;
  model = launcher_test::make_model(&settings, &info, folder.write("games/game.cue", "FILE \"game.bin\" BINARY\n").c_str());
  model->lobby.mode = 1;
  std::snprintf(model->lobby.direct_port, sizeof model->lobby.direct_port, "7777");
  // "lan:" + host + ":7777" must leave room for the id's terminator: 30
  // characters of host fill its 40 bytes but one.
  const std::string fits(30, 'h'), too_long(31, 'h');
  std::snprintf(model->lobby.direct_host, sizeof model->lobby.direct_host, "%s", too_long.c_str());
  EXPECT_EQ(np_direct_join(model.get()), 1);
  EXPECT_STREQ(model->lobby.join_error, "That host name is too long to join directly; use its IP address.");
  EXPECT_FALSE(called("join")) << ::testing::PrintToString(fake.calls);
  std::snprintf(model->lobby.direct_host, sizeof model->lobby.direct_host, "%s", fits.c_str());
  EXPECT_EQ(np_direct_join(model.get()), 0);
  EXPECT_TRUE(called("join lan:" + fits + ":7777 []")) << ::testing::PrintToString(fake.calls);
  EXPECT_STREQ(model->lobby.lan_address, (fits + ":7777").c_str());
}

int count_calls(const FakeNet &fake, const std::string &call) {
  int n = 0;
  for (const std::string &c : fake.calls) n += c == call;
  return n;
}

// The browser's footer in LAN / Direct IP mode: Network Settings saves the
// lobby server's address (to the service and the network settings file)
// and reconnects; Refresh lists the rooms again; Join Direct joins
// "lan:<host>:<port>", and a refusal stays in its modal as a sentence.
TEST_F(NetplayShell, TheFootersActionsReachTheService) {
  int join_result = -3;
  offer_join(fake, &join_result);
  const std::string refused = folder.file("refused.png");
  const std::string direct = click(981, kFooterMid) + ";wait:3;" + click(550, 341) + ";wait:2;text:127.0.0.1;wait:2;" +
                             click(596, 519) + ";wait:3";
  EXPECT_EQ(run("wait:4;" + click(309, kFooterMid) + ";wait:3;" + click(550, 409) + ";wait:2;text:ws://lobby.test;wait:2;" +
                    click(525, 451) + ";wait:3;" + click(464, kFooterMid) + ";wait:4;" + direct + ";shot:" + refused +
                    ";quit",
                kLauncherViewNetplay),
            kLauncherExitQuit);
  EXPECT_TRUE(called("server ws://lobby.test")) << ::testing::PrintToString(fake.calls);
  EXPECT_NE(host_input_test::read_file(folder.file("saves/netplay/network settings")).find("lobby_url=ws://lobby.test\n"),
            std::string::npos);
  EXPECT_EQ(count_calls(fake, "list"), 2) << "listed after Save and again after Refresh";
  EXPECT_TRUE(called("join lan:127.0.0.1:7777 []"));
  EXPECT_EQ(model->lobby.direct_join_open, 1) << "refused: the modal stays";
  EXPECT_STREQ(model->lobby.join_error,
               "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
               "firewall allows the game port.");
  const Shot r(refused);
  ASSERT_NE(r.px, nullptr);
  EXPECT_TRUE(r.near(390, 500, 720, 560, theme.warn)) << "the sentence in the modal, see " << refused;

  join_result = 0;
  fake.calls.clear();
  EXPECT_EQ(run("wait:4;" + direct + ";quit", kLauncherViewNetplay), kLauncherExitQuit);
  EXPECT_TRUE(called("join lan:127.0.0.1:7777 []"));
  EXPECT_EQ(model->lobby.direct_join_open, 0) << "joined: the modal closes";
  EXPECT_EQ(model->lobby.lan_session, 1);
  EXPECT_STREQ(model->lobby.lan_address, "127.0.0.1:7777");
}

// A footer narrower than 708 pixels holds one "Actions" button whose menu
// offers the same actions.
TEST_F(NetplayShell, ANarrowFooterOffersItsActionsInOneMenu) {
  const std::string menu = folder.file("menu.png");
  constexpr int kNarrow = 700;
  EXPECT_EQ(run("wait:4;" + click(kNarrow - 24 - 80, kFooterMid) + ";wait:3;shot:" + menu + ";" + click(510, 581) +
                    ";wait:3;quit",
                kLauncherViewNetplay, 1, kNarrow),
            kLauncherExitQuit);
  EXPECT_EQ(model->lobby.network_settings_open, 1) << "Network Settings chosen from the menu";
  const Shot s(menu);
  ASSERT_NE(s.px, nullptr);
  EXPECT_FALSE(s.any(kLeft, kH - 84, kLeft + 190, kH - 84 + 46, theme.accent, 40)) << "no Host Lobby at the left";
  EXPECT_TRUE(s.near(450, 545, 570, 645, theme.text)) << "the menu's rows, see " << menu;
}

// Online, the footer's right action is automatch: queued it reads
// "Queued m:ss" with how many wait under it and leaves the queue when
// pressed; not queued it opens the Automatch modal.
TEST_F(NetplayShell, TheOnlineFooterQueuesAndLeavesAutomatch) {
  static int s_seconds;
  fake.set<qv::launcher::netplay::QueueCount>([](void *) { return 1; });
  fake.set<qv::launcher::netplay::AutomatchJoin>([](void *u, const char *q) {
    FakeNet::of(u).log("queue %s", q);
    return 0;
  });
  fake.set<qv::launcher::netplay::AutomatchLeave>([](void *u) { FakeNet::of(u).log("leave_queue"); });
  fake.set<qv::launcher::netplay::AutomatchQueuedSeconds>([](void *) { return s_seconds; });
  fake.set<qv::launcher::netplay::AutomatchWaiting>([](void *) { return 3; });
  s_seconds = 65;
  const std::string queued = folder.file("queued.png");
  EXPECT_EQ(run("wait:4;shot:" + queued + ";" + click(981, kFooterMid) + ";wait:3;quit", kLauncherViewNetplay, 2),
            kLauncherExitQuit);
  EXPECT_TRUE(called("leave_queue")) << ::testing::PrintToString(fake.calls);
  const Shot q(queued);
  ASSERT_NE(q.px, nullptr);
  EXPECT_TRUE(q.near(886, kH - 84 + 48, 1076, kH - 84 + 66, theme.text_muted)) << "\"3 waiting\", see " << queued;
  s_seconds = -1;
  EXPECT_EQ(run("wait:4;" + click(981, kFooterMid) + ";wait:3;quit", kLauncherViewNetplay, 2), kLauncherExitQuit);
  EXPECT_EQ(model->lobby.automatch_requested, 1) << "the Automatch modal opens";
}

// The header of the browser carries the player's name; pressing it opens
// the Player Name modal. The lobby page's header says "LOBBY".
TEST_F(NetplayShell, TheHeaderNamesThePlayerAndTheLobby) {
  const std::string browser = folder.file("browser.png"), lobby = folder.file("lobby.png");
  EXPECT_EQ(run("wait:4;shot:" + browser + ";" + click(875, 47) + ";wait:3;quit", kLauncherViewNetplay),
            kLauncherExitQuit);
  EXPECT_EQ(model->lobby.name_prompt_open, 1);
  fake.in_lobby = true;
  EXPECT_EQ(run("wait:4;shot:" + lobby + ";quit", kLauncherViewLobby), kLauncherExitQuit);
  const Shot b(browser), l(lobby);
  ASSERT_TRUE(b.px && l.px);
  EXPECT_TRUE(b.near(840, 38, 910, 56, theme.text)) << "the name \"Tester\", see " << browser;
  EXPECT_TRUE(l.near(1020, 34, 1076, 50, theme.heading)) << "\"LOBBY\", see " << lobby;
}

// The window follows the service: in a lobby it shows the lobby page, out
// of it the browser again.
TEST_F(NetplayShell, TheWindowFollowsTheServiceIntoAndOutOfALobby) {
  fake.in_lobby = true;
  EXPECT_EQ(run("wait:3;quit", kLauncherViewNetplayMode), kLauncherExitQuit);
  EXPECT_EQ(model->view, kLauncherViewLobby);
  fake.in_lobby = false;
  EXPECT_EQ(run("wait:3;quit", kLauncherViewLobby), kLauncherExitQuit);
  EXPECT_EQ(model->view, kLauncherViewNetplay);
}

// The sign-in page starts the sign-in, goes back to the mode page, and
// once signed in connects to the lobby server.
TEST_F(NetplayShell, TheSignInPage) {
  static int s_state;
  fake.set<qv::launcher::netplay::SigninOffered>([](void *) { return 1; });
  fake.set<qv::launcher::netplay::SigninState>([](void *) { return s_state; });
  fake.set<qv::launcher::netplay::BeginSignin>([](void *u) {
    FakeNet::of(u).log("signin");
    return 0;
  });
  s_state = 0;
  const std::string page = folder.file("signin.png");
  EXPECT_EQ(run("wait:4;shot:" + page + ";" + click(134, 209) + ";wait:3;quit", kLauncherViewNetplayJoin, 2),
            kLauncherExitQuit);
  EXPECT_TRUE(called("signin"));
  const Shot p(page);
  ASSERT_NE(p.px, nullptr);
  EXPECT_TRUE(p.near(24, 88, 110, 104, theme.accent)) << "SIGN IN, see " << page;
  EXPECT_EQ(run("wait:4;" + click(79, 271) + ";wait:3;quit", kLauncherViewNetplayJoin, 2), kLauncherExitQuit);
  EXPECT_EQ(model->view, kLauncherViewNetplayMode) << "Back";
  s_state = 2;
  EXPECT_EQ(run("wait:4;quit", kLauncherViewNetplayJoin, 2), kLauncherExitQuit);
  EXPECT_EQ(model->view, kLauncherViewNetplay) << "signed in: the browser";
  EXPECT_EQ(model->lobby.mode, 2);
}

// A locked lobby asks for its password in "Join Lobby"; a wrong one is said
// there, the right one joins.
TEST_F(NetplayShell, JoinLobbyAsksForThePassword) {
  int join_result = -2;
  offer_join(fake, &join_result);
  fake.set<qv::launcher::netplay::LobbyCount>([](void *) { return 1; });
  fake.set<qv::launcher::netplay::LobbyAt>([](void *, int i, VelderLauncherCLobbyRow *row) {
    if (i != 0) return 0;
    std::snprintf(row->id, sizeof row->id, "abc");
    std::snprintf(row->name, sizeof row->name, "Secret");
    row->players = 1, row->max_players = 2, row->locked = 1, row->latency_ms = 30;
    return 1;
  });
  const std::string wrong = folder.file("wrong.png");
  const std::string join = click(1036, 150) + ";wait:3;" + click(550, 409) + ";wait:2;text:hunter2;wait:2;" +
                           click(585, 451) + ";wait:3";
  EXPECT_EQ(run("wait:4;" + join + ";shot:" + wrong + ";quit", kLauncherViewNetplay), kLauncherExitQuit);
  EXPECT_TRUE(called("join abc [hunter2]")) << ::testing::PrintToString(fake.calls);
  EXPECT_STREQ(model->lobby.join_error, "Incorrect password.");
  EXPECT_EQ(model->lobby.password_prompt_open, 1);
  const Shot w(wrong);
  ASSERT_NE(w.px, nullptr);
  EXPECT_TRUE(w.near(390, 430, 720, 460, theme.warn)) << "the sentence in the modal, see " << wrong;
  join_result = 0;
  EXPECT_EQ(run("wait:4;" + join + ";quit", kLauncherViewNetplay), kLauncherExitQuit);
  EXPECT_EQ(model->lobby.password_prompt_open, 0) << "joined";
}

// "Ignored & Blocked" opens against the service (the window loads the list
// beside the program, where these tests keep none: "Nobody is ignored or
// blocked.") and Close closes it. The rows and Remove are tested in a Dear
// ImGui context of the netplay pages' own tests, whose list lives in their
// scratch folder.
TEST_F(NetplayShell, IgnoredAndBlockedOpensAndCloses) {
  prepare = [](LauncherModel *m) { m->lobby.moderation_open = 1; };
  const std::string list = folder.file("list.png");
  EXPECT_EQ(run("wait:4;shot:" + list + ";" + click(482, 443) + ";wait:3;quit", kLauncherViewNetplay), kLauncherExitQuit);
  EXPECT_EQ(model->lobby.moderation_open, 0) << "Close";
  const Shot l(list);
  ASSERT_NE(l.px, nullptr);
  EXPECT_TRUE(l.near(420, 374, 620, 392, theme.text)) << "\"Nobody is ignored or blocked.\", see " << list;
}

// With netplay the disc's checklist has a "Tracks" row marked by the
// netplay disc check; a refused layout carries the service's note under it.
TEST_F(NetplayShell, TheVerdictShowsTheTracksForNetplay) {
  const std::string ok = folder.file("tracks.png"), refused = folder.file("refused.png");
  EXPECT_EQ(run("wait:4;shot:" + ok + ";quit", kLauncherViewDashboard), kLauncherExitQuit);
  info.disc_verify = [](const char *, VelderLauncherCDiscVerify *out) {
    std::snprintf(out->serial, sizeof out->serial, "QVTS_000.01");
    std::snprintf(out->region, sizeof out->region, "NTSC-U");
    std::snprintf(out->note, sizeof out->note, "Track 2 is not the host's.");
    out->serial_ok = 1, out->status = 1, out->netplay_match = 0, out->track_count = 2;
    return 1;
  };
  EXPECT_EQ(run("wait:4;shot:" + refused + ";quit", kLauncherViewDashboard), kLauncherExitQuit);
  const Shot a(ok), b(refused);
  ASSERT_TRUE(a.px && b.px);
  EXPECT_TRUE(a.near(48, 462, 110, 478, theme.text_muted)) << "\"Tracks\", see " << ok;
  EXPECT_TRUE(a.near(372, 462, 392, 478, theme.ok)) << "its tick";
  EXPECT_TRUE(b.near(372, 462, 392, 478, theme.warn)) << "its cross, see " << refused;
  EXPECT_TRUE(b.near(48, 498, 300, 520, theme.warn)) << "the service's note under the checklist";
}


// Ten drawn frames are a second of the pages' clock.
double tenth_frames() { return ImGui::GetFrameCount() / 10.0; }

// The room list's rows are 32 high with their texts and Join button
// centred in them.
TEST_F(NetplayShell, TheRoomRowsCentreTheirContent) {
  fake.offer_rooms();
  fake.lobbies = {launcher_test::fake_room("r1", "Alpha", 1, 2, 30), launcher_test::fake_room("r2", "Beta", 1, 2, 40)};
  const std::string shot = folder.file("rows.png");
  EXPECT_EQ(run("wait:4;shot:" + shot + ";quit", kLauncherViewNetplay), kLauncherExitQuit);
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  // Under the 22-pixel header row at 112 the rows stand at 134 and 166; the
  // second is told by the table's alternate row colour.
  const auto same = [&](int x, int y0, int y1) {
    const unsigned char *a = s.px + (static_cast<size_t>(y0) * s.w + x) * 3, *b = s.px + (static_cast<size_t>(y1) * s.w + x) * 3;
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 3) return false;
    return true;
  };
  EXPECT_TRUE(same(500, 167, 196)) << "the second row, see " << shot;
  EXPECT_FALSE(same(500, 165, 167)) << "begins at 166";
  EXPECT_FALSE(same(500, 196, 199)) << "and ends at 198";
  // "Alpha" and "Beta" in the middle of their rows, nothing near the edges.
  for (const int top : {134, 166}) {
    EXPECT_TRUE(s.near(24, top + 9, 80, top + 24, theme.text)) << top;
    EXPECT_FALSE(s.near(24, top, 80, top + 6, theme.text)) << top;
    EXPECT_FALSE(s.near(24, top + 27, 80, top + 32, theme.text)) << top;
  }
}

// "Match found" counts down to its automatic decline, in the warning
// colour from 5 seconds on.
TEST_F(NetplayShell, TheAutoDeclineTurnsToAWarningAtFiveSeconds) {
  static int s_seconds;
  fake.set<qv::launcher::netplay::AutomatchState>([](void *) { return 2; });
  fake.set<qv::launcher::netplay::MatchInfo>([](void *, NpMatch *out) {
    std::snprintf(out->opponent, sizeof out->opponent, "Rival");
    out->latency_ms = 40, out->decline_in_s = s_seconds;
    return 1;
  });
  for (const int seconds : {6, 5}) {
    s_seconds = seconds;
    const std::string shot = folder.file("match" + std::to_string(seconds) + ".png");
    EXPECT_EQ(run("wait:4;shot:" + shot + ";quit", kLauncherViewNetplay, 2), kLauncherExitQuit);
    const Shot s(shot);
    ASSERT_NE(s.px, nullptr);
    EXPECT_EQ(s.near(330, 400, 460, 418, theme.warn), seconds <= 5) << seconds << ", see " << shot;
    EXPECT_EQ(s.near(330, 400, 460, 418, theme.text), seconds > 5) << seconds;
  }
}

// Lobby Settings: the prediction row takes input only with rollback on,
// even with manual prediction chosen; the tooltips wait for the hover delay.
TEST_F(NetplayShell, TheLobbySettingsLockPredictionInDelaySync) {
  fake.in_lobby = true;
  for (const int rollback : {1, 0}) {
    fake.rollback = rollback;
    fake.calls.clear();
    prepare = [](LauncherModel *m) {
      m->lobby.settings_modal_open = 1;
      m->lobby.manual_prediction = 1;
    };
    const std::string early = folder.file("early" + std::to_string(rollback) + ".png");
    const std::string late = folder.file("late" + std::to_string(rollback) + ".png");
    np_set_clock(tenth_frames);
    // Rest on the delay row's "?", then press the prediction's "+".
    const int result = run("wait:4;" + click(539, 450) + ";wait:1;shot:" + early + ";wait:12;shot:" + late + ";" +
                               click(486, 518) + ";wait:3;quit",
                           kLauncherViewLobby);
    np_set_clock(nullptr);
    EXPECT_EQ(result, kLauncherExitQuit);
    EXPECT_EQ(called("prediction 9"), rollback == 1) << rollback << ": " << ::testing::PrintToString(fake.calls);
    const Shot e(early), l(late);
    ASSERT_TRUE(e.px && l.px);
    EXPECT_FALSE(e.near(560, 470, 800, 600, theme.text)) << "no tooltip yet, see " << early;
    EXPECT_TRUE(l.near(560, 470, 800, 600, theme.text)) << "the delay's help, see " << late;
  }
}

// Player 1's card names the seat the room gave the local player.
TEST_F(NetplayShell, PlayerOnesCardNamesTheNetplaySeat) {
  fake.clear<qv::launcher::netplay::InLobby>();
  fake.members = {launcher_test::fake_member(0, "Host", false, true), launcher_test::fake_member(1, "Tester", true)};
  for (const int in_room : {1, 0}) {
    prepare = [in_room](LauncherModel *m) { m->lobby.in_lobby = static_cast<uint8_t>(in_room); };
    const std::string shot = folder.file("card" + std::to_string(in_room) + ".png");
    EXPECT_EQ(run("wait:4;shot:" + shot + ";quit", kLauncherViewDashboard), kLauncherExitQuit);
    EXPECT_EQ(model->lobby.local_seat, in_room ? 2 : 0);
    const Shot s(shot);
    ASSERT_NE(s.px, nullptr);
    // The spaced heading: "PLAYER 1" ends near 560, "PLAYER 2 / NETPLAY" runs on past 600.
    EXPECT_TRUE(s.near(474, 165, 560, 182, theme.accent)) << "see " << shot;
    EXPECT_EQ(s.near(600, 165, 670, 182, theme.accent), in_room == 1) << in_room << ", see " << shot;
  }
}

}  // namespace netplay_shell_window_test
