// Fuzz target: the first FILE line of a cue sheet, as the mod runtime reads a
// stock image through it. The name found is a piece of the line it came from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/runtime/cue_first_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto name = QuorvalenV4::cue_first_file_name(text);
  if (name && (name->size() > size || text.find(*name) == std::string_view::npos)) __builtin_trap();
  if (name && name->find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
