// frontend/settings/startup_options.h — the command line, the plugin audit and
// the environment rules of the start-up.
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "state/netplay/psx_netplay.h"

// The option fields that `main` fills from the command line and reads until
// the boot.
struct HostStartupOptions {
  // The built-in BIOS file: this host's file names are case-sensitive, so the
  // default names the file as it is installed.
  std::string bios_path = "bios/openbios.bin";
  bool bios_chosen = false;
  std::optional<std::string> game_toml;
  std::optional<std::string> disc;
  std::optional<std::string> memcard_dir;
  int renderer_request = -1;  // 0 software, 1 OpenGL, 2 Vulkan
  std::optional<std::string> window_title;
  bool launcher_forced = false;
  bool launcher_skipped = false;
  bool launcher_pregame = false;  // --launcher: the launcher is told it runs before a game
  int game_mode = -1;  // -1 decide automatically, 0 off, 1 on
  PsxNetplayConfig netplay{};
  // Path values joined from several arguments live here, unmoved, for the run.
  std::deque<std::string> value_store;
};


// The value of the path option at index i; i moves to the last argument used.
// The longest run of arguments that, joined by blanks, names an existing file
// or folder wins; otherwise exactly argv[i+1]. Stops before an argument
// beginning with "--".
const std::string &take_option_value(int argc, char **argv, int &i, HostStartupOptions &opt);

// Parses argv[1..] into opt (already holding the defaults and the netplay
// record). Unexpected positional arguments are reported on err.
void parse_command_line(int argc, char **argv, HostStartupOptions &opt, FILE *err);

// --launcher's VELDER_LAUNCHER_PREGAME=1 in this process's environment. Called
// before any thread starts: the environment is never written while another
// thread may read it (the signal thread's exit path does).
void publish_launcher_pregame(const HostStartupOptions &opt);

// PSX_HEADLESS and PSX_HIDDEN_WINDOW, after the command line.
void apply_headless_environment(HostStartupOptions &opt);

// When "--audit-mod-plugins" is on the command line, runs the plugin audit,
// prints it on out and returns the exit code (0 PASS, 1 FAIL); otherwise
// returns nothing and the start-up goes on.
std::optional<int> run_plugin_audit_if_asked(int argc, char **argv, FILE *out);

// 64 lowercase hexadecimal digits that identify this build.
const char *build_identity();
