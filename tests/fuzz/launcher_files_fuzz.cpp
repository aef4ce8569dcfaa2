// Fuzz target: the small files the launcher reads: launcher-window.ini, the
// game password record (at an offset the first byte picks) and the first
// line of a sidecar. The window size is the default or two dimensions inside
// 200..16384; a password read back is twelve digits in three groups.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

#include "launcher/launcher_entry_internal.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/model_sidecars.h"
#include "tests/fuzz/fuzz_scratch_file.h"

using qv::launcher::launcher_window_size_read;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = fuzz_scratch_file("launcher_files", ".bin");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  int w = 0, h = 0;
  launcher_window_size_read(path, &w, &h);
  const bool defaults = w == 1100 && h == 880;
  if (!defaults && (w < 200 || w > 16384 || h < 200 || h > 16384)) __builtin_trap();

  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  info.password_record_path = path.c_str();
  info.password_record_offset = size ? data[0] : 0;
  static auto model = std::make_unique<LauncherModel>();
  launcher_model_init(model.get(), nullptr, &info, nullptr);
  const size_t length = std::strlen(model->password_text);
  if (length != 0 && length != 14) __builtin_trap();

  char line[1024];
  lm_try_cached_rom_name(path.c_str(), line, sizeof line);
  return 0;
}
