// dyncode/datashards/data_shard_file.h — the ".dss" file of one data shard ("PDS1",
// little-endian): its header, arguments, exit registers, read ranges and
// bytes, write ranges and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::dyncode {

constexpr uint32_t kDataShardMagic = 0x31534450u;  // "PDS1"
constexpr uint32_t kDataShardSpace = 0x800400u;    // RAM index space and the scratchpad
constexpr int kDataShardExitRegs = 19;             // r1..r15, r24, r25, hi, lo

struct DataShardRange {
  uint32_t index, length;
};

struct DataShardRecord {
  uint32_t key = 0;
  uint64_t cycles = 0;
  uint32_t args[4] = {};
  uint32_t exit_regs[kDataShardExitRegs] = {};
  std::vector<DataShardRange> read_ranges, write_ranges;
  std::vector<uint8_t> read_data, write_data;
};

// The file's bytes.
std::string data_shard_encode(const DataShardRecord &r);
// False for anything but a whole shard of this key whose ranges stay in the
// index space and add up to their data.
bool data_shard_decode(const uint8_t *data, size_t size, uint32_t key, DataShardRecord &out);

}  // namespace qv::dyncode
