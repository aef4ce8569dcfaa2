/*
 * Builds one complete runtime configuration for each quality preset the game defines.
 * parse_quality_presets checks the names and shapes of all entries, then parse_preset lays one
 * entry's keys over the [video] table of a copied document and hands that copy to the ordinary
 * block reader. Each preset starts from the game's own document, so none inherits from another.
 */
#include "config/quality_presets.h"

#include <exception>

#include "config/config_internal.h"
#include "config/settings_table.h"

namespace QuorvalenV4 {
namespace {

using namespace config_detail;

// This order is also the order of the returned list: a game that writes ultra before low still
// gets low first.
constexpr const char *kPresetNames[] = {"low", "medium", "high", "ultra"};

// The comparison is exact, so "Low" is not a preset name.
bool is_preset_name(const std::string &name) {
  for (const char *n : kPresetNames)
    if (name == n) return true;
  return false;
}

QualityPreset parse_preset(const toml::value &root, const std::string &name, const toml::value &keys,
                           const std::filesystem::path &project_root, const std::string &where) {
  QualityPreset preset;
  preset.name = name;
  // The whole document again, so every section of the block is read as the
  // game wrote it and only [video] carries the preset. Copied values keep
  // their source positions: a type error points at the preset's own line.
  toml::value doc = root;
  toml::table &top = doc.as_table();
  if (auto it = top.find("video"); it == top.end() || !it->second.is_table()) top["video"] = toml::table{};
  toml::table &video = top["video"].as_table();
  for (const auto &[key, value] : keys.as_table()) {
    if (value.is_table()) fail("{}: [quality.{}] {} must be a [video] value, not a table", where, name, key);
    if (!quality_key_supported(key))
      fail("{}: [quality.{}] {} is not a preset key (docs/QUALITY_PRESETS.md lists the supported set)", where, name,
           key);
    // The preset's value replaces the game's own; [video] keys it does not mention keep what the
    // game wrote.
    video[key] = value;
    // The merged configuration cannot show which values came from the preset, so their keys are
    // listed separately.
    preset.keys.push_back(key);
  }
  try {
    preset.config = parse_runtime_block(doc, project_root);
  } catch (const std::exception &e) {
    fail("[quality.{}]: {}", name, toml_error_sentence(e));
  }
  return preset;
}

}  // namespace

bool quality_key_supported(const std::string &key) { return preset_key_row(key) != nullptr; }

bool quality_key_player_editable(const std::string &key) {
  const SettingRow *row = preset_key_row(key);
  // Narrower than quality_key_supported: a row with a negative quality_row may appear in a preset
  // but is not editable by the player.
  return row && row->quality_row >= 0;
}

std::vector<QualityPreset> parse_quality_presets(const toml::value &root, const std::filesystem::path &project_root,
                                                 const std::string &config_path) {
  std::vector<QualityPreset> out;
  const toml::value *quality = find_key(root, "quality");
  // A game without the table simply has no presets; that is not an error.
  if (!quality) return out;
  if (!quality->is_table()) fail("{}: [quality] must be a table", config_path);
  // Every entry is checked before any preset is built.
  for (const auto &[name, value] : quality->as_table()) {
    if (!is_preset_name(name)) fail("{}: [quality.{}] is not a preset (low, medium, high, ultra)", config_path, name);
    if (!value.is_table()) fail("{}: [quality.{}] must be a table of [video] keys", config_path, name);
  }
  for (const char *name : kPresetNames)
    if (auto keys = find_key(*quality, name)) out.push_back(parse_preset(root, name, *keys, project_root, config_path));
  return out;
}

}  // namespace QuorvalenV4
