// tests/state/rewind_test.cpp — rewind on a stand-in console core: the
// settings and their snapping, the capture cadence (faster while a movie
// plays), the thumbnail list when the ring is full, the browser's messages,
// navigation with its repeat timing, the slide, a load that forgets the
// newer snapshots, the history's discard; and the browser's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diag/switches.h"
#include "input/binds/host_keymap.h"
#include "state/rewind/psx_rewind.h"
#include "state/state_core.h"
#include "state/state_glyphs.h"
#include "state/state_host.h"
#include "tests/state/machine_fixture.h"
#include "tests/state/picture_text.h"

namespace qv_state_test {
namespace rewind_test {

using qv::state::CoreServices;

// Sets an environment variable for one scope, or unsets it when value is null, and puts the former
// state back at the end. The switch cache is reset after each change, since a cached value would
// otherwise outlive it.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    // Copied at once, because the pointer from getenv may go stale when setenv changes the
    // variable.
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
    psx_switch_cache_reset();
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
    psx_switch_cache_reset();
  }

 private:
  std::string name_;
  // Empty when the variable was not set, which differs from set to an empty string: the first is
  // unset again, the second restored as "".
  std::optional<std::string> old_;
};

// Thrown by the fake core's resume service, so that a resume leaves psx_rewind_poll without
// returning to it. The fixture's poll catches it and reports the pc.
struct Resumed {
  uint32_t pc;
};

// The stand-in core: a snapshot is the pc it resumes at and register v0; a
// thumbnail is filled with the frame it was taken at. The next load can be
// made to fail after it applied the snapshot, or to restore another pc.
struct Core {
  // video nonzero stands for a playing movie and netplay for a running session; hle must be
  // nonzero for a load to go ahead.
  int video = 0, netplay = 0, hle = 1;
  uint32_t frame_colour = 0;
  int loads = 0;
  bool fail_after_apply = false;
  uint32_t restored_pc = 0;  // 0: the snapshot's own
};
// Global because the services are lambdas without captures, which have no other way to reach the
// test's state. SetUp puts it back to its defaults.
Core g;
std::vector<std::string> g_osd;
int g_loaded_hooks = 0;

// Filled by position: each lambda or nullptr must stay in the order of the CoreServices fields.
// Entries of the same signature could be swapped without the compiler noticing.
const CoreServices kFake = {
    [] { return 0.0; },
    [] { return int32_t(0); },
    [] { return uint32_t(0); },
    [](uint32_t) { return int32_t(1); },
    [] { return uint32_t(0); },
    [] { return uint32_t(0); },
    [] { return uint32_t(0); },
    [](uint32_t pc) { return pc != 0 ? 1 : 0; },
    [] { return int32_t(0); },
    [] { return g.hle; },
    [] { return int32_t(g.netplay); },
    [] { return 0; },
    [] { return 1; },
    nullptr,
    [](CPUState *cpu, uint32_t, uint32_t, uint8_t **out, size_t *len) {
      *out = static_cast<uint8_t *>(std::malloc(8));
      // Bytes 0 to 3 hold the pc and 4 to 7 register v0; the load below reads the same layout.
      std::memcpy(*out, &cpu->pc, 4);
      std::memcpy(*out + 4, &cpu->gpr[2], 4);
      *len = 8;
      return 1;
    },
    [](const uint8_t *data, size_t, uint32_t, uint32_t, CPUState *cpu) {
      // Counts each attempt, including one that goes on to fail and the load of a backup.
      ++g.loads;
      std::memcpy(&cpu->pc, data, 4);
      std::memcpy(&cpu->gpr[2], data + 4, 4);
      // Both faults strike one load only: the backup's load goes through.
      if (g.fail_after_apply) {
        g.fail_after_apply = false;
        return 0;
      }
      if (g.restored_pc) cpu->pc = std::exchange(g.restored_pc, 0u);
      return 1;
    },
    nullptr,
    [](CPUState *) {},
    [](uint32_t pc) { throw Resumed{pc}; },
    nullptr,
    [] { return g.video; },
    [](uint32_t *px) {
      // An opaque pixel whose low bits are the frame counter, so thumbnails of different frames
      // have different colours and the picture test can tell which snapshot it sees.
      for (int i = 0; i < 128 * 96; ++i) px[i] = 0xFF000000u | g.frame_colour;
    },
    nullptr,
    nullptr,
};

// Messages are kept as text, a space and the milliseconds, such as "Rewind 1200", so one string
// comparison checks both.
const StateHostHooks kHost = {nullptr, nullptr, [] { ++g_loaded_hooks; }, nullptr,
                              [](const char *text, int ms) { g_osd.push_back(std::string(text) + " " + std::to_string(ms)); }};

// Puts the fake core and host in place around each test and drives rewind frame by frame. Tests
// that loop over cases call SetUp themselves, so it must also work on a fixture already in use.
class Rewind : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Core{};
    g_osd.clear();
    g_loaded_hooks = 0;
    qv::state::set_core_services(&kFake);
    state_host_register(&kHost);
    psx_rewind_reset_for_test();
    host_keymap_load(nullptr);
    std::memset(&cpu_, 0, sizeof cpu_);
  }
  // Leaves no services or host hooks registered for the tests that follow.
  void TearDown() override {
    psx_rewind_reset_for_test();
    qv::state::set_core_services(nullptr);
    state_host_register(nullptr);
  }
  // Configures with the settings given, returning the "rewind on" line.
  std::string configure(int interval = 15, int depth = 50) {
    // The settings go in first, as psx_rewind_configure prints the values in force and that line
    // is the result here.
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(interval);
    psx_rewind_set_depth(depth);
    testing::internal::CaptureStderr();
    psx_rewind_configure(0x1234, 0x80010000u);
    return testing::internal::GetCapturedStderr();
  }
  // One guest frame: the cadence, then a safe point at pc. True when a
  // capture was taken.
  bool frame(uint32_t pc = 0x80011000) {
    // Judges by the count, so it works only while the ring has room: once full, a capture replaces
    // another, the count stays and this returns false.
    const int before = psx_rewind_snap_count();
    psx_rewind_note_frame();
    // Raised before the poll so that a capture gets this frame's colour: the first frame after
    // SetUp is colour 1.
    g.frame_colour++;
    poll(pc);
    return psx_rewind_snap_count() != before;
  }
  // Offers a safe point at pc and returns the pc the core resumed at, or 0 when the call came back
  // normally. A return of 0 therefore covers both nothing to load and a load that failed.
  uint32_t poll(uint32_t pc) {
    cpu_.pc = pc;
    try {
      psx_rewind_poll(&cpu_, pc);
    } catch (const Resumed &r) {
      return r.pc;
    }
    return 0;
  }
  CPUState cpu_{};
};

// Each row gives the environment values (null means unset), then the saved settings, where -1
// leaves the default in place. The time shown is interval times depth over 60 frames a second: 8 *
// 100 / 60 is 13.3 s, 15 * 50 / 60 is 12.5 s. The expected texts end in a space so that
// "interval=1 " does not match "interval=15". Depth 75 lies halfway between 50 and 100 and goes
// down.
TEST_F(Rewind, SettingsSnapAndTheEnvironmentWins) {
  struct Case {
    const char *what;
    const char *rewind, *interval, *fmv, *depth;
    int pref_on, pref_interval, pref_depth;
    const char *line;  // "" when rewind stays off
  };
  const Case kCases[] = {
      {"preferences", nullptr, nullptr, nullptr, nullptr, 1, 8, 100, "interval=8 fmv=4 depth=100 ~13.3s"},
      {"defaults", nullptr, nullptr, nullptr, nullptr, 1, -1, -1, "interval=15 fmv=4 depth=50 ~12.5s"},
      {"an interval setting of 0 gives 1", nullptr, nullptr, nullptr, nullptr, 1, 0, -1, "interval=1 "},
      {"a depth setting of 0 gives 50", nullptr, nullptr, nullptr, nullptr, 1, -1, 0, "depth=50 "},
      {"2 gives 1", nullptr, "2", nullptr, nullptr, 1, 8, 50, "interval=1 "},
      {"3 gives 4", nullptr, "3", nullptr, nullptr, 1, 8, 50, "interval=4 "},
      {"10 gives 8 (a tie)", nullptr, "10", nullptr, nullptr, 1, 8, 50, "interval=8 "},
      {"14 gives 15", nullptr, "14", nullptr, nullptr, 1, 8, 50, "interval=15 "},
      {"30 gives 15", nullptr, "30", nullptr, nullptr, 1, 8, 50, "interval=15 "},
      {"0 gives 1", nullptr, "0", nullptr, nullptr, 1, 8, 50, "interval=1 "},
      {"-5 gives 15", nullptr, "-5", nullptr, nullptr, 1, 8, 50, "interval=15 "},
      {"depth 75 gives 50", nullptr, nullptr, nullptr, "75", 1, 8, 150, "depth=50 "},
      {"depth 76 gives 100", nullptr, nullptr, nullptr, "76", 1, 8, 50, "depth=100 "},
      {"depth 175 gives 150", nullptr, nullptr, nullptr, "175", 1, 8, 50, "depth=150 "},
      {"depth 3 gives 50", nullptr, nullptr, nullptr, "3", 1, 8, 200, "depth=50 "},
      {"depth -1 gives 200", nullptr, nullptr, nullptr, "-1", 1, 8, 50, "depth=200 "},
      {"fmv 0 gives 1", nullptr, nullptr, "0", nullptr, 1, 15, 50, "fmv=1 "},
      {"fmv 40 gives 16", nullptr, nullptr, "40", nullptr, 1, 15, 50, "fmv=16 "},
      {"PSX_REWIND=0 overrides the setting", "0", nullptr, nullptr, nullptr, 1, 15, 50, ""},
      {"PSX_REWIND=1 overrides it the other way", "1", nullptr, nullptr, nullptr, 0, 15, 50, "interval=15 "},
      {"an empty PSX_REWIND leaves the setting", "", nullptr, nullptr, nullptr, 1, 15, 50, "interval=15 "},
  };
  for (const Case &c : kCases) {
    psx_rewind_reset_for_test();
    // Null values unset the variables, so whatever the shell running the tests has set cannot
    // change a row. They are in place before configure and are restored at the end of each pass.
    ScopedEnv e1("PSX_REWIND", c.rewind), e2("PSX_REWIND_INTERVAL", c.interval), e3("PSX_REWIND_FMV_INTERVAL", c.fmv),
        e4("PSX_REWIND_DEPTH", c.depth);
    psx_rewind_set_enabled(c.pref_on);
    // Skipping the setter leaves the default that the reset above put back.
    if (c.pref_interval >= 0) psx_rewind_set_interval(c.pref_interval);
    if (c.pref_depth >= 0) psx_rewind_set_depth(c.pref_depth);
    testing::internal::CaptureStderr();
    psx_rewind_configure(1, 2);
    const std::string err = testing::internal::GetCapturedStderr();
    // An empty expected line means rewind must stay off and print nothing at all.
    if (c.line[0]) {
      // rfind from position 0 matches only at the start, so nothing may be printed before this
      // line.
      EXPECT_EQ(err.rfind("quorvalen: rewind on (", 0), 0u) << c.what << ": " << err;
      EXPECT_NE(err.find(c.line), std::string::npos) << c.what << ": " << err;
      EXPECT_NE(err.find(") — F8 / View / L3\n"), std::string::npos) << c.what;
      EXPECT_EQ(psx_rewind_enabled(), 1) << c.what;
    } else {
      EXPECT_EQ(err, "") << c.what;
      EXPECT_EQ(psx_rewind_enabled(), 0) << c.what;
    }
  }
}

TEST_F(Rewind, CapturesFollowTheIntervalAndTheMovieInterval) {
  configure(15);
  std::vector<int> taken;
  for (int f = 1; f <= 31; ++f)
    if (frame()) taken.push_back(f);
  EXPECT_EQ(taken, (std::vector<int>{1, 16, 31})) << "the first frame, then every 15";
  // The shorter interval counts from the last capture, at frame 31: 31 + 4 is 35, then 39 and 43.
  g.video = 1;  // an XA stream, say: every 4 frames
  taken.clear();
  for (int f = 32; f <= 43; ++f)
    if (frame()) taken.push_back(f);
  EXPECT_EQ(taken, (std::vector<int>{35, 39, 43}));
  g.netplay = 1;
  // Eight frames are two movie intervals, so captures would have fallen due in this stretch.
  for (int f = 0; f < 8; ++f) EXPECT_FALSE(frame()) << "nothing during netplay";
  g.netplay = 0;
  psx_rewind_set_title_blocked(1);
  for (int f = 0; f < 8; ++f) EXPECT_FALSE(frame()) << "nothing while blocked";
  psx_rewind_set_title_blocked(0);
  // The pc is an exception vector. The capture stays due instead of being skipped, which the next
  // check relies on.
  for (int f = 0; f < 4; ++f) EXPECT_FALSE(frame(0x80000080)) << "no capture without a safe resume pc";
  EXPECT_TRUE(frame(0x80011000)) << "the due capture is taken at the next good one";
}

TEST_F(Rewind, AFullRingDropsTheOldestAndOpeningSelectsTheNewest) {
  configure(1, 50);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(frame());
  // The result is ignored: with 50 already held the count does not move, so frame() returns false
  // although the capture is taken.
  frame();  // the 51st capture
  EXPECT_EQ(psx_rewind_snap_count(), 50);
  ASSERT_EQ(psx_rewind_toggle(), 1);
  EXPECT_EQ(g_osd, std::vector<std::string>{"Rewind 1200"});
  // The first tick after opening starts the slide and the second, 200 ms on, is past its 180 ms,
  // so the picture stands at its final place.
  psx_rewind_present_tick(1000);
  psx_rewind_present_tick(1200);
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(psx_rewind_overlay_image(&px, &w, &h), 1);
  // The newest of fifty, taken at rewind frame 51.
  EXPECT_TRUE(text_at(px, 120, 8, "50 / 50   F51", 0xFFE8E8E8u));
}

TEST_F(Rewind, TogglingTellsWhyItCannotOpen) {
  struct Case {
    const char *what;
    bool configured;
    int netplay, blocked;
    int result;
    const char *message;
  };
  const Case kCases[] = {
      {"off", false, 0, 0, 0, "Rewind is off — enable it in Settings 1800"},
      {"netplay", true, 1, 0, 0, "Rewind off during netplay 1500"},
      {"blocked", true, 0, 1, 0, "Rewind is off in this mode 1500"},
      {"no snapshots yet", true, 0, 0, 1, "Rewind (no snaps yet) 1200"},
  };
  for (const Case &c : kCases) {
    // Run by hand so that each row starts unconfigured, unblocked and with an empty message list.
    SetUp();
    if (c.configured) configure();
    g.netplay = c.netplay;
    psx_rewind_set_title_blocked(c.blocked);
    EXPECT_EQ(psx_rewind_toggle(), c.result) << c.what;
    EXPECT_EQ(g_osd, std::vector<std::string>{c.message}) << c.what;
    // The result doubles as the expected open state, since these toggles either open the browser
    // or refuse. With no snapshots it still opens and says so.
    EXPECT_EQ(psx_rewind_is_open(), c.result) << c.what;
  }
  // Blocking closes an open browser; toggling a blocked open one closes it.
  psx_rewind_set_title_blocked(1);
  EXPECT_EQ(psx_rewind_is_open(), 0);
  psx_rewind_set_title_blocked(0);
  ASSERT_EQ(psx_rewind_toggle(), 1);
  psx_rewind_set_title_blocked(0);
  // Toggle returns 1 for closing as well as for opening; psx_rewind_is_open tells which it was.
  EXPECT_EQ(psx_rewind_toggle(), 1) << "closing";
  EXPECT_EQ(psx_rewind_is_open(), 0);
}

// The times sit on both sides of each limit. The press at 1020 repeats at 1020 + 280 = 1300 and
// not at 1299, then at 1370 and 1440. The left press at 1470 starts its own delay and repeats at
// 1750.
TEST_F(Rewind, HeldDirectionsStepAtOnceThenAfter280MsThenEvery70Ms) {
  configure(1, 50);
  for (int i = 0; i < 40; ++i) frame();
  ASSERT_EQ(psx_rewind_toggle(), 1);
  psx_rewind_present_tick(1);
  psx_rewind_present_tick(999);  // slid in
  struct Step {
    uint32_t now;
    int left, right, accept, cancel;
    int sel;  // expected selection after, 1-based as shown
  };
  const Step kSteps[] = {
      {1000, 1, 0, 0, 0, 40},  // held since the hotkey: not an edge
      {1010, 0, 0, 0, 0, 40},
      {1020, 1, 0, 0, 0, 39},  // a press steps at once
      {1299, 1, 0, 0, 0, 39},
      {1300, 1, 0, 0, 0, 38},  // 280 ms later
      {1369, 1, 0, 0, 0, 38},
      {1370, 1, 0, 0, 0, 37},  // then every 70 ms
      {1440, 1, 0, 0, 0, 36},
      {1450, 0, 0, 0, 0, 36},
      {1460, 0, 1, 0, 0, 37},  // right
      {1470, 1, 1, 0, 0, 36},  // a left press while right is held: left's edge wins
      {1750, 1, 1, 0, 0, 35},  // and left repeats
      {2000, 0, 0, 0, 0, 35},
  };
  for (const Step &st : kSteps) {
    psx_rewind_nav_held(st.left, st.right, st.accept, st.cancel, st.now);
    char expect[32];
    // Just the start of the position text. text_at looks at no pixels beyond the string it is
    // given, so the frame number that follows is not checked here.
    std::snprintf(expect, sizeof expect, "%d / 40", st.sel);
    const uint32_t *px = nullptr;
    ASSERT_EQ(psx_rewind_overlay_image(&px, nullptr, nullptr), 1);
    const std::string want = expect;
    const bool match = text_at(px, 120, 8, want, 0xFFE8E8E8u);
    EXPECT_TRUE(match) << "at " << st.now << " want " << want;
  }
}

TEST_F(Rewind, AcceptWaitsForANewPressAndTheLoadForgetsTheNewer) {
  configure(15, 50);
  // The last capture falls on frame 1 + 15 * 49 = 736, which makes exactly 50 and evicts nothing.
  for (int f = 1; f <= 15 * 49 + 1; ++f) frame();  // 50 captures, ticks 1, 16, ..., 736
  ASSERT_EQ(psx_rewind_snap_count(), 50);
  ASSERT_EQ(psx_rewind_toggle(), 1);
  // The first report after opening already has accept down, so it is not a new press and the
  // browser stays open.
  psx_rewind_nav_held(0, 0, 1, 0, 100);  // still held from the hotkey
  EXPECT_EQ(poll(0x80011000), 0u) << "nothing to load";
  EXPECT_EQ(psx_rewind_is_open(), 1);
  // The release is what lets the next accept count as a press.
  psx_rewind_nav_held(0, 0, 0, 0, 110);
  for (int i = 0; i < 40; ++i) psx_rewind_move(-1);  // to entry 10 of 50, tick 136
  psx_rewind_nav_held(0, 0, 1, 0, 120);
  EXPECT_EQ(psx_rewind_is_open(), 0) << "accepting closes";
  // Accepting only picked the snapshot; the load happens at this next safe point. Its pc differs
  // from the one used by frame(), so the result shows which of the two was resumed.
  const uint32_t resumed = poll(0x80022000);
  EXPECT_EQ(resumed, 0x80011000u) << "the snapshot's own pc";
  // A load that succeeds needs no backup, hence one load and not two.
  EXPECT_EQ(g.loads, 1);
  EXPECT_EQ(g_loaded_hooks, 1);
  EXPECT_EQ(g_osd.back(), "Rewind loaded 1200");
  // Entries 11 to 50 are newer than tick 136 and are gone.
  EXPECT_EQ(psx_rewind_snap_count(), 10);
  // The next capture is one interval after the loaded one's tick.
  std::vector<int> taken;
  // The frame count went back to 136 with the load, so the next capture is due at 151, the
  // fifteenth frame from here. The F151 below confirms it.
  for (int f = 1; f <= 15; ++f)
    if (frame()) taken.push_back(f);
  EXPECT_EQ(taken, std::vector<int>{15});
  ASSERT_EQ(psx_rewind_toggle(), 1);
  psx_rewind_present_tick(1);
  psx_rewind_present_tick(500);
  const uint32_t *px = nullptr;
  ASSERT_EQ(psx_rewind_overlay_image(&px, nullptr, nullptr), 1);
  const std::string want = "11 / 11   F151";
  const bool match = text_at(px, 120, 8, want, 0xFFE8E8E8u);
  EXPECT_TRUE(match) << want;
}

// A load that fails after the snapshot was applied, or whose restored pc
// fails the resume checks, puts the machine back as it was: the game goes
// on where it was, and the history stays.
TEST_F(Rewind, AFailedLoadLeavesTheMachineWhereItWas) {
  struct Case {
    const char *what;
    bool fail_after_apply;
    uint32_t restored_pc;
  };
  const Case kCases[] = {
      {"the loader refuses after applying", true, 0},
      {"the restored pc is an exception vector", false, 0x80000080u},
      {"the restored pc is 0x80000000, never a resume pc", false, 0x80000000u},
  };
  for (const Case &c : kCases) {
    SetUp();
    configure(1, 50);
    // This value goes into the snapshots, while 0x2222 is set just before the load. Finding 0x2222
    // afterwards proves that the backup was put back and not the snapshot.
    cpu_.gpr[2] = 0x1111;
    for (int f = 0; f < 5; ++f) frame();
    ASSERT_EQ(psx_rewind_snap_count(), 5) << c.what;
    g.fail_after_apply = c.fail_after_apply;
    g.restored_pc = c.restored_pc;
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_nav_held(0, 0, 0, 0, 10);
    // From entry 5 to entry 3, so a load that went through would have forgotten two snapshots and
    // the count check would show it.
    psx_rewind_move(-2);
    psx_rewind_nav_held(0, 0, 1, 0, 20);
    cpu_.gpr[2] = 0x2222;
    const int loads_before = g.loads;
    EXPECT_EQ(poll(0x80022000u), 0u) << c.what << ": no resume";
    // The fake's faults clear after one load, which is why the second, of the backup, succeeds.
    EXPECT_EQ(g.loads, loads_before + 2) << c.what << ": the snapshot, then the backup";
    EXPECT_EQ(cpu_.pc, 0x80022000u) << c.what;
    EXPECT_EQ(cpu_.gpr[2], 0x2222u) << c.what << ": the machine is as it was";
    EXPECT_EQ(g_loaded_hooks, 0) << c.what;
    EXPECT_EQ(psx_rewind_snap_count(), 5) << c.what << ": nothing forgotten";
    EXPECT_EQ(psx_rewind_is_open(), 0) << c.what;
    // Balances the SetUp at the top of the pass; the framework's own calls come once per test, not
    // per row.
    TearDown();
  }
}

TEST_F(Rewind, ALoadNeedsTheHleSchedulerAndCancelAlwaysCloses) {
  configure(1);
  frame();
  ASSERT_EQ(psx_rewind_toggle(), 1);
  psx_rewind_nav_held(0, 0, 0, 0, 10);
  psx_rewind_nav_held(0, 0, 1, 1, 20);  // cancel and accept together: cancel wins
  EXPECT_EQ(psx_rewind_is_open(), 0);
  // Accepting closes the browser too, so the check above does not tell the two apart. That nothing
  // is loaded here does.
  EXPECT_EQ(poll(0x80011000), 0u);
  ASSERT_EQ(psx_rewind_toggle(), 1);
  ASSERT_EQ(psx_rewind_accept(), 1);
  // Changed after the accept went through, so the refusal must come from the poll, at the time of
  // the load.
  g.hle = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(poll(0x80011000), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvalen: rewind load needs HLE scheduler\n");
  EXPECT_EQ(g.loads, 0);
}

// Half way through the 180 ms the slide stands at 0.75, as in 1 - (1 - t)^2 with t = 0.5. Closing
// mirrors this: 1 - 0.75 = 0.25 after 90 ms.
TEST_F(Rewind, TheSlideEasesInAndOutOver180Ms) {
  configure();
  ASSERT_EQ(psx_rewind_toggle(), 1);
  struct Step {
    uint32_t now;
    float slide;
  };
  psx_rewind_present_tick(1000);  // the start
  EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.0f);
  for (const Step &st : {Step{1090, 0.75f}, Step{1180, 1.0f}}) {
    psx_rewind_present_tick(st.now);
    EXPECT_NEAR(psx_rewind_slide(), st.slide, 1e-6) << st.now;
  }
  EXPECT_EQ(psx_rewind_needs_present(), 1) << "open";
  ASSERT_EQ(psx_rewind_toggle(), 1);
  // The slide out is timed from the first tick after the toggle, not from the toggle, so 2000 is
  // its zero.
  psx_rewind_present_tick(2000);
  psx_rewind_present_tick(2090);
  EXPECT_NEAR(psx_rewind_slide(), 0.25f, 1e-6);
  EXPECT_EQ(psx_rewind_overlay_image(nullptr, nullptr, nullptr), 1) << "shown while it slides out";
  psx_rewind_present_tick(2180);
  EXPECT_EQ(psx_rewind_slide(), 0.0f);
  EXPECT_EQ(psx_rewind_needs_present(), 0);
  // A made-up address and sizes of 1, never read through. They show that a refusal clears all
  // three outputs instead of leaving them as they were.
  const uint32_t *px = reinterpret_cast<const uint32_t *>(4);
  int w = 1, h = 1;
  EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 0) << "hidden once it has slid out";
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(w + h, 0);
}

TEST_F(Rewind, ADiscChangeEmptiesTheBrowser) {
  configure(1);
  for (int i = 0; i < 5; ++i) frame();
  // Returns how many snapshots were dropped. Rewind itself stays on, so the browser still opens,
  // with the message for an empty history.
  EXPECT_EQ(psx_rewind_discard_history(), 5);
  EXPECT_EQ(psx_rewind_snap_count(), 0);
  ASSERT_EQ(psx_rewind_toggle(), 1);
  EXPECT_EQ(g_osd, std::vector<std::string>{"Rewind (no snaps yet) 1200"});
}

TEST_F(Rewind, ThePictureShowsTheStripAroundTheSelection) {
  configure(15, 50);
  const uint32_t *px = nullptr;
  ASSERT_EQ(psx_rewind_toggle(), 1);
  psx_rewind_present_tick(1);
  psx_rewind_present_tick(999);
  ASSERT_EQ(psx_rewind_overlay_image(&px, nullptr, nullptr), 1);
  EXPECT_TRUE(text_at(px, 12, 8, "REWIND", 0xFFFFD24Du));
  EXPECT_TRUE(text_at(px, 120, 8, "NO SNAPSHOTS YET", 0xFF888888u));
  // Rows 17 to 112 are the band of the selected thumbnail with its frame: 90 rows from y 20, and
  // three pixels above and below. With no snapshots neither frame colour may appear in it.
  for (int y = 17; y <= 112; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_TRUE(px[y * kW + x] != 0xFFFFD24Du && px[y * kW + x] != 0xFF3A3A3Au) << "no thumbnail frame " << x << "," << y;

  // Each button drawing is probed on its strokes and in a gap beside or inside them, where the
  // panel colour 0xE0101218 must show through. A solid block would therefore fail.
  const Pixel kHints[] = {
      {"d-pad centre", 21, 163, 0xFFD7DCE6u},   {"d-pad arm", 14, 161, 0xFFD7DCE6u},
      {"d-pad corner", 14, 156, 0xE0101218u},   {"cross start", 119, 157, 0xFF5FA8FFu},
      {"cross middle", 125, 163, 0xFF5FA8FFu},  {"cross end", 130, 168, 0xFF5FA8FFu},
      {"cross other end", 120, 168, 0xFF5FA8FFu}, {"cross gap", 125, 158, 0xE0101218u},
      {"circle ring", 225, 155, 0xFFFF6B6Bu},   {"circle hole", 225, 159, 0xE0101218u},
      {"circle outside", 217, 155, 0xE0101218u},
  };
  expect_pixels(px, kHints);
  EXPECT_TRUE(text_at(px, 36, 159, "SEEK", 0xFFE2E5EBu));
  EXPECT_TRUE(text_at(px, 140, 159, "LOAD", 0xFFE2E5EBu));
  EXPECT_TRUE(text_at(px, 240, 159, "CLOSE", 0xFFE2E5EBu));
  EXPECT_TRUE(text_at(px, 512, 159, "F8 MENU", 0xFFAAAAAAu));
  ASSERT_EQ(psx_rewind_toggle(), 1);

  // Fifty snapshots, the newest selected: 47 to 50 are in view.
  psx_rewind_reset_for_test();
  configure(1, 50);
  std::vector<uint32_t> colours;
  for (int i = 0; i < 50; ++i) {
    frame();
    // With one capture a frame, colours[i] belongs to snapshot i + 1, so colours[49] is the
    // fiftieth.
    colours.push_back(0xFF000000u | g.frame_colour);
  }
  ASSERT_EQ(psx_rewind_toggle(), 1);
  psx_rewind_present_tick(1);
  psx_rewind_present_tick(999);
  ASSERT_EQ(psx_rewind_overlay_image(&px, nullptr, nullptr), 1);
  // The selected thumbnail is centred: (640 - 120) / 2 = 260, with its last column at 379 and its
  // last row at 109. Older ones are 96 wide with gaps of 10, so they start at 260 - 106 = 154,
  // then 48, then -58.
  EXPECT_EQ(px[20 * kW + 260], colours[49]) << "the selected one at x 260, 120 x 90";
  EXPECT_EQ(px[109 * kW + 379], colours[49]);
  EXPECT_EQ(px[110 * kW + 379], 0xFFFFD24Du) << "its three-pixel frame";
  EXPECT_EQ(px[17 * kW + 257], 0xFFFFD24Du);
  EXPECT_EQ(px[28 * kW + 154], colours[48]) << "49 at x 154, 96 x 72";
  EXPECT_EQ(px[27 * kW + 153], 0xFF3A3A3Au) << "its frame";
  EXPECT_EQ(px[28 * kW + 48], colours[47]) << "48 at x 48";
  // Starting at -58, its first 58 columns are cut off and columns 0 to 37 remain.
  EXPECT_EQ(px[28 * kW + 0], colours[46]) << "47 at x -58, cut at the edge";
  EXPECT_EQ(px[28 * kW + 37], colours[46]);
  EXPECT_EQ(px[28 * kW + 38], 0xFF3A3A3Au) << "47's right frame edge at x 38";
  // Where a newer thumbnail would start, 10 pixels after the selected one ends at 380.
  EXPECT_EQ(px[28 * kW + 390], 0xE0101218u) << "nothing newer";

  // The position text for the third of twelve, and a player's own hotkey.
  psx_rewind_reset_for_test();
  configure(15, 50);
  // 166 frames give captures at 1, 16, 31 and so on up to 166, twelve in all. Nine steps back from
  // the twelfth is the third, taken at frame 31.
  for (int f = 0; f < 15 * 11 + 1; ++f) frame();
  ASSERT_EQ(psx_rewind_snap_count(), 12);
  const std::string ini = temp_dir() + "/rewind_keys.ini";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // host_keymap_load reads it.
  std::ofstream(ini) << "[KeyMap]\nRewind = Ctrl+Home\n";
  host_keymap_load(ini.c_str());
  ASSERT_EQ(psx_rewind_toggle(), 1);
  for (int i = 0; i < 9; ++i) psx_rewind_move(-1);
  psx_rewind_present_tick(1);
  psx_rewind_present_tick(999);
  ASSERT_EQ(psx_rewind_overlay_image(&px, nullptr, nullptr), 1);
  EXPECT_TRUE(text_at(px, 120, 8, "3 / 12   F31", 0xFFE8E8E8u));
  EXPECT_TRUE(text_at(px, 512, 159, "CTRL+HOME MENU", 0xFFAAAAAAu));
  std::ofstream(ini) << "[KeyMap]\nRewind = None\n";
  host_keymap_load(ini.c_str());
  psx_rewind_move(1);
  ASSERT_EQ(psx_rewind_overlay_image(&px, nullptr, nullptr), 1);
  EXPECT_TRUE(text_at(px, 512, 159, "F8 MENU", 0xFFAAAAAAu)) << "an unbound hotkey shows the default";
  // Puts the default keys back, as TearDown does not touch the key map.
  host_keymap_load(nullptr);
}

}  // namespace
}  // namespace qv_state_test
