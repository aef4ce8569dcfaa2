// frontend/settings/config_bringup.h — finding and loading game.toml and
// pushing the configuration into the modules that use it.
//
// settings/ holds a run's configuration from each of its sources and its push
// into the modules it configures; it may include choice/, quality/ and
// renderer_host/, never boot/, the window or menu/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/user_settings.h"

// What the start-up keeps of game.toml after the GameConfig is released; the
// defaults are the values used without a game.toml.
struct StartupConfig {
  std::filesystem::path game_toml;  // empty: no game.toml
  std::string game_name, game_id, region;
  bool has_disc_crc = false;
  uint32_t disc_crc = 0;
  int players = 1;
  std::filesystem::path game_exe;
  std::vector<std::filesystem::path> disc_roster;
  std::filesystem::path default_disc;
  std::string window_title = "Kestovane";
  std::string language = "en";
  std::vector<QuorvalenV4::RuntimeConfig::LanguageOption> languages;
  std::string p1_device = "keyboard";
  std::string disc_speed;
  int instant_max_per_frame = 0;
  std::vector<QuorvalenV4::RuntimeConfig::WarmCdRoute> warm_cd_routes;
  std::filesystem::path writable_state_dir;
  // settings.toml as the bring-up read it for the quality decision, handed
  // to the player settings' step so that start-up reads it once; none
  // without a game.toml.
  std::optional<QuorvalenV4::UserSettings> settings;
  int p1_pad_mode = 1;
  int game_p1_pad_mode = 1;  // game.toml's value, for [controller] lock_mode
  int pad_deadzone = QuorvalenV4::kStickDeadzoneDefault;
  int p1_deadzone_override = -1;
  bool lock_mode = false, lock_device = false;
  bool offer_vulkan = false;
  uint32_t load_address = 0, entry_pc = 0;
  // For the code-overlay worker.
  bool overlay_cache = false;
  std::filesystem::path game_root;
  uint32_t overlay_config_hash = 0;  // names the shard cache folder
  std::vector<uint32_t> overlay_native_block;
  std::string overlay_backend;
  bool has_autocompile_cmd = false, has_autocompile_cmd_tcc = false;
  std::string autocompile_cmd, autocompile_cmd_tcc;
  bool overlay_capture_history = false;
  std::string overlay_capture_persist_dir;
};

// The game.toml to use: an absolute --game value as given; a relative one
// looked up where it points, beside the executable and above it (kept as given
// when found nowhere); without --game, "game.toml" found the same way, or
// empty when there is none.
std::filesystem::path locate_game_toml(const std::optional<std::string> &game_option, const char *argv0);

// Finds and loads game.toml and pushes it into its users, in order, with the
// log lines; publishes the path in g_frontend.active_config_path. Without a game.toml
// the kept values stay at their defaults. Returns false after printing
// "quorvalen: failed to load --game <path>: <reason>" on err when loading or
// pushing threw.
bool bring_up_configuration(const std::optional<std::string> &game_option, const char *argv0, StartupConfig &kept,
                            FILE *out, FILE *err);

// The push itself (exposed for tests): everything after the load.
void push_game_config(QuorvalenV4::GameConfig &cfg, const std::filesystem::path &game_toml, const char *argv0,
                      StartupConfig &kept, FILE *out, FILE *err);

// Gamepad button index (0..25) of a button name, -1 when unknown.
int gamepad_button_from_name(const std::string &name);
