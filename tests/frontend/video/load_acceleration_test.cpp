// Load acceleration and the movie auto-skip on a fake CD-ROM, MDEC, guest
// memory and pacer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "frontend/video/frame/load_acceleration.h"

namespace load_acceleration_test {

struct Fake {
  int game_started = 1, cd_load = 0, cd_wait = 0, cd_read = 0, boot_turbo = 0, netplay = 0, resim = 0;
  uint64_t mdec = 0;
  int xa = 0;
  std::map<uint32_t, uint32_t> halves;  // guest half-words written
  std::map<uint32_t, uint32_t> bytes;
  int start_presses = 0;
  uint32_t ms = 1000;
  std::vector<double> waits;
  int marks = 0;
};
Fake f;

const LoadAccelHost kHost = {
    [] { return f.game_started; },
    [] { return f.cd_load; },
    [] { return f.cd_wait; },
    [] { return f.cd_read; },
    [] { return f.boot_turbo; },
    [] { return f.netplay; },
    [] { return f.resim; },
    [] { return f.mdec; },
    [] { return f.xa; },
    [](uint32_t a) { return f.bytes[a]; },
    [](uint32_t a, uint32_t v) { f.halves[a] = v; },
    [] { ++f.start_presses; },
    [] { return f.ms; },
    [](double ms) {
      f.waits.push_back(ms);
      return uint64_t(0);
    },
    [](int) { ++f.marks; },
};

class LoadAccel : public ::testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    frontend_reset();
    settings_reset();
    g_session = SessionState{};
    load_accel_reset_for_test();
  }
  // Runs frames with cd_load as given by the pattern ('L' loading, '.' not)
  // and returns the turbo states as a string of '1' and '0'.
  std::string run(const std::string &pattern) {
    std::string out;
    for (char c : pattern) {
      f.cd_load = c == 'L';
      out += load_accel_decide(kHost, ++frame_) ? '1' : '0';
    }
    return out;
  }
  uint32_t frame_ = 0;
};

TEST_F(LoadAccel, TurboFollowsLoadsFromTheirFourthFrameAndForTheReleaseFrames) {
  struct Case {
    const char *what;
    const char *loads;
    const char *turbo;
  };
  const Case kCases[] = {
      {"a load of three frames never accelerates", "LLL.......", "0000000000"},
      {"four frames: from the fourth and six more after", "LLLL........", "000111111100"},
      {"a second load within the release accelerates at once", "LLLL..LL.........",
       "00011111111111000"},
      {"a second load after the release starts over", "LLLL........LL...", "00011111110000000"},
  };
  for (const Case &c : kCases) {
    SetUp();
    settings_set(&SettingsInForce::turbo_loads_enabled, 1);
    EXPECT_EQ(run(c.loads), c.turbo) << c.what;
  }
}

TEST_F(LoadAccel, TurboIsOffWhenDisabledBeforeTheGameOrInNetplayButOnForTheBootTurbo) {
  EXPECT_EQ(run("LLLLLL"), "000000") << "acceleration off";
  settings_set(&SettingsInForce::turbo_loads_enabled, 1);
  f.game_started = 0;
  EXPECT_EQ(run("LLLLLL"), "000000") << "before the game proper";
  f.game_started = 1;
  f.netplay = 1;
  EXPECT_EQ(run("LLLLLL"), "000000") << "netplay";
  f.netplay = 0;
  f.resim = 1;
  EXPECT_EQ(run("LLLLLL"), "000000") << "self-check resimulation";
  f.resim = 0;
  f.cd_wait = 1;
  EXPECT_EQ(run("...."), "0001") << "a savestate CD wait counts as loading";
  f.cd_wait = 0;
  settings_set(&SettingsInForce::turbo_loads_enabled, 0);
  f.boot_turbo = 1;
  EXPECT_EQ(run("..L."), "1111") << "the BIOS boot turbo";
}

TEST_F(LoadAccel, TransitionsAreRecordedOnChangesFromTheFirstFrame) {
  settings_set(&SettingsInForce::turbo_loads_enabled, 1);
  run("..");
  ASSERT_EQ(load_transition_total(), 1u) << "the first frame records even when nothing loads";
  LoadTransitionRecord r{};
  ASSERT_EQ(load_transition_get(0, &r), 1);
  EXPECT_EQ(r.frame, 1u);
  EXPECT_EQ(r.sdl_ms, 1000u);
  EXPECT_EQ(r.loading, 0);
  EXPECT_EQ(r.turbo, 0);
  run("LLLL");  // loading on frame 3, turbo on frame 6
  ASSERT_EQ(load_transition_total(), 3u);
  ASSERT_EQ(load_transition_get(2, &r), 1);
  EXPECT_EQ(r.frame, 6u);
  EXPECT_EQ(r.load_run, 4);
  EXPECT_EQ(r.loading, 1);
  EXPECT_EQ(r.turbo, 1);
  f.cd_read = 1;
  run("L");
  EXPECT_EQ(load_transition_total(), 4u) << "a CD read starting is a change";
  EXPECT_EQ(load_transition_get(4, &r), 0);
}

TEST_F(LoadAccel, TheTransitionRingKeepsItsLast512Records) {
  settings_set(&SettingsInForce::turbo_loads_enabled, 1);
  for (int i = 0; i < 1000; ++i) {
    f.cd_read = i & 1;
    load_accel_decide(kHost, uint32_t(i + 1));
  }
  const uint64_t total = load_transition_total();
  ASSERT_EQ(total, 1000u);
  LoadTransitionRecord r{};
  EXPECT_EQ(load_transition_get(total, &r), 0);
  ASSERT_EQ(load_transition_get(total - 512, &r), 1);
  EXPECT_EQ(r.frame, uint32_t(total - 512 + 1)) << "the oldest record kept";
  EXPECT_EQ(load_transition_get(total - 513, &r), 0);
  EXPECT_EQ(load_transition_get(total - 1, nullptr), 0);
}

TEST_F(LoadAccel, AcceleratedFramesShowOneInThirtyAndPaceAtTheMultiplier) {
  int shown = 0, paced = 0;
  for (int i = 0; i < 60; ++i) {
    int p = 0;
    if (!load_accel_pace_and_thin(kHost, 1, 0, 16.0, &p)) ++shown;
    paced += p;
  }
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(paced, 0) << "unpaced without a multiplier";
  EXPECT_TRUE(f.waits.empty());
  EXPECT_EQ(g_turbo_loads_frames, 60u);

  g_session.mod.turbo_load_wall_multiplier = 4;
  int p = 0;
  load_accel_pace_and_thin(kHost, 1, 0, 16.0, &p);
  EXPECT_EQ(p, 1);
  ASSERT_EQ(f.waits.size(), 1u);
  EXPECT_DOUBLE_EQ(f.waits[0], 4.0);
  EXPECT_EQ(f.marks, 1);

  EXPECT_EQ(load_accel_pace_and_thin(kHost, 0, 0, 16.0, &p), 0) << "an ordinary frame";
  EXPECT_EQ(p, 0);
}

TEST_F(LoadAccel, BootTurboAloneShowsOneFrameInThirty) {
  f.boot_turbo = 1;
  int shown = 0;
  for (uint32_t i = 1; i <= 90; ++i) {
    const int turbo = load_accel_decide(kHost, i);
    int paced = 0;
    if (!load_accel_pace_and_thin(kHost, turbo, 0, 16.0, &paced)) ++shown;
  }
  EXPECT_EQ(shown, 3);
}

TEST_F(LoadAccel, MovieWithXaIsSkippedOnEveryNewDecodeAndTheThreeFramesAfter) {
  settings_set(&SettingsInForce::auto_skip_fmv, 1);
  settings_set(&SettingsInForce::fmv_skip_total_table, 0x80100000);
  settings_set(&SettingsInForce::fmv_skip_movie_id, 0x80090000);
  f.bytes[0x80090000] = 5;
  f.xa = 1;
  std::string acted;
  // Decodes on frames 1 and 3, then none.
  const int decodes[] = {1, 0, 1, 0, 0, 0, 0, 0};
  for (int d : decodes) {
    f.mdec += uint64_t(d);
    acted += movie_skip_step(kHost) ? '1' : '0';
  }
  EXPECT_EQ(acted, "11111100");
  EXPECT_EQ(f.halves[0x80100000 + 10], 3u) << "movie 5's total becomes 3";
  EXPECT_EQ(f.start_presses, 0);
}

TEST_F(LoadAccel, MovieSkipWithoutXa) {
  settings_set(&SettingsInForce::auto_skip_fmv, 1);
  f.xa = 0;
  std::string acted;
  for (int i = 0; i < 4; ++i) {
    ++f.mdec;
    acted += movie_skip_step(kHost) ? '1' : '0';
  }
  EXPECT_EQ(acted, "0000") << "no-XA movies are left alone by default";

  settings_set(&SettingsInForce::fmv_skip_no_xa, 1);
  settings_set(&SettingsInForce::fmv_skip_no_xa_hold, 2);
  acted.clear();
  const int decodes[] = {1, 0, 0, 0};
  for (int d : decodes) {
    f.mdec += uint64_t(d);
    acted += movie_skip_step(kHost) ? '1' : '0';
  }
  EXPECT_EQ(acted, "1100");
  EXPECT_EQ(f.start_presses, 2) << "without a table START is pressed";

  f.netplay = 1;
  ++f.mdec;
  EXPECT_EQ(movie_skip_step(kHost), 0) << "never in netplay";
}

TEST_F(LoadAccel, SkippedMovieFramesShowOneInThirty) {
  int shown = 0;
  for (int i = 0; i < 30; ++i) {
    int paced = 0;
    if (!load_accel_pace_and_thin(kHost, 0, 1, 16.0, &paced)) ++shown;
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(g_turbo_loads_frames, 0u);
}

}  // namespace
