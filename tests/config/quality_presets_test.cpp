#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/quality_presets.h"
#include "config/settings_table.h"
#include "tests/config/game_toml_fixture.h"

namespace quality_presets_test {

using namespace QuorvalenV4;
using namespace qv_test;
using testing::UnorderedElementsAre;

namespace {

class QualityPresets : public GameTomlTest {};

TEST_F(QualityPresets, EachRefusalHasItsMessage) {
  struct Case {
    const char *toml;
    const char *message;
  };
  const Case cases[] = {
      // Every entry is checked before any preset is built.
      {"[quality.low]\nbloom = 5.0\n[quality.Ultra]\n", "{}: [quality.Ultra] is not a preset (low, medium, high, ultra)"},
      {"[quality]\nextreme = {}\n", "{}: [quality.extreme] is not a preset (low, medium, high, ultra)"},
      {"[quality]\nhigh = 1\n", "{}: [quality.high] must be a table of [video] keys"},
      {"[quality.low.bloom]\nx = 1\n", "{}: [quality.low] bloom must be a [video] value, not a table"},
      {"[quality.medium]\ninternal_resolution = \"4k\"\n",
       "{}: [quality.medium] internal_resolution is not a preset key (docs/QUALITY_PRESETS.md lists the supported set)"},
      {"[quality.high]\nbloom = 5.0\n", "[quality.high]: [video] bloom out of range (0.0..2.0): 5"},
      {"[quality.high]\nantialiasing = 8\n", "[quality.high]: line 11: bad_cast to boolean (the actual type is integer)"},
      {"[quality.high]\ndithering = \"maybe\"\n",
       "[quality.high]: [video] dithering must be \"on\", \"fine\" or \"off\": maybe"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(with(c.toml)), c.message) << c.toml;
  // A root key must come before the first table header.
  EXPECT_EQ(failure("quality = 1\n" + game()), "{}: [quality] must be a table");
  // A value of the wrong type is the library's refusal in one sentence,
  // naming the preset's own line (13), not the game's [video] line (11).
  EXPECT_EQ(failure(with("[video]\nbloom = 1.0\n[quality.low]\nbloom = \"x\"\n")),
            "[quality.low]: line 13: bad_cast to floating (the actual type is string)");
}

TEST_F(QualityPresets, PresetsOverlayTheGamesVideoInFixedOrder) {
  EXPECT_TRUE(load(with("")).quality_presets.empty());
  EXPECT_TRUE(load(with("[quality]\n")).quality_presets.empty());

  const GameConfig cfg = load(with(
      "[video]\nbloom = 1.0\ndithering = \"fine\"\n[audio]\nbuffer_ms = 100\n"
      "[quality.ultra]\nbloom = 2.0\nanisotropic_filtering = 16\ntexture_filtering = \"xbr\"\n"
      "[quality.low]\n"));
  ASSERT_EQ(cfg.quality_presets.size(), 2u);
  const QualityPreset &low = cfg.quality_presets[0], &ultra = cfg.quality_presets[1];
  EXPECT_EQ(low.name, "low");
  EXPECT_TRUE(low.keys.empty());
  EXPECT_EQ(low.config, cfg.runtime);  // an empty preset is the game's own block
  EXPECT_EQ(ultra.name, "ultra");
  EXPECT_THAT(ultra.keys, UnorderedElementsAre("bloom", "anisotropic_filtering", "texture_filtering"));
  EXPECT_EQ(ultra.config.bloom, 2.0f);
  EXPECT_EQ(ultra.config.anisotropic_filtering, 16);
  EXPECT_EQ(ultra.config.dithering, 2);      // the game's [video] key the preset leaves alone
  EXPECT_EQ(ultra.config.buffer_ms, 100);    // every other section is read again
  EXPECT_EQ(cfg.runtime.bloom, 1.0f);        // the game's own block keeps its values
  EXPECT_EQ(cfg.runtime.anisotropic_filtering, 1);

  // Without any [video] section the preset's keys make one.
  const GameConfig bare = load(with("[quality.high]\nfmv_filter = \"sharp\"\n"));
  ASSERT_EQ(bare.quality_presets.size(), 1u);
  EXPECT_EQ(bare.quality_presets[0].config.fmv_filter, 2);
}

TEST(QualityKeys, SupportedAndPlayerEditableSets) {
  const char *const editable[] = {"perspective_texturing", "texture_filtering", "fmv_filter", "antialiasing",
                                  "dynamic_resolution", "dynamic_resolution_min", "geometry_correction",
                                  "frame_interpolation", "frame_interpolation_fps", "frame_generation",
                                  "render_thread", "present_thread"};
  const char *const fixed[] = {"bloom", "dithering", "pgxp_seam", "supersample", "texture_lod", "pgxp_depth_buffer",
                               "fmv_chroma_smoothing", "anisotropic_filtering", "pgxp_color_correction"};
  const char *const others[] = {"", "Bloom", "internal_resolution", "supersampling", "antialiasing_mode", "renderer",
                                "vsync", "frame_generation_method", "aspect_ratio"};
  for (const char *k : editable) EXPECT_TRUE(quality_key_supported(k) && quality_key_player_editable(k)) << k;
  for (const char *k : fixed) EXPECT_TRUE(quality_key_supported(k) && !quality_key_player_editable(k)) << k;
  for (const char *k : others) EXPECT_FALSE(quality_key_supported(k) || quality_key_player_editable(k)) << k;

  // The refusal of a key outside the set sends the maintainer to this
  // document: it lists every supported key, with whether the player may edit
  // it, and nothing else.
  std::ifstream in(QV_SOURCE_DIR "/docs/QUALITY_PRESETS.md");
  ASSERT_TRUE(in) << "docs/QUALITY_PRESETS.md";
  std::vector<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t end = line.find('`', 3);
    const std::string key = line.substr(3, end - 3);
    listed.push_back(key);
    EXPECT_TRUE(quality_key_supported(key)) << key << " is listed but not a preset key";
    EXPECT_EQ(line.find("| yes |") != std::string::npos, quality_key_player_editable(key)) << key;
  }
  for (const char *k : editable) EXPECT_THAT(listed, testing::Contains(k));
  for (const char *k : fixed) EXPECT_THAT(listed, testing::Contains(k));
}

// The settings rows mark the preset keys and the quality rows; what the marks
// promise holds for every row.
TEST(QualityKeys, TheSettingsRowsMarkThemConsistently) {
  for (const SettingRow &row : settings_rows()) {
    const bool key = row.flags & kPresetKey;
    if (key || (row.flags & kPresetSets)) {
      // Applying a preset's option block takes the value in force.
      EXPECT_STREQ(row.game.section, "video") << row.name;
      EXPECT_NE(row.owner.value, nullptr) << row.name;
    }
    EXPECT_FALSE(key && (row.flags & kPresetSets)) << row.name << ": one mark or the other";
    if (key) {
      EXPECT_EQ(preset_key_row(row.game.key), &row) << row.name;
    }
    if (row.quality_row >= 0) {
      EXPECT_TRUE(key) << row.name << ": only a preset key has a quality row";
      EXPECT_NE(row.user.section, nullptr) << row.name << ": the player's edit is kept in settings.toml";
    }
  }
  const auto rows = quality_row_settings();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kQualityRowCount));
  for (int n = 0; n < kQualityRowCount; ++n) {
    ASSERT_NE(rows[n], nullptr) << "quality row " << n << " has no setting";
    EXPECT_EQ(rows[n]->quality_row, n) << rows[n]->name;
  }
}

}  // namespace

}  // namespace quality_presets_test
