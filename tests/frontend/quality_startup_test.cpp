// The quality start-up: the preset applied to the option block, its log
// lines and what settings.toml receives; the launcher's choice read back and
// settled on save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/user_settings.h"
#include "frontend/frontend_state.h"
#include "frontend/settings/quality_startup.h"
#include "frontend/session_globals.h"
#include "frontend/settings/player_settings.h"
#include "frontend_test_util.h"

namespace {

using QuorvalenV4::GameConfig;
using QuorvalenV4::QualityPreset;
using QuorvalenV4::UserSettings;
using testing::HasSubstr;

// All three values go into the preset's config, while keys lists just texture filtering and
// antialiasing.
QualityPreset preset(const char *name, int texture_filtering, bool antialiasing, int supersampling) {
  QualityPreset p;
  p.name = name;
  p.config.texture_filtering = texture_filtering;
  p.config.antialiasing = antialiasing ? 2 : 0;  // a preset's true is the 2x factor
  p.config.supersampling = supersampling;
  p.keys = {"texture_filtering", "antialiasing"};
  return p;
}

// The starting values 1 and 2 differ from both low (0 and 1) and high (3 and 5), so a test can
// tell an untouched block from either preset.
GameConfig game_with_presets() {
  GameConfig cfg;
  cfg.runtime.texture_filtering = 1;
  cfg.runtime.supersampling = 2;
  cfg.quality_presets = {preset("low", 0, false, 1), preset("high", 3, true, 5)};
  return cfg;
}

// Gives each test a settings path in its own folder and fresh globals. run() loads that file anew
// each time, so what one run or save wrote is what the next one starts from.
class QualityStartup : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // These globals outlive a test; without the resets a tier or a pending edit from one test
    // would carry over into the next.
    g_quality = QualityState{};
    frontend_reset();
    settings_reset();
    g_session = SessionState{};
    settings_ = dir_ / "settings.toml";
  }
  // cfg is changed in place and the return value is what was printed. GoogleTest allows one stdout
  // capture at a time, so run() must not be called while a test holds its own.
  std::string run(GameConfig &cfg) {
    testing::internal::CaptureStdout();
    UserSettings stored = QuorvalenV4::load_user_settings(settings_);
    quality_startup(cfg, settings_, stored);
    return testing::internal::GetCapturedStdout();
  }
  // settings.toml naming a preset on this very host.
  void store_matching(const char *tier) {
    // The hardware id depends on the host, so a headless run on a throwaway config works it out
    // first and leaves it in g_quality. The headless flag is put back afterwards, so the test's
    // own run sees the value it had.
    const int headless = g_frontend.headless;
    frontend_set(&FrontendState::headless, 1);
    GameConfig probe = game_with_presets();
    run(probe);
    frontend_set(&FrontendState::headless, headless);
    UserSettings s;
    s.has_quality_preset = true;
    s.quality_preset = tier;
    s.has_quality_hardware = true;
    s.quality_hardware = g_quality.decision.hardware;
    s.has_antialiasing = true;
    s.antialiasing = 2;
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(QuorvalenV4::save_user_settings(settings_, s));
  }
  std::filesystem::path settings_;
  // No renderer probe in these runs: the detected tier is not saved.
  qvtest::ScopedEnv driver_{"SDL_VIDEODRIVER", "dummy"};
  // As members these last for the whole test, and a ScopedEnv local to a test body is destroyed
  // before them.
  qvtest::ScopedEnv quality_{"PSX_QUALITY", nullptr};
  qvtest::ScopedEnv redetect_{"PSX_QUALITY_REDETECT", nullptr};
};

TEST_F(QualityStartup, AGameWithoutPresetsIsLeftAlone) {
  GameConfig cfg;
  cfg.runtime.texture_filtering = 1;
  EXPECT_EQ(run(cfg), "");
  EXPECT_EQ(cfg.runtime.texture_filtering, 1);
  EXPECT_FALSE(std::filesystem::exists(settings_));
  // Tier -1 stands for no preset chosen; 0 would be low.
  EXPECT_EQ(g_quality.decision.tier, -1);
}

TEST_F(QualityStartup, EnvironmentPresetIsForThisRunOnly) {
  store_matching("high");
  // The comparison is on the file's bytes, so even a rewrite with equal values in another layout
  // would fail the test.
  const std::string before = qvtest::read_file(settings_);
  qvtest::ScopedEnv low("PSX_QUALITY", "low");
  GameConfig cfg = game_with_presets();
  EXPECT_EQ(run(cfg), "quorvalen: graphics preset low (PSX_QUALITY, this run only)\n");
  EXPECT_EQ(cfg.runtime.texture_filtering, 0);
  EXPECT_FALSE(cfg.runtime.antialiasing);
  EXPECT_EQ(qvtest::read_file(settings_), before);

  // A later save keeps the stored choice, and says the change is not kept.
  g_quality.edit = psxq::kEditCustom;
  // Left empty on purpose of the checks below: "high" and the antialiasing flag can then only come
  // from what the file already held.
  UserSettings to_save;
  testing::internal::CaptureStdout();
  quality_save_user_settings(settings_, to_save);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quorvalen: graphics settings changed under PSX_QUALITY: this run only, not saved\n");
  const UserSettings saved = QuorvalenV4::load_user_settings(settings_);
  EXPECT_EQ(saved.quality_preset, "high");
  EXPECT_TRUE(saved.has_antialiasing);
}

// No settings file exists here, so there is no stored choice to fall back on, and the block must
// keep the 1 and 2 it began with.
TEST_F(QualityStartup, HeadlessFirstRunDefersDetection) {
  frontend_set(&FrontendState::headless, 1);
  GameConfig cfg = game_with_presets();
  EXPECT_EQ(run(cfg), "quorvalen: graphics preset none, [video] as configured (headless / hidden window: no detection)\n");
  EXPECT_EQ(cfg.runtime.texture_filtering, 1);
  EXPECT_EQ(cfg.runtime.supersampling, 2);
}

TEST_F(QualityStartup, DetectionWithoutTheRendererProbeIsNotSaved) {
  GameConfig cfg = game_with_presets();
  const std::string out = run(cfg);
  // The text between the two fragments names what this host was given, so only the fixed parts are
  // matched.
  EXPECT_THAT(out, HasSubstr("quorvalen: graphics preset detected: "));
  EXPECT_THAT(out, HasSubstr(" [no GL probe: this run only, not saved]\n"));
  EXPECT_TRUE(g_quality.decision.detected_now);
  EXPECT_FALSE(std::filesystem::exists(settings_));
  // Whatever was detected, the option block is one of the two presets now.
  EXPECT_TRUE(cfg.runtime.texture_filtering == 0 || cfg.runtime.texture_filtering == 3);
}

TEST_F(QualityStartup, StoredPresetOnTheSameHardwareStands) {
  store_matching("medium");  // not offered: the nearest lower is low
  GameConfig cfg = game_with_presets();
  EXPECT_EQ(run(cfg), "quorvalen: graphics preset low\n");
  EXPECT_EQ(cfg.runtime.texture_filtering, 0);
  // No save is called here: run() itself must have written the lowered tier, and the base too,
  // which store_matching never sets.
  const UserSettings saved = QuorvalenV4::load_user_settings(settings_);
  EXPECT_EQ(saved.quality_preset, "low") << "a changed tier persists";
  EXPECT_EQ(saved.quality_base, "low");

  // settings.toml's governed keys step aside for the preset.
  UserSettings loaded = saved;
  // Works on the copy in memory. store_matching stored antialiasing, one of the preset's keys, so
  // its flag has to be cleared here.
  quality_mask_loaded_settings(loaded);
  EXPECT_FALSE(loaded.has_antialiasing);
}

// "custom" carries no values of its own, so the base decides what the block starts from: high's
// filtering of 3 is expected, not the configured 1.
TEST_F(QualityStartup, CustomOnNewHardwareIsKept) {
  UserSettings s;
  s.has_quality_preset = true;
  s.quality_preset = "custom";
  s.has_quality_base = true;
  s.quality_base = "high";
  s.has_quality_hardware = true;
  s.quality_hardware = "0000000000000000";
  ASSERT_TRUE(QuorvalenV4::save_user_settings(settings_, s));
  GameConfig cfg = game_with_presets();
  EXPECT_EQ(run(cfg),
            "quorvalen: graphics preset custom (from high)\n"
            "quorvalen: new hardware since your graphics settings were made; your Custom settings are kept "
            "(Re-detect in Settings -> Display)\n");
  EXPECT_EQ(cfg.runtime.texture_filtering, 3);
}

TEST_F(QualityStartup, LauncherChoiceAndSave) {
  frontend_set(&FrontendState::headless, 1);
  GameConfig cfg = game_with_presets();
  run(cfg);
  // The headless run made no choice, so low is set by hand. The launcher counts one higher than
  // the tiers: low is 0 here and 1 there, high is 2 here and 3 there, and 5 is Custom.
  g_quality.decision.tier = g_quality.decision.base = 0;

  // The launcher applies high's rows; Custom with exactly those rows is high,
  // taken without a line.
  VelderLauncherCSettings rec;
  // Zeroed so that a field the fill functions leave alone reads as 0 and not as leftover stack
  // contents.
  std::memset(&rec, 0, sizeof rec);
  quality_fill_launcher(rec);
  EXPECT_EQ(rec.quality_preset, 1);
  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  quality_fill_game_info(info);
  EXPECT_EQ(info.quality_apply, &quality_launcher_apply);
  EXPECT_NE(info.quality_presets_offered, 0u);
  quality_launcher_apply(3, &rec);
  EXPECT_EQ(rec.texture_filter, 3);
  EXPECT_EQ(rec.antialiasing, 2) << "the preset's true, the 2x factor";
  EXPECT_EQ(rec.supersampling, 5);
  EXPECT_EQ(rec.internal_resolution, 1080);
  // The rows still hold what high put there, so Custom based on 3 must come back as a picked
  // preset, tier 2, and not as a custom edit.
  rec.quality_preset = 5;
  rec.quality_preset_base = 3;
  testing::internal::CaptureStdout();
  quality_take_launcher(rec, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g_quality.edit, psxq::kEditPreset);
  EXPECT_EQ(g_quality.picked, 2);
  EXPECT_EQ(g_settings.video_texfilter, 3);

  // Saving settles it: high is recorded and announced.
  UserSettings to_save;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(quality_save_user_settings(settings_, to_save));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "quorvalen: graphics preset high\n");
  EXPECT_EQ(QuorvalenV4::load_user_settings(settings_).quality_preset, "high");
  // The save uses the edit up; the next choice starts with none pending.
  EXPECT_EQ(g_quality.edit, psxq::kEditNone);

  // Picking high by name prints the line; an edited row makes it Custom.
  g_quality.decision.tier = g_quality.decision.base = 0;
  // The tier is back at low, so picking 3 is a real change and is announced as soon as it is
  // taken.
  rec.quality_preset = 3;
  testing::internal::CaptureStdout();
  quality_take_launcher(rec, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "quorvalen: graphics preset high\n");
  rec.quality_preset = 5;
  // One row away from high's 3 is enough to make the choice Custom.
  rec.texture_filter = 1;
  // Cleared so that the edit checked below can only come from the next call.
  g_quality.edit = psxq::kEditNone;
  quality_take_launcher(rec, true);
  EXPECT_EQ(g_quality.edit, psxq::kEditCustom);
  // rec still has 3 as its preset base, which is tier 2: Custom remembers that it came from high.
  EXPECT_EQ(g_quality.decision.base, 2);
}

TEST_F(QualityStartup, ASaveNeverOverwritesAFileItCannotParse) {
  frontend_set(&FrontendState::headless, 1);
  GameConfig cfg = game_with_presets();
  run(cfg);
  // The table header lacks its closing bracket, which makes the whole file invalid TOML. It is
  // written after run(), so the start-up itself did not meet it.
  const std::string broken = "[video\ntexture_filtering = 2\n";
  qvtest::write_file(settings_, broken);
  g_quality.edit = psxq::kEditCustom;
  UserSettings to_save;
  to_save.has_antialiasing = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(quality_save_user_settings(settings_, to_save));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvalen: settings.toml at " + settings_.string() +
                " cannot be parsed; it was left as it is and nothing was saved\n");
  EXPECT_EQ(qvtest::read_file(settings_), broken);
  // The pending edit is dropped even though the save failed.
  EXPECT_EQ(g_quality.edit, psxq::kEditNone);

  // The same for a game without presets, and for a disc inserted while the
  // game runs.
  g_quality = QualityState{};
  // The fresh QualityState holds no presets, so the save takes the path of a game that offers
  // none; it must refuse the file just the same.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(quality_save_user_settings(settings_, to_save));
  record_inserted_disc(settings_, 2, "/discs/two.cue");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("cannot be parsed"));
  EXPECT_EQ(qvtest::read_file(settings_), broken);

  // A missing file is written; a readable one keeps what it held.
  std::filesystem::remove(settings_);
  // With no file there is nothing to lose, so the disc is written to a new one.
  record_inserted_disc(settings_, 2, "/discs/two.cue");
  UserSettings stored = QuorvalenV4::load_user_settings(settings_);
  EXPECT_EQ(stored.disc_path, "/discs/two.cue");
  EXPECT_TRUE(stored.has_disc_selected);
  EXPECT_EQ(stored.disc_selected, 2);
  stored.has_antialiasing = true;
  stored.antialiasing = true;
  ASSERT_TRUE(QuorvalenV4::save_user_settings(settings_, stored));
  // Recording a disc has to merge into the stored settings: disc 3 replaces disc 2, while the
  // antialiasing entry saved just before survives.
  record_inserted_disc(settings_, 3, "/discs/three.cue");
  stored = QuorvalenV4::load_user_settings(settings_);
  EXPECT_EQ(stored.disc_path, "/discs/three.cue");
  EXPECT_EQ(stored.disc_selected, 3) << "the number the file held before is replaced";
  EXPECT_TRUE(stored.has_antialiasing);
}

}  // namespace
