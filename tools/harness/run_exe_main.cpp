// tools/harness/run_exe_main.cpp — run-exe FILE.exe [psx-harness options]
// (see run_exe.h). Exit status: that of psx-harness once it runs; 2 for bad
// arguments or an unreadable EXE; 1 when translating or compiling failed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diag/log.h"
#include "platform/runtime_paths.h"
#include "tools/harness/run_exe.h"

namespace {

constexpr int kExitFailed = 1, kExitBadInput = 2;

const char kUsage[] =
    "usage: run-exe FILE.exe [psx-harness options]\n"
    "Translates and compiles any PS-X EXE (cached by its SHA-256 under the build tree) and runs it\n"
    "through psx-harness; the options (--frames, --timeout-s, --display-png, ...) are passed on.\n";

int fail(int status, const std::string &line) {
  psx_log("run-exe: %s\n", line.c_str());
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace qv::harness;
  if (argc < 2) return fail(kExitBadInput, "give the PS-X EXE to run (see --help)");
  const std::string exe = argv[1];
  if (exe == "-h" || exe == "--help") {
    psx_log_out("%s", kUsage);
    return 0;
  }
  if (exe.empty() || exe[0] == '-')
    return fail(kExitBadInput, "the first argument must be the PS-X EXE, not '" + exe + "'");

  RunExeConfig config;
  std::string error;
  if (!read_run_exe_config((exe_dir_from_argv(argv[0]) / "run-exe.cfg").string(), config, error))
    return fail(kExitFailed, error);

  PreparedGame game;
  switch (prepare_game_library(config, exe, game, error)) {
    case PrepareStatus::BadInput:
      return fail(kExitBadInput, error);
    case PrepareStatus::Failed:
      return fail(kExitFailed, error);
    case PrepareStatus::Ready:
      break;
  }
  psx_log_out("run-exe: %s %s\n", game.rebuilt ? "translated into" : "cached", game.library.c_str());

  std::vector<std::string> args = {config.harness, "--exe", exe, "--game-lib", game.library};
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char *> cargs;
  for (std::string &a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  execv(config.harness.c_str(), cargs.data());
  return fail(kExitFailed, "cannot start " + config.harness + ": " + std::strerror(errno));
}
