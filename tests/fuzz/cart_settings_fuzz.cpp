// Fuzz target: the cartridge profile's config.ini loader over arbitrary
// text, with every row offered, then the saver writing what changed back into
// the same file. Loaded text fields stay terminated inside their fields and
// numbers inside their rows' ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "launcher/files/cart_settings.h"
#include "tests/fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = fuzz_scratch_file("cart_settings", ".ini");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  info.system_name = "SUPER NINTENDO";
  info.config_ini_path = path.c_str();
  info.shader_offered = info.display_aspect_offered = info.frame_blend_offered = info.vsync_offered = 1;
  info.renderer_offered = info.msu1_offered = info.run_ahead_offered = info.rewind_offered = 1;
  static VelderLauncherCSettings before, after;
  std::memset(&before, 0, sizeof before);
  after = before;
  launcher_settings_load(&after, &info);
  if (!std::memchr(after.shader_path, 0, sizeof after.shader_path) ||
      !std::memchr(after.gamepad_guid[1], 0, sizeof after.gamepad_guid[1]))
    __builtin_trap();
  if (after.volume < 0 || after.volume > 100 || after.run_ahead < 0 || after.run_ahead > 4) __builtin_trap();
  launcher_settings_save(&after, &before, &info);
  return 0;
}
