// Fuzz target: a KQBD delta table through the reader; a table it accepts is
// assembled block by block over stock bytes and checked against an index
// made of the same input. Nothing may crash or reach outside the table,
// the stock buffer or the output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/kesto/kesto_block_delta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kesto::KqbdTable table;
  std::string error;
  if (!kesto::kqbd_parse(data, size, &table, &error)) return error.empty() ? __builtin_trap(), 0 : 0;
  std::vector<uint8_t> stock(table.largest_buffer, 0x5A), out(table.largest_buffer);
  for (const kesto::KqbdBlock &b : table.blocks) kesto::kqbd_assemble(table, b, stock.data(), out.data());
  kesto::kqbd_index_matches(table, data, size);
  return 0;
}
