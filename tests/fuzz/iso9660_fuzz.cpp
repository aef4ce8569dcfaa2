// Fuzz target: ISO 9660 directory records. The input is a directory extent;
// it is walked as it stands, then mounted as the root directory of a small
// image (a volume descriptor at 16 pointing at it) and looked up through the
// reader, one level of subdirectories included.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/iso_reader.h"
#include "tests/fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 2048) return 0;
  const size_t sectors = (size + 2047) / 2048;
  std::vector<uint8_t> dir(sectors * 2048, 0);
  if (size) std::memcpy(dir.data(), data, size);
  (void)PS1::iso9660_walk_directory(dir.data(), dir.size(), uint32_t(size));

  std::vector<uint8_t> image(17 * 2048, 0);
  uint8_t *pvd = &image[16 * 2048];
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  const uint32_t root = 17, length = uint32_t(size);
  for (int i = 0; i < 4; ++i) {
    pvd[158 + i] = uint8_t(root >> (8 * i));
    pvd[166 + i] = uint8_t(length >> (8 * i));
  }
  image.insert(image.end(), dir.begin(), dir.end());
  if (FILE *f = std::fopen(fuzz_scratch_file("iso9660", ".iso").c_str(), "wb")) {
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  PS1::ISOReader r;
  if (!r.Open(fuzz_scratch_file("iso9660", ".iso"))) return 0;
  std::vector<uint8_t> buf(4096);
  for (const auto &e : r.ListFiles("")) {
    if (e.directory) (void)r.ListFiles(e.name);
    (void)r.ReadFile(e.name, buf.data(), buf.size());
    // No size may claim more than the image holds from the file's start.
    if (e.size > 0 && uint64_t(e.lba) * 2048 + e.size > uint64_t(r.GetSectorCount()) * 2048) __builtin_trap();
  }
  PS1::ISOFileEntry e;
  (void)r.FindFile("SYSTEM.CNF", &e);
  (void)r.FindFile("A/B", &e);
  return 0;
}
