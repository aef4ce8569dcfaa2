// tests/launcher/netplay_window_test.cpp — the netplay pages in a real
// window under Xvfb, driven by the launcher's own debug script over a fake
// lobby service and checked by named pixels of its screenshots: the mode
// page, the browser with its Host Lobby button, the host modal, the lobby
// page and the host's PLAY, which ends the launcher with the match's launch
// record; and, without a table, a netplay view that shows nothing.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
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

namespace netplay_window_test {

using namespace launcher_test;

constexpr int kW = 1100, kH = 800;

std::string click(int x, int y) { return "click:" + std::to_string(x) + "," + std::to_string(y); }

class NetplayWindow : public NetplayWindowTest {
 protected:
  void SetUp() override {
    NetplayWindowTest::SetUp();
    info.disc_verify = [](const char *, VelderLauncherCDiscVerify *out) {
      std::snprintf(out->serial, sizeof out->serial, "QVTS_000.01");
      out->serial_ok = 1, out->status = 1, out->netplay_match = 1;
      std::snprintf(out->fingerprint, sizeof out->fingerprint, "toc");
      return 1;
    };
    fake.members = {fake_member(0, "Tester", true, true), fake_member(1, "Rival", false, false, 64)};
    fake.set<qv::launcher::netplay::StartMatch>([](void *u, const VelderLauncherCSettings *) {
      FakeNet::of(u).log("start");
      FakeNet::of(u).launch_pending = 1;
      return 0;
    });
    fake.set<NpSlot<11, int, char *, int>>([](void *, char *out, int size) {
      std::snprintf(out, static_cast<size_t>(size), "127.0.0.1");
      return 1;
    });
    fake.launch.valid = 1;
    fake.launch.match_number = 9;
  }
  // Runs the launcher window over a model of its own; the result.
  int run(const std::string &script, bool with_table) {
    return run_window(script, kW, kH, with_table, [](LauncherModel *m) {
      const int port = launcher_udp_find_free_port(42000, 200);
      std::snprintf(m->lobby.port, sizeof m->lobby.port, "%d", port);
    });
  }
};

TEST_F(NetplayWindow, ModePageToHostModalToLobbyToMatchStart) {
  const std::string mode = folder.file("mode.png"), browser = folder.file("browser.png");
  const std::string host = folder.file("host.png"), lobby = folder.file("lobby.png");
  const std::string script = "wait:3;view:netplay_mode;wait:3;shot:" + mode + ";" + click(260, 260) + ";wait:4;shot:" +
                             browser + ";" + click(24 + 95, kH - 84 + 23) + ";wait:4;shot:" + host + ";" +
                             click(545, 553) + ";wait:4;shot:" + lobby + ";" + click(kW - 24 - 105, kH - 84 + 23) +
                             ";wait:4";
  EXPECT_EQ(run(script, true), kLauncherExitPlay);
  EXPECT_TRUE(called("create Tester's Lobby 127.0.0.1:42")) << ::testing::PrintToString(fake.calls);
  EXPECT_TRUE(called("start"));
  EXPECT_TRUE(called("launch_done"));
  EXPECT_EQ(model->lobby.launch_accepted, 1);
  EXPECT_EQ(model->settings.netplay_match_record.match_number, 9u);

  const Shot m(mode), b(browser), h(host), l(lobby);
  ASSERT_TRUE(m.px && b.px && h.px && l.px);
  // The two mode cards side by side, 24 pixels apart.
  EXPECT_TRUE(m.is(234, 295, theme.panel_raised, 6)) << "inside the LAN card";
  EXPECT_TRUE(m.is(678, 295, theme.panel_raised, 6)) << "inside the online card";
  EXPECT_FALSE(m.is(455, 295, theme.panel_raised, 6)) << "the gap between them";
  // The browser's footer offers Host Lobby at its left; the host modal asks for the room.
  EXPECT_TRUE(b.any(70, 730, 170, 748, theme.on_accent)) << "the Host Lobby label";
  EXPECT_TRUE(h.any(330, 215, 410, 232, theme.text)) << "the Host Lobby title";
  EXPECT_TRUE(h.any(500, 545, 590, 562, theme.text)) << "the Create Lobby label";
  // The lobby: the host and the connected guest, the guest's kick button
  // live (the boot in the warning colour) and the host's own dim.
  EXPECT_TRUE(l.any(432, 140, 470, 156, theme.ok)) << "Host";
  EXPECT_TRUE(l.any(432, 186, 510, 202, theme.ok)) << "Connected";
  EXPECT_TRUE(l.any(624, 182, 652, 212, theme.warn)) << "the guest's kick";
  EXPECT_FALSE(l.any(624, 136, 652, 166, theme.warn)) << "no kick on the host's row";
}

// With two view sizes offered the pages open with "Your display", which
// picks the player's own view size; with one it stays away.
TEST_F(NetplayWindow, TheDisplaySizeComboNeedsTwoSizes) {
  static const char *const kSizes[] = {"Full screen", "Half screen"};
  info.netplay_rooms = kSizes;
  const std::string two = folder.file("two.png"), one = folder.file("one.png");
  info.netplay_room_count = 2;
  EXPECT_EQ(run("wait:3;view:netplay_mode;wait:3;shot:" + two + ";" + click(124, 103) + ";wait:3;" + click(80, 180) + ";wait:3", true),
            kLauncherExitQuit);
  EXPECT_EQ(model->settings.netplay_room, 1);
  info.netplay_room_count = 1;
  EXPECT_EQ(run("wait:3;view:netplay_mode;wait:3;shot:" + one, true), kLauncherExitQuit);
  const Shot with(two), without(one);
  ASSERT_TRUE(with.px && without.px);
  EXPECT_TRUE(with.any(230, 95, 310, 112, theme.text)) << "the Your display label";
  EXPECT_FALSE(without.any(230, 95, 310, 112, theme.text));
}

// Four drawn frames are a second of the pages' clock.
double frame_clock() { return ImGui::GetFrameCount() / 4.0; }

// A saved sign-in the service keeps checking: the online card stays locked
// ("Checking your saved sign-in…" under the cards) for five seconds, then
// opens with the note that the player may go on as a guest, and a click
// leads to the sign-in page.
TEST_F(NetplayWindow, ASavedSignInStillBeingCheckedUnlocksTheOnlineCardAfterFiveSeconds) {
  fake.set<qv::launcher::netplay::SigninOffered>([](void *) { return 1; });
  fake.set<qv::launcher::netplay::BeginSignin>([](void *) { return 0; });
  fake.set<qv::launcher::netplay::SigninState>([](void *) { return 1; });
  np_set_clock(frame_clock);
  const std::string locked = folder.file("locked.png"), open = folder.file("open.png");
  const int result = run("wait:3;view:netplay_mode;wait:2;" + click(678, 240) + ";wait:1;shot:" + locked +
                             ";wait:24;shot:" + open + ";" + click(678, 240) + ";wait:3",
                         true);
  np_set_clock(nullptr);
  EXPECT_EQ(result, kLauncherExitQuit);
  EXPECT_EQ(model->view, kLauncherViewNetplayJoin) << "the open card leads to the sign-in page";
  const Shot l(locked), o(open);
  ASSERT_TRUE(l.px && o.px);
  // The first click did nothing: the mode page still shows, with the
  // longer note of the open card after the five seconds.
  EXPECT_TRUE(l.near(24, 355, 200, 373, theme.text_muted)) << "\"Checking your saved sign-in…\", see " << locked;
  EXPECT_FALSE(l.near(260, 355, 440, 373, theme.text_muted)) << "the short note only";
  EXPECT_TRUE(o.near(260, 355, 440, 373, theme.text_muted)) << "\"Still checking … as a guest.\", see " << open;
}

// The host modal is 520 wide, centred.
TEST_F(NetplayWindow, TheHostModalIs520Wide) {
  const std::string shot = folder.file("host.png");
  EXPECT_EQ(run("wait:3;view:netplay;wait:3;" + click(24 + 95, kH - 84 + 23) + ";wait:4;shot:" + shot, true),
            kLauncherExitQuit);
  const Shot h(shot);
  ASSERT_NE(h.px, nullptr);
  for (const int x : {kW / 2 - 255, kW / 2 + 255}) EXPECT_TRUE(h.is(x, 400, theme.panel, 6)) << x << ", see " << shot;
  for (const int x : {kW / 2 - 266, kW / 2 + 266}) EXPECT_FALSE(h.is(x, 400, theme.panel, 6)) << x;
}

TEST_F(NetplayWindow, WithoutATableTheNetplayViewsShowNothing) {
  info.netplay = nullptr;
  const std::string shot = folder.file("none.png");
  EXPECT_EQ(run("wait:3;view:lobby;wait:3;shot:" + shot, false), kLauncherExitQuit);
  EXPECT_EQ(model->netplay_enabled, 0);
  EXPECT_TRUE(fake.calls.empty());
  const Shot s(shot);
  ASSERT_NE(s.px, nullptr);
  // Neither the lobby page's text nor its footer's buttons.
  EXPECT_FALSE(s.any(24, 90, 1076, 680, theme.text)) << "the lobby page";
  EXPECT_FALSE(s.any(24, 716, 1076, 762, theme.text)) << "the lobby footer";
}

}  // namespace
