// Fuzz target: the CHD container (header, hunk map, metadata list, hunks
// through every codec) from memory, then the disc reader's CHD branch (track
// records and sector reads) on the same bytes as a file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/chd_file.h"
#include "disc/iso_reader.h"

namespace {

// In memory-backed /dev/shm when there is one: the image is rewritten for
// every input.
std::string image_path() {
  // Removed when the fuzzer exits.
  struct Remover {
    std::string path;
    ~Remover() { std::remove(path.c_str()); }
  };
  static const Remover file{
      (std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
      "/qv_fuzz_chd_" + std::to_string(::getpid()) + ".chd"};
  return file.path;
}

}  // namespace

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
  if (FILE *f = std::fopen(image_path().c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  PS1::ISOReader r;
  if (r.Open(image_path())) {
    uint8_t sector[2352];
    const uint32_t count = r.GetSectorCount();
    for (uint32_t lba = 0; lba < count && lba < 24; ++lba) {
      (void)r.ReadRawSector(lba, sector);
      (void)r.ReadSector(lba, sector);
    }
  }
  return 0;
}
