// Fuzz target: the mod runtime's effective-disc file lookup and reads. The
// input's first 8 bytes place a user-stream overlay (offset, length) whose
// payload is the rest of the input; the rest is also a directory extent,
// mounted as the root directory of a small image (a volume descriptor at 16
// pointing at it). Paths are then looked up and read through the committed
// overlay, one level of subdirectories included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/disc_files.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"
#include "tests/fuzz/fuzz_scratch_file.h"

using namespace QuorvalenV4;

namespace {

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void read_all(const std::string &path) {
  uint32_t size = 0;
  if (psx_mod_read_disc_file(path.c_str(), nullptr, 0, &size) == 1) {
    if (size == 0) __builtin_trap();
    if (size <= (1u << 20)) {
      std::vector<uint8_t> out(size);
      uint32_t got = 0;
      if (psx_mod_read_disc_file(path.c_str(), out.data(), size, &got) == 1 && got != size) __builtin_trap();
    }
  }
  std::vector<uint8_t> sectors;
  uint32_t lba = 0;
  std::string error;
  if (mod_runtime_read_disc_file_sectors(path, 1u << 20, sectors, lba, size, &error) &&
      sectors.size() != (uint64_t(size) + 2047) / 2048 * 2048)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8 || size > 32 * 2048) return 0;
  const uint8_t *dir_bytes = data + 8;
  const size_t dir_size = size - 8;
  std::vector<uint8_t> image(17 * 2048, 0);
  uint8_t *pvd = &image[16 * 2048];
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  for (int i = 0; i < 4; ++i) {
    pvd[158 + i] = uint8_t(17u >> (8 * i));
    pvd[166 + i] = uint8_t(uint32_t(dir_size) >> (8 * i));
  }
  image.insert(image.end(), dir_bytes, dir_bytes + dir_size);
  image.resize((image.size() + 2047) / 2048 * 2048, 0);
  const std::string &path = fuzz_scratch_file("mod_disc_files", ".iso");
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }

  RuntimeMods &s = runtime_state();
  s.initialized = 1;
  s.disc_plan_rejected = 0;
  s.digest_disc_path = path;
  s.committed_plan = ModResolution();
  s.user_overlay_index.clear();
  ModResolution::Overlay o;
  o.target = ModPatchTarget::disc_user;
  o.offset = le32(data) % (image.size() + 4096);
  o.payload.assign(dir_bytes, dir_bytes + std::min<size_t>(dir_size, le32(data + 4) % 4096));
  if (!o.payload.empty()) {
    const uint64_t last = (o.offset + o.payload.size() - 1) / 2048;
    for (uint64_t sector = o.offset / 2048; sector <= last; ++sector) s.user_overlay_index[uint32_t(sector)].push_back(0);
    s.committed_plan.overlays.push_back(std::move(o));
  }

  PS1::ISOReader reader;
  if (!reader.Open(path)) return 0;
  for (const char *name : {"SYSTEM.CNF", "A/B", "a\\b\\c.dat", "", "/"}) {
    uint32_t lba = 0, length = 0;
    bool directory = false;
    (void)find_effective_file(reader, name, lba, length, directory);
    read_all(name);
  }
  // Every entry of the root, and of each subdirectory, by its own name.
  uint8_t sector[2048];
  for (uint32_t n = 0; n * 2048 < dir_size && read_effective_user_sector(reader, 17 + n, sector); ++n) {
    for (uint32_t at = 0; at + 33 < 2048 && sector[at] >= 34; at += sector[at]) {
      const std::string name(reinterpret_cast<const char *>(sector + at + 33),
                             std::min<uint32_t>(sector[at + 32], 2048 - at - 33));
      read_all(name);
      read_all(name + "/X");
    }
  }
  return 0;
}
