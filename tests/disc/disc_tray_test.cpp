// The tray against a fake drive: the CD-ROM controller's roster, swap and
// lid, the guest clock, netplay and the savestate layer are the test's own.
#include "disc/disc_tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/device_session.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_session.h"

namespace {

// The state behind the C functions and hooks below, which the tests set and inspect directly.
// Discs are numbered from 1, so disc n sits at index n - 1 of roster and opens, and selected 0
// means no disc.
struct FakeDrive {
  std::vector<std::string> roster;
  std::vector<bool> opens;  // per disc: its image can be opened
  int selected = 0;
  int reinserts = 0;
  int selects = 0;
  bool netplay = false;
  int rewind_snapshots = 0;  // what the rewind ring holds
  int rewind_discards = 0;
  int slot_notes = 0;
  std::vector<std::pair<int, std::string>> hook_calls;
};
FakeDrive g_drive;

int32_t fake_netplay_active() { return g_drive.netplay ? 1 : 0; }

}  // namespace

extern "C" {
uint64_t psx_cycle_count = 0;
// Entries go by position, and only the first, the netplay query, is filled. A null one would crash
// if the tray called it.
PsxSessionHooks g_psx_session = {fake_netplay_active, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr,             nullptr, nullptr, nullptr, nullptr, nullptr};

int cdrom_disc_roster_count(void) { return static_cast<int>(g_drive.roster.size()); }
int cdrom_disc_selected(void) { return g_drive.selected; }
const char *cdrom_disc_roster_path(int n) {
  return n >= 1 && n <= cdrom_disc_roster_count() ? g_drive.roster[size_t(n - 1)].c_str() : nullptr;
}
// Each call is counted, even a rejected one. A number outside the roster leaves the drive alone,
// but an image that cannot be opened empties it: selecting disc 3 with opens[2] false turns
// selected from 2 to 0.
int cdrom_disc_select(int n) {
  ++g_drive.selects;
  if (n < 1 || n > cdrom_disc_roster_count()) return 0;
  g_drive.selected = g_drive.opens[size_t(n - 1)] ? n : 0;
  return g_drive.selected != 0;
}
void debug_force_cd_reinsert(void) { ++g_drive.reinserts; }
}

namespace {

int fake_rewind_discard() {
  ++g_drive.rewind_discards;
  const int held = g_drive.rewind_snapshots;
  g_drive.rewind_snapshots = 0;
  return held;
}
void fake_note_slots() { ++g_drive.slot_notes; }
void fake_hook(void *ctx, int disc, const char *path) {
  EXPECT_EQ(ctx, &g_drive);
  // A std::string cannot be built from a null pointer, so a null path is recorded as text and
  // shows up as a plain mismatch.
  g_drive.hook_calls.emplace_back(disc, path ? path : "(null)");
}

class DiscTray : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests also call SetUp themselves to start over, so it has to rebuild the drive, clock,
    // session and both hooks each time.
    g_drive = FakeDrive{};
    psx_cycle_count = 0;
    psx_disc_tray_reset_session();
    const PsxDiscTraySessionHooks hooks = {fake_rewind_discard, fake_note_slots};
    psx_disc_tray_set_session_hooks(&hooks);
    psx_disc_tray_set_host_hook(fake_hook, &g_drive);
  }
  void TearDown() override {
    psx_disc_tray_set_session_hooks(nullptr);
    psx_disc_tray_set_host_hook(nullptr, nullptr);
  }
  // Appends to the roster without clearing it, so call it once after each SetUp.
  static void roster(int discs, int selected) {
    for (int i = 1; i <= discs; ++i) {
      g_drive.roster.push_back("/discs/disc" + std::to_string(i) + ".cue");
      g_drive.opens.push_back(true);
    }
    g_drive.selected = selected;
  }
  // The newest log entry.
  static PsxDiscTrayEvent last() {
    const PsxDiscTrayEvent *log = nullptr;
    // The total counts operations logged, not entries kept, so the newest sits at (total - 1)
    // modulo the ring size: after 33 operations in a ring of 32, index 0.
    const uint64_t total = psx_disc_tray_log(&log);
    EXPECT_GT(total, 0u);
    return log[(total - 1) % PSX_DISC_TRAY_LOG_ENTRIES];
  }
};

TEST_F(DiscTray, CycleEdgeCases) {
  struct Case {
    const char *what;
    int discs, mounted;
    bool netplay, disc3_missing;
    int disc, origin;
    int result, from, to;
    int reinserts, selects, dropped, slot_notes, hook_disc;  // hook_disc 0: not called
  };
  // Results are 0 ok, 1 no roster, 2 out of range, 3 netplay and 4 open failed. The checks run in
  // that order, so a bad number in netplay gives 2, not 3. Disc 0 asks for a re-insert, which
  // needs no roster and selects nothing. Going from disc 2 to 3 drops the 7 snapshots, notes the
  // slots and calls the hook; a missing image also drops them and leaves the drive empty, but does
  // neither of the others.
  const Case kCases[] = {
      {"one disc: re-insert", 1, 1, false, false, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0},
      {"no roster at all: re-insert", 0, 0, false, false, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0},
      {"one disc: a disc number is refused", 1, 1, false, false, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {"one disc: refused as no roster even in netplay", 1, 1, true, false, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {"one disc: re-insert refused in netplay", 1, 1, true, false, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0},
      {"three discs: above the roster", 3, 2, false, false, 4, 1, 2, 2, 2, 0, 0, 0, 0, 0},
      {"three discs: below 0", 3, 2, false, false, -1, 3, 2, 2, 2, 0, 0, 0, 0, 0},
      {"three discs: range is checked before netplay", 3, 2, true, false, 4, 1, 2, 2, 2, 0, 0, 0, 0, 0},
      {"three discs: netplay refuses a change", 3, 2, true, false, 3, 1, 3, 2, 2, 0, 0, 0, 0, 0},
      {"three discs: re-insert", 3, 2, false, false, 0, 4, 0, 2, 2, 1, 0, 0, 0, 0},
      {"three discs: the mounted disc again keeps rewind", 3, 2, false, false, 2, 1, 0, 2, 2, 0, 1, 0, 1, 0},
      {"three discs: another disc", 3, 2, false, false, 3, 1, 0, 2, 3, 0, 1, 7, 1, 3},
      {"three discs: its image is missing", 3, 2, false, true, 3, 3, 4, 2, 0, 0, 1, 7, 0, 0},
  };
  for (const auto &c : kCases) {
    // gtest runs SetUp once per test, so each row calls it again; otherwise the roster would grow
    // and the counters would carry over.
    SetUp();
    roster(c.discs, c.mounted);
    if (c.disc3_missing) g_drive.opens[2] = false;
    g_drive.netplay = c.netplay;
    g_drive.rewind_snapshots = 7;
    psx_cycle_count = 123456;
    EXPECT_EQ(psx_disc_tray_cycle(c.disc, c.origin), c.result) << c.what;
    const PsxDiscTrayEvent e = last();
    EXPECT_EQ(e.cycle, 123456u) << c.what;
    EXPECT_EQ(e.origin, c.origin) << c.what;
    EXPECT_EQ(e.requested, c.disc) << c.what;
    EXPECT_EQ(e.from, c.from) << c.what;
    EXPECT_EQ(e.to, c.to) << c.what;
    EXPECT_EQ(e.result, c.result) << c.what;
    EXPECT_EQ(e.rewind_dropped, c.dropped) << c.what;
    EXPECT_EQ(g_drive.reinserts, c.reinserts) << c.what;
    EXPECT_EQ(g_drive.selects, c.selects) << c.what;
    EXPECT_EQ(g_drive.rewind_snapshots, c.dropped ? 0 : 7) << c.what << ": rewind history";
    EXPECT_EQ(g_drive.slot_notes, c.slot_notes) << c.what;
    if (c.hook_disc) {
      ASSERT_EQ(g_drive.hook_calls.size(), 1u) << c.what;
      EXPECT_EQ(g_drive.hook_calls[0].first, c.hook_disc) << c.what;
      EXPECT_EQ(g_drive.hook_calls[0].second, "/discs/disc3.cue") << c.what;
    } else {
      EXPECT_TRUE(g_drive.hook_calls.empty()) << c.what;
    }
  }
}

TEST_F(DiscTray, WithoutSessionHooksOrHostHookNothingIsDroppedOrCalled) {
  roster(2, 1);
  g_drive.rewind_snapshots = 5;
  psx_disc_tray_set_session_hooks(nullptr);
  // A context alone is not a hook: with a null function there is nothing to call, and the disc
  // change still succeeds.
  psx_disc_tray_set_host_hook(nullptr, &g_drive);
  EXPECT_EQ(psx_disc_tray_cycle(2, PSX_DISC_TRAY_FROM_MENU), PSX_DISC_TRAY_OK);
  EXPECT_EQ(g_drive.selected, 2);
  EXPECT_EQ(last().rewind_dropped, 0);
  EXPECT_EQ(g_drive.rewind_snapshots, 5);
  EXPECT_EQ(g_drive.slot_notes, 0);
  EXPECT_TRUE(g_drive.hook_calls.empty());
}

TEST_F(DiscTray, RosterQueries) {
  roster(1, 1);
  EXPECT_EQ(psx_disc_tray_disc_count(), 0);
  EXPECT_EQ(psx_disc_tray_mounted_disc(), 0);
  EXPECT_EQ(psx_disc_tray_disc_path(1), nullptr) << "a single disc is no roster";
  SetUp();
  roster(3, 2);
  EXPECT_EQ(psx_disc_tray_disc_count(), 3);
  EXPECT_EQ(psx_disc_tray_mounted_disc(), 2);
  EXPECT_STREQ(psx_disc_tray_disc_path(3), "/discs/disc3.cue");
  EXPECT_EQ(psx_disc_tray_disc_path(0), nullptr);
  EXPECT_EQ(psx_disc_tray_disc_path(4), nullptr);
}

TEST_F(DiscTray, LogKeepsTheLast32Operations) {
  const PsxDiscTrayEvent *log = nullptr;
  const uint64_t before = psx_disc_tray_log(&log);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(psx_disc_tray_log(nullptr), before);
  roster(1, 1);
  for (int i = 0; i < 33; ++i) {
    psx_cycle_count = 1000u + uint64_t(i);
    // The 33rd operation is one more than the ring holds, so it overwrites the first. It asks for
    // disc 5 on a single-disc game, which shows that refusals are logged too.
    psx_disc_tray_cycle(i == 32 ? 5 : 0, PSX_DISC_TRAY_FROM_HOTKEY_REINSERT);
  }
  EXPECT_EQ(psx_disc_tray_log(&log), before + 33);
  // Every entry holds one of the last 32 operations, at index seq % 32.
  for (uint64_t k = before + 1; k <= before + 32; ++k) {
    const PsxDiscTrayEvent &e = log[k % PSX_DISC_TRAY_LOG_ENTRIES];
    EXPECT_EQ(e.seq, k);
    // Sequence numbers count from 0, so k - before equals the i of the loop above, and the last
    // entry carries cycle 1032.
    EXPECT_EQ(e.cycle, 1000u + (k - before));
  }
  const PsxDiscTrayEvent &newest = log[(before + 32) % PSX_DISC_TRAY_LOG_ENTRIES];
  EXPECT_EQ(newest.requested, 5);
  EXPECT_EQ(newest.result, PSX_DISC_TRAY_NO_ROSTER);
}

TEST_F(DiscTray, AutoPollTriesEachEpisodeOnce) {
  roster(3, 1);
  struct Step {
    const char *what;
    int disc, enabled;
    int result, selects_after, mounted_after;
  };
  // The steps run in one session without a reset, so each relies on those before it. A result of
  // -1 means no attempt was made, and the select count then stays put.
  const Step kSteps[] = {
      {"disc 2 requested", 2, 1, PSX_DISC_TRAY_OK, 1, 2},
      {"the same request again", 2, 1, -1, 1, 2},
      {"a new episode: disc 3", 3, 1, PSX_DISC_TRAY_OK, 2, 3},
      {"inactive request", 1, 0, -1, 2, 3},
      {"no disc named", 0, 1, -1, 2, 3},
      {"disc 3 while it is mounted", 3, 1, -1, 2, 3},
  };
  for (const auto &s : kSteps) {
    EXPECT_EQ(psx_disc_tray_auto_poll(s.disc, s.enabled), s.result) << s.what;
    EXPECT_EQ(g_drive.selects, s.selects_after) << s.what;
    EXPECT_EQ(g_drive.selected, s.mounted_after) << s.what;
  }
  EXPECT_EQ(last().origin, PSX_DISC_TRAY_FROM_AUTO);

  // A request for the mounted disc stays untried: once the player changes
  // away from it, the request is served again, once.
  g_drive.selected = 1;
  // The third step already tried disc 3, so this OK also shows that the attempt was forgotten in
  // the steps between.
  EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), PSX_DISC_TRAY_OK);
  EXPECT_EQ(g_drive.selected, 3);
  g_drive.selected = 1;
  EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), -1) << "tried in this episode";

  // A new session forgets the episode.
  psx_disc_tray_reset_session();
  EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), PSX_DISC_TRAY_OK);
  psx_disc_tray_reset_session();
  // The reset cleared the memory of the attempt, so what stops this poll is the mounted disc.
  EXPECT_EQ(psx_disc_tray_auto_poll(3, 1), -1) << "already mounted";
}

TEST_F(DiscTray, AutoPollOnASingleDiscGameIsTriedOnceAndLogged) {
  roster(1, 1);
  EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), PSX_DISC_TRAY_NO_ROSTER);
  EXPECT_EQ(last().origin, PSX_DISC_TRAY_FROM_AUTO);
  // A refusal uses up the episode as well, so repeating the request makes no second attempt.
  EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), -1);
  EXPECT_EQ(g_drive.selects, 0);
}

TEST_F(DiscTray, Names) {
  struct Case {
    int code;
    const char *result, *origin;
  };
  // Both name functions get the same number, though their code sets differ: 0 is a result but no
  // origin, while 5 and 6 are origins but no results. -1 and 7 lie outside both.
  const Case kCases[] = {
      {-1, "unknown", "unknown"},          {0, "ok", "unknown"},
      {1, "no_roster", "menu"},            {2, "out_of_range", "hotkey_reinsert"},
      {3, "netplay", "debug_select"},      {4, "open_failed", "debug_reinsert"},
      {5, "unknown", "debug_menu"},        {6, "unknown", "auto"},
      {7, "unknown", "unknown"},
  };
  for (const auto &c : kCases) {
    EXPECT_STREQ(psx_disc_tray_result_name(c.code), c.result) << c.code;
    EXPECT_STREQ(psx_disc_tray_origin_name(c.code), c.origin) << c.code;
  }
}

}  // namespace
