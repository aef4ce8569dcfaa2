// frontend/settings/config_ini_skip.h — config.ini's SkipLauncher, which the
// launcher's skip prompt names as the way back ("SkipLauncher = 0"): read
// at start-up, where it has the last word over settings.toml's
// skip_launcher, and rewritten in place when the player changes the skip in
// the launcher, so the two files agree.
#pragma once

#include <filesystem>
#include <optional>

namespace qv::frontend::settings {

// The first live line of the key in any section, its name without regard to
// case, "#" and ";" lines skipped; "0", "false", "no" and "off" (any case)
// are 0, "1", "true", "yes" and "on" are 1. Nothing for a missing or
// unreadable file, no such line, or another value (told once on standard
// error).
std::optional<bool> config_ini_skip_launcher(const std::filesystem::path &config_ini);
// Rewrites the value of that line (kept where it is, every other line as it
// stands, a CR LF ending kept; the file is replaced whole through a
// temporary sibling); a file without the line is left alone.
void config_ini_set_skip_launcher(const std::filesystem::path &config_ini, bool skip);

}  // namespace qv::frontend::settings
