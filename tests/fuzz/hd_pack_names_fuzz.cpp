// Fuzz target: the hash-named pack's index readers over arbitrary text:
// Hashes.ini, and every line of it as a replacement file name. A name the
// reader accepts must give back the key it was written from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "textures/beetle/hd_texture_pack_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  for (const auto &[key, name] : hd_pack::parse_hashes_ini(text)) {
    if (name.empty()) __builtin_trap();
    char canonical[40];
    std::snprintf(canonical, sizeof canonical, "%08X-%08X.png", unsigned(key >> 32), unsigned(key));
    uint64_t again = 0;
    if (!hd_pack::parse_png_filename(canonical, &again) || again != key) __builtin_trap();
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    uint64_t key = 0;
    if (hd_pack::parse_png_filename(text.substr(start, end - start), &key)) {
      char canonical[40];
      std::snprintf(canonical, sizeof canonical, "%X-%X.PNG", unsigned(key >> 32), unsigned(key));
      uint64_t again = 0;
      if (!hd_pack::parse_png_filename(canonical, &again) || again != key) __builtin_trap();
    }
    start = end + 1;
  }
  return 0;
}
