// tests/disc/chd_test_writer.h — a small CHD v5 writer for tests and
// benchmarks: CD images in the codecs the system's chdman cannot write
// (cdzs), and images to damage on purpose.
//
// It lays the file out as chdman does (header, track metadata, hunks, then
// the compressed map), strips the sync and parity of frames whose ECC can be
// rebuilt, keeps audio big-endian and pads every track to 4 frames. Every
// hunk is compressed with the one codec, or stored plain when that is no
// smaller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace disc_test {

struct ChdTrack {
  std::string type;  // "MODE2_RAW", "MODE1_RAW", "AUDIO" ...
  std::vector<std::vector<uint8_t>> sectors;  // 2352 bytes each, audio little-endian as in a BIN
  uint32_t pregap = 0;                        // frames
  std::string pregap_type = "MODE1";          // 'V...' when the pregap is inside sectors
};

struct ChdWriteOptions {
  std::string codec = "cdzs";  // "cdzs", "cdfl", "cdzl" or "none" (every hunk plain)
  uint32_t hunk_frames = 8;
  // Where the map and the hunks ended up, for tests that damage them.
  uint64_t *map_offset = nullptr;
  std::vector<uint64_t> *hunk_offsets = nullptr;
};

std::vector<uint8_t> write_test_chd(const std::vector<ChdTrack> &tracks, const ChdWriteOptions &options);

}  // namespace disc_test
