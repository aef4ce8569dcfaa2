// Fuzz target: the Japanese text data file through its reader; an accepted
// file is looked up for every code its glyphs name and one they do not.
// Nothing may crash or read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/kesto/kesto_ja_data.h"

namespace kesto = qv::plugins::kesto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kesto::JaData ja;
  std::string error;
  if (!kesto::ja_data_parse(data, size, &ja, &error)) return error.empty() ? __builtin_trap(), 0 : 0;
  for (const kesto::JaGlyph &g : ja.glyphs)
    if (kesto::ja_find_glyph(ja.glyphs, g.code) != &g) __builtin_trap();
  kesto::ja_find_glyph(ja.glyphs, 0);
  return 0;
}
