// Fuzz target: the ZIP walk of mod package archives (end record, central
// directory, names, local headers, stored and deflated payloads with their
// CRC-32) over arbitrary bytes, in memory. Accepted entries keep the walk's
// promises: safe names (two entries may name one place: the later unpacks
// over the earlier) and declared sizes within the bound; an unpacked entry is
// exactly its declared size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mods/package/value_rules.h"
#include "mods/package/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace QuorvalenV4::modpkg;
  const std::vector<uint8_t> archive(data, data + size);
  std::vector<ZipEntry> entries;
  std::string error;
  if (!read_zip_directory(archive, entries, &error)) {
    if (error.empty() || !entries.empty()) __builtin_trap();
    return 0;
  }
  if (entries.empty() || entries.size() > kMaxZipEntries) __builtin_trap();
  uint64_t expanded = 0;
  for (const ZipEntry &e : entries) {
    const std::string bare = e.directory ? e.name.substr(0, e.name.size() - 1) : e.name;
    if (!safe_archive_name(bare) || zip_entry_path(e).empty()) __builtin_trap();
    expanded += e.uncompressed_size;
  }
  if (expanded > kMaxZipExpandedBytes) __builtin_trap();
  std::vector<uint8_t> storage;
  for (const ZipEntry &e : entries) {
    // Declared sizes up to 256 MiB are legal; the fuzzer unpacks the small ones.
    if (e.directory || e.uncompressed_size > (1u << 20)) continue;
    const uint8_t *bytes = nullptr;
    if (zip_entry_bytes(archive, e, storage, bytes, &error) && e.method == 8 && storage.size() != e.uncompressed_size)
      __builtin_trap();
  }
  return 0;
}
