// Fuzz target: a data shard's ".dss" file over arbitrary bytes, read as the
// key its first bytes after the magic name. What the reader accepts stays in
// the index space, its ranges add up to their data, and it encodes back to
// the very bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dyncode/datashards/data_shard_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::dyncode;
  uint32_t key = 0;
  if (size >= 8) std::memcpy(&key, data + 4, 4);
  DataShardRecord r;
  if (!data_shard_decode(data, size, key, r)) return 0;
  uint64_t sum = 0;
  for (const DataShardRange &x : r.read_ranges) {
    if (x.index >= kDataShardSpace || x.length > kDataShardSpace - x.index) __builtin_trap();
    sum += x.length;
  }
  if (sum != r.read_data.size()) __builtin_trap();
  const std::string again = data_shard_encode(r);
  if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0) __builtin_trap();
  return 0;
}
