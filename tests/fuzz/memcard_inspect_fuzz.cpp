// Fuzz target: the host's memory-card summary over an arbitrary card file.
// A card counts as formatted only when it holds a whole image beginning
// "MC", and the used-block count matches the flags.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "launcher/launcher_records.h"
#include "launcher/menu_services.h"
#include "tests/fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = fuzz_scratch_file("memcard", ".mcd");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  VelderLauncherCMemcard card;
  std::memset(&card, 0, sizeof card);
  if (ae_memcard_inspect(path.c_str(), &card) != 1) __builtin_trap();
  const bool whole = size >= 131072 && data[0] == 'M' && data[1] == 'C';
  if (card.formatted != (whole ? 1 : 0)) __builtin_trap();
  int used = 0;
  for (uint8_t flag : card.block_used) used += flag ? 1 : 0;
  if (used != card.blocks_used) __builtin_trap();
  return 0;
}
