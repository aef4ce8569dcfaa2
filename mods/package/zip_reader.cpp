/*
 * Reads a ZIP archive that already lies whole in memory, in two steps that share no state.
 * read_zip_directory looks backwards for the end record, walks the central directory it points to
 * and fills a list of ZipEntry, giving up on the whole archive at the first bad record. The caller
 * then hands single entries back to zip_entry_bytes together with the same archive, since an entry
 * holds offsets and sizes but no data. That second step goes through the local header to the
 * payload, unpacks it if needed and compares the checksum. Failures return false with a sentence
 * in the optional error string.
 */
#include "mods/package/zip_reader.h"

#include <cstring>
#include <filesystem>

#include "disc/crc32.h"
#include "mods/package/inflate.h"
#include "mods/package/value_rules.h"
#include "platform/text.h"

namespace QuorvalenV4::modpkg {
namespace {

// Signatures as u32 reads them: the bytes 50 4B 05 06 ("PK", 5, 6) in the archive give 0x06054B50.
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kEndSearchBytes = kEndRecordBytes + 65535;  // the record and the longest comment
constexpr uint64_t kCentralRecordBytes = 46;
constexpr uint64_t kLocalHeaderBytes = 30;
// Archivers on Unix keep an entry's file mode in the high half of its
// external attributes; these are the file-type bits and a link's type.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixSymlink = 0120000;

// Both readers put little-endian fields together byte by byte, so the position needs no alignment
// and the host's byte order plays no part. They check no bounds; the caller must have done that.
uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool fail(std::string *error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// UTF-8 without control characters (NUL included): a name that becomes a
// file name and appears in messages.
bool printable_utf8(const std::string &name) {
  // The loop variable is unsigned on purpose: with a signed char the bytes of multi-byte UTF-8
  // text would be negative, fall below 0x20 and be refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return qv::platform::utf8_error_offset(name) == std::string_view::npos;
}

}  // namespace

std::string zip_entry_path(const ZipEntry &entry) {
  std::string name = entry.name;
  // directory is set only for a name ending in a slash, so there is a character to remove.
  if (entry.directory) name.pop_back();
  return std::filesystem::path(name).lexically_normal().string();
}

namespace {

bool walk_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string *error) {
  const uint64_t size = archive.size();
  const uint8_t *bytes = archive.data();
  if (size < kEndRecordBytes) return fail(error, "not a ZIP archive");
  // The end record is followed by a comment of up to 65535 bytes, so its start is not fixed. The
  // search runs from the last possible place down to lowest: an archive of 100000 bytes is
  // searched from 99978 to 34443.
  const uint64_t lowest = size > kEndSearchBytes ? size - kEndSearchBytes : 0;
  uint64_t end = size - kEndRecordBytes;
  while (u32(bytes + end) != kEndSignature) {
    if (end == lowest) return fail(error, "ZIP end record is missing");
    --end;
  }
  const uint64_t count = u16(bytes + end + 10);
  const uint64_t directory_size = u32(bytes + end + 12);
  const uint64_t directory_offset = u32(bytes + end + 16);
  // Offset and size are 32-bit fields widened to 64 bits, so their sum cannot wrap past the
  // comparison.
  if (count > kMaxZipEntries || directory_offset + directory_size > size)
    return fail(error, "ZIP central directory is invalid");
  if (count == 0) return fail(error, "archive root does not contain manifest.toml");

  uint64_t at = directory_offset;
  uint64_t expanded = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (at > size || size - at < kCentralRecordBytes || u32(bytes + at) != kCentralSignature)
      return fail(error, "ZIP entry record is invalid");
    // From here the fixed 46 bytes are known to be inside the archive; the variable part is not
    // until record has been compared with the bytes left.
    const uint8_t *r = bytes + at;
    ZipEntry e;
    const uint16_t flags = u16(r + 8);
    const uint32_t external = u32(r + 38);
    e.method = u16(r + 10);
    e.crc32 = u32(r + 16);
    e.compressed_size = u32(r + 20);
    e.uncompressed_size = u32(r + 24);
    const uint64_t name_length = u16(r + 28);
    const uint64_t record = kCentralRecordBytes + name_length + u16(r + 30) + u16(r + 32);
    e.local_header_offset = u32(r + 42);
    if (flags & 1) return fail(error, "encrypted ZIP entries are not supported");
    if (e.method != 0 && e.method != 8) return fail(error, "ZIP compression method is not supported");
    // Must come before the name is read. It also keeps the next value of at within the archive, so
    // size - at cannot underflow.
    if (record > size - at) return fail(error, "ZIP entry name is truncated");
    // Slashes are unified before the directory test, so "data\" counts as a directory just like
    // "data/".
    e.name = forward_slashes(std::string_view(reinterpret_cast<const char *>(r + kCentralRecordBytes), name_length));
    e.directory = !e.name.empty() && e.name.back() == '/';
    if (!printable_utf8(e.name)) return fail(error, "ZIP entry name is not printable UTF-8 text");
    // The final slash goes first because the name rule refuses an empty component. A lone "/"
    // becomes an empty name and is refused.
    const std::string bare = e.directory ? e.name.substr(0, e.name.size() - 1) : e.name;
    if (!safe_archive_name(bare)) return fail(error, "unsafe ZIP path: " + e.name);
    // A link's data is the text of its target; unpacked as a plain file it
    // would install something the package never held.
    if (((external >> 16) & kUnixTypeMask) == kUnixSymlink)
      return fail(error, "ZIP entry is a symbolic link: " + e.name);
    // This adds up declared sizes only, so an oversized archive is refused before an entry is
    // inflated.
    expanded += e.uncompressed_size;
    if (expanded > kMaxZipExpandedBytes) return fail(error, "expanded archive exceeds the size limit");
    entries.push_back(std::move(e));
    at += record;
  }
  // The name must match exactly: "sub/manifest.toml" or "Manifest.toml" does not count. The search
  // waits for the end of the walk because the manifest may be at any position in the directory.
  for (const ZipEntry &e : entries)
    if (!e.directory && e.name == "manifest.toml") return true;
  return fail(error, "archive root does not contain manifest.toml");
}

}  // namespace

bool read_zip_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string *error) {
  entries.clear();
  if (walk_directory(archive, entries, error)) return true;
  // A walk that fails halfway has already added entries; the caller must not see that partial
  // list.
  entries.clear();
  return false;
}

bool zip_entry_bytes(const std::vector<uint8_t> &archive, const ZipEntry &entry, std::vector<uint8_t> &storage,
                     const uint8_t *&data, std::string *error) {
  const uint64_t size = archive.size();
  const uint64_t local = entry.local_header_offset;
  if (local + kLocalHeaderBytes > size || u32(archive.data() + local) != kLocalSignature)
    return fail(error, "ZIP local entry is invalid");
  const uint8_t *header = archive.data() + local;
  // The lengths come from the local header, not the central record, because the two may carry
  // extra fields of different length.
  const uint64_t start = local + kLocalHeaderBytes + u16(header + 26) + u16(header + 28);
  if (start + entry.compressed_size > size) return fail(error, "ZIP entry payload is invalid");
  const uint8_t *payload = archive.data() + start;
  if (entry.method == 8) {
    if (!inflate_deflate(payload, entry.compressed_size, entry.uncompressed_size, storage))
      return fail(error, "cannot inflate ZIP entry: " + entry.name);
    // data now points into storage and is good only until the caller changes or reuses that
    // vector.
    data = storage.data();
  } else {
    // The bounds check above used the compressed size, while the checksum below reads the
    // uncompressed one; for a stored entry they have to be equal or the read could pass the
    // checked range.
    if (entry.compressed_size != entry.uncompressed_size) return fail(error, "stored ZIP entry has inconsistent size");
    data = payload;
  }
  // data is already set at this point, so a caller must not use it when the result is false.
  if (crc32_compute(data, entry.uncompressed_size) != entry.crc32)
    return fail(error, "ZIP entry checksum failed: " + entry.name);
  return true;
}

}  // namespace QuorvalenV4::modpkg
