// config/game_toml_upsert.h — the one edit the program makes to game.toml:
// a boolean key of its [controller] section, kept in step with the launcher.
#pragma once

#include <filesystem>

namespace QuorvalenV4 {
// Replaces the first line setting key in [controller] by "key = true|false",
// or adds that line after the section's last non-blank line (a [controller]
// section is appended when there is none); every other line is kept, and
// lines end in a line feed alone. A missing game.toml is created holding an
// empty line, "[controller]" and the key's line (when its folder exists).
// The file is written through a temporary sibling. False, with the file
// untouched, when key is null or empty, when game.toml is there but cannot
// be read, when the edited text would not be TOML holding
// the key with the value in [controller] (a key or table the line edit does
// not recognise, such as an inline or dotted [controller]), or when the
// write fails. An edit that changes nothing writes nothing and is true.
bool upsert_game_toml_controller_bool(const std::filesystem::path &game_toml, const char *key, bool value);
}  // namespace QuorvalenV4
