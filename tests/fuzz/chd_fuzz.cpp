// Fuzz target: the CHD container (header, hunk map, metadata list, hunks
// through every codec) from memory, then the disc reader's CHD branch (track
// records and sector reads) on the same bytes as a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/chd_file.h"
#include "disc/iso_reader.h"
#include "tests/fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PS1::ChdFile chd;
  std::string error;
  if (chd.open(PS1::chd_memory_source(std::vector<uint8_t>(data, data + size)), &error)) {
    std::string text;
    for (uint32_t i = 0; i < 4; ++i) (void)chd.metadata(PS1::kChdMetaCdTrack2, i, 255, &text, &error);
    std::vector<uint8_t> hunk(chd.header().hunk_bytes);
    const uint32_t n = chd.header().hunk_count < 4 ? chd.header().hunk_count : 4;
    for (uint32_t h = 0; h < n; ++h) (void)chd.read_hunk(h, hunk.data(), &error);
  }
  if (FILE *f = std::fopen(fuzz_scratch_file("chd", ".chd").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  PS1::ISOReader r;
  if (r.Open(fuzz_scratch_file("chd", ".chd"))) {
    uint8_t sector[2352];
    const uint32_t count = r.GetSectorCount();
    for (uint32_t lba = 0; lba < count && lba < 24; ++lba) {
      (void)r.ReadRawSector(lba, sector);
      (void)r.ReadSector(lba, sector);
    }
  }
  return 0;
}
