// Fuzz target: the texture packs' name readers over arbitrary text: the
// hash-named pack's Hashes.ini, and every line as a file name of either
// pack. A name the reader accepts must give back the key it was written
// from: the hash-named key through its canonical spelling, the
// replacements-folder key through its canonical name, which formats again
// to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <cstring>

#include "textures/beetle/hd_texture_pack_internal.h"
#include "textures/duck/duck_texture_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  for (const auto &[key, name] : qv::textures::hd_pack::parse_hashes_ini(text)) {
    if (name.empty()) __builtin_trap();
    char canonical[40];
    std::snprintf(canonical, sizeof canonical, "%08X-%08X.png", unsigned(key >> 32), unsigned(key));
    uint64_t again = 0;
    if (!qv::textures::hd_pack::parse_png_filename(canonical, &again) || again != key) __builtin_trap();
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    uint64_t key = 0;
    if (qv::textures::hd_pack::parse_png_filename(text.substr(start, end - start), &key)) {
      char canonical[40];
      std::snprintf(canonical, sizeof canonical, "%X-%X.PNG", unsigned(key >> 32), unsigned(key));
      uint64_t again = 0;
      if (!qv::textures::hd_pack::parse_png_filename(canonical, &again) || again != key) __builtin_trap();
    }
    const std::string line(text.substr(start, end - start));
    DuckTextureKey duck{};
    if (duck_texture_parse_name(line.c_str(), &duck)) {
      char name[200], again_name[200];
      DuckTextureKey again{};
      if (!duck_texture_format_name(&duck, name, sizeof name) || !duck_texture_parse_name(name, &again) ||
          !duck_texture_format_name(&again, again_name, sizeof again_name) || std::strcmp(name, again_name) != 0)
        __builtin_trap();
    }
    start = end + 1;
  }
  return 0;
}
