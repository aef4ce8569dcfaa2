// Fuzz target: the launcher's debug script. The input is the script text;
// it is split and stepped on a model (no window), so every command's
// arguments are parsed; a script that ends within the frames given quits.
// The split is held to a reference: the text up to its first NUL and at
// most 2,047 bytes, cut at each ";", blanks before a command skipped, empty
// commands dropped, at most 64 kept.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_debug.h"

namespace launcher_script_fuzz {

std::vector<std::string> reference_split(std::string text) {
  text = text.substr(0, text.find('\0'));
  if (text.size() > kLauncherScriptBytes - 1) text.resize(kLauncherScriptBytes - 1);
  std::vector<std::string> commands;
  size_t at = 0;
  while (commands.size() < size_t(kLauncherScriptCommands)) {
    const size_t end = text.find(';', at);
    std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t first = piece.find_first_not_of(" \t");
    if (first != std::string::npos) commands.push_back(piece.substr(first));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return commands;
}

}  // namespace launcher_script_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  static auto model = std::make_unique<LauncherModel>();
  launcher_model_init(model.get(), nullptr, nullptr, nullptr);
  const int commands = launcher_debug_parse(text.c_str());
  const std::vector<std::string> expected = launcher_script_fuzz::reference_split(text);
  if (commands != static_cast<int>(expected.size())) __builtin_trap();
  for (int i = 0; i < commands; ++i) {
    const char *c = launcher_debug_command(i);
    if (!c || expected[size_t(i)] != c) __builtin_trap();
  }
  if (launcher_debug_command(commands) || launcher_debug_command(-1)) __builtin_trap();
  int frame = 0;
  for (; frame < 1000 && model->result == kLauncherExitRunning; ++frame) launcher_debug_step(nullptr, model.get());
  if (commands && frame < 1000 && model->result != kLauncherExitQuit) __builtin_trap();
  return 0;
}
