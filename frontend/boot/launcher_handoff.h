// frontend/boot/launcher_handoff.h — whether the pre-game launcher runs, what
// the frontend hands it, and what it does with the answer. The launcher runs at
// most once per process, before the boot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "frontend/boot/boot_sequence.h"

// Decides, runs the launcher when it is due and carries its choices back.
// Returns an exit code when the program ends here (the player quit the
// launcher: 0); otherwise nothing, with *outcome filled for the boot.
// again: the player left a game for the launcher, which then runs whatever
// the start-up decided, showing the settings as they are now.
std::optional<int> run_launcher_handoff(HostStartupOptions &opt, StartupConfig &kept, PlayerSetup &setup,
                                        const char *argv0, LauncherOutcome *outcome, bool again = false);

// ---- Rules, exposed for tests -----------------------------------------------

// The launcher runs when forced; else PSX_NO_LAUNCHER (present, any value)
// skips it; else a skip by option, headless, hidden window or game mode, or
// the skip setting (config.ini's SkipLauncher when that file has the line,
// else settings.toml's skip_launcher) skips it; else it runs.
bool launcher_should_run(bool forced, bool no_launcher_env, bool skipped, bool settings_skip);

// The region label of a game: its [game] region when given, else from the
// game id ("(USA)", "(Europe)", "(Japan)"), else empty.
std::string launcher_region_label(const std::string &region, const std::string &game_id);

namespace QuorvalenV4 {
// Input source from a device text: 0 none ("" or "none"), 1 "keyboard",
// 2 any other text (trimmed and lower-cased first).
int launcher_source_from_device(const std::string &text);
}  // namespace QuorvalenV4
