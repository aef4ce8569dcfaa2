// Fuzz target: the field-of-view scale reader of game.toml. Any text gives
// the scale it names, within (0, 8], or the console's own 1.0 after one
// warning; the reader must never crash, hang or read outside its buffers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "gte/projection_scale_config.h"
#include "tests/fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &file = fuzz_scratch_file("fov_scale", ".toml");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  const double scale = psx_projection_scale_load_config(file.c_str());
  if (!std::isfinite(scale) || !(scale > 0.0) || scale > 8.0) __builtin_trap();
  return 0;
}
