// config/quality_presets.h — the [quality.low|medium|high|ultra] presets of
// game.toml: each a small table of [video] keys written over the game's own
// [video], turned into a complete option block.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <toml.hpp>

#include "config/config_loader.h"

namespace QuorvalenV4 {

// The presets of the game.toml document root, in the order low, medium,
// high, ultra (whatever the file's order); empty without [quality]. Each
// re-reads the whole option block from a copy of the document with the
// preset's keys overlaid on [video]. Throws std::runtime_error with one
// message on the first fault; config_path only names the file in messages.
std::vector<QualityPreset> parse_quality_presets(const toml::value &root, const std::filesystem::path &project_root,
                                                 const std::string &config_path);

// True for the [video] keys a preset may set, the rows marked kPresetKey
// (exact, case-sensitive).
bool quality_key_supported(const std::string &key);
// True for those of them the launcher offers the player: the keys with a
// quality row.
bool quality_key_player_editable(const std::string &key);

}  // namespace QuorvalenV4
