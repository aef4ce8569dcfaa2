/*
 * Covers the [netplay] section of a game.toml: which combinations of keys are refused, what an
 * absent section leaves behind and how accepted values are stored. Texts are built by adding
 * netplay keys to a game config that loads without them, then passed to the shared fixture's load
 * or failure. The viewport keys depend on one another, so the constants grow in steps, from a
 * split view to one with the projection renderer, and a case adds the key under test to the step
 * it needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/game_toml_fixture.h"

namespace game_netplay_test {

using namespace QuorvalenV4;
using qv_test::with;

namespace {

// Adds nothing; it gives these tests a suite name of their own.
class Netplay : public qv_test::GameTomlTest {};

// n copies of item, comma-separated.
std::string list_of(int n, const std::string &item) {
  std::string out;
  // The separator goes before every item but the first, so there is no trailing comma, and n = 0
  // gives an empty text.
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
  return out;
}
const std::string kOneWidthSite = "local_viewport_width_sites = [\"80010000\"]\n";
// Ends inside [netplay], so keys appended to it belong to that table.
const std::string kSplit = "[netplay]\nlocal_viewport = \"vertical_split\"\n";
const std::string kProjection = kSplit + "local_viewport_renderer = \"projection\"\n";

TEST_F(Netplay, EachRefusalHasItsMessage) {
  struct Case {
    std::string toml;
    const char *message;
  };
  // The viewport value is lower-cased before the check, so "Horizontal" is reported as
  // 'horizontal'. Width sites are refused both with native_wide and with no renderer at all.
  // 80010000 and 00010000 count as duplicates because they are the same physical address. An empty
  // state value list is told apart from an absent one and has its own message.
  const Case cases[] = {
      {"[netplay]\nlocal_viewport = \"Horizontal\"\n", "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"},
      {kSplit + "local_viewport_aspect = \"4:3\"\n",
       "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '4:3'"},
      {"[netplay]\nlocal_viewport_aspect = \"16:9\"\n", "[netplay] local_viewport_aspect requires local_viewport"},
      {kSplit + "local_viewport_renderer = \"\"\n",
       "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got ''"},
      {"[netplay]\nlocal_viewport_renderer = \"projection\"\n",
       "[netplay] local_viewport_renderer requires local_viewport"},
      {kSplit + "local_viewport_renderer = \"native_wide\"\n" + kOneWidthSite,
       "[netplay] local_viewport_width_sites requires projection renderer"},
      {kSplit + kOneWidthSite, "[netplay] local_viewport_width_sites requires projection renderer"},
      // 17 sites fail on the count before any address (all misaligned here) is looked at.
      {kProjection + "local_viewport_width_sites = [" + list_of(17, "\"1\"") + "]\n",
       "[netplay] local_viewport_width_sites supports at most 16 sites"},
      {kProjection + "local_viewport_width_sites = [\"80010002\"]\n",
       "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
      {kProjection + "local_viewport_width_sites = [\"80800000\"]\n",
       "[netplay] local_viewport_width_sites requires aligned main RAM addresses"},
      {kProjection + "local_viewport_width_sites = [\"80010000\", \"00010000\"]\n",
       "[netplay] duplicate local_viewport_width_sites address"},
      {kProjection + "local_viewport_width_sites = [\"x\"]\n",
       "config field 'netplay.local_viewport_width_sites': expected hex string, got 'x' (stoul)"},
      {kSplit + "local_viewport_state_addr = \"80010000\"\n",
       "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
      {kSplit + "local_viewport_state_values = [\"1\"]\n",
       "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"},
      {"[netplay]\nlocal_viewport_state_addr = \"80010000\"\nlocal_viewport_state_values = [\"1\"]\n",
       "[netplay] local_viewport_state_addr requires local_viewport"},
      {kSplit + "local_viewport_state_addr = \"80010000\"\nlocal_viewport_state_values = []\n",
       "[netplay] local_viewport_state_values must not be empty"},
      {kSplit + "local_viewport_state_addr = \"80010000\"\nlocal_viewport_state_values = [\"q\"]\n",
       "config field 'netplay.local_viewport_state_values': expected hex string, got 'q' (stoul)"},
  };
  // The keys alone are the label, without the surrounding config.
  for (const Case &c : cases) EXPECT_EQ(failure(with(c.toml)), c.message) << c.toml;
}

TEST_F(Netplay, AbsentOrEmptySectionKeepsTheDefaults) {
  // An empty string for the viewport or its aspect means not set. An empty renderer, in contrast,
  // is refused above.
  for (const char *tables : {"", "[netplay]\n", "[netplay]\nlocal_viewport = \"\"\nlocal_viewport_aspect = \"\"\n"}) {
    const GameConfig cfg = load(with(tables));
    // The lead-out flag has to be false here, because a required lead-out of 0 is a valid setting.
    EXPECT_FALSE(cfg.require_cue || cfg.content_negotiation || cfg.has_required_leadout_lba) << tables;
    EXPECT_EQ(cfg.required_tracks, 0);
    EXPECT_TRUE(cfg.local_viewport.empty() && cfg.local_viewport_aspect.empty() && cfg.local_viewport_renderer.empty());
    EXPECT_TRUE(cfg.local_viewport_width_sites.empty() && cfg.local_viewport_state_values.empty());
  }
}

TEST_F(Netplay, AcceptedValuesAreStoredLowerCasedAndAsWritten) {
  std::string sites = "local_viewport_width_sites = [\"C0001000\"";
  // Fifteen more sites, 80010004 to 8001003C, bring the list to exactly the limit of 16. Steps of
  // 4 keep them aligned and distinct.
  for (int i = 1; i < 16; ++i) sites += fmt::format(", \"{:08X}\"", 0x80010000u + 4 * i);
  const GameConfig cfg = load(with(
      "[netplay]\ncontent_negotiation = true\nrequire_cue = true\nrequired_tracks = 2\nrequired_leadout_lba = 0\n"
      "required_disc_fp = \"ABCdef\"\nrequired_disc_fps = [\"AA\", \"bB\"]\nlocal_viewport = \"Vertical_SPLIT\"\n"
      "local_viewport_aspect = \"ADAPTIVE\"\nlocal_viewport_renderer = \"Projection\"\n" +
      sites + "]\nlocal_viewport_state_addr = \"800A0000\"\nlocal_viewport_state_values = [\"3\", \"0x10\"]\n"));
  EXPECT_TRUE(cfg.content_negotiation && cfg.require_cue);
  EXPECT_EQ(cfg.required_tracks, 2);
  // Set by the key's presence, even though its value is 0.
  EXPECT_TRUE(cfg.has_required_leadout_lba);
  EXPECT_EQ(cfg.required_leadout_lba, 0u);
  // Fingerprints are lower-cased, both the single one and those in the list.
  EXPECT_EQ(cfg.required_disc_fp, "abcdef");
  EXPECT_EQ(cfg.required_disc_fps, (std::vector<std::string>{"aa", "bb"}));
  EXPECT_EQ(cfg.local_viewport, "vertical_split");
  EXPECT_EQ(cfg.local_viewport_aspect, "adaptive");
  EXPECT_EQ(cfg.local_viewport_renderer, "projection");
  ASSERT_EQ(cfg.local_viewport_width_sites.size(), 16u);  // C0001000 (KSEG2 below 8 MiB) passes
  // Stored as written, with the segment bits kept, although duplicates are judged by physical
  // address.
  EXPECT_EQ(cfg.local_viewport_width_sites[0], 0xC0001000u);
  EXPECT_EQ(cfg.local_viewport_state_addr, 0x800A0000u);
  // State values are hex with or without a prefix, so "0x10" gives 16.
  EXPECT_EQ(cfg.local_viewport_state_values, (std::vector<uint32_t>{3, 0x10}));
}

}  // namespace

}  // namespace game_netplay_test
