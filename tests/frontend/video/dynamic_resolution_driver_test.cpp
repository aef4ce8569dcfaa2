// The dynamic-resolution driver on a fake host: a renderer that steps at once
// (each step costs a chosen time), a nanosecond clock the test advances, and
// the frame loop's events set by hand. One tick per nominal 60 Hz period.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "tests/frontend/json_reader.h"

namespace dynamic_resolution_driver_test {

constexpr uint64_t kPeriodNs = 16'666'667;  // 60 Hz
constexpr double kPeriodMs = kPeriodNs / 1e6;

// State behind kFakeHost. The host's lambdas capture nothing, so they reach it through the global
// f, and a test changes what the driver sees by writing its fields. Assigning a fresh Fake{}
// restores the defaults.
struct Fake {
  int gl = 1;
  int ceiling = 8;
  int scale = 8;
  // Nonzero makes the step callback return 0 and leave the scale, the clock and the list of steps
  // as they were.
  int refuse_steps = 0;
  // Added to now_ns inside the step callback, so a level change lengthens the interval that the
  // driver measures next.
  uint64_t step_cost_ns = 0;
  std::vector<int> steps;
  uint64_t now_ns = 1'000'000'000;
  DynresHostLedger ledger{};
  int rt_active = 0;
  // Running totals: tick() adds to them and does not clear them between frames.
  DynresRenderThreadCosts costs{};
  RenderThreadStats rt{};
  int measuring = 0;
  std::vector<std::pair<double, int>> fg_holds;
  int display = 1080;
  int mod_lines = 0;
  int started = 1;
  int fast_forward = 0, fmv = 0, compile = 0, resim = 0;
  int win_w = 1280, win_h = 960;
};
Fake f;

// The entries are matched to the members of DynresHost by position, so a new or moved member there
// needs the same change here; neighbours of the same signature would otherwise be swapped without
// a compile error.
const DynresHost kFakeHost = {
    [] { return f.gl; },
    [] { return f.ceiling; },
    [](GlDynresStats *s) {
      *s = GlDynresStats{};
      s->scale = f.scale;
      s->ceiling = f.ceiling;
    },
    [](int level) {
      if (f.refuse_steps) return 0;
      f.now_ns += f.step_cost_ns;
      f.scale = level;
      f.steps.push_back(level);
      return 1;
    },
    [](DynresHostLedger *l) { *l = f.ledger; },
    [] { return f.rt_active; },
    [](DynresRenderThreadCosts *c) { *c = f.costs; },
    [](int on) {
      // Returns the previous state, as the driver's host interface expects of a switch that can be
      // put back.
      const int was = f.measuring;
      f.measuring = on;
      return was;
    },
    [](RenderThreadStats *s) { *s = f.rt; },
    [](uint64_t *generated, uint64_t *cost_ns) { *generated = *cost_ns = 0; },
    [](double seconds, int light) { f.fg_holds.push_back({seconds, light}); },
    [] { return f.now_ns; },
    [] { return uint64_t{1'000'000'000}; },
    [] { return f.display; },
    [] { return f.mod_lines; },
    [] { return f.started; },
    [] { return f.fast_forward; },
    [] { return f.fmv; },
    [] { return f.compile; },
    [] { return f.resim; },
    [](int *w, int *h) {
      *w = f.win_w;
      *h = f.win_h;
    },
    [] { return kPeriodMs; },
};

// Drives the driver one guest vertical blank at a time. A test sets up f, the settings and the
// environment, calls setup(), and then alternates ticks with readings of the status or summary.
class DynresDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    frontend_reset();
    settings_reset();
    g_session = SessionState{};
    unsetenv("PSX_DYNRES_FORCE");
    unsetenv("PSX_DYNRES_TRACE");
    // Comes after the variables are removed, so that the next reading of a switch sees the
    // environment as it is now and not a value kept from the test before.
    psx_switch_cache_reset();
  }
  void TearDown() override {
    // Done while the trace variable is still set; f.gl stays 0 afterwards until the next SetUp
    // replaces f.
    close_trace();
    unsetenv("PSX_DYNRES_FORCE");
    unsetenv("PSX_DYNRES_TRACE");
    psx_switch_cache_reset();
  }
  // A setup without OpenGL closes the trace the driver holds.
  static void close_trace() {
    f.gl = 0;
    dynres_driver_setup(kFakeHost);
  }

  std::string setup() {
    testing::internal::CaptureStdout();
    dynres_driver_setup(kFakeHost);
    return testing::internal::GetCapturedStdout();
  }
  // One guest vertical blank: a period passes, of which the main thread
  // waited `wait` periods in the pacer.
  void tick(double wait = 0.5) {
    // The fake clock's rate is 1,000,000,000 ticks a second, so nanoseconds serve directly as
    // pacer ticks. The main thread's load is what remains of the period: a wait of 0.99 is a load
    // of 0.01, and a wait of 0 is full load.
    const auto waited = static_cast<uint64_t>(wait * kPeriodNs);
    f.now_ns += kPeriodNs;
    dynres_add_pacer_wait_ticks(waited);
    if (f.rt_active) {
      // In render-thread mode a tick also adds one rendered frame, whose cost comes from rt_load_
      // and not from wait: 2.0 adds about 33.3 ms to the total.
      f.costs.frames_measured += 1;
      f.costs.cost_ns += static_cast<uint64_t>(rt_load_ * kPeriodNs);
    }
    dynres_driver_tick(kFakeHost);
  }
  void ticks(double seconds, double wait = 0.5) {
    // Rounded to the nearest tick. Half a second is 29.9999994 periods, which plain truncation
    // would turn into 29 ticks instead of 30.
    const int n = static_cast<int>(seconds * 1e9 / kPeriodNs + 0.5);
    for (int i = 0; i < n; ++i) tick(wait);
  }
  qvtest::JsonValue status() {
    char text[4096];
    // The driver writes bare members without the enclosing braces, so they are added here before
    // parsing.
    dynres_driver_status_json(kFakeHost, text, sizeof text);
    qvtest::JsonValue v;
    std::string error;
    EXPECT_TRUE(qvtest::JsonReader("{" + std::string(text) + "}").read(&v, &error)) << error << "\n" << text;
    return v;
  }
  // Render cost of one frame in periods; read by tick() while f.rt_active is set.
  double rt_load_ = 0.5;
};

TEST_F(DynresDriverTest, SetupFloorFromTheMinimumLines) {
  struct Row {
    const char *what;
    int display, match_cap, internal_res, min_env, min_lines, ceiling;
    int enabled, floor;
  };
  // One level is 240 lines and a partial level rounds up: 1080 lines are 4.5 levels, so the floor
  // is 5. A min_lines of -1 stands for 'display', and a min_env of 0 leaves the choice to the
  // option.
  const Row rows[] = {
      {"minimum 'display' without an internal resolution: the display's lines", 2160, 0, 0, 0, -1, 16, 1, 9},
      {"minimum 'display' with an internal resolution: its lines", 2160, 0, 1080, 0, -1, 16, 1, 5},
      {"the match cap limits the display's lines", 2160, 1440, 0, 0, -1, 16, 1, 6},
      {"a minimum at the reference height gives floor 1", 2160, 0, 0, 0, 240, 8, 1, 1},
      {"PSX_DYNRES_MIN wins over the option", 2160, 0, 0, 480, 1440, 8, 1, 2},
      {"a floor at the ceiling leaves the driver inert", 2160, 0, 0, 0, 720, 3, 0, 3},
      {"the floor never passes the ceiling", 2160, 0, 0, 0, 2160, 4, 0, 4},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // The settings are not reset between rows, so the loop writes every one that a row varies.
    f = Fake{};
    f.display = r.display;
    f.ceiling = f.scale = r.ceiling;
    settings_set(&SettingsInForce::video_match_max_lines, r.match_cap);
    settings_set(&SettingsInForce::video_internal_res, r.internal_res);
    settings_set(&SettingsInForce::video_dynres_min, r.min_lines);
    g_session.video_dynres_env = 1;
    g_session.video_dynres_min_env = r.min_env;
    const std::string out = setup();
    int enabled = -1, level = -1, floor = -1, ceiling = -1;
    dynres_driver_summary(kFakeHost, &enabled, &level, &floor, &ceiling);
    EXPECT_EQ(enabled, r.enabled);
    // An inert driver reports floor 0 in the summary, although the line it prints still shows the
    // computed floor, such as 3x..3x (720..720 lines).
    EXPECT_EQ(floor, r.enabled ? r.floor : 0);
    EXPECT_EQ(ceiling, r.ceiling);
    EXPECT_EQ(level, r.ceiling);
    char line[128];
    std::snprintf(line, sizeof line, "quorvalen: dynamic resolution %s: %dx..%dx (%d..%d lines)\n",
                  r.enabled ? "on" : "inert (floor = ceiling)", r.floor, r.ceiling, r.floor * 240, r.ceiling * 240);
    EXPECT_EQ(out, line);
  }
}

TEST_F(DynresDriverTest, ACeilingOfOneSaysOffOnlyWhenRequested) {
  const char *kOff =
      "quorvalen: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution window, or dual "
      "raster)\n";
  f.ceiling = 1;
  settings_set(&SettingsInForce::video_dynres, 1);
  EXPECT_EQ(setup(), kOff);
  EXPECT_EQ(dynres_driver_force(kFakeHost, 3), -1) << "disabled";
  // The option is still on from above, so the silence comes from the environment alone.
  g_session.video_dynres_env = 0;  // PSX_DYNRES=0 overrides the option
  EXPECT_EQ(setup(), "");
  f.ceiling = 0;
  g_session.video_dynres_env = 1;
  EXPECT_EQ(setup(), kOff);
  f.gl = 0;
  EXPECT_EQ(setup(), "") << "not on OpenGL";
  int enabled = -1;
  // Null is accepted for the results a caller does not want.
  dynres_driver_summary(kFakeHost, &enabled, nullptr, nullptr, nullptr);
  EXPECT_EQ(enabled, 0);
}

TEST_F(DynresDriverTest, ForcedLevelFromTheEnvironment) {
  struct Row {
    const char *what;
    const char *force;
    int min_lines, ceiling;
    int level;
  };
  // The floors follow from the minimum lines: 960 / 240 = 4 raises a forced 2 to 4, and a forced
  // 40 comes down to the ceiling of 8. In the first row 720 lines make floor and ceiling both 3,
  // which without forcing would leave the driver inert.
  const Row rows[] = {
      {"enables an inert driver and pins the level", "3", 720, 3, 3},
      {"pins the level below the ceiling", "3", 240, 8, 3},
      {"limited to the floor", "2", 960, 8, 4},
      {"limited to the ceiling", "40", 240, 8, 8},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    f = Fake{};
    f.ceiling = f.scale = r.ceiling;
    settings_set(&SettingsInForce::video_dynres_min, r.min_lines);
    setenv("PSX_DYNRES_FORCE", r.force, 1);
    // Needed after each setenv, or the row before would still decide the forced level.
    psx_switch_cache_reset();
    setup();
    int enabled = 0, level = 0;
    dynres_driver_summary(kFakeHost, &enabled, &level, nullptr, nullptr);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(level, r.level);
    // Eight seconds also outlast the five-second hold at game entry, so an unchanged level is not
    // merely the hold at work.
    ticks(8.0, 0.0);  // full load: a free controller would step down
    dynres_driver_summary(kFakeHost, nullptr, &level, nullptr, nullptr);
    EXPECT_EQ(level, r.level);
    EXPECT_EQ(status().at("forced").number, r.level);
  }
}

TEST_F(DynresDriverTest, GameEntryHoldsFiveSecondsOnTheMainThread) {
  f.started = 0;
  setup();
  ticks(1.0, 0.99);  // boot: skipped
  EXPECT_EQ(status().at("windows").number, 0);
  f.started = 1;
  tick(0.99);
  qvtest::JsonValue s = status();
  EXPECT_EQ(s.at("hold").text, "game entry");
  EXPECT_NEAR(s.at("hold_s").number, 5.0, 0.01);
  ticks(4.9, 0.99);
  EXPECT_EQ(status().at("windows").number, 0) << "held";
  // Together with the 4.9 s above this ends 0.6 s after the hold, time for one window to close but
  // not for two.
  ticks(0.7, 0.99);
  s = status();
  EXPECT_EQ(s.at("windows").number, 1);
  EXPECT_EQ(s.at("hold").text, "");
  EXPECT_NEAR(s.at("load").number, 0.01, 1e-3);
}

TEST_F(DynresDriverTest, GameEntryOnTheRenderThreadHoldsHalfASecondAndDescends) {
  f.started = 0;
  f.rt_active = 1;
  rt_load_ = 2.0;
  setup();
  // The guest has not started yet, so the switch into render-thread mode is over before game entry
  // sets its own hold.
  ticks(1.5);
  EXPECT_EQ(f.measuring, 1) << "the switch into render-thread mode starts the cost measurement";
  f.started = 1;
  tick();
  qvtest::JsonValue s = status();
  EXPECT_EQ(s.at("mode").text, "render_thread");
  EXPECT_EQ(s.at("hold").text, "game entry");
  EXPECT_NEAR(s.at("hold_s").number, 0.5, 0.01);
  EXPECT_EQ(s.at("descent_armed").number, 1);
  // The hold takes 0.5 s, and the rest is enough to measure one window. Level 5 is just missed:
  // 2.0 x 25 / 64 = 0.78125 is above 0.78, so the descent goes from 8 to 4 in one step.
  ticks(0.8);
  s = status();
  EXPECT_EQ(s.at("level").number, 4) << "2.0 x 16 / 64 is within 0.78";
  EXPECT_EQ(s.at("fast_downs").number, 1);
  EXPECT_EQ(s.at("last_reason").text, "fast descent (predicted from area)");
  EXPECT_EQ(f.scale, 4);
  ASSERT_FALSE(f.fg_holds.empty());
  EXPECT_EQ(f.fg_holds[0], std::make_pair(0.25, 0)) << "frame generation held after the down step";

  // Back on the main thread: the frame-time controller starts at the
  // renderer's level, held for a second.
  f.rt_active = 0;
  tick();
  s = status();
  EXPECT_EQ(s.at("mode").kind, qvtest::JsonValue::Null);
  EXPECT_EQ(s.at("level").number, 4);
  EXPECT_EQ(s.at("hold").text, "render thread stopped");
  EXPECT_NEAR(s.at("hold_s").number, 1.0, 0.01);
  EXPECT_EQ(f.measuring, 0);
}

TEST_F(DynresDriverTest, EventsHoldTheController) {
  struct Row {
    const char *what;
    int Fake::*event;
    const char *reason;
    double hold_s;
  };
  // The member pointer names the field of f that raises the event. A savestate load has none,
  // because the driver is told of it by a call.
  const Row rows[] = {
      {"fast-forward", &Fake::fast_forward, "fast-forward", 1.0},
      {"a movie or no display", &Fake::fmv, "FMV or no display", 1.0},
      {"a run-time code compile", &Fake::compile, "overlay compile", 1.0},
      {"netplay resimulation", &Fake::resim, "resim", 1.0},
      {"a window resize", &Fake::win_w, "window resize", 1.0},
      {"a savestate load", nullptr, "savestate load", 2.0},
  };
  setup();
  // Gets past the game-entry hold, whose reason would otherwise hide those of the rows.
  ticks(5.5);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    const double windows = status().at("windows").number;
    // Adding one suits both kinds of field: a flag goes from 0 to 1, and the window width from
    // 1280 to 1281, which the driver sees as a new size.
    if (r.event)
      f.*r.event += 1;
    else
      dynres_note_savestate_load();
    tick();
    // Flags are lowered after one tick, so the hold measured below is the one that this tick
    // began.
    if (r.event == &Fake::win_w)
      ;  // a resize is a one-off; the new size is remembered
    else if (r.event)
      f.*r.event = 0;
    qvtest::JsonValue s = status();
    EXPECT_EQ(s.at("hold").text, r.reason);
    EXPECT_NEAR(s.at("hold_s").number, r.hold_s, 0.01);
    ticks(r.hold_s);
    EXPECT_EQ(status().at("windows").number, windows) << "no window closes while held";
    ticks(0.6);
    EXPECT_EQ(status().at("windows").number, windows + 1);
    EXPECT_EQ(status().at("hold").text, "");
  }
}

TEST_F(DynresDriverTest, ALevelChangeIsNotLoad) {
  const std::string trace = testing::TempDir() + "dynres_trace.csv";
  setenv("PSX_DYNRES_TRACE", trace.c_str(), 1);
  psx_switch_cache_reset();
  setup();
  // Past the game-entry hold and into an open window, which then contains both level changes.
  ticks(5.3);
  f.step_cost_ns = 8'000'000;
  const double windows = status().at("windows").number;
  // The renderer is moved off the controller's level between two ticks; the
  // tick after it moves back. Both changes take 8 ms on the main thread.
  dynres_driver_apply_level(kFakeHost, 7);
  ticks(0.5);
  qvtest::JsonValue s = status();
  ASSERT_EQ(s.at("windows").number, windows + 1);
  // Counted as busy time, the 16 ms would raise the load to about 0.52, well outside the
  // tolerance.
  EXPECT_NEAR(s.at("load").number, 0.5, 1e-3) << "the 16 ms of level changes counted as busy";
  EXPECT_EQ(f.steps, (std::vector<int>{7, 8}));
  // The interval kept is one that contained a level change, not that of the latest tick; plain
  // ticks have followed since.
  EXPECT_NEAR(s.at("last_interval_ms").number, kPeriodMs + 8.0, 0.01);
  // Each change moves the estimate by 0.3 of the difference: 4 + 0.3 x 4 = 5.2, then 5.2 + 0.3 x
  // 2.8 = 6.04.
  EXPECT_NEAR(s.at("step_cost_ms").number, 6.04, 1e-6) << "two changes of 8 ms move the estimate from 4 ms";

  // A refused level is not recorded.
  f.refuse_steps = 1;
  dynres_driver_apply_level(kFakeHost, 6);
  EXPECT_EQ(f.steps.size(), 2u);
  EXPECT_NEAR(status().at("step_cost_ms").number, s.at("step_cost_ms").number, 1e-9);

  // Closing comes before reading, so that rows still buffered by the driver reach the file.
  close_trace();
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  const std::string csv = text.str();
  // Searching backwards from position 0 can match only at the start, which makes this a test of
  // the first line.
  EXPECT_EQ(csv.rfind("t_s,level,load,late,vblank_hz,decision\n", 0), 0u) << csv;
  EXPECT_NE(csv.find(",7,,,,step 8->7 8.00 ms interval 24.67 ms\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",8,,,,step 7->8 8.00 ms interval 24.67 ms\n"), std::string::npos) << csv;
  // The two late frames are the two intervals of 24.67 ms that the level changes stretched.
  EXPECT_NE(csv.find(",8,0.500,2,"), std::string::npos) << "a closed window: level, load, late frames\n" << csv;
  std::remove(trace.c_str());
}

TEST_F(DynresDriverTest, StatusListsOnlyTheLevelsBlockedNow) {
  setup();
  EXPECT_EQ(dynres_driver_force(kFakeHost, 4), 4);
  EXPECT_EQ(f.scale, 4);
  // Releasing keeps the level, so the controller starts from 4 with room to climb.
  EXPECT_EQ(dynres_driver_force(kFakeHost, 0), 4) << "released";
  ticks(8.6, 0.7);  // game entry, then three seconds of headroom: one step up into 5
  qvtest::JsonValue s = status();
  ASSERT_EQ(s.at("level").number, 5);
  EXPECT_EQ(s.at("last_reason").text, "headroom");
  EXPECT_EQ(s.at("up_blocked").members.size(), 0u);
  // A wait of 0.05 is a load of 0.95. The step down comes within ten seconds of entering 5, which
  // counts as a relapse and blocks that level for ten seconds.
  ticks(1.5, 0.05);  // busy at once: leaving 5 this soon blocks it
  s = status();
  ASSERT_EQ(s.at("level").number, 4);
  EXPECT_EQ(s.at("relapses").number, 1);
  const qvtest::JsonValue &blocked = s.at("up_blocked");
  ASSERT_EQ(blocked.members.size(), 1u);
  EXPECT_EQ(blocked.members[0].first, "5");
  EXPECT_GT(blocked.members[0].second.number, 9.0);
  EXPECT_LE(blocked.members[0].second.number, 10.0);
  char text[2048];
  dynres_driver_status_json(kFakeHost, text, sizeof text);
  // Checked on the raw text, since the parsed number cannot show that the seconds are written with
  // one decimal.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"("up_blocked":\{"5":9\.[0-9]\})"))) << text;
  ticks(10.5, 0.7);
  EXPECT_EQ(status().at("up_blocked").members.size(), 0u) << "the block ran out";

  // A short buffer is cut, never overrun.
  char small[24];
  // The driver is told of 16 bytes out of 24. It may write 15 characters and the terminator, so
  // the filler at index 16 shows whether it went further.
  std::memset(small, 'x', sizeof small);
  dynres_driver_status_json(kFakeHost, small, 16);
  EXPECT_EQ(std::strlen(small), 15u);
  EXPECT_EQ(small[16], 'x');
}

}  // namespace
