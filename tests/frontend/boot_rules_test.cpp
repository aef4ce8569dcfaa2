// The rules of the launcher decision, the boot, the boot video configuration
// and the exit trace, as tables; and the in-game menu leaving before the
// OpenGL renderer ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/runtime_config.h"
#include "diag/crash/crash_handlers.h"
#include "frontend/boot/boot_sequence.h"
#include "frontend/boot/boot_video.h"
#include "frontend/boot/game_mode.h"
#include "frontend/boot/guest_run.h"
#include "frontend/boot/host_io.h"
#include "frontend/frontend_state.h"
#include "frontend/settings/internal_resolution.h"
#include "config/settings_table.h"
#include "frontend/boot/launcher_handoff.h"
#include "frontend/menu/menu_host.h"
#include "frontend/session_globals.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/settings/video_settings.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_state.h"
#include "gte/pgxp.h"
#include "input/gamepad/input_settings.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_selectors.h"
#include "frontend/settings/config_ini_skip.h"
#include "frontend_test_util.h"
#include "json_reader.h"

using testing::HasSubstr;
using testing::Not;
using qv::frontend::settings::config_ini_set_skip_launcher;
using qv::frontend::settings::config_ini_skip_launcher;

namespace {

// ---- Game mode -----------------------------------------------------------------

TEST(GameMode, FirstRuleThatAppliesDecides) {
  struct Case {
    const char *game_mode, *desktop, *gamescope, *steam;
    int option;
    int result;
    const char *reason;
  };
  // The rows fix the precedence: the command-line option, then a non-empty PSX_GAME_MODE, then the
  // gamescope signs, then Steam. An option of -1 means none was given. Only the exact text "0"
  // turns the mode off, so "00" turns it on, and an empty value falls through to the next rule.
  // The desktop name is searched with case, so "KDE:gamescope" matches and "Gamescope" does not;
  // Steam's value must be exactly "1".
  const Case kCases[] = {
      {"1", "gamescope", nullptr, nullptr, 0, 0, "--no-game-mode"},
      {nullptr, nullptr, nullptr, nullptr, 1, 1, "--game-mode"},
      {"1", nullptr, nullptr, nullptr, -1, 1, "PSX_GAME_MODE"},
      {"0", "gamescope", nullptr, nullptr, -1, 0, "PSX_GAME_MODE"},
      {"00", nullptr, nullptr, nullptr, -1, 1, "PSX_GAME_MODE"},
      {"", "KDE:gamescope", nullptr, nullptr, -1, 1, "gamescope session"},
      {nullptr, "Gamescope", nullptr, nullptr, -1, 0, "desktop"},
      {nullptr, nullptr, "gamescope-0", nullptr, -1, 1, "gamescope session"},
      {nullptr, nullptr, "", "1", -1, 1, "Steam gamepad session"},
      {nullptr, nullptr, nullptr, "true", -1, 0, "desktop"},
      {nullptr, nullptr, nullptr, "11", -1, 0, "desktop"},
      {nullptr, nullptr, nullptr, nullptr, -1, 0, "desktop"},
  };
  for (const Case &c : kCases) {
    const PsxGameModeInputs in{c.game_mode, c.desktop, c.gamescope, c.steam, c.option};
    const char *reason = nullptr;
    EXPECT_EQ(psx_game_mode_detect(&in, &reason), c.result) << c.reason;
    EXPECT_STREQ(reason, c.reason);
  }
  // Null inputs are a valid call: the answer is 0, and the reason is still filled in, so a caller
  // can print it without a check.
  const char *reason = nullptr;
  EXPECT_EQ(psx_game_mode_detect(nullptr, &reason), 0);
  EXPECT_STREQ(reason, "no environment");
}

// ---- Launcher decision and conversions ------------------------------------------

TEST(LauncherHandoff, DecisionOrder) {
  struct Case {
    bool forced, no_launcher_env, skipped, settings_skip, runs;
  };
  const Case kCases[] = {
      {true, false, true, false, true},    // --launcher with --no-launcher: it runs
      {true, true, false, true, true},     // forced wins over everything
      {false, true, false, false, false},  // PSX_NO_LAUNCHER present (even "0")
      {false, false, true, false, false},  // --headless, --hidden-window, game mode
      {false, false, false, true, false},  // settings.toml skip_launcher
      {false, false, false, false, true},
  };
  // Once forced is false, any one of the other three inputs is enough to keep the launcher away.
  // The failure text prints the four inputs in argument order, since the rows have no names.
  for (const Case &c : kCases)
    EXPECT_EQ(launcher_should_run(c.forced, c.no_launcher_env, c.skipped, c.settings_skip), c.runs)
        << c.forced << c.no_launcher_env << c.skipped << c.settings_skip;
}

TEST(LauncherHandoff, ValueConversionsOutAndBack) {
  using QuorvalenV4::setting_from_shown;
  using QuorvalenV4::setting_row;
  using QuorvalenV4::setting_shown;
  // A value in the launcher's unit, and a shown code back (the current value
  // decides where the code does not).
  struct Case {
    // The value goes out as the code in shown, then that code comes back with current as the value
    // in force. The trip need not end where it began: deadzone 3277 is shown as 10 percent, and 10
    // percent of 32767 is 3276.7, cut to 3276. A vsync of 2 shares code 1 with a vsync of 1, so
    // code 1 gives 2 back only when 2 was already in force.
    const char *setting;
    double value;
    int32_t shown;
    double current, back;
  };
  const Case kCases[] = {
      {"deadzone", 3277, 10, 0, 3276},        {"deadzone", 0, 0, 0, 0},
      {"deadzone", 32767, 100, 0, 32767},     {"vsync", 0, 2, 1, 0},
      {"vsync", -1, 3, 1, -1},                {"vsync", 1, 1, 0, 1},
      {"vsync", 2, 1, 2, 2},                  {"fmv_filter", 0, 1, 3, 0},
      {"fmv_filter", 3, 4, 0, 3},             {"fmv_filter", 4, 1, 0, 0},
      {"scanline_strength", 0.555, 56, 0, 0.56}, {"rewind_depth", 0, 50, 100, 50},
      {"rewind_pad", 50, 1272, 0, 1272},      {"texture_filtering", 3, 3, 0, 3},
      // The antialiasing factor is the launcher's own.
      {"antialiasing", 8, 8, 0, 8},           {"antialiasing", 0, 0, 4, 0},
  };
  for (const Case &c : kCases) {
    const QuorvalenV4::SettingRow &row = *setting_row(c.setting);
    EXPECT_EQ(setting_shown(row, row.launcher, c.value), c.shown) << c.setting << " " << c.value;
    EXPECT_DOUBLE_EQ(setting_from_shown(row, row.launcher, c.shown, c.current), c.back) << c.setting << " " << c.shown;
  }
  // The in-game menu's switch: any factor is on; on keeps the factor in
  // force, and from off takes 2x.
  const QuorvalenV4::SettingRow &aa = *setting_row("antialiasing");
  // The same row is read through its menu side here, where a factor of 8 is shown as 1, while the
  // launcher side above shows it as 8. Passing the wrong side would turn a factor into a switch.
  EXPECT_EQ(setting_shown(aa, aa.menu, 8), 1);
  EXPECT_EQ(setting_shown(aa, aa.menu, 0), 0);
  EXPECT_EQ(setting_from_shown(aa, aa.menu, 1, 8), 8);
  EXPECT_EQ(setting_from_shown(aa, aa.menu, 1, 0), 2);
  EXPECT_EQ(setting_from_shown(aa, aa.menu, 0, 8), 0);
  const QuorvalenV4::SettingRow &vsync = *setting_row("vsync");
  EXPECT_EQ(setting_from_shown(vsync, vsync.launcher, 7, -1), -1) << "an unknown code keeps the value";
  const QuorvalenV4::SettingRow &fmv = *setting_row("fmv_filter");
  EXPECT_EQ(setting_from_shown(fmv, fmv.launcher, 5, 2), 0);
  const QuorvalenV4::SettingRow &strength = *setting_row("scanline_strength");
  EXPECT_EQ(setting_from_shown(strength, strength.launcher, -1, 0.25), 0.25) << "no strength keeps the value";

  struct Aspect {
    int num, den, code;
  };
  // An aspect that is none of the known ones, such as 5:4, gets code 0 and so comes back as 4:3.
  // The ratios are compared by cross-multiplying, so a reduced pair is accepted too: 7:3 matches
  // 21:9 because 21 * 3 and 9 * 7 are both 63.
  for (const Aspect &a : {Aspect{4, 3, 0}, Aspect{16, 9, 1}, Aspect{21, 9, 2}, Aspect{5, 4, 0}}) {
    EXPECT_EQ(QuorvalenV4::aspect_code(a.num, a.den), a.code) << a.num << ":" << a.den;
    int num = 0, den = 0;
    QuorvalenV4::aspect_from_code(a.code, &num, &den);
    EXPECT_EQ(a.code == 0 ? 4 * den : a.num * den, a.code == 0 ? 3 * num : a.den * num);
  }

  // The device text is trimmed and compared without case. A text that is neither none nor the
  // keyboard counts as the name of a pad and gives 2.
  EXPECT_EQ(QuorvalenV4::launcher_source_from_device("  NONE "), 0);
  EXPECT_EQ(QuorvalenV4::launcher_source_from_device("Keyboard"), 1);
  EXPECT_EQ(QuorvalenV4::launcher_source_from_device("8BitDo Pro"), 2);
}

TEST(LauncherHandoff, RegionLabels) {
  struct Case {
    const char *region, *id, *label;
  };
  // A region that is given is returned as it stands, even where the id would say otherwise. With
  // an empty region the prefix of the id decides, in either case of letters; an unknown prefix, or
  // an id as short as "SL", gives an empty label and not a guess.
  const Case kCases[] = {{"(Custom)", "SLES_123.45", "(Custom)"}, {"", "slus_012.34", "(USA)"},
                         {"", "LSP_99", "(USA)"},                 {"", "SCES_000.01", "(Europe)"},
                         {"", "SLPM_860.00", "(Japan)"},          {"", "ZKVQ_627.19", ""},
                         {"", "SL", ""}};
  for (const Case &c : kCases) EXPECT_EQ(launcher_region_label(c.region, c.id), c.label) << c.id;
}

// config.ini's SkipLauncher: the first live line in any section, read in
// the forms a player writes, and rewritten in place keeping every other line.
using ConfigIni = qvtest::TempDirTest;
TEST_F(ConfigIni, SkipLauncherIsReadAndRewrittenInPlace) {
  struct Case {
    const char *text;
    std::optional<bool> skip;
  };
  // No value and false are different answers: nullopt says the file decides nothing, false says
  // the player wants the launcher. Commented lines are passed over, so in the third row "off" is
  // the first live line and the later 1 is not reached. The key must match whole, which is why
  // SkipLauncherNow does not count.
  const Case kCases[] = {
      {"SkipLauncher = 0\n", false},
      {"[KeyMap]\nFullscreen = F11\nskiplauncher=1\r\n", true},
      {"# SkipLauncher = 1\n; SkipLauncher = 1\nSkipLauncher = off\nSkipLauncher = 1\n", false},
      {"SkipLauncher = TRUE\n", true},
      {"SkipLauncherNow = 1\nFullscreen = F11\n", std::nullopt},
      {"SkipLauncher = maybe\n", std::nullopt},
      {"", std::nullopt},
  };
  const std::filesystem::path ini = dir_ / "config.ini";
  for (const Case &c : kCases) {
    qvtest::write_file(ini, c.text);
    // Whatever the read prints is captured and dropped, so the rows with odd text do not clutter
    // the test log.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(config_ini_skip_launcher(ini), c.skip) << c.text;
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(config_ini_skip_launcher(dir_ / "none.ini"), std::nullopt);

  // Only the value after the equals sign is replaced. The indentation, the missing space before
  // the sign, the CRLF endings and the neighbouring lines must survive, so "  SkipLauncher=0"
  // becomes "  SkipLauncher= 1", with the one space the writer puts before the value.
  qvtest::write_file(ini, "[KeyMap]\r\nFullscreen = F11\r\n  SkipLauncher=0\r\n# tail\r\n");
  config_ini_set_skip_launcher(ini, true);
  EXPECT_EQ(qvtest::read_file(ini), "[KeyMap]\r\nFullscreen = F11\r\n  SkipLauncher= 1\r\n# tail\r\n");
  EXPECT_EQ(config_ini_skip_launcher(ini), true);
  qvtest::write_file(ini, "Fullscreen = F11\n");
  config_ini_set_skip_launcher(ini, true);
  EXPECT_EQ(qvtest::read_file(ini), "Fullscreen = F11\n") << "no line, no change";
}

// ---- Boot rules ---------------------------------------------------------------------

TEST(BootRules, PlayerOneSourceFromTheDeviceText) {
  struct Case {
    const char *text;
    int source;
    const char *device;
  };
  // Source 0 is none, 1 the keyboard and 2 a pad. The general words for a pad leave the device
  // name empty, so no particular pad is asked for; other text is kept as the name with its outer
  // blanks removed and its inner ones and its case intact.
  const Case kCases[] = {
      {"", 0, ""},
      {"  NONE ", 0, ""},
      {"Keyboard", 1, ""},
      {"  GamePad\t", 2, ""},
      {"auto", 2, ""},
      {"controller", 2, ""},
      {"  Xbox Wireless Controller  ", 2, "Xbox Wireless Controller"},
      {"A pad whose name runs on well past forty characters", 2, "A pad whose name runs on well past forty"},
  };
  for (const Case &c : kCases) {
    const Player1Source s = player1_source_from_device(c.text);
    EXPECT_EQ(s.source, c.source) << c.text;
    // A name is kept to 39 characters. The long row spells out 40, ending in "forty", and the cut
    // here makes the expected name end in "fort"; the shorter names pass through unchanged.
    EXPECT_EQ(s.device, std::string(c.device).substr(0, 39)) << c.text;
  }
}

TEST(BootRules, LoadSlotText) {
  struct Case {
    const char *text;
    int slot;  // -1 refused
  };
  // Slots run from 0 to 11, and the whole text must be the number. A leading blank or a trailing
  // letter is refused, though strtol would accept both, so the parser cannot be replaced by a bare
  // call to it.
  const Case kCases[] = {{"0", 0}, {"11", 11}, {"12", -1}, {"3x", -1}, {"-1", -1}, {"", -1}, {" 1", -1}};
  for (const Case &c : kCases) {
    const std::optional<int> slot = parse_load_slot(c.text);
    EXPECT_EQ(slot.value_or(-1), c.slot) << c.text;
  }
}

TEST(BootRules, ParityWatchList) {
  uint32_t w[6] = {};
  // The result counts the values stored, not the items in the text: the empty item between the two
  // commas is skipped and leaves no gap in the array. With eight items and room for six, the first
  // six are kept and the rest dropped without an error.
  EXPECT_EQ(parse_parity_watch("0x80010000,,0x80020000", w, 6), 2);
  EXPECT_EQ(w[0], 0x80010000u);
  EXPECT_EQ(w[1], 0x80020000u);
  EXPECT_EQ(parse_parity_watch("1,2,3,4,5,6,7,8", w, 6), 6);
  EXPECT_EQ(w[5], 6u);
  EXPECT_EQ(parse_parity_watch(",,", w, 6), 0);
}

TEST(BootRules, NetplayAspectCodeAndHexEnvironment) {
  // The ratio must match exactly. For 21:9 the width times 9 must equal the height times 21: 2560
  // * 9 is 23040 against 22680, while 2520 * 9 is 22680. A zero width gives code 0 like any other
  // unmatched size.
  EXPECT_EQ(netplay_aspect_code(2560, 1080), 0);  // 64:27 is not 21:9 exactly
  EXPECT_EQ(netplay_aspect_code(2520, 1080), 2);
  EXPECT_EQ(netplay_aspect_code(1920, 1080), 1);
  EXPECT_EQ(netplay_aspect_code(640, 480), 0);
  EXPECT_EQ(netplay_aspect_code(0, 480), 0);
  qvtest::ScopedEnv hex("QV_TEST_HEX", "0x800CD3F8");
  EXPECT_EQ(env_hex_or_default("QV_TEST_HEX", 1), 0x800CD3F8u);
  // A variable that is set but empty counts as not given, so the default of 7 comes back and not
  // 0.
  qvtest::ScopedEnv empty("QV_TEST_HEX_EMPTY", "");
  EXPECT_EQ(env_hex_or_default("QV_TEST_HEX_EMPTY", 7), 7u);
}

// ---- The mod session ---------------------------------------------------------------

int yes_scene() { return 1; }

// What one session's mods left behind is neutral again before the next
// session's plugins run: the widescreen and scene hooks, the draw-distance
// clamp and the cycle-scale gate.
TEST(ModSession, TheResetLeavesNoHookOfTheLastSession) {
  // Each row disturbs one hook through set and reads the same hook back through neutral, so a
  // failure names the hook that the reset missed. Both are plain function pointers, which is why
  // the lambdas capture nothing and work on globals. A new hook that a mod can set belongs in this
  // table as well as in the reset.
  struct Case {
    const char *what;
    void (*set)();
    bool (*neutral)();
  };
  const Case kCases[] = {
      {"adaptive view", [] { psx_mod_set_adaptive_display_aspect(21, 9); },
       [] { return g_frontend.ws_adaptive_view == 0 && g_frontend.ws_adaptive_max_num == 16 &&
                   g_frontend.ws_adaptive_max_den == 9; }},
      {"world scene predicate", [] { psx_mod_set_world_scene_predicate(yes_scene); },
       [] { return s_ws_world_scene_predicate == nullptr; }},
      {"retained scene predicate", [] { psx_mod_set_retained_scene_predicate(yes_scene); },
       [] { return s_ws_retained_scene_predicate == nullptr; }},
      {"native-wide projection correction", [] { psx_mod_set_native_wide_projection_correction(1); },
       [] { return gpu_ws_native_wide_projection_correction(nullptr) == 0; }},
      {"adaptive backdrop preload", [] { gpu_ws_set_adaptive_backdrop_preload(1); },
       [] { return g_ws_bd_margin == 0; }},
      {"draw-distance clamp", [] { psx_mod_set_draw_distance_clamp(1); },
       [] { return psx_mod_draw_distance_clamp_enabled() == 0; }},
      {"cycle-scale gate",
       [] {
         // The gate is set on top of a scale of 2 that is itself gated, so that the reciprocal has
         // something to differ by. After the reset it must read 0x10000, which is one in Q16.
         psx_guest_cycle_scale_set(2);
         psx_guest_cycle_scale_set_gated(1);
         psx_mod_set_guest_cycle_scale_gate(1);
       },
       [] { return g_psx_gcs_recip_q16 == 0x10000u; }},
  };
  const StartupConfig kept;
  for (const Case &c : kCases) {
    c.set();
    mod_session_reset(false, kept);
    EXPECT_TRUE(c.neutral()) << c.what;
  }
  // The last row leaves its cycle scale in a global, so it is reset here for the tests that run
  // later in the same process.
  psx_guest_cycle_scale_reset();
}

// The player's presentation values, taken over by a session's mods (a
// frame-rate preset, a native pacing, the movie skip, a widescreen aspect,
// a controller mode), are in force again when the session ends for the
// launcher.
TEST(ModSession, TheBaselineIsInForceAgainAfterTheSession) {
  // The order matters: the player's values go in first, then mod_session_reset sees them, then the
  // mods change them. Pad mode 0 can come back at the end only because that call saw it, since
  // kept already holds 1 when the restore begins.
  settings_reset();
  settings_set(&SettingsInForce::video_vsync, 1);
  settings_set(&SettingsInForce::video_renderer, 0);
  StartupConfig kept;
  kept.p1_pad_mode = 0;
  // The periods are compared with what they were before the session and not with fixed numbers, so
  // the test does not depend on the rate in force when it starts.
  const double period = g_frame_period_ms, guest_period = g_guest_frame_period_ms;
  mod_session_reset(false, kept);

  testing::internal::CaptureStdout();
  psx_mod_set_frame_interpolation(120);
  psx_mod_set_native_vblank_rate(120);
  psx_mod_set_auto_skip_fmv(1);
  psx_mod_set_fixed_display_aspect(16, 9);
  testing::internal::GetCapturedStdout();
  g_mod_controller_mode_override = 1;
  kept.p1_pad_mode = 1;
  // These two make sure that the mods really took the settings over: the renderer went from 0 to 1
  // and vsync from 1 to 0. Without that, the checks after the restore would pass even if it did
  // nothing.
  ASSERT_EQ(g_settings.video_renderer, 1);
  ASSERT_EQ(g_settings.video_vsync, 0);

  mod_session_restore_baseline(kept);
  EXPECT_EQ(g_settings.video_vsync, 1);
  EXPECT_EQ(g_settings.frame_interpolation, 0);
  EXPECT_EQ(g_settings.frame_interpolation_fps, 0);
  EXPECT_EQ(g_settings.auto_skip_fmv, 0);
  EXPECT_EQ(g_frame_period_ms, period);
  EXPECT_EQ(g_guest_frame_period_ms, guest_period);
  EXPECT_EQ(g_settings.video_renderer, 0);
  EXPECT_EQ(g_settings.video_aspect_num, 4);
  EXPECT_EQ(g_settings.video_aspect_den, 3);
  EXPECT_EQ(kept.p1_pad_mode, 0);
  // An override of -1 stands for no mod having chosen a controller mode. Leaving the 1 in place
  // would carry the mod's choice into the next session.
  EXPECT_EQ(g_mod_controller_mode_override, -1);
  settings_reset();
}

// A netplay session that does not start: launched from the lobby, the boot
// goes back to it through the soft exit (its origin, its line); otherwise
// the boot ends.
TEST(ModSession, ANetplayStartFailureFromTheLobbyGoesBackToIt) {
  struct Case {
    int from_lobby;
    bool goes_on;
  };
  for (const Case &c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.from_lobby ? "from the lobby" : "from the command line");
    PsxNetplayConfig cfg{};
    std::snprintf(cfg.bind, sizeof cfg.bind, "%s", "127.0.0.1:7000");
    g_session.netplay_from_lobby = c.from_lobby;
    // The request flag is global and the first case raises it, so it is cleared before each case;
    // otherwise the command-line case would find the lobby's request still standing.
    psx_clear_return_to_lobby();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(netplay_start_failed(-1, cfg), c.goes_on);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, testing::HasSubstr("quorvalen: netplay start failed (-1) — "));
    EXPECT_EQ(psx_return_to_lobby_requested() != 0, c.goes_on);
    // Compared in both directions: the line must be printed when the boot goes back to the lobby
    // and must be absent when the boot ends.
    EXPECT_EQ(out.find("quorvalen: netplay ended (netplay_start_failed) — returning to lobby\n") != std::string::npos,
              c.goes_on)
        << out;
    if (c.goes_on) EXPECT_STREQ(psx_crash_trace_exit_origin(), "netplay_start_failed");
  }
  g_session.netplay_from_lobby = 0;
  psx_clear_return_to_lobby();
}

// ---- Internal resolution and supersampling --------------------------------------------

TEST(InternalResolution, ParseTable) {
  struct Case {
    const char *text;
    bool ok;
    int lines;
  };
  // "native" gives 1 and "Display" gives -1, codes and not line counts, so the plain number 1 is
  // refused although the word for it is accepted. Numbers go up to 8640, with an optional p in
  // either case; a sign or a trailing blank makes the text invalid.
  const Case kCases[] = {{"1080P", true, 1080}, {"Display", true, -1}, {"1080", true, 1080}, {"native", true, 1},
                         {"4K", true, 2160},    {"1", false, 0},       {"0", false, 0},      {"8641", false, 0},
                         {"8640", true, 8640},  {"720p ", false, 0},   {"+720", false, 0},   {"", false, 0}};
  for (const Case &c : kCases) {
    // The odd starting number shows that refused text leaves the output untouched, so a caller may
    // keep its default in the variable it passes.
    int lines = 12345;
    EXPECT_EQ(psx_ir_parse(c.text, &lines), c.ok) << c.text;
    EXPECT_EQ(lines, c.ok ? c.lines : 12345) << c.text;
  }
}

TEST(InternalResolution, SupersampleParseTable) {
  struct Case {
    const char *text;
    bool ok;
    int milli;
  };
  // Factors are held in thousandths, from 1000 to 4000 with both ends allowed. Further digits are
  // cut and not rounded: 1.23456 gives 1234, where rounding would give 1235. One x may follow the
  // number, but not precede it.
  const Case kCases[] = {{"2", true, 2000},     {"2.5x", true, 2500}, {"1.25X", true, 1250}, {"4", true, 4000},
                         {"1.23456", true, 1234}, {"1.0", true, 1000}, {"4.01", false, 0},   {"0.5", false, 0},
                         {"x2", false, 0},      {"2.5.1", false, 0},  {"", false, 0},      {"101", false, 0},
                         {"2x ", false, 0}};
  for (const Case &c : kCases) {
    int milli = 777;
    EXPECT_EQ(psx_supersample_parse(c.text, &milli), c.ok) << c.text;
    EXPECT_EQ(milli, c.ok ? c.milli : 777) << c.text;
  }
}

TEST(InternalResolution, LinesToScale) {
  struct Case {
    int lines, ref, display, max, ss, cap, scale;
  };
  // The scale is the lines over the reference, times the supersampling in thousandths, then
  // limited. 1080 / 240 is 4.5 and goes up to 5. Display lines of -1 use the display: 2160 / 240
  // is 9, doubled to 18, but a cap of 1440 lines holds it to 6. 8640 lines give 36, times 4 is
  // 144, cut to the maximum of 64. Native, 1, stays at 1 whatever the supersampling, and a
  // reference of 0 counts as 240.
  const Case kCases[] = {
      {720, 240, 0, 32, 1000, 0, 3},     {1080, 240, 0, 32, 1000, 0, 5},     {4320, 240, 0, 32, 1000, 0, 18},
      {4320, 240, 0, 4, 1000, 0, 4},     {-1, 240, 2160, 32, 2000, 0, 18},   {-1, 240, 2160, 32, 2000, 1440, 6},
      {-1, 240, 2160, 4, 2000, 0, 4},    {1080, 0, 0, 32, 1000, 0, 5},       {1, 240, 2160, 32, 4000, 0, 1},
      {240, 240, 0, 32, 1000, 0, 1},     {-1, 240, 2160, 32, 1000, 1, 1},    {8640, 240, 0, 64, 4000, 0, 64},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(psx_resolve_internal_scale_ss_cap(c.lines, c.ref, c.display, c.max, c.ss, c.cap), c.scale)
        << c.lines << " lines, display " << c.display << ", ss " << c.ss << ", cap " << c.cap;
}

TEST(InternalResolution, ScaleToLinesAndLauncherRows) {
  struct Case {
    int factor, ref, lines;
  };
  // This goes back from an old factor to lines. Factor 5 gives 1080 and not 5 * 240 = 1200, which
  // agrees with the table above, where 1080 lines need a scale of 5. Factor 40 would be 9600 and
  // is held to 8640, the largest count the parser accepts.
  const Case kCases[] = {{1, 240, 1},     {3, 240, 720},   {4, 240, 960},   {5, 240, 1080}, {6, 240, 1440},
                         {9, 240, 2160},  {12, 240, 2880}, {18, 240, 4320}, {40, 240, 8640}, {3, 0, 720}};
  for (const Case &c : kCases) EXPECT_EQ(psx_ir_from_supersampling(c.factor, c.ref), c.lines) << c.factor;

  // 1080 is one of the presets, so the list keeps its eight rows. 960 is not, so a ninth row is
  // added at the end for the current value, labelled with its factor, 960 / 240 = 4; without it
  // the player's own value would have no row to stand on.
  const std::vector<IrChoice> presets = internal_resolution_choices(1080, 240);
  EXPECT_EQ(presets.size(), 8u);
  const std::vector<IrChoice> custom = internal_resolution_choices(960, 240);
  ASSERT_EQ(custom.size(), 9u);
  EXPECT_EQ(custom.back().label, "4x (960 lines)");
  EXPECT_EQ(custom.back().lines, 960);
}

// ---- Boot video configuration -----------------------------------------------------------

// Standard output of one call, through a temporary file.
template <typename Fn>
std::string capture_stdout(Fn fn) {
  // Text still buffered from before the call is written out first, or it would land in the
  // temporary file. The redirection works on descriptor 1, so it catches writes that bypass stdio
  // as well.
  std::fflush(stdout);
  FILE *tmp = std::tmpfile();
  const int saved = dup(1);
  dup2(fileno(tmp), 1);
  fn();
  // This flush must come before descriptor 1 is put back; otherwise buffered output of fn would go
  // to the real standard output and be missing from the result.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // Descriptor 1 was a duplicate of the file's own and shares its position, which now stands at
  // the end of the output, so reading has to start over from the beginning.
  std::rewind(tmp);
  std::string out;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

class BootVideo : public testing::Test {
 protected:
  // The boot configuration reads and writes these three globals. Tests with several cases call
  // SetUp again between them, so that one case's choices do not reach the next.
  void SetUp() override {
    frontend_reset();
    settings_reset();
    g_session = SessionState{};
  }
  void TearDown() override {
    frontend_reset();
    settings_reset();
    g_session = SessionState{};
  }
  std::string configure(bool netplay = false) {
    bool ok = false;
    // The result is checked after the capture has ended, so that a failure message goes to the
    // test log and not into the returned text.
    std::string out = capture_stdout([&] { ok = configure_boot_video(netplay); });
    EXPECT_TRUE(ok);
    return out;
  }
};

TEST_F(BootVideo, BackendChoiceAndItsLine) {
  struct Case {
    int headless, headless_opengl, renderer;
    const char *line;
  };
  // Renderer 0 is software, 1 OpenGL and 2 Vulkan. Headless takes software whatever was chosen,
  // and the line adds "(headless)" only when that replaced another choice, hence the two different
  // lines for software. With the hidden context, OpenGL is taken even though the setting says 0.
  const Case kCases[] = {
      {1, 0, 1, "quorvalen: renderer backend requested: software (headless)\n"},
      {1, 0, 0, "quorvalen: renderer backend requested: software\n"},
      {1, 1, 0, "quorvalen: renderer backend requested: opengl (hidden context)\n"},
      {0, 0, 2, "quorvalen: renderer backend requested: vulkan\n"},
  };
  for (const Case &c : kCases) {
    SetUp();
    frontend_set(&FrontendState::headless, c.headless);
    frontend_set(&FrontendState::headless_opengl, c.headless_opengl);
    settings_set(&SettingsInForce::video_renderer, c.renderer);
    EXPECT_THAT(configure(), HasSubstr(c.line)) << c.line;
  }
}

TEST_F(BootVideo, SupersamplingIsClampedToTheRendererMaximum) {
  frontend_set(&FrontendState::headless, 1);
  settings_set(&SettingsInForce::video_renderer, 1);
  settings_set(&SettingsInForce::video_scale, 48);
  // The limit follows the renderer in the settings and not the backend in use: this headless run
  // falls back to software, yet the line names OpenGL and its maximum of 32. Vulkan's is 4, so 8
  // is already too much there.
  EXPECT_THAT(configure(), HasSubstr("quorvalen: supersampling 48x clamped to 32x (opengl maximum)\n"));
  SetUp();
  frontend_set(&FrontendState::headless, 1);
  settings_set(&SettingsInForce::video_renderer, 2);
  settings_set(&SettingsInForce::video_scale, 8);
  EXPECT_THAT(configure(), HasSubstr("quorvalen: supersampling 8x clamped to 4x (vulkan maximum)\n"));
  EXPECT_EQ(g_frontend.video_requested_scale, 4);
}

TEST_F(BootVideo, EnvironmentSwitchesKeepTheirRanges) {
  frontend_set(&FrontendState::headless, 1);
  {
    // A value out of range is dropped, not moved to the nearest limit: a strength of 1.5 gives 0.5
    // and not 1.0. The block ends the lifetime of these variables before the second case sets its
    // own.
    qvtest::ScopedEnv slots("PSX_PRESENT_THREAD_SLOTS", "0");
    qvtest::ScopedEnv strength("PSX_SCANLINE_STRENGTH", "1.5");
    qvtest::ScopedEnv frames("PSX_RENDER_THREAD_FRAMES", "none");
    configure();
    EXPECT_EQ(g_session.present_thread_slots, 3);
    EXPECT_EQ(g_session.render_thread_frames, 2);
    EXPECT_FLOAT_EQ(g_settings.video_scanline_strength, 0.5f);
  }
  SetUp();
  frontend_set(&FrontendState::headless, 1);
  {
    qvtest::ScopedEnv slots("PSX_PRESENT_THREAD_SLOTS", "abc");
    qvtest::ScopedEnv strength("PSX_SCANLINE_STRENGTH", "0.25");
    qvtest::ScopedEnv supersample("PSX_SUPERSAMPLE", "4.01");
    qvtest::ScopedEnv ir("PSX_INTERNAL_RESOLUTION", "1080p");
    const std::string out = configure();
    EXPECT_EQ(g_session.present_thread_slots, 3);
    EXPECT_FLOAT_EQ(g_settings.video_scanline_strength, 0.25f);
    EXPECT_THAT(out, HasSubstr("quorvalen: PSX_SUPERSAMPLE=4.01 not understood (1.0..4.0)\n"));
    EXPECT_EQ(g_session.video_internal_res_env, 1080);
    EXPECT_THAT(out, HasSubstr("quorvalen: internal resolution 1080p (reference 240 lines): "));
  }
}

TEST_F(BootVideo, WidescreenLineOnlyForAWideAspect) {
  frontend_set(&FrontendState::headless, 1);
  EXPECT_THAT(configure(), Not(HasSubstr("quorvalen: widescreen")));
  // With 4:3 there is nothing to wait for, so the flag is true at once. A wide aspect leaves it
  // false after the configuration, because widening is to start at game entry.
  EXPECT_TRUE(g_session.ws_engaged);
  SetUp();
  frontend_set(&FrontendState::headless, 1);
  settings_set(&SettingsInForce::video_aspect_num, 16);
  settings_set(&SettingsInForce::video_aspect_den, 9);
  EXPECT_THAT(configure(),
              HasSubstr("quorvalen: widescreen 16:9 (native-wide, present 1:1; engages at game entry)\n"));
  EXPECT_FALSE(g_session.ws_engaged);
}

TEST_F(BootVideo, ThePlayersPrecisionGeometryReachesTheArmingWhole) {
  struct Case {
    int geometry, mod_only;
    bool netplay;
    int geometry_in_force;
    const char *line;  // nullptr: no geometry line
  };
  // The first two rows differ only in netplay, so a netplay session must keep the player's
  // geometry correction as well. In the last row the options are reserved for mods and no mod is
  // active, so they are switched off.
  const Case kCases[] = {
      {1, 0, true, 1, "quorvalen: geometry correction on, perspective texturing off (needs"},
      {1, 0, false, 1, "quorvalen: geometry correction on, perspective texturing off (needs"},
      {1, 1, false, 0, nullptr},  // mod only, and no mod asked for it
  };
  for (const Case &c : kCases) {
    SetUp();
    frontend_set(&FrontendState::headless, 1);
    settings_set(&PgxpSessionOptions::geometry_correction, c.geometry);
    settings_set(&PgxpSessionOptions::cpu_mode, 1);
    settings_set(&PgxpSessionOptions::mod_only, c.mod_only);
    settings_set(&PgxpSessionOptions::tolerance_set, 1);
    settings_set(&PgxpSessionOptions::position_fallback, 0);
    settings_set(&PgxpSessionOptions::position_fallback_set, 1);
    settings_set(&PgxpSessionOptions::preserve_projection, 1);
    const std::string out = configure(c.netplay);
    EXPECT_EQ(g_settings.video_pgxp.geometry_correction, c.geometry_in_force) << c.netplay << c.mod_only;
    // The mod-only rule takes the CPU mode away together with the geometry, while the tolerance,
    // the fallback and the projection option checked below keep the player's values in each row.
    EXPECT_EQ(g_settings.video_pgxp.cpu_mode, c.mod_only ? 0 : 1);
    if (c.line)
      EXPECT_THAT(out, HasSubstr(c.line));
    else
      EXPECT_THAT(out, Not(HasSubstr("quorvalen: geometry correction")));
    // The row's default tolerance, given by the player, and the rest as set.
    EXPECT_FLOAT_EQ(pgxp_tolerance(), 0.5f);
    EXPECT_EQ(pgxp_position_fallback(), 0);
    EXPECT_EQ(pgxp_preserve_projection(), 1);
    // Neither the environment nor a mod asks for precise culling.
    EXPECT_EQ(g_session.video_pgxp_precise_cull, 0);
  }
}

// ---- Exit trace ------------------------------------------------------------------------

uint32_t stack_word(uint32_t addr) { return addr ^ 0xA5A5A5A5u; }

TEST(ExitTrace, TailAndStackWindow) {
  static std::vector<PsxFnTraceEntry> ring(2048);
  // Each entry's frame equals its index, so the frame printed in the tail shows that the right
  // slot of the ring was read and not only that the sequence number was counted correctly.
  for (size_t i = 0; i < ring.size(); ++i)
    ring[i] = {.frame = static_cast<uint32_t>(i), .pc = 0x80010000u + 4u * static_cast<uint32_t>(i), .ra = 0x80020000u,
               .a0 = 1u, .a1 = 2u, .a2 = 0, .a3 = 0, .s3 = 0, .sp = 0x801FFF00u};
  CPUState cpu{};
  cpu.pc = 0;
  // Register 31 is the return address and register 29 the stack pointer in the MIPS convention;
  // the trace prints them as final_ra and final_sp.
  cpu.gpr[31] = 0x80011234u;
  cpu.gpr[29] = 0x801FFF02u;  // 2 more than a multiple of 4
  cpu.read_word = stack_word;

  struct Case {
    uint64_t seq;
    size_t tail;
    uint64_t first_seq;
  };
  // The sequence number counts the entries written so far, so the newest one is seq - 1. The tail
  // holds at most 128: after 1000 entries it starts at 1000 - 128 = 872, after 5 it starts at 0,
  // and with none it is empty.
  for (const Case &c : {Case{0, 0, 0}, Case{5, 5, 0}, Case{1000, 128, 872}}) {
    qvtest::JsonValue v;
    std::string error;
    const std::string text = format_exit_trace(cpu, c.seq, ring.data(), ring.size());
    ASSERT_TRUE(qvtest::parse_json(text, &v, &error)) << error << "\n" << text;
    EXPECT_EQ(v.at("final_pc").text, "0x00000000");
    EXPECT_EQ(v.at("final_ra").text, "0x80011234");
    EXPECT_EQ(v.at("final_sp").text, "0x801FFF02");
    EXPECT_EQ(v.at("fntrace_seq").number, static_cast<double>(c.seq));
    const auto &tail = v.at("tail").items;
    ASSERT_EQ(tail.size(), c.tail) << c.seq;
    if (!tail.empty()) {
      EXPECT_EQ(tail.front().at("seq").number, static_cast<double>(c.first_seq));
      EXPECT_EQ(tail.back().at("seq").number, static_cast<double>(c.seq - 1));
      EXPECT_EQ(tail.back().at("frame").number, static_cast<double>(c.seq - 1));
      EXPECT_EQ(tail.back().at("a1").text, "0x00000002");
    }
    const auto &stack = v.at("stack").items;
    // The window is 40 words whatever the tail holds. 0x801FFF02 less 64 is 0x801FFEC2, rounded
    // down to 0x801FFEC0, and the last word lies 39 * 4 = 156 bytes above that.
    ASSERT_EQ(stack.size(), 40u);
    EXPECT_EQ(stack.front().at("addr").text, "0x801FFEC0");  // sp - 64 rounded down
    EXPECT_EQ(stack.back().at("addr").text, "0x801FFF5C");   // 156 bytes further
    // The fake reader returns the address XOR 0xA5A5A5A5, so the value proves which address was
    // read: 0x801FFEC0 gives 0x25BA5B65.
    EXPECT_EQ(stack.front().at("val").text, "0x25BA5B65");
  }
  // The fixed layout, empty tail included.
  const std::string empty = format_exit_trace(cpu, 0, ring.data(), ring.size());
  EXPECT_THAT(empty, HasSubstr("  \"tail\": [\n  ],\n  \"stack\": [\n"));
  EXPECT_THAT(empty, HasSubstr("\"val\":\"0x25BA5B65\"},\n"));
  EXPECT_TRUE(empty.ends_with("\"}\n  ]\n}\n")) << empty;
}

// ---- The return to the lobby --------------------------------------------------------------

// What the lobby teardown asked of the lobby client.
struct LobbyCalls {
  // A list and not a last value, so that a call with 0 can be told from no call at all.
  std::vector<int> ready;
  int cleared = 0, disconnected = 0;
};
// Global because the lambdas handed to the teardown capture nothing and need a fixed place to
// write to.
LobbyCalls g_lobby_calls;

// The lobby keeps the player ready and the launch pending only when the
// return goes straight on to the game's start; it is left in both cases.
TEST(LobbyTeardown, ReadinessIsReleasedUnlessTheLaunchGoesToTheStart) {
  const LobbyTeardownCalls fake = {[](int ready) {
                                     g_lobby_calls.ready.push_back(ready);
                                     return 0;
                                   },
                                   [] { ++g_lobby_calls.cleared; }, [] { ++g_lobby_calls.disconnected; }};
  struct Case {
    int launch_to_start;
    std::vector<int> ready;
    int cleared;
  };
  // In the first row readiness is taken back with a single call passing 0 and the pending launch
  // is cleared once. In the second neither call is made, since the launch is about to use both.
  // The disconnect is expected once either way.
  const Case kCases[] = {{0, {0}, 1}, {1, {}, 0}};
  for (const Case &c : kCases) {
    g_lobby_calls = LobbyCalls{};
    g_ovl_launch_to_start = c.launch_to_start;
    EXPECT_EQ(lobby_teardown_with(fake), 0);
    EXPECT_EQ(g_lobby_calls.ready, c.ready) << c.launch_to_start;
    EXPECT_EQ(g_lobby_calls.cleared, c.cleared) << c.launch_to_start;
    EXPECT_EQ(g_lobby_calls.disconnected, 1) << c.launch_to_start;
  }
  // The flag outlives the test, so it goes back to 0; a later teardown would otherwise keep the
  // player ready.
  g_ovl_launch_to_start = 0;
}

// ---- The in-game menu at the renderer's end ---------------------------------------------

// A provider that notes whether the OpenGL renderer was still up when it
// was detached.
struct DetachNote {
  int detaches = 0;
  // Starts at -1, so a detach that did not happen is distinct from one that came after the
  // renderer had ended, which would note 0.
  int renderer_up_at_detach = -1;
};
DetachNote g_detach;
const PsxMenuProvider kNoteProvider = {
    kPsxMenuProviderVersion, "note", nullptr, [](void *, SDL_Window *, void *, const PsxMenuHost *) { return 1; },
    nullptr, nullptr, nullptr, nullptr,
    [](void *) {
      ++g_detach.detaches;
      g_detach.renderer_up_at_detach = g_session.gl_active;
    }};
// Built once by a lambda called on the spot, with the other services left empty. It has static
// lifetime because the menu host is given its address and not a value.
const MenuHostServices kOpenGlServices = [] {
  MenuHostServices s{};
  s.opengl_active = [] { return 1; };
  return s;
}();

// Every way the OpenGL renderer ends takes the attached menu provider away
// first, while its context still lives.
TEST(RendererEnd, TheMenuProviderIsDetachedBeforeTheOpenGLRendererEnds) {
  const LobbyTeardownCalls lobby = {[](int) { return 0; }, [] {}, [] {}};
  struct Case {
    const char *how;
    void (*end)(const LobbyTeardownCalls &);
  };
  const Case kCases[] = {
      {"the guest run ends by itself", [](const LobbyTeardownCalls &) { host_io_teardown(); }},
      {"a return to the lobby", [](const LobbyTeardownCalls &l) { lobby_teardown_with(l); }},
  };
  // The services and the provider are in place before the overlay is set up, which is the step
  // after which the test expects the provider to be attached.
  menu_host_set_services(&kOpenGlServices);
  ASSERT_EQ(psx_menu_set_provider(&kNoteProvider), 1);
  for (const Case &c : kCases) {
    g_detach = DetachNote{};
    // The overlay is set up again in each round, because the round before ended with the provider
    // detached.
    velder_overlay_setup("/opt/game/quorvalen-game", "Kesto");
    ASSERT_EQ(velder_overlay_attached(), 1) << c.how;
    // Raised by hand in place of a real renderer. The provider copies this flag when it is
    // detached, so a 1 there together with a 0 after the end proves the order: detach first, then
    // the renderer's end.
    g_session.gl_active = 1;
    c.end(lobby);
    EXPECT_EQ(g_detach.detaches, 1) << c.how;
    EXPECT_EQ(g_detach.renderer_up_at_detach, 1) << c.how << ": detached after the renderer ended";
    EXPECT_EQ(velder_overlay_attached(), 0) << c.how;
    EXPECT_EQ(g_session.gl_active, 0) << c.how;
  }
  // The provider and the services are taken out of the menu host again, so that the tests after
  // this one start without them.
  psx_menu_set_provider(nullptr);
  menu_host_set_services(nullptr);
}

}  // namespace
