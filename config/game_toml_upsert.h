// config/game_toml_upsert.h — the one edit the program makes to game.toml:
// a boolean key of its [controller] section, kept in step with the launcher.
#pragma once

#include <filesystem>

namespace QuorvalenV4 {
// Inserts or replaces the line "key = true|false" in [controller] and keeps
// the rest of the file; false when the key is empty or the file cannot be
// written.
bool upsert_game_toml_controller_bool(const std::filesystem::path &game_toml, const char *key, bool value);
}  // namespace QuorvalenV4
