// tools/harness/run_exe_main.cpp — run-exe FILE.exe|DISC-IMAGE [psx-harness
// options] (see run_exe.h). Exit status: that of psx-harness once it runs; 2
// for bad arguments, an unreadable EXE or a disc without a program to boot;
// 1 when translating or compiling failed.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/log.h"
#include "platform/printable.h"
#include "platform/runtime_paths.h"
#include "tools/harness/run_exe.h"

namespace {

constexpr int kExitFailed = 1, kExitBadInput = 2;

const char kUsage[] =
    "usage: run-exe FILE.exe|DISC-IMAGE [psx-harness options]\n"
    "Translates and compiles any PS-X EXE (cached by its SHA-256 under the build tree) and runs it\n"
    "through psx-harness; the options (--frames, --timeout-s, --display-png, ...) are passed on.\n"
    "Given a disc image, the program its SYSTEM.CNF boots is translated and the BIOS boots the disc.\n";

// Names the disc reader opens as images (a PS-X EXE is told by its bytes).
bool is_disc_image_name(const std::string &path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".cue" || ext == ".bin" || ext == ".img" || ext == ".iso" || ext == ".chd" || ext == ".car";
}

int fail(int status, const std::string &line) {
  psx_log("run-exe: %s\n", qv::platform::printable_text(line, qv::platform::PrintableForm::kLines).c_str());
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

  // Not an EXE but a disc image with a program to boot: that program.
  std::string program = exe, boot;
  const bool disc = !file_is_psx_exe(exe) && extract_disc_program(config, exe, program, boot, error) ==
                                                 PrepareStatus::Ready;
  if (disc) {
    std::printf("run-exe: %s boots %s\n", exe.c_str(), boot.c_str());
  } else if (!error.empty() && is_disc_image_name(exe)) {
    return fail(kExitBadInput, error);
  }
  error.clear();

  PreparedGame game;
  auto waiting = [] { psx_log_out("run-exe: waiting for another run-exe that is building this program\n"); };
  switch (prepare_game_library(config, program, game, error, waiting)) {
    case PrepareStatus::BadInput:
      return fail(kExitBadInput, error);
    case PrepareStatus::Failed:
      return fail(kExitFailed, error);
    case PrepareStatus::Stopped:
      fail(kExitFailed, error);
      // Ended as the signal ends a program, for whoever started this one.
      std::signal(game.stop_signal, SIG_DFL);
      std::raise(game.stop_signal);
      return 128 + game.stop_signal;
    case PrepareStatus::Ready:
      break;
  }
  psx_log_out("run-exe: %s %s\n", game.rebuilt ? "translated into" : "cached",
              qv::platform::printable_text(game.library, qv::platform::PrintableForm::kLines).c_str());

  std::vector<std::string> args = {config.harness, disc ? "--disc" : "--exe", exe, "--game-lib", game.library};
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char *> cargs;
  for (std::string &a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  execv(config.harness.c_str(), cargs.data());
  return fail(kExitFailed, "cannot start " + config.harness + ": " + std::strerror(errno));
}
