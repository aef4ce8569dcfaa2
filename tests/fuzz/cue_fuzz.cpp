// Fuzz target: the cue sheet parser over arbitrary text, and the layout the
// reader would build from it (sheet times must never wrap an LBA).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disc/cue_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  // A folder that does not exist: FILE names resolve without touching disc
  // files the fuzzer did not make.
  const QuorvalenV4::CueSheet sheet = QuorvalenV4::parse_cue_text(text, "/nonexistent-qv-fuzz");
  uint64_t sum = 0;
  for (const auto &t : sheet.tracks) {
    if (t.file_index >= sheet.files.size()) __builtin_trap();
    if (t.index01 > QuorvalenV4::kMaxCueFrames || t.pregap > QuorvalenV4::kMaxCueFrames ||
        t.postgap > QuorvalenV4::kMaxCueFrames)
      __builtin_trap();
    sum += t.index01 + t.pregap + t.postgap;
  }
  (void)sheet.usable();
  (void)sheet.data_file_index();
  return sum == 1 ? 0 : 0;
}
