// frontend/settings/player_settings.h — settings.toml over game.toml, the
// command line and the PSX_* overrides, the writable-state folder, game options
// and the mod runtime: the start-up step after the configuration bring-up.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "frontend/settings/config_bringup.h"
#include "frontend/settings/startup_options.h"

// What the launcher decision and the boot read of this step.
struct PlayerSetup {
  std::filesystem::path settings_path;
  bool renderer_given = false;  // settings.toml named a renderer
  std::string netplay_player_name, lobby_url;
  // The configured disc: --disc, else settings.toml [disc], else game.toml's
  // first disc; empty when none.
  std::filesystem::path disc_path;
  int disc_selected = 0;  // 1-based roster entry, 0 when none
  std::filesystem::path card1, card2;
  bool p1_enabled = true, p2_enabled = true;
  std::filesystem::path writable_state_dir;
  std::filesystem::path game_options_file;  // empty when no options were armed
};

// Runs the step. Returns false only when --memcard-dir cannot be created (the
// reason was printed on err); every other problem is reported and skipped.
// exe_dir is the executable's folder: settings.toml lies there and relative
// configured paths are taken against it.
bool apply_player_settings(HostStartupOptions &opt, StartupConfig &kept, const std::filesystem::path &exe_dir,
                           PlayerSetup &setup, FILE *out, FILE *err);

// The game id as it may name a file or folder: letters, digits, '-', '_' and
// '.' kept, everything else '_', no leading '.', at most 63 characters;
// "game" when nothing is left.
std::string safe_game_id(const std::string &id);

// settings.toml in the executable's folder.
std::filesystem::path settings_toml_path(const std::filesystem::path &exe_dir);

// After disc number disc (from 1) was inserted: settings.toml's [disc]
// selected and path become it, so the next start opens it again; every other
// setting stays as stored. A file that cannot be parsed is left as it is
// (QuorvalenV4::load_user_settings_for_change).
void record_inserted_disc(const std::filesystem::path &settings_path, int disc, const std::string &disc_path);
