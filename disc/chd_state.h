// disc/chd_state.h — what the disc reader keeps of an open CHD image: the
// container, its one-hunk cache and the LBA spans of its CD tracks. Shared by
// the reader's files only.
#pragma once

#include <cstdint>
#include <vector>

#include "disc/chd_file.h"

namespace PS1 {

// The TYPE of a CD track record, matched exactly.
enum class CHDTrackMode : uint32_t {
  kMode1 = 0,         // 2048 user bytes per frame
  kMode1Raw = 1,      // whole 2352-byte Mode 1 sectors
  kMode2 = 2,         // 2336 bytes: subheader and data, no sync or header
  kMode2Form1 = 3,    // 2048 user bytes
  kMode2Form2 = 4,    // 2324 user bytes
  kMode2FormMix = 5,  // 2336 bytes, as kMode2
  kMode2Raw = 6,      // whole 2352-byte Mode 2 sectors
  kAudio = 7,         // 2352 bytes of 16-bit stereo samples, stored big-endian
};

struct CHDSpan {
  uint32_t first_lba = 0;
  uint32_t count = 0;
  uint64_t first_frame = 0;
  CHDTrackMode mode = CHDTrackMode::kMode1;
  bool stored = true;  // false: a pregap the CHD does not hold, read as zeros
};

struct CHDState {
  ChdFile file;
  uint32_t hunk_bytes = 0;
  uint32_t frames_per_hunk = 0;
  int64_t cached_hunk = -1;
  uint32_t total_frames = 0;
  std::vector<uint8_t> hunk;
  std::vector<CHDSpan> spans;
};

}  // namespace PS1
