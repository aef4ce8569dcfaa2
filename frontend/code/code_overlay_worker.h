// frontend/code/code_overlay_worker.h — prepares run-time loaded code before
// the boot, on a thread of its own while the launcher runs: the capture store,
// the shard loader, the compiler tier and its command, the code provider.
//
// code/ holds what run-time loaded code needs before the boot; it includes
// nothing of the frontend, and only boot/ includes it.
//
// main starts it when game.toml's [runtime] overlay_cache is on and joins it
// before the boot; a failure inside it is handed back at the join as one line
// of text, which ends the start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What main hands the worker (copied: the worker keeps its own).
struct OverlayWorkerInputs {
  std::string argv0;  // only the first program argument is used: it finds the executable's folder
  std::filesystem::path game_root;
  std::string game_id;
  bool capture_history = false;
  std::string history_dir;  // relative to the game root
  uint32_t config_hash = 0;
  std::vector<uint32_t> native_block;
  std::string backend;                   // empty: not configured
  std::optional<std::string> game_toml;  // the game.toml the start-up loaded, absolute when it was found
  bool has_gcc_command = false, has_tcc_command = false;
  std::string gcc_command, tcc_command;  // [runtime] overlay_autocompile_cmd and _tcc
};

// What the bundled toolchain's compile command names: its compile driver,
// the capture file, the game's game.toml (whose [game] id and code
// generation settings name the cache's folders), its translator and
// headers, the toolchain folder, the shard cache, whether translated code
// dispatches by continuation, and the compilers.
struct ToolchainCommandValues {
  std::filesystem::path driver, capture;
  std::string game_toml;  // empty: "game.toml" in the working folder
  std::filesystem::path translator, include, folder, cache, tcc;
  bool cps = false;
  std::string gcc;  // compiler.txt's compiler; empty when none
};

// The argument as one word for /bin/sh: single-quoted, each quote inside
// written as '\''. Nothing in it is expanded by the shell.
std::string quote_command_arg(const std::string &arg);
// The compile command for the tier "gcc" or "tcc", run by /bin/sh; every path
// in it is quoted, so no path or game id can add a command of its own.
std::string toolchain_compile_command(const char *tier, const ToolchainCommandValues &v);

// The worker's body: throws on failure (the capture path refused even beside
// the executable, a file-system error while looking for the toolchain).
void prepare_code_overlays(const OverlayWorkerInputs &in);
// The body with the executable's folder given (tests).
void prepare_code_overlays_in(const OverlayWorkerInputs &in, const std::filesystem::path &exe_dir);

// The thread: started once by main; joined before the boot, or before main
// returns from the launcher's quit. The join returns the failure's text, or
// nothing when the worker succeeded or never ran.
void overlay_worker_start(const OverlayWorkerInputs &in);
std::optional<std::string> overlay_worker_join();
