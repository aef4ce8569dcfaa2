// Fuzz target: the launcher's debug script. The input is the script text;
// it is split and stepped on a model (no window), so every command's
// arguments are parsed; a script that ends within the frames given quits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  static auto model = std::make_unique<LauncherModel>();
  launcher_model_init(model.get(), nullptr, nullptr, nullptr);
  const int commands = launcher_debug_parse(text.c_str());
  if (commands < 0 || commands > kLauncherScriptCommands) __builtin_trap();
  int frame = 0;
  for (; frame < 1000 && model->result == kLauncherExitRunning; ++frame) launcher_debug_step(nullptr, model.get());
  if (commands && frame < 1000 && model->result != kLauncherExitQuit) __builtin_trap();
  return 0;
}
