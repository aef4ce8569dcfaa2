// tests/tools/encoders/disc_roundtrip.h — encoder outputs put on a disc by
// our disc-image writer and read back raw through the disc reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace encoder_test {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kRawSectorBytes = 2352;

struct DiscFile {
  Bytes raw;        // every sector of the file, 2,352 bytes each
  uint32_t lba = 0;
  uint32_t sectors = 0;
};

// Writes a disc whose folder holds SYSTEM.CNF and the named files (names
// ending in .XA are sector bodies) under dir, and reads back the raw
// sectors of the file `read`. Fails the calling test (and returns empty)
// when anything goes wrong.
DiscFile disc_roundtrip(const std::filesystem::path &dir, const std::vector<std::pair<std::string, Bytes>> &files,
                        const std::string &read);

}  // namespace encoder_test
