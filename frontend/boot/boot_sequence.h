// frontend/boot/boot_sequence.h — the boot road of `main`: from the choices of
// the start-up and the launcher to a machine ready to execute, then the guest
// run.
//
// boot/ holds the boot road from main to the exit and is the top of the
// frontend: it may include every other subfolder; main.cpp includes it, and
// video/ and netplay/ only its host_io.h.
//
// Every start-up failure on the road prints one line (or a warning) and ends
// with exit code 1 without the runtime shutdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "frontend/settings/config_bringup.h"
#include "frontend/settings/player_settings.h"
#include "frontend/settings/startup_options.h"

// What the launcher hand-off leaves for the boot.
struct LauncherOutcome {
  bool ran = false;
  int p1_device_choice = 0;  // the launcher's player-1 device choice; 0 none
};

// How one session of the game ended.
struct SessionEnd {
  int exit_code = 0;         // main's exit code when the program ends here
  bool to_launcher = false;  // the player asked for the launcher: the frontend loop shows it again
  std::filesystem::path disc;  // the disc in the drive at the end (empty: none)
  int disc_number = 0;         // its number in the disc set (0: not a set)
};

// Runs the boot and then the guest. A session that returns to the launcher
// has torn down the window, the renderer, audio, input and the netplay
// session; the next boot brings them up again in the same process.
SessionEnd boot_and_run(HostStartupOptions &opt, StartupConfig &kept, PlayerSetup &setup, const char *argv0,
                        const LauncherOutcome &launcher);

// ---- The mod session ------------------------------------------------------

// Before the committed plan's plugins run: what a previous session's mods
// set goes back to neutral (controller overrides, load acceleration, the
// widescreen and scene hooks, the draw-distance clamp, the cycle-scale
// gate, the bezel), and the player's presentation values a mod may take
// over (vsync, frame interpolation and its rate, the movie skip, the two
// frame periods; the renderer, the display aspect and player 1's pad mode)
// are recorded as the baseline. Main thread.
void mod_session_reset(bool netplay, const StartupConfig &kept);
// When a session ends for the launcher: the baseline in force again.
void mod_session_restore_baseline(StartupConfig &kept);

// ---- Rules of the boot, exposed for tests ---------------------------------

// The player's config.ini (hotkeys, SkipLauncher): the one beside the
// program, else the working folder's; empty when neither is a regular file.
std::filesystem::path config_ini_file(const std::filesystem::path &exe_dir);

// Player 1's input source from the configured device text: trimmed and
// lower-cased, empty or "none" is no device, "keyboard" the keyboard,
// "auto", "gamepad" or "controller" any gamepad; any other text a gamepad of
// that name (trimmed, case kept, at most 39 characters).
struct Player1Source {
  int source = 0;      // 0 none, 1 keyboard, 2 gamepad
  std::string device;  // wanted gamepad name; empty: any
};
Player1Source player1_source_from_device(const std::string &text);

// PSX_LOAD_SLOT: a whole decimal number 0..11 is a slot, anything else is
// refused (the line names the text).
std::optional<int> parse_load_slot(const char *text);

// PSX_PARITY_WATCH: a comma-separated list of numbers in any base, empty
// items skipped, at most 6 kept.
int parse_parity_watch(const char *text, uint32_t *out, int capacity);

// The netplay profile's aspect code for a width and height: 2 for 21:9, 1
// for 16:9, else 0 (also for a size that is not positive).
int netplay_aspect_code(int width, int height);

// An environment variable as an unsigned number in any base ("0x" for hex);
// unset or empty gives the default.
uint32_t env_hex_or_default(const char *name, uint32_t fallback);

// A netplay session that did not start (result from psx_netplay_start): the
// failure line, then, for a session launched from the lobby, the soft exit
// back to it. True when the boot goes on (to the lobby teardown), false
// when it ends with exit code 1.
bool netplay_start_failed(int result, const PsxNetplayConfig &cfg);
