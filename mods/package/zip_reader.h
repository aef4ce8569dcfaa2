// mods/package/zip_reader.h — the ZIP reader of package archives: the end
// record, the central directory and the local headers, with stored and raw
// DEFLATE entries. Everything is checked against the archive held in memory
// before anything is written; every offset and size is added in 64 bits.
//
// Beyond the format's own rules an entry name must be a safe relative name
// (no absolute path, drive letter or climb above the archive root), UTF-8
// text without control characters, and unique after normalisation; an
// entry whose Unix mode (the high half of its external attributes) says it
// is a symbolic link is refused; the sum of the declared sizes is bounded,
// and a deflated entry must decode to exactly its declared size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QuorvalenV4::modpkg {

constexpr uint32_t kMaxZipEntries = 4096;
constexpr uint64_t kMaxZipExpandedBytes = 268435456;  // 256 MiB

struct ZipEntry {
  std::string name;  // backslashes turned into slashes; a final slash kept
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t local_header_offset = 0;
  bool directory = false;
};

// The archive's entries in central directory order, or false with one
// sentence ("not a ZIP archive", "ZIP end record is missing", ...). An
// archive without entries or without a root "manifest.toml" file is refused.
bool read_zip_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string *error);

// The unpacked bytes of a file entry, checked against its size and CRC-32:
// a stored entry's bytes are left in the archive (data points into it), a
// deflated entry's are decoded into storage.
bool zip_entry_bytes(const std::vector<uint8_t> &archive, const ZipEntry &entry, std::vector<uint8_t> &storage,
                     const uint8_t *&data, std::string *error);

// The name as the path it unpacks to: without a final slash, normalised.
std::string zip_entry_path(const ZipEntry &entry);

}  // namespace QuorvalenV4::modpkg
