/*
 * Moves settings between a UserSettings, the launcher's C record, a parsed TOML table and the
 * global g_frontend, and checks what arrives at the far end. Each test puts a fresh FrontendState
 * into g_frontend before it starts and again as its last step, because the bindings read and write
 * that one global.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "config/runtime_config.h"
#include "config/settings_table.h"
#include "frontend/frontend_state.h"
#include "frontend/settings_bindings.h"

using QuorvalenV4::UserSettings;

namespace {

TEST(SettingsBindings, PresentSettingsAloneReachTheStateRecord) {
  g_frontend = FrontendState{};
  UserSettings s;
  s.has_window_width = true;
  s.window_width = 1920;
  s.has_antialiasing = true;
  s.antialiasing = false;
  s.has_scanline_strength = true;
  s.scanline_strength = 0.25;
  s.vsync = -1;            // not present: the state keeps its own
  s.has_turbo_loads = true;  // the start-up only warns about it
  s.turbo_loads = true;
  settings_apply_present(s);
  EXPECT_EQ(g_frontend.video_win_w, 1920);
  EXPECT_EQ(g_frontend.video_aa, 0);
  // 0.25 has an exact float form, so EXPECT_EQ needs no tolerance here.
  EXPECT_EQ(g_frontend.video_scanline_strength, 0.25f);
  // A fresh FrontendState holds 1; a -1 here would mean that vsync was copied without asking for
  // its has_ flag.
  EXPECT_EQ(g_frontend.video_vsync, 1);
  EXPECT_EQ(g_frontend.turbo_loads_enabled, 0);
  g_frontend = FrontendState{};
}

TEST(SettingsBindings, TheLauncherSnapshotComesBackUnchanged) {
  g_frontend = FrontendState{};
  g_frontend.video_renderer = 2;
  g_frontend.video_scanlines = 1;
  g_frontend.video_scanline_strength = 0.75f;
  g_frontend.hotkey_pad_rewind = 1000 + 16;
  g_frontend.audio_freq = 48000;
  UserSettings s;
  settings_from_state(s);
  EXPECT_TRUE(s.has_renderer && s.has_scanlines && s.has_rewind_pad && s.has_frequency);
  EXPECT_FALSE(s.has_low_latency_input) << "the launcher does not show it";
  EXPECT_FALSE(s.has_supersample);

  VelderLauncherCSettings rec;
  // Cleared first, so that a field the conversion might not write is zero, not leftover stack
  // bytes, when the record is read back.
  std::memset(&rec, 0, sizeof rec);
  settings_to_launcher(s, rec);
  EXPECT_EQ(rec.renderer, 2);
  EXPECT_EQ(rec.scanlines, 1);
  EXPECT_EQ(rec.audio_rate, 48000);
  UserSettings back;
  settings_from_launcher(rec, back);
  EXPECT_EQ(back.renderer, 2);
  EXPECT_TRUE(back.scanlines);

  // s was filled before this wipe. With the global back at its defaults, the values compared below
  // can only have come through settings_to_state.
  const FrontendState before = g_frontend;
  g_frontend = FrontendState{};
  settings_to_state(s);
  EXPECT_EQ(g_frontend.video_renderer, before.video_renderer);
  EXPECT_EQ(g_frontend.video_scanlines, before.video_scanlines);
  EXPECT_EQ(g_frontend.video_scanline_strength, before.video_scanline_strength);
  EXPECT_EQ(g_frontend.hotkey_pad_rewind, before.hotkey_pad_rewind);
  EXPECT_EQ(g_frontend.audio_freq, before.audio_freq);
  g_frontend = FrontendState{};
}

TEST(SettingsBindings, GameOptionsReachTheStateRecordWithTheirConversions) {
  g_frontend = FrontendState{};
  std::istringstream in(
      "[video]\nscanlines = true\nscanline_strength = 0.25\nvsync = \"adaptive\"\nfmv_skip_total_table = 0x80012345\n"
      "[audio]\nspu_hq = true\n");
  const toml::value table = toml::parse(in, "game.toml");
  options_to_state(QuorvalenV4::parse_runtime_block(table, "/"));
  EXPECT_EQ(g_frontend.video_scanlines, 1);
  EXPECT_EQ(g_frontend.video_scanline_strength, 0.25f);
  EXPECT_EQ(g_frontend.video_vsync, -1);
  // The value lies above INT32_MAX, so it has to travel as an unsigned or wider integer on its way
  // from the table.
  EXPECT_EQ(g_frontend.fmv_skip_total_table, 0x80012345u);
  EXPECT_EQ(g_frontend.audio_spu_hq, 1);
  EXPECT_EQ(g_frontend.video_aniso, 1) << "an absent key gives the option's default";
  g_frontend = FrontendState{};
}

}  // namespace
