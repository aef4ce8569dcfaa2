// tests/frontend/menu/menu_host_test.cpp — the in-game menu host with a fake
// provider, a fake disc tray and fake frontend services: attaching (and
// PSX_OVERLAY=0 keeping it detached), the table's answers and refusals,
// requests posted from another thread served in posting order by the host
// pause service on this (main) thread, the "overlay" pause entry, restart
// bits, the launcher records and the status text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "diag/switches.h"
#include "disc/disc_tray.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/menu/menu_host.h"
#include "frontend/menu/menu_host_internal.h"
#include "frontend/menu/pause_service.h"
#include "launcher/launcher_records.h"
#include "mods/mod_launcher_provider.h"
#include "platform/runtime_paths.h"
#include "../json_reader.h"

namespace {

struct FakeTray {
  // answer is what the next disc change returns; the mounted disc moves only when it is OK.
  int count = 2, mounted = 1, answer = PSX_DISC_TRAY_OK;
};
FakeTray g_tray;

// Everything the host asked of the frontend, in order.
std::vector<std::string> g_calls;
// Plays the running video settings: video_current copies it out and video_apply_live overwrites
// it, so a test can see what was really applied.
PsxHostVideoSettings g_live{};
int g_netplay = 0;
// Reported by video_res_applied, separately from the values in g_live.
int g_applied_res = 0, g_applied_ss = 1000;

// The vector has no lock. That works because the requests are carried out on the main thread, and
// a test that uses a provider thread joins it before reading the list.
void note(const std::string &call) { g_calls.push_back(call); }

// The quality offer and the display the quality rows match.
int g_quality_offered = 0, g_display_h = 0, g_match_max_lines = 0, g_stored_display_h = -1;
// Its contents do not matter; a test checks that this very address reaches the launcher's game
// record.
const VelderLauncherCModProvider g_mod_provider{};

// Built by a lambda that is called on the spot, so the entries can be set by name in a const
// table. The functions read the globals when they are called, so a test can change g_netplay or
// the display height after the table has been registered.
const MenuHostServices kServices = [] {
  MenuHostServices s{};
  s.video_current = [](PsxHostVideoSettings *out) { *out = g_live; };
  // Logs only the texture filter, which is enough to tell which of several posted records was
  // applied.
  s.video_apply_live = [](const PsxHostVideoSettings *v) {
    note("video filter=" + std::to_string(v->texture_filter));
    g_live = *v;
    return 0;
  };
  s.video_res_applied = [](int *res, int *ss) {
    *res = g_applied_res;
    *ss = g_applied_ss;
  };
  s.netplay_active = [] { return g_netplay; };
  s.opengl_active = [] { return 1; };
  s.headless = [] { return 0; };
  s.osd_push = [](const char *text, int) { note(std::string("osd ") + text); };
  // Of all features only the one called "live" takes option changes while the game runs; the
  // mod_set checks rely on that name.
  s.mod_option_live_capable = [](const char *, const char *feature) { return std::string(feature) == "live" ? 1 : 0; };
  s.mod_set_option = [](const char *p, const char *f, const char *o, const char *v) {
    note(std::string("option ") + p + "/" + f + "/" + o + "=" + v);
  };
  s.mod_enable_feature = [](const char *p, const char *f, int on) {
    note(std::string("feature ") + p + "/" + f + (on ? " on" : " off"));
  };
  s.mod_save_selection = [] { note("save selection"); };
  s.reload_bindings = [](const char *program) { note(std::string("reload ") + program); };
  s.netplay_soft_exit = [](const char *reason) { note(std::string("soft exit ") + reason); };
  s.return_to_launcher = [] { note("to launcher"); };
  s.shutdown_runtime = [] { note("shutdown"); };
  s.reference_lines = [] { return 240; };
  s.quality_active = [] { return g_quality_offered; };
  s.display_height = [] { return g_display_h; };
  s.match_max_lines = [] { return g_match_max_lines; };
  s.quality_store_display_height = [](int lines) { g_stored_display_h = lines; };
  s.player_count = [] { return 2; };
  s.mod_provider = [] { return &g_mod_provider; };
  return s;
}();

// A provider that records what the host does with it.
struct FakeProvider {
  // Saved by the attach callback. It is how the tests reach the table the host hands to a
  // provider.
  const PsxMenuHost *host = nullptr;
  int attach_answer = 1;
  int open = 0;
  int attaches = 0, detaches = 0, draws = 0;
  // Every open or close the host asked for, in order; open alone would hide a repeated call.
  std::vector<int> set_open_calls;
};
FakeProvider g_fake;

// The initialisers are positional, so they have to follow the order of the fields in
// PsxMenuProvider. The third is the user pointer, which the callbacks cast back to FakeProvider.
const PsxMenuProvider kProvider = {
    1,
    "fake-menu",
    &g_fake,
    [](void *user, SDL_Window *, void *, const PsxMenuHost *host) {
      // Counts the attempt before answering, so a refused attach is counted too. attach_answer at
      // 0 plays a provider that will not attach.
      auto *f = static_cast<FakeProvider *>(user);
      ++f->attaches;
      f->host = host;
      return f->attach_answer;
    },
    [](void *, const SDL_Event *) { return 1; },
    [](void *user) { return static_cast<FakeProvider *>(user)->open; },
    [](void *user, int open) {
      auto *f = static_cast<FakeProvider *>(user);
      f->open = open;
      f->set_open_calls.push_back(open);
    },
    [](void *user, int, int) { ++static_cast<FakeProvider *>(user)->draws; },
    [](void *user) { ++static_cast<FakeProvider *>(user)->detaches; },
};

}  // namespace

extern "C" {
// A tray with fewer than two discs reports 0, as if there were none to change.
int psx_disc_tray_disc_count(void) { return g_tray.count >= 2 ? g_tray.count : 0; }
int psx_disc_tray_mounted_disc(void) { return g_tray.count >= 2 ? g_tray.mounted : 0; }
const char *psx_disc_tray_disc_path(int disc) { return disc == 2 ? "disc2.cue" : nullptr; }
// Logs where the request came from and then answers. A failed change leaves the mounted disc as it
// was.
int psx_disc_tray_cycle(int disc, int origin) {
  note("disc " + std::to_string(disc) + (origin == PSX_DISC_TRAY_FROM_MENU ? " from menu" : " elsewhere"));
  if (g_tray.answer == PSX_DISC_TRAY_OK) g_tray.mounted = disc;
  return g_tray.answer;
}
// Fixed at 0. The tests of this file switch a match on through the netplay_active entry of
// kServices instead.
int32_t psx_netplay_active(void) { return 0; }
int psx_savestate_menu_overlay_image(const uint32_t **, int *, int *) { return 0; }
}

namespace {

// Each test starts with the services and the provider registered but the host not attached;
// attach() does that step. The launcher and quality globals that SetUp does not touch must be put
// back by the test that changes them.
class MenuHost : public ::testing::Test {
 protected:
  void SetUp() override {
    g_tray = FakeTray{};
    g_calls.clear();
    g_live = PsxHostVideoSettings{};
    g_live.renderer = 1;
    g_live.internal_scale = 2;
    g_live.internal_resolution = 720;
    g_live.supersampling = 1000;
    g_applied_res = 720;
    g_applied_ss = 1000;
    g_netplay = 0;
    g_fake = FakeProvider{};
    ::unsetenv("PSX_OVERLAY");
    // Switch values are cached, so a change of PSX_OVERLAY counts only after this reset.
    psx_switch_cache_reset();
    menu_host_set_services(&kServices);
    ASSERT_EQ(psx_menu_set_provider(&kProvider), 1);
  }
  void TearDown() override {
    // Detaches while the provider and the services are still registered, then drops pause entries
    // a failed test may have left, and only then unregisters both.
    velder_overlay_teardown();
    while (psx_host_pause_depth() > 0) psx_host_pause_pop();
    psx_menu_set_provider(nullptr);
    menu_host_set_services(nullptr);
    g_ovl.boot_valid = false;
  }
  // The log is cleared last, so a test sees only the calls its own requests caused.
  static void attach() {
    velder_overlay_setup("/opt/game/quorvalen-game", "Kesto");
    ASSERT_EQ(velder_overlay_attached(), 1);
    g_calls.clear();
  }
};

TEST_F(MenuHost, AttachesTheRegisteredProviderUnlessPsxOverlayStartsWithZero) {
  struct Case {
    const char *overlay;  // null: unset
    int attached;
  };
  // Only the first character counts: "0ff" starts with a zero and keeps the host detached, while
  // "yes" does not.
  const Case kCases[] = {{nullptr, 1}, {"1", 1}, {"0", 0}, {"0ff", 0}, {"yes", 1}};
  for (const Case &c : kCases) {
    if (c.overlay) ::setenv("PSX_OVERLAY", c.overlay, 1);
    else ::unsetenv("PSX_OVERLAY");
    psx_switch_cache_reset();
    // Zeroed for each row, so the number of attaches and detaches can be compared directly with
    // the row's 0 or 1.
    g_fake.attaches = g_fake.detaches = 0;
    velder_overlay_setup("/opt/game/quorvalen-game", "Kesto");
    EXPECT_EQ(velder_overlay_attached(), c.attached) << (c.overlay ? c.overlay : "unset");
    EXPECT_EQ(g_fake.attaches, c.attached);
    EXPECT_EQ(psx_host_overlay_has_draw(), c.attached);
    velder_overlay_teardown();
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    EXPECT_EQ(g_fake.detaches, c.attached) << "only an attached provider is detached";
  }
  ::unsetenv("PSX_OVERLAY");
  psx_switch_cache_reset();
  // A provider that refuses leaves the host detached, without hooks.
  g_fake.attach_answer = 0;
  velder_overlay_setup("/opt/game/quorvalen-game", "Kesto");
  EXPECT_EQ(velder_overlay_attached(), 0);
  EXPECT_EQ(psx_host_overlay_has_draw(), 0);
  // Attached: the table carries the assets folder beside the executable,
  // however the program was named when it was started, and no default
  // selection (a provider was registered).
  g_fake.attach_answer = 1;
  // The expected folder is worked out without any program path. The full path, the bare name and a
  // null pointer must all lead to it.
  const std::string assets = (exe_dir_from_argv(nullptr) / "assets").string();
  for (const char *program : {"/opt/game/quorvalen-game", "quorvalen-game", static_cast<const char *>(nullptr)}) {
    velder_overlay_setup(program, "Kesto");
    ASSERT_EQ(velder_overlay_attached(), 1);
    EXPECT_EQ(g_menu_host.assets_dir, assets) << (program ? program : "no program path");
    velder_overlay_teardown();
  }
  attach();
  // The provider is given the address of the host's own table, so later changes to that table are
  // visible to it.
  ASSERT_EQ(g_fake.host, &g_menu_host);
  EXPECT_EQ(g_menu_host.default_selection, 0);
  // One draw of the overlay hook arrives as one draw callback of the provider.
  psx_host_overlay_draw(640, 480);
  EXPECT_EQ(g_fake.draws, 1);
  g_fake.detaches = 0;
  velder_overlay_teardown();
  EXPECT_EQ(g_fake.detaches, 1);
}

TEST_F(MenuHost, RequestsFromTheProviderThreadAreServedInOrderOnTheMainThread) {
  attach();
  const PsxMenuHost *h = g_fake.host;
  std::thread provider([h] {
    PsxHostVideoSettings v{};
    // Starts from the running settings, so the posted record differs in the texture filter alone.
    h->video_get(&v);
    v.texture_filter = 1;
    h->video_apply(&v);
    v.texture_filter = 3;  // replaces the unread post
    h->video_apply(&v);
    EXPECT_EQ(h->mod_set("pack", "live", "speed", "2"), 1) << "a live option";
    // A null option name switches the whole feature on or off; with an option name, as in the call
    // above, a value is stored.
    EXPECT_EQ(h->mod_set("pack", "hud", nullptr, "true"), 0);
    h->mod_set("pack", "fog", nullptr, "True");  // not exactly "true": off
    h->mod_set("pack", "later", "size", "4");
    // Refused for the missing pack name: it answers 0 and leaves no entry in the expected list.
    EXPECT_EQ(h->mod_set(nullptr, "hud", nullptr, "true"), 0);
    h->reload_bindings();
    // 0 means the request was taken, not that the disc is in; the tray is asked later, on the main
    // thread.
    EXPECT_EQ(h->disc_insert(2), 0);
    h->request_exit(kPsxMenuExitLauncher);
  });
  // Joined before the log is read, as g_calls has no lock.
  provider.join();
  EXPECT_TRUE(g_calls.empty()) << "nothing happens before the main thread's frame";
  host_pause_service();
  // Different kinds of request have a fixed order here: the disc, posted near the end, comes
  // first, then video, mods, bindings and the exit. The four mod changes keep their posting order
  // among themselves and share one save after the last. Filter 1 is absent because 3 replaced it.
  const std::vector<std::string> kExpected = {
      "disc 2 from menu",
      "video filter=3",
      "option pack/live/speed=2",
      "feature pack/hud on",
      "feature pack/fog off",
      "option pack/later/size=4",
      "save selection",
      "reload /opt/game/quorvalen-game",
      "to launcher",
  };
  EXPECT_EQ(g_calls, kExpected);
  EXPECT_EQ(g_fake.set_open_calls, std::vector<int>{0}) << "the menu closes on the way out";
  g_calls.clear();
  host_pause_service();
  EXPECT_TRUE(g_calls.empty()) << "each request is served once";
}

TEST_F(MenuHost, ARefusedDiscReopensTheMenuWithAMessage) {
  attach();
  g_tray.answer = PSX_DISC_TRAY_OPEN_FAILED;
  // The request is accepted although the tray will fail it. The failure shows only when the pause
  // service asks the tray.
  ASSERT_EQ(g_fake.host->disc_insert(2), 0);
  host_pause_service();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"disc 2 from menu", "osd Disc unavailable. Check files and choose again."}));
  // The single call with 1 is the host opening the menu again, so the player can choose another
  // disc.
  EXPECT_EQ(g_fake.set_open_calls, std::vector<int>{1});
  EXPECT_EQ(g_tray.mounted, 1);
}

TEST_F(MenuHost, TheOverlayPauseEntryIsHeldWhileTheOpenMenuWantsIt) {
  attach();
  const PsxMenuHost *h = g_fake.host;
  struct Step {
    int open, wanted, depth, capture;
  };
  // The pause entry needs both an open menu and the wish to pause; the capture of input follows
  // the open menu alone. The rows build on each other: the wish stays set while the menu is closed
  // in the fourth, and the fifth takes the entry again when it reopens.
  const Step kSteps[] = {
      {1, 0, 0, 1},  // open, the game runs on
      {1, 1, 1, 1},  // held
      {1, 1, 1, 1},  // pushed once
      {0, 1, 0, 0},  // closed: let go
      {1, 1, 1, 1},
      {1, 0, 0, 1},  // the wish withdrawn
  };
  for (const Step &s : kSteps) {
    g_fake.open = s.open;
    EXPECT_EQ(h->set_paused(s.wanted), 1);
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), s.depth);
    EXPECT_EQ(psx_host_ui_capture_active(), s.capture);
    if (s.depth) {
      EXPECT_STREQ(psx_host_pause_reason(), "overlay");
    }
  }
  // Pauses once more so that the teardown has an entry to release; otherwise the game would stay
  // paused with no menu left to resume it.
  g_fake.open = 1;
  h->set_paused(1);
  host_pause_service();
  ASSERT_EQ(psx_host_pause_depth(), 1);
  velder_overlay_teardown();
  EXPECT_EQ(psx_host_pause_depth(), 0) << "the teardown lets go of the game";
  EXPECT_EQ(psx_host_ui_capture_active(), 0);
}

TEST_F(MenuHost, AnswersAndRefusalsOfTheTable) {
  attach();
  const PsxMenuHost *h = g_fake.host;
  struct ExitCase {
    int kind, stored;
  };
  // An exit is stored as its kind plus one, so 0 can mean that none is wanted. The kinds 5 and -1
  // are unknown and are stored as 1, the same as kind 0.
  for (const ExitCase &c : {ExitCase{0, 1}, {1, 2}, {2, 3}, {5, 1}, {-1, 1}}) {
    h->request_exit(c.kind);
    // exchange reads the request and clears it in one step, so the next row starts with none
    // pending.
    EXPECT_EQ(g_ovl.exit.exchange(0), c.stored) << c.kind;
  }
  struct DiscCase {
    int count, disc, netplay, result, posted;
  };
  // Discs 0 and 3 lie outside a two-disc tray, and a one-disc tray has nothing to insert; these
  // answer -1 and post nothing. During a match the answer is 3. An accepted request posts the disc
  // number itself, so 0 means none.
  const DiscCase kDiscs[] = {{2, 0, 0, -1, 0}, {2, 3, 0, -1, 0}, {2, 2, 0, 0, 2}, {2, 1, 1, 3, 0}, {1, 1, 0, -1, 0}};
  for (const DiscCase &c : kDiscs) {
    g_tray.count = c.count;
    g_netplay = c.netplay;
    EXPECT_EQ(h->disc_insert(c.disc), c.result) << c.disc;
    EXPECT_EQ(g_ovl.disc_req.exchange(0), c.posted);
  }
  g_tray.count = 2;
  EXPECT_EQ(h->disc_count(), 2);
  EXPECT_STREQ(h->disc_path(2), "disc2.cue");
  // Pausing is refused during a match; letting go is not.
  g_netplay = 1;
  // The snapshot is refreshed here because g_netplay has just changed and the answers below are to
  // reflect the match.
  mh_refresh_snapshot();
  EXPECT_EQ(h->netplay_active(), 1);
  EXPECT_EQ(h->set_paused(1), 0);
  EXPECT_EQ(h->set_paused(0), 1);
  EXPECT_EQ(g_ovl.pause_wanted.load(), 0);
  EXPECT_EQ(h->mod_set("pack", "live", "speed", "2"), 0) << "no mod changes during a match";
  g_netplay = 0;
}

TEST_F(MenuHost, RestartBitsOfAProposedChange) {
  attach();
  PsxHostVideoSettings now{};
  g_fake.host->video_get(&now);
  struct Case {
    const char *what;
    void (*change)(PsxHostVideoSettings &);
    int netplay;
    int bits;
  };
  // A proposal is compared with the running settings and not with the proposal before it: renderer
  // 2 asks for a restart, and renderer 1 in the next row, which is what runs, asks for nothing.
  const Case kCases[] = {
      {"nothing", [](PsxHostVideoSettings &) {}, 0, 0},
      {"renderer", [](PsxHostVideoSettings &v) { v.renderer = 2; }, 0, kVideoRestartRenderer},
      {"renderer and back", [](PsxHostVideoSettings &v) { v.renderer = 1; }, 0, 0},
      {"threads", [](PsxHostVideoSettings &v) { v.render_thread = 1; }, 0, kVideoRestartThreads},
      {"resolution", [](PsxHostVideoSettings &v) { v.internal_resolution = 1080; }, 0, kVideoRestartScale},
      {"texture filter in a match", [](PsxHostVideoSettings &v) { v.texture_filter = 1; }, 1, int(0x80000000u)},
      {"fullscreen in a match", [](PsxHostVideoSettings &v) { v.fullscreen = 1; }, 1, 0},
  };
  for (const Case &c : kCases) {
    g_netplay = c.netplay;
    mh_refresh_snapshot();
    // Every row starts from the settings read at the beginning, so the changes do not add up.
    PsxHostVideoSettings v = now;
    c.change(v);
    EXPECT_EQ(g_fake.host->video_apply(&v), c.bits) << c.what;
  }
  g_netplay = 0;
}

// With the quality offer active, the attach records the display height
// the quality rows match: the display's, or the configured cap on matched
// lines when that is positive and smaller. Without the offer nothing is
// recorded.
TEST_F(MenuHost, TheAttachRecordsTheDisplayHeightForTheQualityRows) {
  struct Case {
    int offered, display, cap, stored;
  };
  const Case kCases[] = {{1, 1440, 0, 1440}, {1, 1440, 1080, 1080}, {1, 1080, 2160, 1080},
                         {1, 0, 720, 0},     {0, 1440, 1080, -1}};
  for (const Case &c : kCases) {
    g_quality_offered = c.offered;
    g_display_h = c.display;
    g_match_max_lines = c.cap;
    // -1 is not a value any row's display gives, so it shows that nothing was stored. The row with
    // an unknown display height stores 0, which is a different outcome.
    g_stored_display_h = -1;
    velder_overlay_setup("/opt/game/quorvalen-game", "Kesto");
    EXPECT_EQ(g_stored_display_h, c.stored) << c.display << " " << c.cap;
    velder_overlay_teardown();
  }
  // SetUp does not reset this one, and later tests attach without the quality offer.
  g_quality_offered = 0;
}

TEST_F(MenuHost, LauncherRecordsOfTheRunningGame) {
  struct LinesCase {
    int scale, reference, lines;
  };
  // 3 * 240 = 720 and 4 * 240 = 960 come back as they are, while 5 * 240 = 1200 gives 1080, 40 *
  // 240 = 9600 gives 8640 and 2 * 1000 = 2000 gives 1080. Scale 1 stays 1. A reference of 0 counts
  // as 240, so scale 3 again gives 720.
  const LinesCase kLines[] = {{1, 240, 1}, {3, 240, 720}, {5, 240, 1080}, {4, 240, 960}, {40, 240, 8640},
                              {2, 1000, 1080}, {3, 0, 720}};
  for (const LinesCase &c : kLines) EXPECT_EQ(mh_lines_of_scale(c.scale, c.reference), c.lines) << c.scale;

  attach();
  VelderLauncherCGameInfo info{};
  g_fake.host->launcher_game_info(&info);
  EXPECT_STREQ(info.system_name, "PLAYSTATION");
  EXPECT_STREQ(info.profile_id, "psx");
  EXPECT_STREQ(info.title, "Kesto");
  EXPECT_EQ(info.keybinds_path, (exe_dir_from_argv(nullptr) / "keybinds.ini").string());
  EXPECT_EQ(info.internal_resolution_offered, 0);
  ASSERT_EQ(info.texture_filter_count, 3);
  EXPECT_STREQ(info.texture_filter_labels[2], "xBR");
  // Labels and values are parallel lists, and a value is not its index: the entry at index 2
  // stands for filter 3.
  EXPECT_EQ(info.texture_filter_values[2], 3);

  struct FmvCase {
    int stored, live;
  };
  // The launcher's record counts FMV filters from 1, so 4 becomes 3 and 1 becomes 0. The values 0
  // and 5 also come out as 0.
  for (const FmvCase &c : {FmvCase{0, 0}, {1, 0}, {4, 3}, {5, 0}}) {
    VelderLauncherCSettings s{};
    s.fmv_filter = c.stored;
    EXPECT_EQ(mh_video_from_launcher(g_live, s).fmv_filter, c.live) << c.stored;
  }
  PsxHostVideoSettings borderless = g_live;
  borderless.fullscreen = 1;
  VelderLauncherCSettings wants{};
  // The record asks for fullscreen mode 2 while mode 1 is running. Both are fullscreen, so the
  // running mode is kept; only 0 leaves it.
  wants.fullscreen = 2;
  EXPECT_EQ(mh_video_from_launcher(borderless, wants).fullscreen, 1) << "fullscreen keeps the running mode";
  wants.fullscreen = 0;
  EXPECT_EQ(mh_video_from_launcher(borderless, wants).fullscreen, 0);

  EXPECT_EQ(info.mod_provider, &g_mod_provider) << "the mod runtime's table";

  VelderLauncherCSettings got{};
  g_fake.host->launcher_settings_get(&got);
  EXPECT_EQ(got.internal_resolution, 720);
  EXPECT_EQ(got.renderer, 1);
  EXPECT_EQ(got.valid, 1) << "marked as filled from the running game";
  EXPECT_EQ(got.player_count, 2);
  got.texture_filter = 3;
  got.renderer = 1;
  // 0 means that no restart is needed. The change itself waits for the pause service.
  EXPECT_EQ(g_fake.host->launcher_settings_apply(&got), 0);
  host_pause_service();
  EXPECT_EQ(g_live.texture_filter, 3) << "the posted record was applied on the main thread";
}

// The settings the host carries between the live video record and the
// launcher's record, each way, converted by the settings rows' units.
TEST_F(MenuHost, TheLauncherRecordCarriesTheLiveVideoSettingsBothWays) {
  struct Case {
    const char *what;
    // Member pointers let one row name the same setting in both records, so the table can be run
    // in either direction.
    int32_t VelderLauncherCSettings::*record;
    int PsxHostVideoSettings::*live;
    int32_t stored, shown;  // the record's value and the live one it stands for
  };
  // In two rows the numbers differ: the FMV filter is 4 in the record and 3 live, and antialiasing
  // is 2 in the record and 1 live. The other rows carry the same number both ways.
  const Case kCases[] = {
      {"texture filter", &VelderLauncherCSettings::texture_filter, &PsxHostVideoSettings::texture_filter, 3, 3},
      {"FMV filter, 1-based", &VelderLauncherCSettings::fmv_filter, &PsxHostVideoSettings::fmv_filter, 4, 3},
      {"scanlines", &VelderLauncherCSettings::scanlines, &PsxHostVideoSettings::scanlines, 1, 1},
      {"strength, percent", &VelderLauncherCSettings::scanline_strength, &PsxHostVideoSettings::scanline_strength, 37,
       37},
      {"antialiasing", &VelderLauncherCSettings::antialiasing, &PsxHostVideoSettings::antialiasing, 2, 1},
      {"dynamic resolution", &VelderLauncherCSettings::dynamic_resolution,
       &PsxHostVideoSettings::dynamic_resolution, 1, 1},
      {"frame generation", &VelderLauncherCSettings::frame_generation, &PsxHostVideoSettings::frame_generation, 1, 1},
      {"renderer", &VelderLauncherCSettings::renderer, &PsxHostVideoSettings::renderer, 2, 2},
      {"internal resolution", &VelderLauncherCSettings::internal_resolution,
       &PsxHostVideoSettings::internal_resolution, 1440, 1440},
      {"render thread", &VelderLauncherCSettings::render_thread, &PsxHostVideoSettings::render_thread, 1, 1},
      {"present thread", &VelderLauncherCSettings::present_thread, &PsxHostVideoSettings::present_thread, 1, 1},
  };
  for (const Case &c : kCases) {
    // All other fields of the record are 0, so a value that lands in the wrong live field shows up
    // as a mismatch.
    VelderLauncherCSettings s{};
    s.*c.record = c.stored;
    const PsxHostVideoSettings v = mh_video_from_launcher(g_live, s);
    EXPECT_EQ(v.*c.live, c.shown) << c.what;
    // Neither value is taken from the record: both must equal what is running.
    EXPECT_EQ(v.internal_scale, g_live.internal_scale) << c.what << ": the scale stays as it runs";
    EXPECT_EQ(v.supersampling, g_live.supersampling) << c.what;
  }
  VelderLauncherCSettings odd{};
  odd.texture_filter = 7;
  odd.linear_filtering = 1;
  EXPECT_EQ(mh_video_from_launcher(g_live, odd).texture_filter, 0) << "a filter the record cannot hold";
  EXPECT_EQ(mh_video_from_launcher(g_live, odd).antialiasing, 0) << "the switch is the antialiasing field's";
  EXPECT_EQ(mh_video_from_launcher(g_live, odd).internal_resolution, 720) << "0 lines ask for no change";

  // The way back: all live values are put in at once, and the record read from the host must then
  // hold every stored value of the table.
  for (const Case &c : kCases) g_live.*c.live = c.shown;
  attach();
  VelderLauncherCSettings got{};
  g_fake.host->launcher_settings_get(&got);
  for (const Case &c : kCases) EXPECT_EQ(got.*c.record, c.stored) << c.what;
}

TEST_F(MenuHost, StatusTextIsAJsonBody) {
  attach();
  g_fake.open = 1;
  g_fake.host->set_paused(1);
  // The pause entry is pushed by the service, so paused and pause_depth are 1 only after this
  // call.
  host_pause_service();
  // Measures first. The length leaves out the terminator, so the string is made one longer for the
  // write and cut back afterwards.
  const int need = psx_debug_menu_host_json(nullptr, 0);
  std::string text(size_t(need) + 1, '\0');
  ASSERT_EQ(psx_debug_menu_host_json(text.data(), text.size()), need);
  text.resize(size_t(need));
  qvtest::JsonValue v;
  std::string error;
  // The text is the inside of an object without its braces; they are added here to make it a whole
  // JSON value.
  ASSERT_TRUE(qvtest::parse_json("{" + text + "}", &v, &error)) << error << "\n" << text;
  EXPECT_EQ(v.at("provider").text, "fake-menu");
  EXPECT_EQ(v.at("attached").number, 1);
  EXPECT_EQ(v.at("open").number, 1);
  EXPECT_EQ(v.at("paused").number, 1);
  EXPECT_EQ(v.at("pause_depth").number, 1);
  EXPECT_EQ(v.at("disc_count").number, 2);
  EXPECT_EQ(v.at("disc_mounted").number, 1);
  char small[8];
  EXPECT_EQ(psx_debug_menu_host_json(small, sizeof small), need) << "a short buffer still measures";
  // Eight bytes hold the first seven characters and the terminator.
  EXPECT_EQ(std::string(small), text.substr(0, 7));

  // Detached, the registered provider is named; its name stays a string.
  velder_overlay_teardown();
  PsxMenuProvider odd = kProvider;
  // Quotes and a backslash have to be escaped in JSON. The parsed name equals the original only if
  // the writer does so.
  odd.name = "say \"hi\" \\ bye";
  ASSERT_EQ(psx_menu_set_provider(&odd), 1);
  text.assign(size_t(psx_debug_menu_host_json(nullptr, 0)) + 1, '\0');
  psx_debug_menu_host_json(text.data(), text.size());
  // Drops the terminator, which would otherwise stand inside the braces as a stray byte and fail
  // the strict reader.
  text.pop_back();
  qvtest::JsonValue detached;
  ASSERT_TRUE(qvtest::parse_json("{" + text + "}", &detached, &error)) << error << "\n" << text;
  EXPECT_EQ(detached.at("provider").text, odd.name);
  EXPECT_EQ(detached.at("attached").number, 0);
}

}  // namespace
