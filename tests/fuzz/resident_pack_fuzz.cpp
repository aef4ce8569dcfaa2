// Fuzz target: the reader of "PSXRES01" resident pack files. The expected
// identity and file count come from the input's own header so the fuzzer
// reaches the tables and blobs. A pack the reader accepts must keep every
// record in bounds, sort its LBA index, and load again byte for byte after
// it is written back.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mods/resident/resident_pack.h"
#include "tests/fuzz/fuzz_scratch_file.h"

using namespace QuorvalenV4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = fuzz_scratch_file("resident", ".pack");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ResidentDigest identity{};
  uint32_t files = 0;
  if (size >= 56) {
    std::memcpy(identity.data(), data + 24, 32);
    files = data[12] | data[13] << 8 | data[14] << 16 | uint32_t(data[15]) << 24;
  }
  std::string why;
  const auto pack = resident_load(path, identity, files, &why);
  if (!pack) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  for (size_t i = 1; i < pack->lba_index.size(); ++i)
    if (pack->files[pack->lba_index[i - 1]].lba > pack->files[pack->lba_index[i]].lba) __builtin_trap();
  for (const PSXResidentPack::FileRec &r : pack->files) {
    const PSXResidentPack::Blob &b = pack->blobs.at(r.blob);
    if (b.offset + b.size > pack->data.size() || r.stored_size != b.size) __builtin_trap();
  }
  std::vector<uint8_t> again = resident_serialize(*pack, identity);
  again.insert(again.end(), pack->data.begin(), pack->data.end());
  f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(again.data(), 1, again.size(), f);
  std::fclose(f);
  const auto reloaded = resident_load(path, identity, files, &why);
  if (!reloaded || reloaded->data != pack->data || reloaded->files.size() != pack->files.size()) __builtin_trap();
  return 0;
}
